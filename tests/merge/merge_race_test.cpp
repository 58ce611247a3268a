// The first input replaced between its reads: the third open, the one that
// reads the first path once more as the output record, gets another file. Whatever
// that file holds, the merge must end with one sentence and write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "merge/merge_command.h"
#include "smp/smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

const char changed[] = "The first SMP file changed while it was being merged!";

// Opens are counted; the third, of the first path, opens the replacement.
std::string firstPath, replacementPath;
int opens = 0;

std::FILE* openReplacedOnThirdRead(const char* path, const char* mode) {
    if (++opens == 3 && firstPath == path) return openFile(replacementPath.c_str(), mode);
    return openFile(path, mode);
}

TEST(MergeRace, AFirstInputReplacedBeforeItsThirdReadIsRefused) {
    const FileSpec original = FileSpec().version(5).vertexCount(4).surfaceFileName("s.srf").mapTypes({1, 2});
    struct Case {
        const char* what;
        FileSpec replacement;
    };
    const Case cases[] = {
        {"more maps", original.mapTypes({1, 2, 1, 2})},
        {"a type-3 map in place of type 1", original.mapTypes({3, 2})},
        {"no maps", original.mapTypes({})},
        {"another vertex count", original.vertexCount(9)},
        {"fewer vertices", original.vertexCount(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        firstPath = dir.file("a.smp");
        replacementPath = dir.file("replacement.smp");
        opens = 0;
        writeBytes(firstPath, layOut(original).bytes);
        writeBytes(dir.file("b.smp"), layOut(original).bytes);
        writeBytes(replacementPath, layOut(c.replacement).bytes);

        SMPFileCalls calls;
        calls.open = openReplacedOnThirdRead;
        FakeHost host;
        host.choose(firstPath);
        host.choose(dir.file("b.smp"));
        host.choose(dir.file("out.smp"));
        testing::internal::CaptureStdout();
        const bool merged = runMergeCommand(SMPContext(reportToHost, calls));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(merged);
        EXPECT_EQ(opens, 3);
        EXPECT_EQ(host.messages(), Texts{changed});
        EXPECT_EQ(host.logs(), Texts{});
        EXPECT_EQ(dir.entries(), (Texts{"a.smp", "b.smp", "replacement.smp"}));
    }
}

}  // namespace
