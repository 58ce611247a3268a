// Reading SMP files laid out by hand (docs/smp-format.md), writing them back
// byte for byte, and the reader's failures: each message in its channel, the
// record's state.
#include <gtest/gtest.h>

#include <functional>

#include <climits>
#include <cstdint>

#include "smp/smp_file.h"
#include "smp/smp_stdio.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

// Lays files out from a FileSpec, reads them with readSMPFile or loadSMP, and compares the record,
// the texts and the bytes written back with what the FileSpec implies. The rows of layoutCases
// feed two tests: the round trip, and the one that cuts small files at every length. Contexts vary
// how value blocks are placed and what the file's size entry answers, while the expected outcome
// stays the same. Trouble in the header, counts or map fields prints fileError and logs
// loadFailed; trouble in the values prints nothing and logs dataError, then loadFailed.
const char* const fileError = "Error while reading SMP file";
const char* const dataError = "Error while reading SMP data";
const char* const loadFailed = "Reading of surface map did not succeed.";

// The shape gives both the bytes to read and the record to expect. The size is stated separately,
// so a mistake in layOut shows before the reader is blamed for it.
struct LayoutCase {
    const char* name;
    FileSpec shape;
    std::size_t size;  // of the file without trailing bytes, from the record sizes in docs/smp-format.md
    std::size_t trailing = 0;
};

// Each row states the layout its version must get.
std::vector<LayoutCase> layoutCases() {
    // The longest text that is kept whole. Its row adds up to 834 bytes: 264 for the header with
    // this name, 56 for the fixed fields and the ends of both texts, 510 for the texts themselves
    // and 4 for the one value.
    const std::string longest(255, 'c');
    const FileSpec twoVertices = FileSpec().vertexCount(2);
    // In version 3 this is 58 bytes: 9 for the header with an empty name, 40 for the fixed fields,
    // 1 to end text2 and 2 values of 4 bytes. Layout 4 has 10 bytes more, and layout 5 another 5,
    // one of which ends text1.
    const FileSpec oneTypeOneMap = twoVertices.mapTypes({1});
    // A type-3 map has 16 bytes more than a type-1 map in each layout: 58 becomes 74, 68 becomes
    // 84 and 73 becomes 89.
    const FileSpec typeThree = twoVertices.mapTypes({3});
    // The longer type-3 record comes first, so a wrong width in it would shift everything read for
    // the type-1 map. Layouts 3 and 4 leave out text1: version 3 gives 14 for the header, 63 and
    // 46 for the maps, 123 in all.
    const FileSpec mixed = FileSpec().vertexCount(1).surfaceFileName("s.srf").maps(
        {MapSpec().type(3).text1("a").text2("bc"), MapSpec().type(1).text2("d")});
    return {
        {"version 3, one type-1 map, empty texts", oneTypeOneMap.version(3).layout(3), 58},
        {"version 4, the same map", oneTypeOneMap.version(4).layout(4), 68},
        {"version 5, the same map", oneTypeOneMap.version(5).layout(5), 73},
        {"version 0 has the smallest layout", oneTypeOneMap.version(0).layout(3), 58},
        {"a negative version has the smallest layout", oneTypeOneMap.version(-2).layout(3), 58},
        {"version field FF FF reads as -1 with the smallest layout", oneTypeOneMap.version(-1).layout(3), 58},
        {"version 6 reads as 5", oneTypeOneMap.version(6).layout(5), 73},
        {"version 100 reads as 5", oneTypeOneMap.version(100).layout(5), 73},
        {"version 32767 reads as 5", oneTypeOneMap.version(32767).layout(5), 73},
        {"version 3, a type-3 map", typeThree.version(3).layout(3), 74},
        {"version 4, a type-3 map", typeThree.version(4).layout(4), 84},
        {"version 5, a type-3 map", typeThree.version(5).layout(5), 89},
        {"version 3, maps of type 3 and 1", mixed.version(3).layout(3), 123},
        {"version 4, maps of type 3 and 1", mixed.version(4).layout(4), 143},
        {"version 5, maps of type 3 and 1", mixed.version(5).layout(5), 154},
        {"other type values are taken as they are",
         FileSpec().version(4).layout(4).vertexCount(1).maps({MapSpec().type(-1).text2("e"), MapSpec().type(7)}), 120},
        {"mapCount 0", FileSpec().version(5).layout(5).vertexCount(1000).surfaceFileName("only.srf"), 17},
        {"mapCount 0 with a negative vertexCount", FileSpec().version(5).layout(5).vertexCount(-7), 9},
        {"vertexCount 0: each map follows text2 directly",
         FileSpec().version(5).layout(5).vertexCount(0).mapTypes({1, 3}), 137},
        {"texts of 255 characters",
         FileSpec().version(5).layout(5).vertexCount(1).surfaceFileName(longest).maps(
             {MapSpec().type(2).text1(longest).text2(longest)}),
         834},
        {"bytes after the last map are not read", oneTypeOneMap.version(3).layout(3), 58, 5},
    };
}

