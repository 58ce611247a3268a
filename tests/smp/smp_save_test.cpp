// The save unit on its own: several outputs committed only when every one
// is complete, and a save that replaces nothing, whatever takes its name
// between its start and its move.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "smp/smp_save.h"
#include "support/fake_host.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Texts = std::vector<std::string>;

const Bytes content = {'n', 'e', 'w'};
const Bytes old = {'o', 'l', 'd'};

// Writes that report every byte written while the disk takes one less, as
// Wine's do on a full disk: for the output whose stream is shortFile.
std::FILE* shortFile = nullptr;
std::size_t writeOneShort(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    if (file != shortFile) return std::fwrite(from, size, count, file);
    std::fwrite(from, 1, size * count - 1, file);
    return count;
}

int temporariesMade = 0;
std::FILE* createNotingTheSecond(const std::string& folder, std::string& name) {
    std::FILE* file = createTempFile(folder, name);
    if (++temporariesMade == 2) shortFile = file;
    return file;
}

TEST(SMPOutput, SeveralOutputsAreCommittedOnlyWhenEveryOneIsComplete) {
    for (bool secondShort : {false, true}) {
        SCOPED_TRACE(secondShort ? "the second output comes out short" : "both complete");
        TempDir dir;
        writeBytes(dir.file("b.smp"), old);
        SMPFileCalls calls;
        calls.write = writeOneShort;
        if (secondShort) calls.createTemporary = createNotingTheSecond;
        shortFile = nullptr;
        temporariesMade = 0;
        {
            SMPOutput first(calls), second(calls);
            ASSERT_TRUE(first.begin(dir.file("a.smp"), SaveOptions()));
            ASSERT_TRUE(second.begin(dir.file("b.smp"), SaveOptions()));
            first.write(content.data(), content.size());
            second.write(content.data(), content.size());
            EXPECT_EQ(static_cast<bool>(commitAll({&first, &second})), !secondShort);
            if (secondShort) {
                EXPECT_EQ(second.result().failure().kind, SMPFailureKind::cannotWrite);
            }
        }
        if (secondShort) {
            EXPECT_EQ(dir.entries(), Texts{"b.smp"});
            EXPECT_EQ(readBytes(dir.file("b.smp")), old);
        } else {
            EXPECT_EQ(dir.entries(), (Texts{"a.smp", "b.smp"}));
            EXPECT_EQ(readBytes(dir.file("a.smp")), content);
            EXPECT_EQ(readBytes(dir.file("b.smp")), content);
        }
    }
}

// The folders that a save flushed, and whether each flush succeeded.
std::vector<std::pair<std::string, bool>> foldersFlushed;
bool flushFolderNoted(const std::string& folder) {
    foldersFlushed.emplace_back(folder, flushFolder(folder));
    return foldersFlushed.back().second;
}

// A save flushed to the disk flushes the folder that holds the file, also
// when its name holds a character that separates a drive on another system.
TEST(SMPOutput, AFlushedSaveFlushesTheFolderOfItsFile) {
    TempDir dir;
    const std::string folder = dir.file("");
#if defined(_WIN32)
    const char* const names[] = {"plain.smp", "dotted.v2.smp"};
#else
    const char* const names[] = {"plain.smp", "x:y.smp", "back\\slash.smp"};
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        SMPFileCalls calls;
        calls.flushFolder = flushFolderNoted;
        foldersFlushed.clear();
        SaveOptions options;
        options.flushToDisk = true;
        SMPOutput output(calls);
        ASSERT_TRUE(output.begin(dir.file(name), options));
        output.write(content.data(), content.size());
        ASSERT_TRUE(output.finish());
        EXPECT_EQ(foldersFlushed, (std::vector<std::pair<std::string, bool>>{{folder, true}}));
        EXPECT_EQ(readBytes(dir.file(name)), content);
    }
}

#if defined(__linux__)
// A file, or a link that leads nowhere, takes the name after the save has
// begun: the move onto the name itself fails, the thing stays, and nothing
// is made where the link leads.
TEST(SMPOutput, ASaveThatReplacesNothingLeavesWhatTookItsNameMeanwhile) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link that leads nowhere" : "a file");
        TempDir dir;
        const std::string name = dir.file("out.smp");
        SaveOptions options;
        options.replaceExisting = false;
        SMPFileCalls calls;
        {
            SMPOutput output(calls);
            ASSERT_TRUE(output.begin(name, options));
            output.write(content.data(), content.size());
            if (link) {
                ASSERT_EQ(symlink(dir.file("elsewhere.smp").c_str(), name.c_str()), 0);
            } else {
                writeBytes(name, old);
            }
            EXPECT_FALSE(output.finish());
            EXPECT_EQ(output.result().failure().kind, SMPFailureKind::targetExists);
        }
        EXPECT_EQ(dir.entries(), Texts{"out.smp"});
        if (!link) {
            EXPECT_EQ(readBytes(name), old);
        }
    }
}
#endif

}  // namespace
