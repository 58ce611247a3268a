// A streamed input's values copied into a save, through the input's buffer
// or straight into the output's, and a file that ends before the values
// do, in every way of copying.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "merge/merge_rules.h"
#include "smp/smp_bytes.h"
#include "smp/smp_stream.h"
#include "streamed/streamed_merge.h"
#include "support/fake_host.h"

namespace {

// An input and a save keep what they were made with, so neither can be made
// from a temporary that would be gone by their first call.
static_assert(std::is_constructible_v<SMPInput, const SMPContext&> && !std::is_constructible_v<SMPInput, SMPContext>,
              "an SMPInput is made from a context that outlives it");
static_assert(std::is_constructible_v<SMPOutput, const SMPFileCalls&> &&
                  !std::is_constructible_v<SMPOutput, SMPFileCalls>,
              "an SMPOutput is made from file calls that outlive it");

std::vector<SMPFailure> reported;
void keep(const SMPFailure& failure) {
    reported.push_back(failure);
}

// The ways values go: through the input's buffer into an output that
// writes each piece as it comes, or gathers them; and with a small input
// buffer, pieces larger than it read straight into the output's buffer.
struct Way {
    const char* what;
    std::size_t inputBuffer;   // 0: as the input comes
    std::size_t outputBuffer;  // 0: written as they come
};
const Way ways[] = {{"through the input's buffer", 0, 0},
                    {"gathered in the output's buffer", 0, std::size_t{1} << 20},
                    {"straight into the output's buffer", 1024, 4096}};

TEST(SMPInput, CopiesValuesThroughEitherBufferAlike) {
    const SMPBytes file = layOut(FileSpec().version(4).vertexCount(300000).maps(
        {MapSpec().type(3).text2("a"), MapSpec().type(1), MapSpec().type(2).text2("c")}));
    const std::size_t values = 300000;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir dir;
        writeBytes(dir.file("in.smp"), file.bytes);
        const SMPContext context(keep);
        SMPInput input(context);
        if (way.inputBuffer) input.readThrough(way.inputBuffer);
        ASSERT_TRUE(input.open(dir.file("in.smp").c_str(), ValueReading::skipInFiles));
        // Of a file only its shape is kept; each record is read again.
        EXPECT_EQ(input.record().maps.size(), 0u);
        EXPECT_EQ(input.shape().mapTypes, (std::vector<std::int32_t>{3, 1, 2}));
        SMPOutput output(context.files);
        ASSERT_TRUE(output.begin(dir.file("out.smp"), SaveOptions()));
        if (way.outputBuffer) output.gatherWrites(way.outputBuffer);
        // Map 1 in three pieces, the last running to its end, then map 3 whole.
        std::vector<unsigned char> expected;
        const auto take = [&](std::size_t map, std::size_t first, std::size_t count) {
            const std::size_t begin = file.valueBlocks[map].first + 4 * first;
            output.write("|", 1);
            expected.push_back('|');
            expected.insert(expected.end(), file.bytes.begin() + static_cast<long>(begin),
                            file.bytes.begin() + static_cast<long>(begin + 4 * count));
            EXPECT_TRUE(input.copyValues(map, first, count, output));
        };
        take(0, 0, 7);
        take(0, 7, 100000);
        // A record read between two copies: each copy still takes its own bytes.
        ASSERT_TRUE(input.mapRecord(2));
        EXPECT_EQ(input.mapRecord(2)->text2, "c");
        EXPECT_EQ(input.mapRecord(2)->mapType, 2);
        take(0, 100007, values - 100007);
        ASSERT_TRUE(input.mapRecord(0));
        EXPECT_EQ(input.mapRecord(0)->text2, "a");
        take(2, 0, values);
        EXPECT_TRUE(input.closeUnchanged());
        ASSERT_TRUE(output.finish());
        EXPECT_EQ(readBytes(dir.file("out.smp")), expected);
        EXPECT_TRUE(reported.empty());
    }
}

TEST(SMPInput, AFileThatEndsBeforeItsValuesIsReportedInEveryWayOfCopying) {
    const SMPBytes file = layOut(FileSpec().version(5).vertexCount(5000).maps({MapSpec().type(1)}));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir dir;
        writeBytes(dir.file("in.smp"), file.bytes);
        const SMPContext context(keep);
        SMPInput input(context);
        if (way.inputBuffer) input.readThrough(way.inputBuffer);
        ASSERT_TRUE(input.open(dir.file("in.smp").c_str(), ValueReading::skipInFiles));
        // The file loses its last value after the first pass.
        std::vector<unsigned char> shorter(file.bytes.begin(), file.bytes.end() - 4);
        writeBytes(dir.file("in.smp"), shorter);
        SMPOutput output(context.files);
        ASSERT_TRUE(output.begin(dir.file("out.smp"), SaveOptions()));
        if (way.outputBuffer) output.gatherWrites(way.outputBuffer);
        reported.clear();
        EXPECT_FALSE(input.copyValues(0, 0, 5000, output));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, SMPFailureKind::dataError);
        EXPECT_EQ(reported[0].path, dir.file("in.smp"));
        EXPECT_TRUE(output.ok());  // the output did not fail: its input did
        EXPECT_FALSE(input.closeUnchanged());
        reported.clear();
    }
}