// A context whose loads lay each file's value blocks out in one mapping,
// whatever the size of the file.
SMPContext packedContext(const SMPContext& context = pluginContext()) {
    ValuePlacement placement;
    placement.packed = true;
    // A threshold of 0 lets even the 58-byte files be packed, so the small rows test this path
    // too.
    placement.packedFrom = 0;
    return context.placing(placement);
}

// Each is written back byte for byte, but for a vertex count that no file
// may have, which is read and never written.
TEST(ReadSMPFile, ReadsEveryLayoutAndWritesItBackByteForByte) {
    for (const LayoutCase& row : layoutCases()) {
        SCOPED_TRACE(row.name);
        SMPBytes file = layOut(row.shape);
        // An ASSERT, because with wrong bytes every later comparison would mean nothing.
        ASSERT_EQ(file.bytes.size(), row.size) << "the fixture disagrees with docs/smp-format.md";
        std::vector<unsigned char> input = file.bytes;
        // The trailing bytes go into the input but not into file.bytes: the last row is read from
        // 63 bytes and must be written back as 58.
        input.insert(input.end(), row.trailing, 0x5A);

        TempDir dir;
        FakeHost host;
        const std::string inputPath = dir.file("in.smp");
        writeBytes(inputPath, input);
        SMPFile record;
        bool read = false;
        // Success is taken from the result and not from the version, since the row with version -1
        // holds failedLoadVersion in a file that reads well.
        EXPECT_EQ(printedBy([&] { read = bool(readSMPFile(inputPath.c_str(), record, pluginContext())); }), "");
        EXPECT_TRUE(read);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(record.path, inputPath.c_str());
        expectRecord(record, row.shape, file);
        SMPFile packed;
        EXPECT_TRUE(readSMPFile(inputPath.c_str(), packed, packedContext())) << "packed";
        expectRecord(packed, row.shape, file);

        const std::string outputPath = dir.file("out.smp");
        // The writer takes its target from the record's path, so the record just read can be
        // written under a new name without touching in.smp.
        record.path = outputPath.c_str();
        if (record.vertexCount < 0 || record.vertexCount > maxVertexCount) {
            // Read, as a file without maps may be, but never written.
            EXPECT_EQ(printedBy([&] { EXPECT_FALSE(writeSMPFile(record, pluginContext())); }),
                      "Error while writing SMP file");
            // A refused write leaves nothing behind in the folder, not even an empty out.smp.
            EXPECT_EQ(dir.entries(), (Texts{"in.smp"}));
            continue;
        }
        EXPECT_TRUE(writeSMPFile(record, pluginContext()));
        // This covers the version field as well: a file of version 100 is read with layout 5, yet
        // its version must come back as 100.
        EXPECT_EQ(readBytes(outputPath), file.bytes);
        EXPECT_EQ(dir.entries(), (Texts{"in.smp", "out.smp"}));
    }
}

