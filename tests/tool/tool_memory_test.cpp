// The tool's memory does not grow with the files: a streamed merge and its
// split back hold as much for inputs of a few KiB as for inputs of many MiB,
// both within a bound far below the files. The program replaces the global
// allocation functions to weigh what the tool's commands allocate, run in
// the test's own process.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "smp/smp_bytes.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"
#include "tool/tool.h"

namespace {

std::vector<MapSpec> maps(std::size_t count) {
    std::vector<MapSpec> shapes;
    for (std::size_t j = 0; j < count; ++j) shapes.push_back(MapSpec().type(j % 2 ? 1 : 3).text2("m"));
    return shapes;
}

struct Peaks {
    std::size_t merge, split;
};

// The most live bytes of a merge of two files of vertexCount vertices and
// of its split back, each run on its own.
Peaks peaksFor(std::int32_t vertexCount) {
    TempDir dir;
    const SMPBytes first = layOut(FileSpec().version(5).vertexCount(vertexCount).maps(maps(8)));
    const SMPBytes second = layOut(FileSpec().version(5).vertexCount(vertexCount + 1).maps(maps(8)));
    writeBytes(dir.file("a.smp"), first.bytes);
    writeBytes(dir.file("b.smp"), second.bytes);
    Peaks peaks{};
    allocationFaults::startCounting(0);
    EXPECT_EQ(runTool({"merge", "-q", dir.file("a.smp"), dir.file("b.smp"), "-o", dir.file("m.smp")}), 0);
    allocationFaults::stopCounting();
    peaks.merge = allocationFaults::peakLiveBytes();
    allocationFaults::startCounting(0);
    EXPECT_EQ(runTool({"split", "-q", dir.file("m.smp"), "-o", dir.file("a2.smp"), "-o", dir.file("b2.smp"), "--like",
                       dir.file("a.smp"), dir.file("b.smp")}),
              0);
    allocationFaults::stopCounting();
    peaks.split = allocationFaults::peakLiveBytes();
    EXPECT_EQ(readBytes(dir.file("m.smp")), expectedMerge(first, second).bytes);
    EXPECT_EQ(readBytes(dir.file("b2.smp")), second.bytes);
    return peaks;
}

TEST(ToolMemory, AStreamedMergeAndSplitDoNotGrowWithTheFiles) {
    // Inputs of 8 KiB and of 32 MiB each.
    const Peaks small = peaksFor(256);
    const Peaks large = peaksFor(1 << 20);
    // The pieces the values are copied in are the one thing near the bound.
    const std::size_t most = std::size_t{1} << 20;
    EXPECT_LE(large.merge, small.merge + 4096) << "the merge grew with its inputs";
    EXPECT_LE(large.split, small.split + 4096) << "the split grew with its input";
    EXPECT_LE(large.merge, most);
    EXPECT_LE(large.split, most);
}

}  // namespace
