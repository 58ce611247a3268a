// Fault injection over a whole merge. A successful run of the merge command
// as execute runs it (three loads, the merge, the write, the log line), in a
// context whose file calls and value block allocator are the faulty ones, is made once to count its
// allocations and its file calls, and then once for each of them with
// exactly that one failing. Every failing run must end as the place of its
// failure calls for: false with the user told, no exception, no leak, no
// output and no temporary file, and an older file of the output's name left
// as it was. A failure the code rides over must still give the full output.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "host/plugin_log.h"
#include "plugin/merge_command.h"
#include "smp/smp_bytes.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

const char accessFailed[] = "File could not be accessed.\nPlease check if it is opened in other programs.";
const char readFileError[] = "Error while reading SMP file";
const char readDataError[] = "Error while reading SMP data";
const char loadFailed[] = "Reading of surface map did not succeed.";
const char writeError[] = "Error while writing SMP file";
const char notSaved[] =
    "File could not be saved.\nPlease check the folder, its write permission and the free disk space.";
const char outOfMemory[] = "There is not enough memory to merge the 2 SMPs!";
const char savedLine[] = "Tessaweld>  Merged SMP saved as ";

// ---------------------------------------------------------------------------
// The inputs, the older file at the output's name, and the expected result.

const FileSpec firstInput = FileSpec().version(5).vertexCount(5).surfaceFileName("left hemisphere.srf").maps(
    {MapSpec().type(1).text1("thickness").text2("t"),
     MapSpec().type(3).text1("a map of type three with a long name"), MapSpec().type(2).text2("x")});
const FileSpec secondInput = FileSpec().version(4).vertexCount(7).surfaceFileName("right.srf").maps(
    {MapSpec().type(1).text2("u"), MapSpec().type(3).text2("v"), MapSpec().type(2).text2("w")});

// The same maps with merged value blocks large enough to be laid out ahead
// in pages, the first input's values going into the second's rooms.
const std::int32_t pagedValues = pagedFromBytes / 4;
const FileSpec largeFirstInput = firstInput.vertexCount(pagedValues / 2 + 5);
const FileSpec largeSecondInput = secondInput.vertexCount(pagedValues / 2);

// The second input's values differ from the first's in every byte.
SMPBytes secondInputBytes(const FileSpec& shape) {
    SMPBytes file = layOut(shape);
    for (const auto& block : file.valueBlocks)
        for (std::size_t i = block.first; i < block.second; ++i) file.bytes[i] ^= 0xFF;
    return file;
}

const std::vector<unsigned char> olderOutput = {'o', 'l', 'd', 'e', 'r'};

struct Scene {
    explicit Scene(const FileSpec& firstShape = firstInput, const FileSpec& secondShape = secondInput)
        : first(layOut(firstShape)), second(secondInputBytes(secondShape)) {
        writeBytes(firstPath, first.bytes);
        writeBytes(secondPath, second.bytes);
    }
    TempDir dir;
    const SMPBytes first;
    const SMPBytes second;
    const std::vector<unsigned char> merged = expectedMerge(first, second).bytes;
    const std::string firstPath = dir.file("first.smp");
    const std::string secondPath = dir.file("second.smp");
    const std::string outputPath = dir.file("merged.smp");
};

// ---------------------------------------------------------------------------
// File calls that count, fail on demand, and tell where the run is.

// The file calls made to fail, each counted on its own.
enum class FileFault {
    read, write, outputClose, createTemporary, moveOver, findTarget, keepAttributes, outputFlush, outputSize
};
const int fileFaultKinds = 9;

// Where the run is, as its file calls show it.
enum class Stage { beforeLoads, loading, betweenLoads, merging, writing, written };

