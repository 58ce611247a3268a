// Reading SMP files laid out by hand (docs/smp-format.md), writing them back
// byte for byte, and the reader's failures: each message in its channel, the
// record's state.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "smp/smp_file.h"
#include "smp/smp_stdio.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

const char* const fileError = "Error while reading SMP file";
const char* const dataError = "Error while reading SMP data";
const char* const loadFailed = "Reading of surface map did not succeed.";

struct LayoutCase {
    const char* name;
    FileSpec shape;
    std::size_t size;  // of the file without trailing bytes, from the record sizes in docs/smp-format.md
    std::size_t trailing = 0;
};

std::vector<LayoutCase> layoutCases() {
    const std::string longest(255, 'c');
    const std::vector<MapSpec> oneTypeOneMap = {{1, "", ""}};
    const std::vector<MapSpec> mixed = {{3, "a", "bc"}, {1, "", "d"}};
    return {
        {"version 3, one type-1 map, empty texts", {3, 3, 2, "", oneTypeOneMap}, 58},
        {"version 4, the same map", {4, 4, 2, "", oneTypeOneMap}, 68},
        {"version 5, the same map", {5, 5, 2, "", oneTypeOneMap}, 73},
        {"version 0 has the smallest layout", {0, 3, 2, "", oneTypeOneMap}, 58},
        {"a negative version has the smallest layout", {-2, 3, 2, "", oneTypeOneMap}, 58},
        {"version field FF FF reads as -1 with the smallest layout", {-1, 3, 2, "", oneTypeOneMap}, 58},
        {"version 6 reads as 5", {6, 5, 2, "", oneTypeOneMap}, 73},
        {"version 100 reads as 5", {100, 5, 2, "", oneTypeOneMap}, 73},
        {"version 32767 reads as 5", {32767, 5, 2, "", oneTypeOneMap}, 73},
        {"version 3, a type-3 map", {3, 3, 2, "", {{3, "", ""}}}, 74},
        {"version 4, a type-3 map", {4, 4, 2, "", {{3, "", ""}}}, 84},
        {"version 5, a type-3 map", {5, 5, 2, "", {{3, "", ""}}}, 89},
        {"version 3, maps of type 3 and 1", {3, 3, 1, "s.srf", mixed}, 123},
        {"version 4, maps of type 3 and 1", {4, 4, 1, "s.srf", mixed}, 143},
        {"version 5, maps of type 3 and 1", {5, 5, 1, "s.srf", mixed}, 154},
        {"other type values are taken as they are", {4, 4, 1, "", {{-1, "", "e"}, {7, "", ""}}}, 120},
        {"mapCount 0", {5, 5, 1000, "only.srf", {}}, 17},
        {"mapCount 0 with a negative vertexCount", {5, 5, -7, "", {}}, 9},
        {"vertexCount 0: each map follows text2 directly", {5, 5, 0, "", {{1, "", ""}, {3, "", ""}}}, 137},
        {"texts of 255 characters", {5, 5, 1, longest, {{2, longest, longest}}}, 834},
        {"bytes after the last map are not read", {3, 3, 2, "", oneTypeOneMap}, 58, 5},
    };
}

TEST(ReadSMPFile, ReadsEveryLayoutAndWritesItBackByteForByte) {
    for (const LayoutCase& row : layoutCases()) {
        SCOPED_TRACE(row.name);
        SMPBytes file = layOut(row.shape);
        ASSERT_EQ(file.bytes.size(), row.size) << "the fixture disagrees with docs/smp-format.md";
        std::vector<unsigned char> input = file.bytes;
        input.insert(input.end(), row.trailing, 0x5A);

        TempDir dir;
        FakeHost host;
        const std::string inputPath = dir.file("in.smp");
        writeBytes(inputPath, input);
        SMPFile record;
        bool read = false;
        EXPECT_EQ(printedBy([&] { read = readSMPFile(inputPath.c_str(), record); }), "");
        EXPECT_TRUE(read);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(record.path, inputPath.c_str());
        expectRecord(record, row.shape, file);

        const std::string outputPath = dir.file("out.smp");
        record.path = outputPath.c_str();
        EXPECT_TRUE(writeSMPFile(record));
        EXPECT_EQ(readBytes(outputPath), file.bytes);
        EXPECT_EQ(dir.entries(), (Texts{"in.smp", "out.smp"}));
    }
}

TEST(ReadSMPFile, LongTextsKeepTheirFirst255CharactersAndTheFieldsAfterThemStayInStep) {
    auto text = [](std::size_t length, char first) {
        std::string result;
        for (std::size_t i = 0; i < length; ++i) result.push_back(static_cast<char>(first + i % 20));
        return result;
    };
    FileSpec overlong = {5, 5, 3, text(256, 'a'), {{3, text(300, 'b'), text(1000, 'c')}, {1, "", text(400, 'd')}}};
    FileSpec cut = overlong;
    cut.surfaceFileName.resize(255);
    for (MapSpec& map : cut.maps) {
        if (map.text1.size() > 255) map.text1.resize(255);
        map.text2.resize(255);
    }

    TempDir dir;
    FakeHost host;
    const std::string inputPath = dir.file("in.smp");
    writeBytes(inputPath, layOut(overlong).bytes);
    SMPFile record = loadSMP(inputPath.c_str());
    EXPECT_TRUE(host.calls.empty());
    SMPBytes expected = layOut(cut);
    expectRecord(record, cut, expected);

    const std::string outputPath = dir.file("out.smp");
    record.path = outputPath.c_str();
    EXPECT_TRUE(writeSMPFile(record));
    EXPECT_EQ(readBytes(outputPath), expected.bytes);
}

