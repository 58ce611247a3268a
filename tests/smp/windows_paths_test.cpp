// Saving and loading on Windows by every name the host can hand over: a
// folder path past the classic limit of the system's file calls, a relative
// name, a name with a code-page character above 0x7F; and a save that keeps
// the replaced file's attributes and refuses a read-only one. The test's own
// file calls use the wide \\?\ form, so they reach every such name.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "smp/smp_file.h"
#include "smp/smp_stdio.h"
#include "smp_bytes.h"
#include "support/fake_host.h"
#include "support/windows_files.h"

namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

const char notSaved[] =
    "File could not be saved.\nPlease check the folder, its write permission and the free disk space.";

struct Record {
    explicit Record(const TempDir& dir)
        : file(layOut(FileSpec().version(5).vertexCount(3).surfaceFileName("s.srf").maps(
              {MapSpec().type(3).text1("a").text2("b"), MapSpec().type(1).text2("c")}))),
          input(dir, file.bytes) {}
    SMPBytes file;
    LoadedFile input;
};

bool writeTo(SMPFile& record, const std::string& name, std::string& printed,
             const SMPContext& context = pluginContext()) {
    record.path = name.c_str();
    bool written = false;
    printed = printedBy([&] { written = bool(writeSMPFile(record, context)); });
    return written;
}

TEST(WindowsPaths, AFolderPathOf300CharactersIsWrittenReplacedAndRead) {
    TempDir dir;
    FakeHost host;
    Record record(dir);
    DeepFolder folder(dir, 300);
    ASSERT_GE(folder.name().size(), 300u);
    const std::string target = folder.name() + "/merged.smp";
    std::string printed;
    // A new file, then over the file that is there now.
    for (const char* what : {"new", "replacing"}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(writeTo(record.input.record, target, printed)) << printed;
        EXPECT_EQ(readLong(folder.longName() + L"\\merged.smp"), record.file.bytes);
        EXPECT_EQ(entriesOf(folder.longName()), std::vector<std::wstring>{L"merged.smp"});
    }
    // Read back through the reader.
    SMPFile loaded = loadSMP(target.c_str(), pluginContext());
    EXPECT_EQ(loaded.version, 5);
    EXPECT_EQ(loaded.vertexCount, 3);
    // A save that fails at its move leaves no temporary file there.
    SMPFileCalls failingMove;
    failingMove.moveOver = [](const char*, const char*) { return MoveResult::failed; };
    EXPECT_FALSE(writeTo(record.input.record, target, printed, pluginContextWith(failingMove)));
    EXPECT_EQ(host.messages(), Texts{notSaved});
    EXPECT_EQ(entriesOf(folder.longName()), std::vector<std::wstring>{L"merged.smp"});
}

// Names relative to the current folder, one of them past the classic limit
// once made full.
TEST(WindowsPaths, RelativeNamesAreWrittenAndRead) {
    TempDir dir;
    FakeHost host;
    Record record(dir);
    DeepFolder folder(dir, 150);
    wchar_t previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(wide(folder.name()).c_str()));
    const std::string longRelative = std::string(150, 'r') + ".smp";
    for (const std::string& name : {std::string("merged.smp"), std::string(".\\again.smp"), longRelative}) {
        SCOPED_TRACE(name);
        std::string printed;
        EXPECT_TRUE(writeTo(record.input.record, name, printed)) << printed;
        EXPECT_EQ(loadSMP(name.c_str(), pluginContext()).vertexCount, 3);
    }
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(entriesOf(folder.longName()),
              (std::vector<std::wstring>{L"again.smp", L"merged.smp", wide(longRelative)}));
    EXPECT_EQ(host.messages(), Texts{});
}

TEST(WindowsPaths, ANameWithACodePageCharacterAbove0x7F) {
    TempDir dir;
    FakeHost host;
    Record record(dir);
    // 0xE9 in the ANSI code page, as the system itself converts it.
    const char narrow[] = "caf\xE9.smp";
    wchar_t expected[16] = {};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, narrow, -1, expected, 16), 0);
    std::string printed;
    ASSERT_TRUE(writeTo(record.input.record, dir.file(narrow), printed)) << printed;
    EXPECT_EQ(readLong(longForm(dir.path()) + L"\\" + expected), record.file.bytes);
    EXPECT_EQ(loadSMP(dir.file(narrow).c_str(), pluginContext()).vertexCount, 3);
}

TEST(WindowsPaths, AReplacedFileKeepsItsAttributesAndAReadOnlyOneIsRefused) {
    TempDir dir;
    FakeHost host;
    Record record(dir);
    const std::string target = dir.file("out.smp");
    const std::wstring wideTarget = longForm(target);
    const Bytes old = {'o', 'l', 'd'};
    std::string printed;

    ASSERT_TRUE(writeLong(wideTarget, old));
    ASSERT_TRUE(SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(writeTo(record.input.record, target, printed)) << printed;
    EXPECT_EQ(readLong(wideTarget), record.file.bytes);
    EXPECT_NE(GetFileAttributesW(wideTarget.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(writeLong(wideTarget, old));
    ASSERT_TRUE(SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(writeTo(record.input.record, target, printed));
    EXPECT_EQ(printed, "Error while writing SMP file");
    EXPECT_EQ(host.messages(), Texts{notSaved});
    EXPECT_EQ(readLong(wideTarget), old);
    SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.entries(), (Texts{"in.smp", "out.smp"}));
}

}  // namespace
