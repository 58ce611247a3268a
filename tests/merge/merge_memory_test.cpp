// The merge's memory: at no moment of a whole execute do the plug-in's live
// allocations exceed the value blocks of its three loads (the two inputs and
// the first input once more, as the output record) by more than a small
// constant, whatever the number of maps, whether the merged blocks are laid
// out ahead in pages or grown from the third load's. The program replaces
// the global allocation functions, and runs the merge command in a context
// whose value block allocator is that of the allocation faults, to weigh
// every block and every page.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/host_reporter.h"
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