struct FileCallState {
    const Scene* scene = nullptr;
    FileFault failKind = FileFault::read;
    long failAt = 0;  // 0: no call fails
    long calls[fileFaultKinds] = {};
    Stage stage = Stage::beforeLoads;
    int loadsDone = 0;
    int openStreams = 0;
    std::FILE* temporary = nullptr;
    // The input streams and the files they were opened from.
    std::FILE* inputs[3] = {};
    const SMPBytes* inputBytes[3] = {};
    // The reader call that failed, and whether it was to read a value block.
    const char* failedCall = nullptr;
    bool failedInValueBlock = false;
};
FileCallState state;
const SMPFileCalls standard;
Stage failureStage = Stage::beforeLoads;  // where the chosen allocation failed

bool failsNow(FileFault kind) {
    return ++state.calls[static_cast<int>(kind)] == state.failAt && kind == state.failKind;
}

const SMPBytes* inputAt(std::FILE* file) {
    for (int i = 0; i < 3; ++i)
        if (state.inputs[i] == file) return state.inputBytes[i];
    return nullptr;
}

void failReaderCall(const char* call, std::FILE* file) {
    state.failedCall = call;
    const SMPBytes* bytes = file ? inputAt(file) : nullptr;
    long position = file ? std::ftell(file) : -1;
    if (bytes)
        for (const auto& block : bytes->valueBlocks)
            if (position == static_cast<long>(block.first)) state.failedInValueBlock = true;
}

std::FILE* faultyOpen(const char* path, const char* mode) {
    if (failsNow(FileFault::read)) {
        failReaderCall("open", nullptr);
        return nullptr;
    }
    std::FILE* file = standard.open(path, mode);
    if (!file) return nullptr;
    ++state.openStreams;
    state.stage = Stage::loading;
    const SMPBytes* bytes = nullptr;
    if (state.scene->firstPath == path) bytes = &state.scene->first;
    if (state.scene->secondPath == path) bytes = &state.scene->second;
    for (int i = 0; i < 3; ++i) {
        if (!state.inputs[i]) {
            state.inputs[i] = file;
            state.inputBytes[i] = bytes;
            break;
        }
    }
    return file;
}

std::FILE* faultyCreateTemporary(const std::string& folder, std::string& name) {
    state.stage = Stage::writing;
    if (failsNow(FileFault::createTemporary)) return nullptr;
    std::FILE* file = standard.createTemporary(folder, name);
    if (file) {
        ++state.openStreams;
        state.temporary = file;
    }
    return file;
}

int faultyGetByte(std::FILE* file) {
    if (failsNow(FileFault::read)) {
        failReaderCall("getByte", file);
        return EOF;
    }
    return standard.getByte(file);
}

// A failing read or write does half its work and says so.
std::size_t faultyRead(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    if (failsNow(FileFault::read)) {
        failReaderCall("read", file);
        return standard.read(to, size, count / 2, file);
    }
    return standard.read(to, size, count, file);
}

std::size_t faultyWrite(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    if (failsNow(FileFault::write)) return standard.write(from, size, count / 2, file);
    return standard.write(from, size, count, file);
}

// A close that fails still lets go of the stream, as fclose does.
int faultyClose(std::FILE* file) {
    --state.openStreams;
    if (file == state.temporary) {
        state.temporary = nullptr;
        int result = standard.close(file);
        return failsNow(FileFault::outputClose) ? EOF : result;
    }
    for (int i = 0; i < 3; ++i)
        if (state.inputs[i] == file) state.inputs[i] = nullptr;
    state.stage = ++state.loadsDone == 3 ? Stage::merging : Stage::betweenLoads;
    return standard.close(file);
}

// The output's size, asked once it is written, comes out one byte short, as
// from a disk that took less than it said.
std::int64_t faultySize(std::FILE* file) {
    if (file == state.temporary) return standard.size(file) - (failsNow(FileFault::outputSize) ? 1 : 0);
    if (failsNow(FileFault::read)) {
        failReaderCall("size", file);
        return -1;
    }
    return standard.size(file);
}

// Finding what the save replaces, and giving the new file what belongs to
// the old one, fail as a system call fails.
bool faultyFindTarget(const std::string& name, SaveTarget& target) {
    state.stage = Stage::writing;
    if (failsNow(FileFault::findTarget)) return false;
    return standard.findTarget(name, target);
}

