#include "tool/tool_context.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "convert/conversion.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "tool/names.h"
#include "tool/tool.h"

namespace {

// The system's reason where a call failed, otherwise the tool's own.
std::string reason(const SMPFailure& failure, const char* otherwise) {
    return failure.systemError ? systemErrorText(failure.systemError) : otherwise;
}

// The compressed data a file's first bytes mark, as the file(1) magic
// numbers give them; null when it starts as none of them.
const char* compressionOf(const char* path) {
    struct Magic {
        const char* name;
        unsigned char bytes[6];
        std::size_t size;
    };
    static const Magic magics[] = {{"gzip", {0x1F, 0x8B}, 2},
                                   {"zstd", {0x28, 0xB5, 0x2F, 0xFD}, 4},
                                   {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00}, 6}};
    if (!path || std::strcmp(path, standardStreamName) == 0) return nullptr;
    std::FILE* file = openRegularFile(path);
    if (!file) return nullptr;
    unsigned char start[6] = {};
    const std::size_t read = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    for (const Magic& magic : magics)
        if (read >= magic.size && std::memcmp(start, magic.bytes, magic.size) == 0) return magic.name;
    return nullptr;
}

// A file that cannot be read as an SMP file but starts as compressed data
// is told as such, whatever the reading made of its bytes.
void printFailure(const SMPFailure& failure) {
    const std::string shown = inputShownName(failure.path ? failure.path : "");
    const bool unreadable = failure.kind == SMPFailureKind::fileError || failure.kind == SMPFailureKind::dataError ||
                            failure.kind == SMPFailureKind::countOutOfBounds;
    if (unreadable && failure.operation == SMPOperation::reading)
        if (const char* compression = compressionOf(failure.path))
            return printError(shown + ": looks like " + compression + "-compressed data: decompress it first");
    printFailureOf(failure, shown);
}

// Made and named as one step: a signal between the two, on any thread,
// would leave the file.
std::FILE* createRemovedOnSignal(const std::string& folder, std::string& name) {
    std::FILE* file = nullptr;
    withSignalsWaiting([&] {
        file = createTempFile(folder, name);
        if (file && !removeOnSignal(name.c_str())) {
            // A name too long to be removed on a signal is not used.
            std::fclose(file);
            removeFile(name.c_str());
            file = nullptr;
        }
    });
    return file;
}

// Once the temporary file has its final name, a signal leaves it there. A
// move is a hold: in a batch, a signal that comes once it has begun waits
// until the job is told of as done.
MoveResult moveReplacingNoted(const char* from, const char* to) {
    const SignalsHeld held;
    const MoveResult result = moveReplacing(from, to);
    if (result == MoveResult::moved) keepOnSignal(from);
    return result;
}

