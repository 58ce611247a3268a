#include "tool/tool_host.h"

#include <cstring>

#include "host/host_functions.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_layout.h"
#include "tool/names.h"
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
    : answers_(std::move(answers)), fileCalls_(smpFileCalls), reporter_(reportSMPFailure) {
    current = this;
    setEntries(answerDialog, reportMessage);
    reportSMPFailure = reportFailure;
    smpFileCalls.createTemporary = createRemovedOnSignal;
    smpFileCalls.moveOver = moveNoting;
    smpFileCalls.remove = removeNoting;
    smpFileCalls.open = openNoting;
    smpFileCalls.read = readNoting;
    smpFileCalls.write = writeNoting;
    smpFileCalls.close = closeNoting;
}

void ToolHost::replaceNothing(std::string refusal) {
    nameTakenRefusal_ = std::move(refusal);
    smpFileCalls.moveOver = moveToNewNameNoting;
}

void ToolHost::writeDirectly(std::FILE* file, std::string shown) {
    direct_ = directOpen_ = file;
    directShown_ = std::move(shown);
    smpFileCalls.findTarget = findNoTarget;
}

ToolHost::~ToolHost() {
    if (directOpen_) fileCalls_.close(directOpen_);
    setEntries(nullptr, nullptr);
    reportSMPFailure = reporter_;
    smpFileCalls = fileCalls_;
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
    const std::string file = inputShownName(failure.path ? failure.path : "");
    // Only the writer fails after the final move.
    if (current->nameTaken_) return printError(current->nameTakenRefusal_);
    // A direct output has no folder, permission or temporary file to check.
    if (failure.kind == SMPFailureKind::cannotWrite && !current->directShown_.empty())
        return printAbout(current->directShown_, "the merged file could not be written to it in full");
    if (failure.kind == SMPFailureKind::versionIsMarker)
        return printAbout(file, "its version field is -1, the mark of a file that could not be read");
    for (const char* text : smpFailureTexts(failure.kind)) printAbout(file, text);
}

std::FILE* ToolHost::createRemovedOnSignal(const std::string& folder, std::string& name) {
    if (!current->directShown_.empty()) {
        name = current->directShown_;
        std::FILE* file = current->direct_;
        current->direct_ = nullptr;
        return file;
    }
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
    if (!current->directShown_.empty()) return true;  // written where it belongs already
    const bool moved = current->fileCalls_.moveOver(from, to);
    if (moved) removeOnSignal(nullptr);
    return moved;
}

bool ToolHost::moveToNewNameNoting(const char* from, const char* to) {
    if (!current->directShown_.empty()) return true;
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
    if (!current->directShown_.empty() && current->directShown_ == path) return 0;  // never the device
    const int result = current->fileCalls_.remove(path);
    removeOnSignal(nullptr);
    return result;
}

std::FILE* ToolHost::openNoting(const char* path, const char* mode) {
    std::FILE* file = std::strcmp(path, standardStreamName) == 0 ? openInput(path)
                                                                  : current->fileCalls_.open(path, mode);
    if (file) {
        current->reads_.emplace_back();
        current->reads_.back().file = file;
    }
    return file;
}

std::size_t ToolHost::readNoting(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    const std::size_t got = current->fileCalls_.read(to, size, count, file);
    for (Head& head : current->reads_)
        if (head.file == file) head.note(to, got * size);
    return got;
}

std::size_t ToolHost::writeNoting(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    const std::size_t wrote = current->fileCalls_.write(from, size, count, file);
    current->written_.note(from, wrote * size);
    return wrote;
}

int ToolHost::closeNoting(std::FILE* file) {
    for (Head& head : current->reads_)
        if (head.file == file) head.file = nullptr;
    if (file == current->directOpen_) current->directOpen_ = nullptr;
    return current->fileCalls_.close(file);
}

// A direct output replaces nothing and keeps nothing of another file.
bool ToolHost::findNoTarget(const std::string& name, SaveTarget& target) {
    target = SaveTarget();
    target.file = name;
    return true;
}

void ToolHost::Head::note(const void* from, std::size_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < count && got < sizeof this->bytes; ++i) this->bytes[got++] = bytes[i];
}

// The head of a file: its version in 2 bytes, its vertex count in 4, its
// map count in 2.
bool ToolHost::Head::counts(Counts& counts) const {
    if (got < sizeof bytes) return false;
    counts.vertexCount = decodeLittleEndian<std::int32_t>(bytes + 2);
    counts.mapCount = decodeLittleEndian<std::int16_t>(bytes + 6);
    return true;
}

std::vector<ToolHost::Counts> ToolHost::readCounts() const {
    std::vector<Counts> result;
    for (const Head& head : reads_) {
        Counts counts;
        if (head.counts(counts)) result.push_back(counts);
    }
    return result;
}

bool ToolHost::writtenCounts(Counts& counts) const {
    return written_.counts(counts);
}
