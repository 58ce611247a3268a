// The reader never allocates more than the file can fill: a small file that
// claims huge counts fails before memory is asked for them. The program
// replaces the global allocation functions to see the largest request.
#include <gtest/gtest.h>

#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"

namespace {

TEST(ReadSMPFile, ASmallFileWithHugeCountsAllocatesLittle) {
    struct Case { const char* name; SMPBytes file; };
    const Case cases[] = {
        {"the largest vertexCount, one map without values",
         layOut(FileSpec().version(5).vertexCount(maxVertexCount).maps({MapSpec().type(1).valueCount(0)}))},
        {"the largest vertexCount, the file ends in the first map",
         layOut(FileSpec().version(3).vertexCount(maxVertexCount).mapCount(1)).fill(20, 0)},
        {"the largest mapCount, one map", layOut(FileSpec().version(3).vertexCount(1).mapCount(32767).mapTypes({1}))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        FakeHost host;
        allocationFaults::startCounting(0);
        LoadedFile loaded(dir, row.file.bytes);
        allocationFaults::stopCounting();
        EXPECT_EQ(loaded.record.version, failedLoadVersion);
        EXPECT_LT(allocationFaults::largestRequest(), std::size_t{1} << 20);
    }
}

}  // namespace