TEST(ReadSMPFile, LongTextsKeepTheirFirst255CharactersAndTheFieldsAfterThemStayInStep) {
    // Runs through 20 successive characters again and again, so a text that is shifted or cut at
    // the wrong place differs from the expected one. In the 256 characters from 'a', the last one
    // kept is 'o' (254 % 20 is 14) and the one dropped is 'p'.
    auto text = [](std::size_t length, char first) {
        std::string result;
        for (std::size_t i = 0; i < length; ++i) result.push_back(static_cast<char>(first + i % 20));
        return result;
    };
    const FileSpec threeVertices = FileSpec().version(5).vertexCount(3);
    // The texts are too long by 1, 45, 745 and 145 characters. The reader has to consume the
    // surplus up to the end of each text; otherwise the 45 left over from text1 would be taken for
    // the fields that follow it.
    const FileSpec overlong = threeVertices.surfaceFileName(text(256, 'a')).maps(
        {MapSpec().type(3).text1(text(300, 'b')).text2(text(1000, 'c')), MapSpec().type(1).text2(text(400, 'd'))});
    // The same file with each text as it should be kept. It serves twice: as the record expected
    // from the overlong file, and as the bytes expected when that record is written.
    const FileSpec cut = threeVertices.surfaceFileName(text(255, 'a')).maps(
        {MapSpec().type(3).text1(text(255, 'b')).text2(text(255, 'c')), MapSpec().type(1).text2(text(255, 'd'))});

    TempDir dir;
    FakeHost host;
    const std::string inputPath = dir.file("in.smp");
    writeBytes(inputPath, layOut(overlong).bytes);
    SMPFile record = loadSMP(inputPath.c_str(), pluginContext());
    EXPECT_TRUE(host.calls.empty());
    SMPBytes expected = layOut(cut);
    expectRecord(record, cut, expected);

    const std::string outputPath = dir.file("out.smp");
    record.path = outputPath.c_str();
    EXPECT_TRUE(writeSMPFile(record, pluginContext()));
    EXPECT_EQ(readBytes(outputPath), expected.bytes);
}

// A file large enough for its values to be laid out in one mapping reads
// as it does without, and one cut short in its last map fails alike.
TEST(ReadSMPFile, APackedLoadOfALargeFileReadsAsAnyLoad) {
    ValuePlacement byDefault;
    // packedFrom keeps its default here, unlike in packedContext, so the file has to be large
    // enough by itself.
    byDefault.packed = true;
    const FileSpec shape = FileSpec().version(5).vertexCount(200000).surfaceFileName("big.srf").mapTypes({1, 3, 1});
    SMPBytes file = layOut(shape);
    // Three maps of 200000 values of 4 bytes make 2400000 bytes of values. Should the threshold
    // grow past the file's size, this stops the test instead of letting it check an ordinary load.
    ASSERT_GE(file.bytes.size(), packedFromBytes);
    TempDir dir;
    const std::string path = dir.file("big.smp");
    writeBytes(path, file.bytes);
    SMPFile packed;
    ASSERT_TRUE(readSMPFile(path.c_str(), packed, pluginContext().placing(byDefault)));
    expectRecord(packed, shape, file);
    ASSERT_EQ(packed.maps.size(), 3u);
    EXPECT_TRUE(packed.maps[0].values.get_deleter().inArena) << "not laid out in one mapping";
    // inArena alone would also hold for blocks in separate mappings; the equal pages show that the
    // first and the last map share one.
    EXPECT_EQ(packed.maps[2].values.get_deleter().pages, packed.maps[0].values.get_deleter().pages);

    FakeHost host;
    // The missing byte is the last one of the third map's values. The two maps before it are
    // complete, but a failed load gives up those as well.
    const std::vector<unsigned char> cut(file.bytes.begin(), file.bytes.end() - 1);
    LoadedFile loaded(dir, cut, pluginContext().placing(byDefault));
    EXPECT_TRUE(loaded.record.maps.empty());
    EXPECT_EQ(host.logs(), (Texts{dataError, loadFailed}));
}

