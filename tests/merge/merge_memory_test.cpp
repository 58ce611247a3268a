// The merge's memory: at no moment of a whole execute do the plug-in's live
// allocations exceed the value blocks of its three loads (the two inputs and
// the first input once more, as the output record) by more than a small
// constant, whatever the number of maps, whether the merged blocks are laid
// out ahead in pages or grown from the third load's. The program replaces
// the global allocation functions, and runs the merge command in a context
// whose value block allocator is that of the allocation faults, to weigh
// every block and every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "platform/memory.h"
#include "plugin/merge_command.h"
#include "smp/smp_bytes.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"

namespace {

// What a merge may hold besides the loads' value blocks: the records, texts,
// names and the log.
const std::size_t otherBytes = std::size_t{2} << 20;

std::vector<MapSpec> maps(std::size_t count) {
    std::vector<MapSpec> shapes;
    for (std::size_t j = 0; j < count; ++j) shapes.push_back(MapSpec().type(j % 2 ? 1 : 3).text2("map " + std::to_string(j)));
    return shapes;
}

// A value block allocator that weighs the blocks it makes, in a context of
// the test's own: the bytes of the blocks and pages live, and their most at
// any moment. Its state is reached through the calls' user pointer.
class ValueBytes {
public:
    ValueBlockCalls calls() {
        ValueBlockCalls calls;
        calls.user = this;
        calls.allocate = [](void* user, std::size_t bytes) { return of(user).added(std::malloc(bytes), bytes); };
        calls.resize = [](void* user, void* block, std::size_t bytes) {
            // Its address, as a number: the block is gone once realloc has moved it.
            const std::uintptr_t old = reinterpret_cast<std::uintptr_t>(block);
            void* resized = std::realloc(block, bytes);
            if (resized) of(user).removed(old);
            return of(user).added(resized, bytes);
        };
        calls.release = [](void* user, void* block) {
            of(user).removed(reinterpret_cast<std::uintptr_t>(block));
            std::free(block);
        };
        calls.mapPages = [](void* user, std::size_t bytes) { return of(user).added(mapPages(bytes), bytes); };
        calls.unmapPages = [](void* user, void* pages, std::size_t bytes) {
            of(user).removed(reinterpret_cast<std::uintptr_t>(pages));
            unmapPages(pages, bytes);
        };
        return calls;
    }
    std::size_t live() const { return live_; }
    std::size_t peak() const { return peak_; }

private:
    static ValueBytes& of(void* user) { return *static_cast<ValueBytes*>(user); }
    void* added(void* block, std::size_t bytes) {
        if (!block) return nullptr;
        sizes_[reinterpret_cast<std::uintptr_t>(block)] = bytes;
        live_ += bytes;
        peak_ = std::max(peak_, live_);
        return block;
    }
    void removed(std::uintptr_t block) {
        const auto found = sizes_.find(block);
        if (found == sizes_.end()) return;
        live_ -= found->second;
        sizes_.erase(found);
    }
    std::map<std::uintptr_t, std::size_t> sizes_;
    std::size_t live_ = 0;
    std::size_t peak_ = 0;
};

// Of the three loads, the first one's values go once the checks have passed:
// the merge holds about the two inputs' values at any moment. Where the
// merged blocks grow from the third read's, at most one map's block more
// (while it grows and the second input's block of that map is still held).
// Where they are laid out ahead, the second input's pages are weighed with
// the room for the first input's values that lies in front of them, which
// costs no memory until the third read fills it: the first load's blocks,
// freed after the checks, are then the one thing more.
TEST(MergeMemory, ValueBlocksAtTheirPeakAreAboutTheTwoInputs) {
    struct Case { const char* name; std::size_t maps; std::int32_t firstVertices, secondVertices; bool ahead; };
    const std::int32_t pagedValues = pagedFromBytes / 4;
    const Case cases[] = {
        {"merged blocks grown", 100, pagedValues / 2 - 1, pagedValues / 2, false},
        {"merged blocks grown, the first input larger", 100, pagedValues / 2, pagedValues / 4, false},
        {"merged blocks laid out ahead", 4, 300000, 200000, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string first = dir.file("first.smp"), second = dir.file("second.smp");
        const SMPBytes firstBytes = layOut(FileSpec().version(5).vertexCount(row.firstVertices).maps(maps(row.maps)));
        const SMPBytes secondBytes = layOut(FileSpec().version(5).vertexCount(row.secondVertices).maps(maps(row.maps)));
        writeBytes(first, firstBytes.bytes);
        writeBytes(second, secondBytes.bytes);
        const std::size_t firstValues = row.maps * 4 * std::size_t(row.firstVertices);
        const std::size_t inputs = firstValues + row.maps * 4 * std::size_t(row.secondVertices);
        const std::size_t mergedBlock = 4 * (std::size_t(row.firstVertices) + std::size_t(row.secondVertices));

        ValueBytes weighed;
        const SMPContext context(reportToHost, SMPFileCalls(), weighed.calls());
        FakeHost host;
        host.choose(first);
        host.choose(second);
        host.choose(dir.file("merged.smp"));
        testing::internal::CaptureStdout();
        const bool merged = runMergeCommand(context);
        testing::internal::GetCapturedStdout();

        ASSERT_TRUE(merged);
        EXPECT_EQ(readBytes(dir.file("merged.smp")), expectedMerge(firstBytes, secondBytes).bytes);
        EXPECT_EQ(weighed.live(), 0u) << "value blocks left behind";
        EXPECT_GE(weighed.peak(), inputs);
        const std::size_t most = row.ahead ? inputs + firstValues + row.maps * 4096 : inputs + mergedBlock;
        EXPECT_LE(weighed.peak(), most) << "over the two inputs' values by " << weighed.peak() - inputs << " bytes";
    }
}

TEST(MergeMemory, PeakWithinTheThreeLoadsValueBlocks) {
    struct Case { const char* name; std::size_t maps; std::int32_t firstVertices, secondVertices; };
    // One large map, either input the larger; and many maps whose blocks
    // together are far above the constant, with merged blocks on either side
    // of the size from which they are laid out ahead.
    const std::int32_t pagedValues = pagedFromBytes / 4;
    const Case cases[] = {
        {"one map, the first input larger", 1, 2000000, 1500000},
        {"one map, the second input larger", 1, 1500000, 2000000},
        {"many maps, merged blocks laid out ahead", 200, pagedValues / 2 + 1000, pagedValues / 2},
        {"many maps, merged blocks grown", 300, pagedValues / 2 - 1, pagedValues / 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string first = dir.file("first.smp"), second = dir.file("second.smp");
        writeBytes(first, layOut(FileSpec().version(5).vertexCount(row.firstVertices).surfaceFileName("l.srf").maps(maps(row.maps))).bytes);
        writeBytes(second, layOut(FileSpec().version(5).vertexCount(row.secondVertices).surfaceFileName("r.srf").maps(maps(row.maps))).bytes);
        const std::size_t inputs = row.maps * 4 * (std::size_t(row.firstVertices) + std::size_t(row.secondVertices));
        const std::size_t loads = inputs + row.maps * 4 * std::size_t(row.firstVertices);

        const SMPContext context(reportToHost, SMPFileCalls(), allocationFaults::valueBlockCalls());
        FakeHost host;
        host.choose(first);
        host.choose(second);
        host.choose(dir.file("merged.smp"));
        testing::internal::CaptureStdout();
        allocationFaults::startCounting(0);
        const bool merged = runMergeCommand(context);
        allocationFaults::stopCounting();
        testing::internal::GetCapturedStdout();

        ASSERT_TRUE(merged);
        ASSERT_TRUE(fileExists(dir.file("merged.smp")));
        EXPECT_GE(allocationFaults::peakLiveBytes(), inputs) << "the value blocks were not all weighed";
        EXPECT_LE(allocationFaults::peakLiveBytes(), loads + otherBytes)
            << "over the loads' value blocks by " << allocationFaults::peakLiveBytes() - loads << " bytes";
    }
}

}  // namespace
