// The reader never allocates more than the file can fill: a small file that
// claims huge counts fails before memory is asked for them, and a file of
// unknown size (a pipe) gets memory only as its bytes arrive. The program
// replaces the global allocation functions, and its contexts the value block
// allocator, to see the largest request.
#include <gtest/gtest.h>

#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/allocation_faults.h"
#include "support/fake_host.h"

namespace {

std::int64_t unknownSize(std::FILE*) { return -1; }

TEST(ReadSMPFile, ASmallFileWithHugeCountsAllocatesLittle) {
    struct Case { const char* name; SMPBytes file; };
    const Case cases[] = {
        {"the largest vertexCount, one map without values",
         layOut(FileSpec().version(5).vertexCount(maxVertexCount).maps({MapSpec().type(1).valueCount(0)}))},
        {"the largest vertexCount, one map with a few values",
         layOut(FileSpec().version(5).vertexCount(maxVertexCount).maps({MapSpec().type(1).valueCount(100)}))},
        {"the largest vertexCount, the file ends in the first map",
         layOut(FileSpec().version(3).vertexCount(maxVertexCount).mapCount(1)).fill(20, 0)},
        {"the largest mapCount, one map", layOut(FileSpec().version(3).vertexCount(1).mapCount(32767).mapTypes({1}))},
    };
    SMPFileCalls ofUnknownSize;
    ofUnknownSize.size = unknownSize;
    const SMPContext contexts[] = {
        SMPContext(reportToHost, SMPFileCalls(), allocationFaults::valueBlockCalls()),
        SMPContext(reportToHost, ofUnknownSize, allocationFaults::valueBlockCalls()),
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (const SMPContext& context : contexts) {
            SCOPED_TRACE(&context == &contexts[0] ? "size known" : "size unknown");
            TempDir dir;
            FakeHost host;
            allocationFaults::startCounting(0);
            LoadedFile loaded(dir, row.file.bytes, context);
            allocationFaults::stopCounting();
            EXPECT_EQ(loaded.record.version, failedLoadVersion);
            EXPECT_LT(allocationFaults::largestRequest(), std::size_t{1} << 20);
        }
    }
}

}  // namespace