MoveResult moveToNewNameNoted(const char* from, const char* to) {
    const SignalsHeld held;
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

// What the file calls of one context share: the stream of standard input,
// once opened, and a direct output's stream.
struct ToolStreams {
    std::FILE* standardInput = nullptr;
    std::FILE* direct = nullptr;  // stays open for its owner
    std::string directShown;
    bool directTaken = false;  // by the save begun in the context
};

// Standard input counts as a stream even where it is a file: it may have
// been handed over at any place in that file, so it is read as it comes
// rather than sought in.
SMPFileCalls toolFileCalls(const std::shared_ptr<ToolStreams>& streams) {
    SMPFileCalls files;
    files.open = [streams](const char* path, const char*) {
        std::FILE* file = openInput(path);
        if (std::string(path) == standardStreamName) streams->standardInput = file;
        return file;
    };
    files.size = [streams](std::FILE* file) {
        return file && file == streams->standardInput ? -1 : openFileSize(file);
    };
    files.close = [streams](std::FILE* file) {
        if (file == streams->standardInput) streams->standardInput = nullptr;
        // A direct output stays open for its owner; what it holds goes out.
        if (file && file == streams->direct) return std::fflush(file) != 0 || std::ferror(file) ? EOF : 0;
        return std::fclose(file);
    };
    return files;
}

// An input whose first bytes were read for a look at them, until the
// reader takes it (peekedInputContext).
struct PeekedInput {
    std::string path;
    std::FILE* file = nullptr;  // until handed out
    std::FILE* handed = nullptr;
    std::string start;
    std::size_t replayed = 0;  // of start, for a stream
    std::function<int(std::FILE*)> close;
    PeekedInput() = default;
    PeekedInput(const PeekedInput&) = delete;
    PeekedInput& operator=(const PeekedInput&) = delete;
    ~PeekedInput() {
        if (file) close(file);
    }
    bool replaying(std::FILE* stream) const { return stream && stream == handed && replayed < start.size(); }
};

// A direct output replaces nothing, keeps nothing of another file, and is
// where the file belongs already.
bool findNoTarget(const std::string& name, SaveTarget& target) {
    target = SaveTarget();
    target.file = name;
    return true;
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
    if (!text.empty()) printError(file.empty() ? text : file + ": " + text);
}

std::string nameTakenMessage(const std::string& name) {
    return name + " exists already; use -f to replace it";
}

std::string failureReason(const SMPFailure& failure) {
    switch (failure.kind) {
    case SMPFailureKind::countOutOfBounds:
    case SMPFailureKind::outOfMemory:
    case SMPFailureKind::versionIsMarker:
    case SMPFailureKind::inputChanged:
        return failureDescription(failure.kind);
    case SMPFailureKind::targetExists:
        return nameTakenMessage(failure.path ? failure.path : "");
    case SMPFailureKind::refused:  // the tool words a refusal with the files' names: merge/merge_refusals.h
    case SMPFailureKind::firstChanged:  // of the plug-in's merge only
        return "";
    case SMPFailureKind::notConverted:
        return conversionMessage(failure.conversion);
    default:
        return reason(failure, failureDescription(failure.kind));
    }
}

SMPContext toolContext(ReplacePolicy policy, bool flushToDisk) {
    SMPFileCalls files = toolFileCalls(std::make_shared<ToolStreams>());
    files.createTemporary = createRemovedOnSignal;
    files.moveOver = moveReplacingNoted;
    files.moveNoReplace = moveToNewNameNoted;
    files.remove = removeNoted;
    SaveOptions save;
    save.replaceExisting = policy == ReplacePolicy::replace;
    save.flushToDisk = flushToDisk;
    return SMPContext(printFailure, files, ValueBlockCalls(), save);
}

SMPContext peekedInputContext(const std::string& path, std::size_t count, std::string& start) {
    SMPFileCalls files = toolFileCalls(std::make_shared<ToolStreams>());
    files.createTemporary = createRemovedOnSignal;
    files.moveOver = moveReplacingNoted;
    files.moveNoReplace = moveToNewNameNoted;
    files.remove = removeNoted;
    auto peeked = std::make_shared<PeekedInput>();
    peeked->path = path;
    peeked->close = files.close;
    peeked->file = files.open(path.c_str(), "rb");
    if (peeked->file) {
        peeked->start.resize(count);
        std::size_t got = 0;
        while (got < count) {
            const std::size_t piece = files.read(&peeked->start[got], 1, count - got, peeked->file);
            if (piece == 0) break;
            got += piece;
        }
        peeked->start.resize(got);
        // A file is read again from its start; a stream's bytes are given
        // again by the calls below.
        if (files.size(peeked->file) >= 0 && files.seek(peeked->file, 0)) peeked->replayed = got;
    }
    start = peeked->start;
    const SMPFileCalls base = files;
    files.open = [peeked, base](const char* name, const char* mode) {
        if (peeked->file && peeked->path == name) {
            peeked->handed = peeked->file;
            peeked->file = nullptr;
            return peeked->handed;
        }
        return base.open(name, mode);
    };
    files.read = [peeked, base](void* to, std::size_t size, std::size_t items, std::FILE* file) -> std::size_t {
        if (!peeked->replaying(file) || size == 0) return base.read(to, size, items, file);
        // Whole items from the bytes kept, then the rest from the stream.
        unsigned char* out = static_cast<unsigned char*>(to);
        const std::size_t wanted = size * items;
        const std::size_t kept = std::min(wanted, peeked->start.size() - peeked->replayed);
        std::memcpy(out, peeked->start.data() + peeked->replayed, kept);
        peeked->replayed += kept;
        std::size_t got = kept;
        while (got < wanted) {
            const std::size_t piece = base.read(out + got, 1, wanted - got, file);
            if (piece == 0) break;
            got += piece;
        }
        return got / size;
    };
    files.getByte = [peeked, base](std::FILE* file) {
        if (!peeked->replaying(file)) return base.getByte(file);
        return static_cast<int>(static_cast<unsigned char>(peeked->start[peeked->replayed++]));
    };
    files.close = [peeked, base](std::FILE* file) {
        if (file && file == peeked->handed) peeked->handed = nullptr;
        return base.close(file);
    };
    return SMPContext(printFailure, files, ValueBlockCalls(), SaveOptions());
}

SMPContext directOutputContext(std::FILE* file, const std::string& shown) {
    auto streams = std::make_shared<ToolStreams>();
    streams->direct = file;
    streams->directShown = shown;
    SMPFileCalls files = toolFileCalls(streams);
    files.findTarget = findNoTarget;
    // The save begun takes the stream in place of a temporary file.
    files.createTemporary = [streams](const std::string&, std::string& name) -> std::FILE* {
        name = streams->directShown;
        if (streams->directTaken) return nullptr;
        streams->directTaken = true;
        return streams->direct;
    };
    files.moveOver = leaveInPlace;
    files.remove = removeNothing;
    // What the stream had before, or its having no size at all, says
    // nothing of what was written to it.
    SaveOptions save;
    save.checkSize = false;
    return SMPContext(printFailure, files, ValueBlockCalls(), save);
}
