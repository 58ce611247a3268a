#include "tool/tool_context.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "tool/tool.h"

namespace {

// The system's reason where a call failed, otherwise the tool's own.
std::string reason(const SMPFailure& failure, const char* otherwise) {
    return failure.systemError ? systemErrorText(failure.systemError) : otherwise;
}

void printFailure(const SMPFailure& failure) {
    const std::string file = failure.path ? failure.path : "";
    if (failure.kind == SMPFailureKind::targetExists) return printError(nameTakenMessage(file));
    const std::string text = failureReason(failure);
    if (!text.empty()) printError(file + ": " + text);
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
    if (result == MoveResult::moved) removeOnSignal(nullptr);
    return result;
}

MoveResult moveToNewNameNoted(const char* from, const char* to) {
    const MoveResult result = moveToNewName(from, to);
    if (result == MoveResult::moved) removeOnSignal(nullptr);
    return result;
}

// Forgotten only once it is gone, so a signal in between still removes it.
int removeNoted(const char* path) {
    const int result = removeFile(path);
    removeOnSignal(nullptr);
    return result;
}

}  // namespace

std::string nameTakenMessage(const std::string& name) {
    return name + " exists already; use -f to replace it";
}

std::string failureReason(const SMPFailure& failure) {
    switch (failure.kind) {
    case SMPFailureKind::cannotOpen:
        return reason(failure, "cannot be opened");
    case SMPFailureKind::fileError:
        return reason(failure, "the file ends before its header and maps do");
    case SMPFailureKind::countOutOfBounds:
        return "a vertex count or a map count out of bounds";
    case SMPFailureKind::dataError:
        return reason(failure, "the file ends before its values do");
    case SMPFailureKind::outOfMemory:
        return "not enough memory";
    case SMPFailureKind::loadFailed:
        return "";
    case SMPFailureKind::versionIsMarker:
        return "its version field is -1, the mark of a file that could not be read";
    case SMPFailureKind::cannotWrite:
        return reason(failure, "cannot be written");
    case SMPFailureKind::targetNotWritable:
        return reason(failure, "may not be written");
    case SMPFailureKind::targetExists:
        return nameTakenMessage(failure.path ? failure.path : "");
    }
    return "";
}

SMPContext toolContext(ReplacePolicy policy, bool flushToDisk) {
    SMPFileCalls files;
    files.open = openFile;
    files.createTemporary = createRemovedOnSignal;
    files.moveOver = moveReplacingNoted;
    files.moveNoReplace = moveToNewNameNoted;
    files.remove = removeNoted;
    SaveOptions save;
    save.replaceExisting = policy == ReplacePolicy::replace;
    save.flushToDisk = flushToDisk;
    return SMPContext(printFailure, files, ValueBlockCalls(), save);
}