// The first pass reads a file in windows of a few KiB: a header and records
// whose texts run past one window, texts past the longest kept in part, and
// a file cut anywhere inside its header and records or its values refused
// as a load refuses it.
TEST(SMPInput, ReadsRecordsOfAnyLengthAndRefusesEveryCutFile) {
    const std::string longText(9000, 'x');
    const SMPBytes file = layOut(FileSpec().version(5).vertexCount(3).surfaceFileName(std::string(5000, 's')).maps(
        {MapSpec().type(3).text1(longText).text2("b"), MapSpec().type(1).text2(longText)}));
    TempDir dir;
    writeBytes(dir.file("in.smp"), file.bytes);
    const SMPContext context(keep);
    reported.clear();
    SMPInput input(context);
    ASSERT_TRUE(input.open(dir.file("in.smp").c_str(), ValueReading::skipInFiles));
    EXPECT_EQ(input.record().surfaceFileName, std::string(255, 's'));
    EXPECT_EQ(input.shape().mapTypes, (std::vector<std::int32_t>{3, 1}));
    ASSERT_TRUE(input.mapRecord(1));
    EXPECT_EQ(input.mapRecord(1)->text2, std::string(255, 'x'));
    ASSERT_TRUE(input.mapRecord(0));
    EXPECT_EQ(input.mapRecord(0)->text1, std::string(255, 'x'));
    EXPECT_EQ(input.mapRecord(0)->text2, "b");
    EXPECT_TRUE(input.closeUnchanged());
    EXPECT_TRUE(reported.empty());

    const SMPBytes small = layOut(FileSpec().version(4).vertexCount(2).maps(
        {MapSpec().type(3).text2("ab"), MapSpec().type(2)}));
    for (std::size_t length = 0; length < small.bytes.size(); ++length) {
        SCOPED_TRACE(length);
        writeBytes(dir.file("cut.smp"), std::vector<unsigned char>(small.bytes.begin(), small.bytes.begin() +
                                                                       static_cast<std::ptrdiff_t>(length)));
        reported.clear();
        SMPInput cut(context);
        EXPECT_FALSE(cut.open(dir.file("cut.smp").c_str(), ValueReading::skipInFiles));
        ASSERT_EQ(reported.size(), 1u);
        // Cut inside the header or a record: the maps end early; inside a
        // value block: the values do.
        bool inValues = false;
        for (const auto& [begin, end] : small.valueBlocks) inValues |= length >= begin && length < end;
        EXPECT_EQ(reported[0].kind, inValues ? SMPFailureKind::dataError : SMPFailureKind::fileError);
    }
    reported.clear();
}

}  // namespace

namespace {

// A failure found while the outputs are written, after every check passed:
// a read that fails late in the last value block leaves no output and no
// temporary file, however much of each was written.
TEST(StreamedOutputs, AReadThatFailsLateLeavesNoOutput) {
    const SMPBytes file = layOut(FileSpec().version(5).vertexCount(400000).maps(
        {MapSpec().type(1).text2("a"), MapSpec().type(3), MapSpec().type(2).text2("c")}));
    TempDir dir;
    writeBytes(dir.file("in.smp"), file.bytes);
    // Past what the first pass reads of the last block.
    const std::int64_t late = static_cast<std::int64_t>(file.valueBlocks.back().first) + 900000;
    SMPFileCalls calls;
    calls.readAt = [late](std::FILE* from, std::int64_t offset, void* to, std::size_t count) -> std::int64_t {
        if (offset + static_cast<std::int64_t>(count) > late) return -1;
        return readFileAt(from, offset, to, count);
    };
    calls.lastError = [] { return EIO; };
    reported.clear();
    const SMPContext context(keep, calls);
    std::vector<std::unique_ptr<SMPInput>> inputs;
    ASSERT_TRUE(openInputs({dir.file("in.smp")}, ValueReading::skipInFiles, context, inputs));
    const std::vector<OutputPlan> plans = splitPlan(inputs[0]->shape(), {150000});
    const SMPResult written =
        writeStreamed(plans, inputs, {{dir.file("a.smp"), &context}, {dir.file("b.smp"), &context}});
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.reported());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, SMPFailureKind::dataError);
    EXPECT_EQ(reported[0].systemError, EIO);
    EXPECT_EQ(reported[0].path, dir.file("in.smp"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.smp"}));
    reported.clear();
}

}  // namespace