TEST(LoadSMP, AValidFileIsReadWithoutAWord) {
    TempDir dir;
    FakeHost host;
    const FileSpec shape =
        FileSpec().version(5).vertexCount(2).surfaceFileName("s.srf").maps({MapSpec().type(3).text1("a").text2("b")});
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
    EXPECT_EQ(printedBy([&] { record = loadSMP(path.c_str(), pluginContext()); }), "");
    // The order matters: the box tells the cause first, then the log tells that the load as a
    // whole failed.
    EXPECT_EQ(host.callNames(), (Texts{"ztMessageBox", "ztLogText"}));
    EXPECT_EQ(host.messages(), Texts{"File could not be accessed.\nPlease check if it is opened in other programs."});
    EXPECT_EQ(host.logs(), Texts{loadFailed});
    EXPECT_EQ(record.version, failedLoadVersion);
    EXPECT_EQ(record.path, path.c_str());
    // No header was read, so the counts are zero here, unlike in the failures that come after the
    // header.
    EXPECT_EQ(record.vertexCount, 0);
    EXPECT_EQ(record.mapCount, 0);
    EXPECT_TRUE(record.maps.empty());
    // Opening for reading must not create the file.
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
    // A header that promises the values of its one map, which holds none.
    auto oneMapWithoutValues = [](const FileSpec& header) {
        // The header keeps the vertexCount it was given while the map gets no values, so the
        // outcome depends on whether that count is accepted: a refused one fails as fileError, an
        // accepted one goes on to the values and fails as dataError.
        return layOut(header.surfaceFileName("s").maps({MapSpec().type(1).valueCount(0)}));
    };
    const Texts outerLogs = {loadFailed};
    const Texts innerLogs = {dataError, loadFailed};
    // The rows meet at the limit of vertexCount: 2^29 values of 4 bytes would be 2^31 bytes and
    // the count is refused, while maxVertexCount is accepted and fails only for want of values. In
    // the block cut short, two vertices call for 8 bytes and the file has 4.
    const FailureCase cases[] = {
        {"a negative mapCount", layOut(FileSpec().version(5).vertexCount(2).mapCount(-1).surfaceFileName("neg.srf")),
         fileError, outerLogs, 2, -1, "neg.srf"},
        {"mapCount -32768", layOut(FileSpec().version(3).vertexCount(0).mapCount(-32768)), fileError, outerLogs, 0,
         -32768, ""},
        {"vertexCount -1", oneMapWithoutValues(FileSpec().version(5).vertexCount(-1)), fileError, outerLogs, -1, 1,
         "s"},
        {"vertexCount 2^29", oneMapWithoutValues(FileSpec().version(5).vertexCount(536870912)), fileError, outerLogs,
         536870912, 1, "s"},
        {"vertexCount 2^31 - 1", oneMapWithoutValues(FileSpec().version(3).vertexCount(INT32_MAX)), fileError,
         outerLogs, INT32_MAX, 1, "s"},
        {"vertexCount -2^31", oneMapWithoutValues(FileSpec().version(4).vertexCount(INT32_MIN)), fileError, outerLogs,
         INT32_MIN, 1, "s"},
        {"a value block cut short",
         layOut(FileSpec().version(3).vertexCount(2).maps({MapSpec().type(1).valueCount(1)})), "", innerLogs, 2, 1,
         ""},
        {"the largest value block in a small file",
         oneMapWithoutValues(FileSpec().version(5).vertexCount(maxVertexCount)), "", innerLogs, maxVertexCount, 1,
         "s"},
        {"the second map's value block cut short",
         layOut(FileSpec().version(4).vertexCount(2).surfaceFileName("two").maps(
             {MapSpec().type(3), MapSpec().type(1).valueCount(1)})),
         "", innerLogs, 2, 2, "two"},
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
        // The version is the one header field that a failure overwrites; the fields below keep
        // what the file said, even a count that was refused.
        EXPECT_EQ(record.version, failedLoadVersion);
        EXPECT_EQ(record.path, loaded.path.c_str());
        EXPECT_EQ(record.vertexCount, row.vertexCount);
        EXPECT_EQ(record.mapCount, row.mapCount);
        EXPECT_EQ(record.surfaceFileName, row.surfaceFileName);
        // After a failure mapCount may be 1 or 2, or negative, with no maps at all, so code that
        // walks the maps must not go by mapCount.
        EXPECT_TRUE(record.maps.empty());
    }
}

// A size entry that claims the file is as large as can be, so only the read
// itself can find that a value block is cut short; and one that knows no
// size, as for a pipe, so the value blocks are read in pieces.
std::int64_t unboundedSize(std::FILE*) { return INT64_MAX; }
std::int64_t unknownSize(std::FILE*) { return -1; }