bool faultyKeepAttributes(const char* from, const char* to) {
    if (failsNow(FileFault::keepAttributes)) return false;
    return standard.keepAttributes(from, to);
}

bool faultyFlush(std::FILE* file, bool toDisk) {
    if (failsNow(FileFault::outputFlush)) return false;
    return standard.flush(file, toDisk);
}

MoveResult faultyMoveOver(const char* from, const char* to) {
    if (failsNow(FileFault::moveOver)) return MoveResult::failed;
    const MoveResult moved = standard.moveOver(from, to);
    if (moved == MoveResult::moved) state.stage = Stage::written;
    return moved;
}

// The plug-in's context with the faulty file calls and the value blocks of
// the allocation faults.
SMPContext faultyContext() {
    SMPFileCalls calls;
    calls.open = faultyOpen;
    calls.createTemporary = faultyCreateTemporary;
    calls.getByte = faultyGetByte;
    calls.read = faultyRead;
    calls.write = faultyWrite;
    calls.close = faultyClose;
    calls.size = faultySize;
    calls.flush = faultyFlush;
    calls.moveOver = faultyMoveOver;
    calls.findTarget = faultyFindTarget;
    calls.keepAttributes = faultyKeepAttributes;
    return SMPContext(reportToHost, calls, allocationFaults::valueBlockCalls());
}

// ---------------------------------------------------------------------------
// One run and what it showed.

struct Outcome {
    bool result;
    Texts messages;
    Texts logs;
    std::string printed;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.result == b.result && a.messages == b.messages && a.logs == b.logs && a.printed == b.printed;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << (outcome.result ? "true" : "false") << "; messages:";
    for (const std::string& text : outcome.messages) out << " \"" << text << "\"";
    out << "; logs:";
    for (const std::string& text : outcome.logs) out << " \"" << text << "\"";
    return out << "; printed: \"" << outcome.printed << "\"";
}

// The ways a run may end.
Outcome saved(const Scene& scene) { return {true, {}, {savedLine + scene.outputPath}, ""}; }
const Outcome savedLogLost = {true, {}, {}, ""};
const Outcome inputNotOpened = {false, {accessFailed}, {loadFailed}, ""};
const Outcome inputNotRead = {false, {}, {loadFailed}, readFileError};
const Outcome valuesNotRead = {false, {}, {readDataError, loadFailed}, ""};
const Outcome noMemoryToMerge = {false, {outOfMemory}, {}, ""};
const Outcome outputNotSaved = {false, {notSaved}, {}, writeError};

// Each run starts with a fresh log buffer, so that the stream's own growth
// is among the allocations, and ends by dropping it, so that what is left
// allocated afterwards is what the run leaked.
void freshLogBuffer() {
    delete pluginLog.rdbuf(new GLZTLog::GLZTBuf);
}

struct MergeRun {
    Outcome outcome;
    bool threw = false;
    std::size_t leftAllocated = 0;
    std::string pendingLog;  // text left in the log stream, never sent
    long allocations = 0;
    long fileCalls[fileFaultKinds] = {};
    bool failureReached = false;
};

// Runs the merge command on the scene; allocation failAllocation fails, or
// file call failAt of kind failKind (0: none).
MergeRun runMerge(const Scene& scene, long failAllocation, FileFault failKind = FileFault::read, long failAt = 0) {
    writeBytes(scene.outputPath, olderOutput);
    freshLogBuffer();
    const SMPContext context = faultyContext();
    state = FileCallState();
    state.scene = &scene;
    state.failKind = failKind;
    state.failAt = failAt;

    MergeRun run;
    {
        FakeHost host;
        host.choose(scene.firstPath);
        host.choose(scene.secondPath);
        host.choose(scene.outputPath);
        testing::internal::CaptureStdout();
        allocationFaults::startCounting(failAllocation);
        try {
            run.outcome.result = runMergeCommand(context);
        } catch (...) {
            run.threw = true;
        }
        allocationFaults::stopCounting();
        run.outcome.printed = testing::internal::GetCapturedStdout();
        run.outcome.messages = host.messages();
        run.outcome.logs = host.logs();
    }
    run.pendingLog = static_cast<GLZTLog::GLZTBuf*>(pluginLog.rdbuf())->str();
    freshLogBuffer();
    run.leftAllocated = allocationFaults::live();
    run.allocations = allocationFaults::counted();
    for (int kind = 0; kind < fileFaultKinds; ++kind) run.fileCalls[kind] = state.calls[kind];
    run.failureReached = failAllocation > 0 ? allocationFaults::failed()
                                            : failAt > 0 && state.calls[static_cast<int>(failKind)] >= failAt;
    return run;
}

