#include "tool/tool_host.h"

#include <cstring>

#include "host/host_functions.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_save.h"
#include "tool/tool.h"

namespace {

ToolHost* current = nullptr;

void setEntries(ZtFileDialogFn dialog, ZtTextFn message) {
    ztGetOpenFileName = dialog;
    ztGetSaveFileName = dialog;
    ztMessageBox = message;
}

// "tessaweld: FILE: TEXT", or "tessaweld: TEXT" when file is empty.
void printAbout(const std::string& file, const std::string& text) {
    printError(file.empty() ? text : file + ": " + text);
}

}  // namespace

// The merge command calls the two file dialogs and the message box. Its one
// log line tells of a success, which the tool reports itself, and the
// version query and the log tab belong to initPlugin, which only a host
// calls: those entries stay empty.
ToolHost::ToolHost(std::vector<std::string> answers)
    : answers_(std::move(answers)), fileCalls_(smpFileCalls), saveOptions_(smpSaveOptions),
      reporter_(reportSMPFailure) {
    current = this;
    setEntries(answerDialog, reportMessage);
    reportSMPFailure = reportFailure;
    // The tool reads whatever it is named, a pipe too; the plug-in reads
    // regular files only, since nothing may keep the host waiting.
    smpFileCalls.open = openFile;
    smpFileCalls.createTemporary = createRemovedOnSignal;
    smpFileCalls.moveOver = moveNoting;
    smpFileCalls.remove = removeNoting;
}

void ToolHost::replaceNothing(std::string refusal) {
    nameTakenRefusal_ = std::move(refusal);
    smpSaveOptions.replaceExisting = false;
    smpFileCalls.moveToNewName = moveToNewNameNoting;
}

ToolHost::~ToolHost() {
    setEntries(nullptr, nullptr);
    reportSMPFailure = reporter_;
    smpFileCalls = fileCalls_;
    smpSaveOptions = saveOptions_;
    current = nullptr;
}

// Every answer fits the host's buffer: the command line is checked for that
// before a ToolHost is made. One that does not would count as cancelled.
int ToolHost::answerDialog(const char*, const char*, const char*, char* path) {
    if (current->nextAnswer_ == current->answers_.size()) return 0;
    const std::string& answer = current->answers_[current->nextAnswer_++];
    if (answer.size() >= hostPathBufferSize) return 0;
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return 1;
}

// The merge command's refusals and its lack of memory; what the reader and
// the writer have to say comes as a failure, with its file.
void ToolHost::reportMessage(const char* text) {
    current->said_ = true;
    printError(text ? text : "");
}

void ToolHost::reportFailure(const SMPFailure& failure) {
    current->said_ = true;
    const std::string file = failure.path ? failure.path : "";
    if (failure.kind == SMPFailureKind::nameTaken) return printError(current->nameTakenRefusal_);
    if (failure.kind == SMPFailureKind::versionIsMarker)
        return printAbout(file, "its version field is -1, the mark of a file that could not be read");
    for (const char* text : smpFailureTexts(failure.kind)) printAbout(file, text);
}

std::FILE* ToolHost::createRemovedOnSignal(const std::string& folder, std::string& name) {
    std::FILE* file = current->fileCalls_.createTemporary(folder, name);
    if (file && !removeOnSignal(name.c_str())) {
        // A name too long to be removed on a signal is not used.
        current->fileCalls_.close(file);
        current->fileCalls_.remove(name.c_str());
        return nullptr;
    }
    return file;
}

// Once the temporary file has its final name, a signal leaves it there.
bool ToolHost::moveNoting(const char* from, const char* to) {
    const bool moved = current->fileCalls_.moveOver(from, to);
    if (moved) removeOnSignal(nullptr);
    return moved;
}

MoveResult ToolHost::moveToNewNameNoting(const char* from, const char* to) {
    const MoveResult result = current->fileCalls_.moveToNewName(from, to);
    if (result == MoveResult::moved) removeOnSignal(nullptr);
    return result;
}

// Forgotten only once it is gone, so a signal in between still removes it.
int ToolHost::removeNoting(const char* path) {
    const int result = current->fileCalls_.remove(path);
    removeOnSignal(nullptr);
    return result;
}
