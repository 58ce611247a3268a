#include "fuzz/memory_calls.h"

namespace {

int noError(std::FILE*) { return 0; }

// Must not pass the pointer to fclose: a target may hand out its own objects cast to FILE
// pointers, as the merge target does.
int closeFile(std::FILE*) { return 0; }

bool flushNothing(std::FILE*, bool) { return true; }

// The output name is free, and the output is the file written to it.
bool freeTarget(const std::string& name, SaveTarget& target) {
    // Resets the target first, so that nothing from an earlier use stays in it.
    target = SaveTarget();
    target.file = name;
    return true;
}

bool keepNothing(const char*, const char*) { return true; }

bool flushNoFolder(const std::string&) { return true; }

int removeNothing(const char*) { return 0; }

int noSystemError() { return 0; }

}  // namespace

// move serves both moveOver and moveNoReplace, so a target that counts its moves sees each commit,
// whichever way it is made.
SMPFileCalls inMemoryCalls(std::FILE* (*open)(const char*, const char*),
                           std::FILE* (*createTemporary)(const std::string&, std::string&),
                           int (*getByte)(std::FILE*), std::size_t (*read)(void*, std::size_t, std::size_t, std::FILE*),
                           std::size_t (*write)(const void*, std::size_t, std::size_t, std::FILE*),
                           std::int64_t (*size)(std::FILE*), MoveResult (*move)(const char*, const char*)) {
    SMPFileCalls calls;
    calls.open = open;
    calls.createTemporary = createTemporary;
    calls.getByte = getByte;
    calls.read = read;
    calls.write = write;
    calls.failed = noError;
    calls.close = closeFile;
    calls.flush = flushNothing;
    calls.size = size;
    calls.findTarget = freeTarget;
    calls.keepAttributes = keepNothing;
    calls.moveOver = move;
    calls.moveNoReplace = move;
    calls.flushFolder = flushNoFolder;
    calls.remove = removeNothing;
    calls.lastError = noSystemError;
    return calls;
}

void ignoreFailure(const SMPFailure&) {}