// What must hold after every run, whatever failed: the merged file when the
// run reported success, the older file untouched otherwise, and nothing else.
void expectSound(const MergeRun& run, const Scene& scene) {
    EXPECT_FALSE(run.threw) << "an exception left the merge command";
    EXPECT_EQ(run.leftAllocated, 0u) << "allocations of the run not freed";
    EXPECT_EQ(state.openStreams, 0) << "streams left open";
    EXPECT_EQ(run.pendingLog, "") << "text left in the log stream";
    EXPECT_EQ(scene.dir.entries(), (Texts{"first.smp", "merged.smp", "second.smp"}));
    EXPECT_EQ(readBytes(scene.firstPath), scene.first.bytes);
    EXPECT_EQ(readBytes(scene.secondPath), scene.second.bytes);
    if (run.outcome.result)
        EXPECT_EQ(readBytes(scene.outputPath), scene.merged) << "success without the merged file";
    else
        EXPECT_EQ(readBytes(scene.outputPath), olderOutput) << "the older file was changed";
}

void expectOneOf(const Outcome& outcome, const std::vector<Outcome>& allowed) {
    for (const Outcome& candidate : allowed)
        if (outcome == candidate) return;
    std::string choices;
    for (const Outcome& candidate : allowed) choices += "\n  " + testing::PrintToString(candidate);
    ADD_FAILURE() << "outcome: " << outcome << "\nallowed:" << choices;
}

// The counting run: it must itself succeed completely.
MergeRun countingRun(const Scene& scene) {
    MergeRun run = runMerge(scene, 0);
    EXPECT_EQ(run.outcome, saved(scene));
    expectSound(run, scene);
    return run;
}

void everyAllocationFailingInTurn(const Scene& scene, bool laidOutAhead) {
    const long count = countingRun(scene).allocations;
    ASSERT_GT(count, 0);

    long outcomes[3] = {};  // failed loads, failed merges or writes, log pieces lost
    long mergedBlockFailures = 0;  // allocations after the third load that left the merge without memory
    for (long n = 1; n <= count && !testing::Test::HasFailure(); ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
        MergeRun run = runMerge(scene, n);
        ASSERT_TRUE(run.failureReached);
        expectSound(run, scene);
        switch (failureStage) {
        case Stage::loading:
            EXPECT_EQ(run.outcome, inputNotRead);
            ++outcomes[0];
            break;
        case Stage::merging:
            // The merged value blocks, or the writer's output name.
            expectOneOf(run.outcome, {noMemoryToMerge, outputNotSaved});
            ++outcomes[1];
            break;
        case Stage::writing:
            EXPECT_EQ(run.outcome, outputNotSaved);
            ++outcomes[1];
            break;
        case Stage::written:
            // Only the log line is left to make; losing it loses no data.
            expectOneOf(run.outcome, {saved(scene), savedLogLost});
            ++outcomes[2];
            break;
        case Stage::beforeLoads:
        case Stage::betweenLoads:
            // Outside the loads' streams: within a load, or in the command.
            expectOneOf(run.outcome, {inputNotRead, noMemoryToMerge});
            ++outcomes[0];
            break;
        }
        // Laid out ahead, a merged block is at least pagedFromBytes; the
        // merge's own small allocations (the merge rules' plan) are none.
        if (failureStage == Stage::merging && run.outcome == noMemoryToMerge &&
            (!laidOutAhead || allocationFaults::failedRequest() >= pagedFromBytes))
            ++mergedBlockFailures;
    }
    std::printf("allocation failure points: %ld (in the loads %ld, in the merge or the write %ld, "
                "in the log line %ld)\n",
                count, outcomes[0], outcomes[1], outcomes[2]);
    if (testing::Test::HasFailure()) return;
    if (laidOutAhead) EXPECT_EQ(mergedBlockFailures, 0) << "the merge allocated a merged block of its own";
    else EXPECT_GT(mergedBlockFailures, 0) << "no merged value block failed";
}