TEST(LoadSMP, EveryPrefixOfAValidFileFailsCleanly) {
    // One way to run all the cuts: what the size entry answers and whether the value blocks are
    // packed. The text in what ends the trace line, and is empty for the plain run.
    struct Size {
        const char* what;
        std::function<std::int64_t(std::FILE*)> size;
        bool packed = false;
    };
    const Size sizes[] = {{"", SMPFileCalls().size},
                          {", size unbounded", unboundedSize},
                          {", size unknown", unknownSize},
                          {", packed", SMPFileCalls().size, true},
                          {", size unbounded, packed", unboundedSize, true}};
    for (const LayoutCase& row : layoutCases()) {
        // Each length is a load of its own, in each of the five ways, so the 834-byte row would
        // cost far more than the others. The row with trailing bytes has the same laid-out bytes
        // as the first row.
        if (row.size > 200 || row.trailing > 0) continue;
        SCOPED_TRACE(row.name);
        SMPBytes file = layOut(row.shape);
        TempDir dir;
        for (const Size& size : sizes) {
            SMPFileCalls calls;
            calls.size = size.size;
            const SMPContext context = size.packed ? packedContext(pluginContextWith(calls)) : pluginContextWith(calls);
            // Starts with an empty file and stops one byte short of the whole one, which would
            // load.
            for (std::size_t length = 0; length < file.bytes.size(); ++length) {
                SCOPED_TRACE("first " + std::to_string(length) + " bytes" + size.what);
                bool inValueBlock = false;
                // A cut at the very start of a block counts as inside it, since the fields are
                // complete and the values are what is missing; a cut at its end does not. In the
                // 58-byte file the block is [50, 58): lengths 0 to 49 give fileError, 50 to 57
                // give dataError. The empty blocks of a file without vertices never match.
                for (const auto& block : file.valueBlocks)
                    inValueBlock = inValueBlock || (block.first <= length && length < block.second);
                FakeHost host;
                LoadedFile loaded(dir, std::vector<unsigned char>(file.bytes.begin(), file.bytes.begin() + length),
                                  context);
                EXPECT_EQ(loaded.record.version, failedLoadVersion);
                // For the row with version -1 the version check would pass after a good load too;
                // there the missing map and the texts show the failure.
                EXPECT_TRUE(loaded.record.maps.empty());
                EXPECT_EQ(loaded.printed, inValueBlock ? "" : fileError);
                EXPECT_EQ(host.logs(), inValueBlock ? (Texts{dataError, loadFailed}) : (Texts{loadFailed}));
                EXPECT_EQ(host.messages(), Texts{});
            }
        }
    }
}

// A file whose size cannot be known is read to its end, value blocks
// larger than the first piece included, and one cut anywhere in its
// values, also past the first piece, fails as a short file does.
TEST(LoadSMP, AFileOfUnknownSizeIsReadInPieces) {
    // Each map has 280000 bytes of values, and the second comes after a block already read in
    // pieces, so a miscount in the first would spoil the fields of the second.
    const FileSpec shape = FileSpec().version(5).vertexCount(70000).surfaceFileName("s.srf").maps(
        {MapSpec().type(1).text2("a"), MapSpec().type(3).text2("b")});
    const SMPBytes file = layOut(shape);
    SMPFileCalls calls;
    calls.size = unknownSize;
    const SMPContext context = pluginContextWith(calls);
    TempDir dir;
    {
        FakeHost host;
        LoadedFile loaded(dir, file.bytes, context);
        EXPECT_TRUE(host.calls.empty());
        expectRecord(loaded.record, shape, file);
    }
    const std::size_t secondBlock = file.valueBlocks[1].first;
    // The cuts leave the second block with one value, with 20000 values and half of the next, and
    // with all but its last byte. Each comes after the first map was read in full, and the load
    // still has to fail as a whole.
    for (std::size_t cut : {secondBlock + 4, secondBlock + 4 * 20000 + 2, file.bytes.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        FakeHost host;
        LoadedFile loaded(dir, std::vector<unsigned char>(file.bytes.begin(), file.bytes.begin() + cut), context);
        EXPECT_EQ(loaded.record.version, failedLoadVersion);
        EXPECT_EQ(host.logs(), (Texts{dataError, loadFailed}));
    }
}

}  // namespace
