// Files that change while the merge runs. The first input replaced between
// its reads: the third open, the one that reads the first path once more as
// the output record, gets another file. One of another shape ends the merge
// with one sentence and nothing written; one of the same shape is what the
// merge is made of, wholly. And a file that takes the output's name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "plugin/merge_command.h"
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

// A merge of first and second into out.smp in dir, the third open getting
// replacement: whether it succeeded, with the host's record of what it said.
struct RaceRun {
    bool merged = false;
    Texts messages;
    Texts logs;
};

RaceRun mergeReplacedOnThirdRead(const TempDir& dir, const std::vector<unsigned char>& first,
                                 const std::vector<unsigned char>& second,
                                 const std::vector<unsigned char>& replacement) {
    firstPath = dir.file("a.smp");
    replacementPath = dir.file("replacement.smp");
    opens = 0;
    writeBytes(firstPath, first);
    writeBytes(dir.file("b.smp"), second);
    writeBytes(replacementPath, replacement);

    SMPFileCalls calls;
    calls.open = openReplacedOnThirdRead;
    FakeHost host;
    host.choose(firstPath);
    host.choose(dir.file("b.smp"));
    host.choose(dir.file("out.smp"));
    RaceRun run;
    EXPECT_EQ(printedBy([&] { run.merged = runMergeCommand(SMPContext(reportToHost, calls)); }), "");
    EXPECT_EQ(opens, 3);
    run.messages = host.messages();
    run.logs = host.logs();
    return run;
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
        const RaceRun run =
            mergeReplacedOnThirdRead(dir, layOut(original).bytes, layOut(original).bytes, layOut(c.replacement).bytes);
        EXPECT_FALSE(run.merged);
        EXPECT_EQ(run.messages, Texts{changed});
        EXPECT_EQ(run.logs, Texts{});
        EXPECT_EQ(dir.entries(), (Texts{"a.smp", "b.smp", "replacement.smp"}));
    }
}

// The same vertex count, map count and map types: the third read may be
// used, and the output is the merge of that file with the second, its
// header, its map fields and its values; nothing of the first read.
TEST(MergeRace, AFirstInputReplacedByOneOfTheSameShapeIsMergedAsReadTheThirdTime) {
    const FileSpec original = FileSpec().version(5).vertexCount(4).surfaceFileName("s.srf").maps(
        {MapSpec().type(1).text1("a").text2("b"), MapSpec().type(3).text2("c")});
    struct Case {
        const char* what;
        FileSpec replacement;
        std::int32_t secondVertices;  // fewer or more than the first's
    };
    const Case cases[] = {
        {"other texts", original.surfaceFileName("other.srf").maps(
                            {MapSpec().type(1).text1("x").text2("yy"), MapSpec().type(3).text1("z")}), 3},
        {"another version, so other fields", original.version(4), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Values that differ from the original's in every byte.
        SMPBytes replacement = layOut(c.replacement);
        for (const auto& block : replacement.valueBlocks)
            for (std::size_t at = block.first; at < block.second; ++at) replacement.bytes[at] ^= 0xFF;
        const SMPBytes second = layOut(original.vertexCount(c.secondVertices).surfaceFileName("second.srf"));
        const RaceRun run = mergeReplacedOnThirdRead(dir, layOut(original).bytes, second.bytes, replacement.bytes);
        EXPECT_TRUE(run.merged);
        EXPECT_EQ(run.messages, Texts{});
        EXPECT_EQ(readBytes(dir.file("out.smp")), expectedMerge(replacement, second).bytes);
    }
}

// A file that takes the name written while the merge runs, after the
// dialog's name was looked at, is kept as one there before: the save under a
// name the dialog did not confirm replaces nothing when it moves the file
// to its name.
std::string takenName;
int readOpens = 0;

std::FILE* takeTheNameOnThirdRead(const char* path, const char* mode) {
    if (++readOpens == 3) writeBytes(takenName, {'n', 'e', 'w'});
    return openFile(path, mode);
}

TEST(MergeRace, AFileThatTakesTheNameWrittenDuringTheMergeIsKept) {
    TempDir dir;
    const std::vector<unsigned char> file = layOut(FileSpec().version(5).vertexCount(4).mapTypes({1, 2})).bytes;
    writeBytes(dir.file("a.smp"), file);
    takenName = dir.file("out.smp");
    readOpens = 0;
    SMPFileCalls calls;
    calls.open = takeTheNameOnThirdRead;
    FakeHost host;
    host.choose(dir.file("a.smp"));
    host.choose(dir.file("a.smp"));
    host.choose(dir.file("out.txt"));
    bool merged = true;
    EXPECT_EQ(printedBy([&] { merged = runMergeCommand(SMPContext(reportToHost, calls)); }), "");
    EXPECT_EQ(readOpens, 3);
    EXPECT_FALSE(merged);
    EXPECT_EQ(host.messages(), Texts{"The merged SMP would be saved as " + dir.file("out.smp") +
                                     ", which exists already.\nPlease choose another name."});
    EXPECT_EQ(host.logs(), Texts{});
    EXPECT_EQ(readBytes(dir.file("out.smp")), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_EQ(dir.entries(), (Texts{"a.smp", "out.smp"}));
}

}  // namespace