// Every allocation of a merge failing in turn, in one scene of small value
// blocks, whose merged blocks the merge grows, and one of large ones, laid
// out ahead by the second load with no allocation of the merge's own.
TEST(MergeFaults, EveryAllocationFailingInTurn) {
    allocationFaults::onFailure = [] { failureStage = state.stage; };
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large value blocks" : "small value blocks");
        const Scene scene = large ? Scene(largeFirstInput, largeSecondInput) : Scene();
        everyAllocationFailingInTurn(scene, large);
    }
    allocationFaults::onFailure = nullptr;
}

void everyReadFailingInTurn(const Scene& scene) {
    const long count = countingRun(scene).fileCalls[static_cast<int>(FileFault::read)];
    ASSERT_GT(count, 0);

    for (long n = 1; n <= count && !testing::Test::HasFailure(); ++n) {
        SCOPED_TRACE("read call " + std::to_string(n) + " of " + std::to_string(count));
        MergeRun run = runMerge(scene, 0, FileFault::read, n);
        ASSERT_TRUE(run.failureReached);
        ASSERT_NE(state.failedCall, nullptr);
        SCOPED_TRACE(state.failedCall);
        expectSound(run, scene);
        const std::string call = state.failedCall;
        if (call == "open") EXPECT_EQ(run.outcome, inputNotOpened);
        // A size that cannot be told leaves the file to be read to its end.
        else if (call == "size") EXPECT_EQ(run.outcome, saved(scene));
        else if (state.failedInValueBlock) EXPECT_EQ(run.outcome, valuesNotRead);
        else EXPECT_EQ(run.outcome, inputNotRead);
    }
    std::printf("read failure points: %ld (open, size, getByte and read of three loads)\n", count);
}

TEST(MergeFaults, EveryReadFailingInTurn) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large value blocks" : "small value blocks");
        const Scene scene = large ? Scene(largeFirstInput, largeSecondInput) : Scene();
        everyReadFailingInTurn(scene);
    }
}

TEST(MergeFaults, EveryWriteAndEveryStepOfTheOutputsSaveFailingInTurn) {
    struct Kind { FileFault fault; const char* name; };
    const Kind kinds[] = {
        {FileFault::write, "write"},
        {FileFault::createTemporary, "temporary file creation"},
        {FileFault::outputClose, "output close"},
        {FileFault::moveOver, "move over the target"},
        {FileFault::findTarget, "finding the target"},
        {FileFault::keepAttributes, "keeping the target's attributes"},
        {FileFault::outputFlush, "flushing the output"},
        {FileFault::outputSize, "the output's size as the system reports it"},
    };
    Scene scene;
    const MergeRun counting = countingRun(scene);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const long count = counting.fileCalls[static_cast<int>(kind.fault)];
        ASSERT_GT(count, 0);
        for (long n = 1; n <= count && !testing::Test::HasFailure(); ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(count));
            MergeRun run = runMerge(scene, 0, kind.fault, n);
            ASSERT_TRUE(run.failureReached);
            expectSound(run, scene);
            EXPECT_EQ(run.outcome, outputNotSaved);
        }
        std::printf("%s failure points: %ld\n", kind.name, count);
    }
}

}  // namespace