TEST(LoadSMP, AValidFileIsReadWithoutAWord) {
    TempDir dir;
    FakeHost host;
    FileSpec shape = {5, 5, 2, "s.srf", {{3, "a", "b"}}};
    SMPBytes file = layOut(shape);
    LoadedFile loaded(dir, file.bytes);
    EXPECT_EQ(loaded.printed, "");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(loaded.record.path, loaded.path.c_str());
    expectRecord(loaded.record, shape, file);
}

TEST(LoadSMP, APathThatNamesNoFileShowsTheMessageBoxThenLogs) {
    TempDir dir;
    FakeHost host;
    const std::string path = dir.file("missing.smp");
    SMPFile record;
    EXPECT_EQ(printedBy([&] { record = loadSMP(path.c_str()); }), "");
    EXPECT_EQ(host.callNames(), (Texts{"ztMessageBox", "ztLogText"}));
    EXPECT_EQ(host.messages(), Texts{"File could not be accessed.\nPlease check if it is opened in other programs."});
    EXPECT_EQ(host.logs(), Texts{loadFailed});
    EXPECT_EQ(record.version, failedLoadVersion);
    EXPECT_EQ(record.path, path.c_str());
    EXPECT_EQ(record.vertexCount, 0);
    EXPECT_EQ(record.mapCount, 0);
    EXPECT_TRUE(record.maps.empty());
    EXPECT_FALSE(fileExists(path));
}

TEST(LoadSMP, FailuresReportInTheirChannelAndKeepTheHeaderReadSoFar) {
    struct FailureCase {
        const char* name;
        SMPBytes file;
        std::string printed;
        Texts logs;
        std::int32_t vertexCount;
        std::int16_t mapCount;
        std::string surfaceFileName;
    };
    auto oneMapWithoutValues = [](int version, long long vertexCount) {
        return SMPBytes().header(version, vertexCount, 1, "s").map(version, 0, {1, "", ""}, 0);
    };
    const Texts outerLogs = {loadFailed};
    const Texts innerLogs = {dataError, loadFailed};
    const FailureCase cases[] = {
        {"a negative mapCount", SMPBytes().header(5, 2, -1, "neg.srf"), fileError, outerLogs, 2, -1, "neg.srf"},
        {"mapCount -32768", SMPBytes().header(3, 0, -32768, ""), fileError, outerLogs, 0, -32768, ""},
        {"vertexCount -1", oneMapWithoutValues(5, -1), fileError, outerLogs, -1, 1, "s"},
        {"vertexCount 2^29", oneMapWithoutValues(5, 536870912), fileError, outerLogs, 536870912, 1, "s"},
        {"vertexCount 2^31 - 1", oneMapWithoutValues(3, INT32_MAX), fileError, outerLogs, INT32_MAX, 1, "s"},
        {"vertexCount -2^31", oneMapWithoutValues(4, INT32_MIN), fileError, outerLogs, INT32_MIN, 1, "s"},
        {"a value block cut short", SMPBytes().header(3, 2, 1, "").map(3, 0, {1, "", ""}, 1), "", innerLogs, 2,
         1, ""},
        {"the largest value block in a small file", oneMapWithoutValues(5, maxVertexCount), "", innerLogs,
         maxVertexCount, 1, "s"},
        {"the second map's value block cut short",
         SMPBytes().header(4, 2, 2, "two").map(4, 0, {3, "", ""}, 2).map(4, 1, {1, "", ""}, 1), "", innerLogs, 2,
         2, "two"},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        FakeHost host;
        LoadedFile loaded(dir, row.file.bytes);
        const SMPFile& record = loaded.record;
        EXPECT_EQ(loaded.printed, row.printed);
        EXPECT_EQ(host.logs(), row.logs);
        EXPECT_EQ(host.messages(), Texts{});
        EXPECT_EQ(record.version, failedLoadVersion);
        EXPECT_EQ(record.path, loaded.path.c_str());
        EXPECT_EQ(record.vertexCount, row.vertexCount);
        EXPECT_EQ(record.mapCount, row.mapCount);
        EXPECT_EQ(record.surfaceFileName, row.surfaceFileName);
        EXPECT_TRUE(record.maps.empty());
    }
}

// A size entry that claims the file is as large as can be, so only the read
// itself can find that a value block is cut short.
std::int64_t unboundedSize(std::FILE*) { return INT64_MAX; }

TEST(LoadSMP, EveryPrefixOfAValidFileFailsCleanly) {
    StandardFileCalls standardCalls;
    for (const LayoutCase& row : layoutCases()) {
        if (row.size > 200 || row.trailing > 0) continue;
        SCOPED_TRACE(row.name);
        SMPBytes file = layOut(row.shape);
        TempDir dir;
        for (bool sizeKnown : {true, false}) {
            smpFileCalls.size = sizeKnown ? standardCalls.calls.size : unboundedSize;
            for (std::size_t length = 0; length < file.bytes.size(); ++length) {
                SCOPED_TRACE("first " + std::to_string(length) + " bytes" + (sizeKnown ? "" : ", size unknown"));
                bool inValueBlock = false;
                for (const auto& block : file.valueBlocks)
                    inValueBlock = inValueBlock || (block.first <= length && length < block.second);
                FakeHost host;
                LoadedFile loaded(dir, std::vector<unsigned char>(file.bytes.begin(), file.bytes.begin() + length));
                EXPECT_EQ(loaded.record.version, failedLoadVersion);
                EXPECT_TRUE(loaded.record.maps.empty());
                EXPECT_EQ(loaded.printed, inValueBlock ? "" : fileError);
                EXPECT_EQ(host.logs(), inValueBlock ? (Texts{dataError, loadFailed}) : (Texts{loadFailed}));
                EXPECT_EQ(host.messages(), Texts{});
            }
        }
    }
}

}  // namespace
