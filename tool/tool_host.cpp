#include "tool/tool_host.h"

#include <cstring>

#include "host/host_functions.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "tool/tool.h"

namespace {

ToolHost* current = nullptr;

void setEntries(ZtFileDialogFn dialog, ZtTextFn message, ZtTextFn log) {
    ztGetOpenFileName = dialog;
    ztGetSaveFileName = dialog;
    ztMessageBox = message;
    ztLogText = log;
}

}  // namespace

// The merge command calls the two file dialogs, the message box and the log;
// the version query and the log tab belong to initPlugin, which only a host
// calls, so they stay empty.
ToolHost::ToolHost(std::vector<std::string> answers)
    : answers_(std::move(answers)), fileCalls_(smpFileCalls), printer_(printToStandardOutput) {
    current = this;
    setEntries(answerDialog, keepText, keepLogText);
    printToStandardOutput = keepText;
    smpFileCalls.open = openNoting;
    smpFileCalls.createTemporary = createNoting;
    smpFileCalls.moveOver = moveNoting;
    smpFileCalls.remove = removeNoting;
}

void ToolHost::replaceNothing() {
    smpFileCalls.moveOver = moveToNewNameNoting;
}

ToolHost::~ToolHost() {
    setEntries(nullptr, nullptr, nullptr);
    printToStandardOutput = printer_;
    smpFileCalls = fileCalls_;
    current = nullptr;
}

void ToolHost::print(const Text& text, const std::string& file) const {
    printError(file.empty() ? text.text : file + ": " + text.text);
}

void ToolHost::report(const std::string& file) const {
    for (const Text& text : texts_) print(text, file);
}

void ToolHost::reportLoads() const {
    for (const Text& text : texts_) print(text, text.reading);
}

void ToolHost::reportFailedLoad(const std::string& path) const {
    if (said()) reportLoads();
    else printError(path + ": its version field is -1, the mark of a file that could not be read");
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

void ToolHost::keepText(const char* text) {
    current->texts_.push_back({text ? text : "", current->lastRead_});
}

void ToolHost::keepLogText(const char* text) {
    current->logged_ = true;
    keepText(text);
}

std::FILE* ToolHost::openNoting(const char* path, const char* mode) {
    if (std::strchr(mode, 'r')) current->lastRead_ = path;
    return current->fileCalls_.open(path, mode);
}

std::FILE* ToolHost::createNoting(const std::string& folder, std::string& name) {
    current->writing_ = true;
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

bool ToolHost::moveToNewNameNoting(const char* from, const char* to) {
    switch (moveToNewName(from, to)) {
    case MoveResult::moved:
        removeOnSignal(nullptr);
        return true;
    case MoveResult::targetExists:
        current->nameTaken_ = true;
        return false;
    case MoveResult::failed:
        break;
    }
    return false;
}

// Forgotten only once it is gone, so a signal in between still removes it.
int ToolHost::removeNoting(const char* path) {
    const int result = current->fileCalls_.remove(path);
    removeOnSignal(nullptr);
    return result;
}
