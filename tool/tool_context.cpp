#include "tool/tool_context.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_layout.h"
#include "tool/names.h"
#include "tool/tool.h"

namespace {

// The first bytes that went through a stream, as far as the counts.
struct Head {
    std::FILE* file = nullptr;  // null once it is closed
    unsigned char bytes[8] = {};
    std::size_t got = 0;

    void note(const void* from, std::size_t count) {
        const auto* given = static_cast<const unsigned char*>(from);
        for (std::size_t i = 0; i < count && got < sizeof bytes; ++i) bytes[got++] = given[i];
    }
    // The version in 2 bytes, the vertex count in 4, the map count in 2.
    bool counts(HeadCounts& counts) const {
        if (got < sizeof bytes) return false;
        counts.vertexCount = decodeLittleEndian<std::int32_t>(bytes + 2);
        counts.mapCount = decodeLittleEndian<std::int16_t>(bytes + 6);
        return true;
    }
};

// What the tool's contexts note; a command runs in them one at a time.
std::vector<Head> heads;
Head written;
std::FILE* directFile = nullptr;
std::string directShown;

// The system's reason where a call failed, otherwise the tool's own.
std::string reason(const SMPFailure& failure, const char* otherwise) {
    return failure.systemError ? systemErrorText(failure.systemError) : otherwise;
}

void printFailure(const SMPFailure& failure) {
    std::string file = inputShownName(failure.path ? failure.path : "");
    if (failure.operation == SMPOperation::writing && !directShown.empty()) file = directShown;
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

std::FILE* openNoted(const char* path, const char* mode) {
    std::FILE* file = std::strcmp(path, standardStreamName) == 0 ? openInput(path) : openFile(path, mode);
    if (file) {
        heads.emplace_back();
        heads.back().file = file;
    }
    return file;
}

std::size_t readNoted(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    const std::size_t got = std::fread(to, size, count, file);
    for (Head& head : heads)
        if (head.file == file) head.note(to, got * size);
    return got;
}

std::size_t writeNoted(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    const std::size_t wrote = std::fwrite(from, size, count, file);
    written.note(from, wrote * size);
    return wrote;
}

int closeNoted(std::FILE* file) {
    for (Head& head : heads)
        if (head.file == file) head.file = nullptr;
    // The direct output stays open for its owner; what it holds goes out.
    if (file == directFile) return std::fflush(file) != 0 || std::ferror(file) ? EOF : 0;
    return std::fclose(file);
}

SMPFileCalls notedFileCalls() {
    SMPFileCalls files;
    files.open = openNoted;
    files.read = readNoted;
    files.write = writeNoted;
    files.close = closeNoted;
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
    name = directShown;
    return directFile;
}

MoveResult leaveInPlace(const char*, const char*) {
    return MoveResult::moved;
}

int removeNothing(const char*) {
    return 0;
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
    SMPFileCalls files = notedFileCalls();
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
    directFile = file;
    directShown = shown;
    SMPFileCalls files = notedFileCalls();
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

std::vector<HeadCounts> headsRead() {
    std::vector<HeadCounts> result;
    for (const Head& head : heads) {
        HeadCounts counts;
        if (head.counts(counts)) result.push_back(counts);
    }
    return result;
}

bool headWritten(HeadCounts& counts) {
    return written.counts(counts);
}
