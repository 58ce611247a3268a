#include "tool/tool_context.h"

#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "tool/names.h"
#include "tool/tool.h"

namespace {

// The direct outputs open, and the one that the next save takes in place of
// a temporary file; a command runs in the tool's contexts one at a time.
std::vector<std::FILE*> directFiles;
std::FILE* nextDirectFile = nullptr;
std::string nextDirectShown;

// The system's reason where a call failed, otherwise the tool's own.
std::string reason(const SMPFailure& failure, const char* otherwise) {
    return failure.systemError ? systemErrorText(failure.systemError) : otherwise;
}

void printFailure(const SMPFailure& failure) {
    printFailureOf(failure, inputShownName(failure.path ? failure.path : ""));
}

std::FILE* createRemovedOnSignal(const std::string& folder, std::string& name) {
    std::FILE* file = createTempFile(folder, name);
    if (file && !removeOnSignal(name.c_str())) {
        // A name too long to be removed on a signal is not used.
        std::fclose(file);
        removeFile(name.c_str());
        return nullptr;
    }
    return file;
}

// Once the temporary file has its final name, a signal leaves it there.
MoveResult moveReplacingNoted(const char* from, const char* to) {
    const MoveResult result = moveReplacing(from, to);
    if (result == MoveResult::moved) keepOnSignal(from);
    return result;
}

MoveResult moveToNewNameNoted(const char* from, const char* to) {
    const MoveResult result = moveToNewName(from, to);
    if (result == MoveResult::moved) keepOnSignal(from);
    return result;
}

// Forgotten only once it is gone, so a signal in between still removes it.
int removeNoted(const char* path) {
    const int result = removeFile(path);
    keepOnSignal(path);
    return result;
}

// The stream of standard input, once opened.
std::FILE* standardInput = nullptr;

std::FILE* openAnyInput(const char* path, const char*) {
    std::FILE* file = openInput(path);
    if (std::string(path) == standardStreamName) standardInput = file;
    return file;
}

// Standard input counts as a stream even where it is a file: it may have
// been handed over at any place in that file, so it is read as it comes
// rather than sought in.
std::int64_t sizeOfInput(std::FILE* file) {
    return file && file == standardInput ? -1 : openFileSize(file);
}

int closeLeavingDirect(std::FILE* file) {
    if (file == standardInput) standardInput = nullptr;
    // A direct output stays open for its owner; what it holds goes out.
    for (std::FILE* direct : directFiles)
        if (file == direct) return std::fflush(file) != 0 || std::ferror(file) ? EOF : 0;
    return std::fclose(file);
}

SMPFileCalls toolFileCalls() {
    SMPFileCalls files;
    files.open = openAnyInput;
    files.size = sizeOfInput;
    files.close = closeLeavingDirect;
    return files;
}

// A direct output replaces nothing, keeps nothing of another file, and is
// where the file belongs already.
bool findNoTarget(const std::string& name, SaveTarget& target) {
    target = SaveTarget();
    target.file = name;
    return true;
}

std::FILE* takeDirectFile(const std::string&, std::string& name) {
    name = nextDirectShown;
    std::FILE* file = nextDirectFile;
    nextDirectFile = nullptr;
    return file;
}

MoveResult leaveInPlace(const char*, const char*) {
    return MoveResult::moved;
}

int removeNothing(const char*) {
    return 0;
}

}  // namespace

void printFailureOf(const SMPFailure& failure, const std::string& file) {
    if (failure.kind == SMPFailureKind::targetExists) return printError(nameTakenMessage(file));
    const std::string text = failureReason(failure);
    if (!text.empty()) printError(file + ": " + text);
}

std::string nameTakenMessage(const std::string& name) {
    return name + " exists already; use -f to replace it";
}

std::string failureReason(const SMPFailure& failure) {
    switch (failure.kind) {
    case SMPFailureKind::countOutOfBounds:
    case SMPFailureKind::outOfMemory:
    case SMPFailureKind::versionIsMarker:
        return failureDescription(failure.kind);
    case SMPFailureKind::targetExists:
        return nameTakenMessage(failure.path ? failure.path : "");
    default:
        return reason(failure, failureDescription(failure.kind));
    }
}

SMPContext toolContext(ReplacePolicy policy, bool flushToDisk) {
    SMPFileCalls files = toolFileCalls();
    files.createTemporary = createRemovedOnSignal;
    files.moveOver = moveReplacingNoted;
    files.moveNoReplace = moveToNewNameNoted;
    files.remove = removeNoted;
    SaveOptions save;
    save.replaceExisting = policy == ReplacePolicy::replace;
    save.flushToDisk = flushToDisk;
    return SMPContext(printFailure, files, ValueBlockCalls(), save);
}

SMPContext directOutputContext(std::FILE* file, const std::string& shown) {
    directFiles.push_back(file);
    nextDirectFile = file;
    nextDirectShown = shown;
    SMPFileCalls files = toolFileCalls();
    files.findTarget = findNoTarget;
    files.createTemporary = takeDirectFile;
    files.moveOver = leaveInPlace;
    files.remove = removeNothing;
    // What the stream had before, or its having no size at all, says
    // nothing of what was written to it.
    SaveOptions save;
    save.checkSize = false;
    return SMPContext(printFailure, files, ValueBlockCalls(), save);
}
