// The tool's reasons for files it cannot read, where only Linux can make
// the case: a file this user may not read, a compressed file, files that
// come through a pipe
// (read to their end, or cut short), and memory that runs out under a limit
// on the address space; and merges and splits of files larger than that
// limit, which stream.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"

namespace {

const std::string tool = TESSAWELD_TOOL;

#if defined(__SANITIZE_ADDRESS__)
const bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool addressSanitizer = true;
#else
const bool addressSanitizer = false;
#endif
#else
const bool addressSanitizer = false;
#endif

const FileSpec shape = FileSpec().version(5).vertexCount(30000).surfaceFileName("s.srf").maps(
    {MapSpec().type(1).text1("t").text2("a"), MapSpec().type(3).text2("b")});

// The tool run by bash, so that a file can be handed over as <(COMMAND).
SplitRun throughBash(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/bin/bash", "-c", script, tool};
    command.insert(command.end(), args.begin(), args.end());
    return runProgramSplit(command);
}

// Drops the first line, which names the file.
std::string afterFirstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(end + 1);
}

TEST(ToolReasons, AFileThisUserMayNotReadIsToldAsSuch) {
    TempDir dir;
    const std::string file = dir.file("private.smp");
    writeBytes(file, layOut(shape).bytes);
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // Root reads any file: the tool then runs as nobody, who may enter the
    // folder but not read the file.
    std::vector<std::string> args = {tool, "info", file};
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is needed to run the tool as nobody";
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const SplitRun run = runProgramSplit(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "tessaweld: " + file + ": Permission denied\n");
}

// A compressed SMP file, which cannot be read as one, is told as compressed
// data: the first bytes of each kind (as gzip, with a time stamp, zstd and
// xz begin their output), then bytes that are no file's; info and merge say
// so alike.
TEST(ToolReasons, ACompressedFileIsToldAsSuch) {
    TempDir dir;
    const std::string good = dir.file("good.smp");
    writeBytes(good, layOut(shape).bytes);
    const struct {
        const char* kind;
        std::vector<unsigned char> start;
    } cases[] = {
        {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0x5E, 0x2A, 0x81, 0x65, 0x00, 0x03}},
        {"zstd", {0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x10}},
        {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<unsigned char> bytes = c.start;
        bytes.resize(200, 0xA5);
        const std::string packed = dir.file(std::string("packed.") + c.kind);
        writeBytes(packed, bytes);
        const std::string told =
            "tessaweld: " + packed + ": looks like " + c.kind + "-compressed data: decompress it first\n";
        SplitRun run = runProgramSplit({tool, "info", packed});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.error, told);
        run = runProgramSplit({tool, "merge", good, packed, "-o", dir.file("out.smp")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.error, told);
    }
}

TEST(ToolReasons, AFileFromAPipeIsReadToItsEndAndOneCutShortIsToldAsSuch) {
    TempDir dir;
    const SMPBytes bytes = layOut(shape);
    const std::string file = dir.file("in.smp");
    writeBytes(file, bytes.bytes);
    const SplitRun direct = runProgramSplit({tool, "info", file});
    ASSERT_EQ(direct.exitCode, 0) << direct.error;

    const SplitRun piped = throughBash("exec \"$0\" info <(cat \"$1\")", {file});
    EXPECT_EQ(piped.exitCode, 0) << piped.error;
    EXPECT_EQ(piped.error, "");
    EXPECT_EQ(afterFirstLine(piped.output), afterFirstLine(direct.output));

    struct Cut {
        std::size_t length;
        const char* reason;
    };
    const Cut cuts[] = {
        {20, "the file ends before its header and maps do"},
        {bytes.valueBlocks[1].first + 4 * 20000 + 1, "the file ends before its values do"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.length);
        const SplitRun run =
            throughBash("exec \"$0\" info <(head -c \"$2\" \"$1\")", {file, std::to_string(cut.length)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.error.rfind("tessaweld: /dev/fd/", 0), 0u) << run.error;
        EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << "one line: " << run.error;
        EXPECT_NE(run.error.find(std::string(": ") + cut.reason + "\n"), std::string::npos) << run.error;
    }
}

// A file whose one value block is larger than the address space the tool
// may have: its holes take no room on the disk.
TEST(ToolReasons, MemoryThatRunsOutWhileReadingIsToldAsSuch) {
    if (addressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs more than the limit";
    TempDir dir;
    const std::int32_t vertices = 64 << 20;  // 256 MiB of values
    SMPBytes file = layOut(FileSpec().version(5).vertexCount(vertices).maps({MapSpec().type(1).valueCount(0)}));
    const std::string path = dir.file("large.smp");
    writeBytes(path, file.bytes);
    std::filesystem::resize_file(path, file.bytes.size() + std::size_t{4} * vertices);
    for (const char* how : {"exec \"$0\" info \"$1\"", "exec \"$0\" info <(cat \"$1\")"}) {
        SCOPED_TRACE(how);
        const SplitRun run = throughBash(std::string("ulimit -v 131072 && ") + how, {path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.error.find(": not enough memory\n"), std::string::npos) << run.error;
        EXPECT_EQ(run.error.rfind("tessaweld: ", 0), 0u) << run.error;
        EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << "one line: " << run.error;
    }
}

// A file of two maps of vertexCount values each, whose value blocks are
// holes on the disk but for their last word, which is mark and then mark + 1.
void writeSparse(const std::string& path, std::int16_t version, std::int32_t vertexCount, std::uint32_t mark) {
    const SMPBytes records = layOut(FileSpec().version(version).vertexCount(vertexCount).surfaceFileName("s.srf").maps(
        {MapSpec().type(1).text2("a").valueCount(0), MapSpec().type(3).text2("b").valueCount(0)}));
    const std::size_t blockBytes = std::size_t{4} * static_cast<std::size_t>(vertexCount);
    std::ofstream out(path, std::ios::binary);
    std::size_t from = 0;
    for (std::size_t m = 0; m < 2; ++m) {
        const std::size_t to = records.valueBlocks[m].first;
        out.write(reinterpret_cast<const char*>(records.bytes.data() + from), static_cast<std::streamsize>(to - from));
        out.seekp(static_cast<std::streamoff>(blockBytes - 4), std::ios::cur);
        const std::uint32_t word = mark + static_cast<std::uint32_t>(m);
        out.write(reinterpret_cast<const char*>(&word), 4);  // little-endian on x86-64
        from = to;
    }
}

std::uint32_t wordAt(const std::string& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::uint32_t word = 0;
    in.read(reinterpret_cast<char*>(&word), 4);
    return word;
}

// Two files of 96 MiB each under a limit of 64 MiB on the address space:
// merged into one of 192 MiB, split back into both, byte for byte, in
// either way of splitting.
TEST(ToolMemory, MergesAndSplitsFilesLargerThanItsAddressSpace) {
    using Lines = std::vector<std::string>;
    if (addressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs more than the limit";
    TempDir dir;
    const std::int32_t vertices = 12 << 20;
    const std::string a = dir.file("a.smp"), b = dir.file("b.smp"), merged = dir.file("merged.smp");
    writeSparse(a, 5, vertices, 0xA0000000u);
    writeSparse(b, 4, vertices, 0xB0000000u);
    const std::uint64_t inputSize = std::filesystem::file_size(a);
    ASSERT_GT(inputSize, std::uint64_t{64} << 20);
    const std::string limit = "ulimit -v 65536 && ";
    SplitRun run = throughBash(limit + "exec \"$0\" merge -q \"$1\" \"$2\" -o \"$3\"", {a, b, merged});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    // Each map's block: a's values, then b's.
    const std::uint64_t blockBytes = std::uint64_t{4} * vertices;
    const SMPBytes records = layOut(FileSpec().version(5).vertexCount(2 * vertices).surfaceFileName("s.srf").maps(
        {MapSpec().type(1).text2("a").valueCount(0), MapSpec().type(3).text2("b").valueCount(0)}));
    EXPECT_EQ(std::filesystem::file_size(merged), records.bytes.size() + 4 * blockBytes);
    const std::uint64_t first = records.valueBlocks[0].first;
    const std::uint64_t second = records.valueBlocks[1].first + 2 * blockBytes;
    EXPECT_EQ(wordAt(merged, first + blockBytes - 4), 0xA0000000u);
    EXPECT_EQ(wordAt(merged, first + 2 * blockBytes - 4), 0xB0000000u);
    EXPECT_EQ(wordAt(merged, second + blockBytes - 4), 0xA0000001u);
    EXPECT_EQ(wordAt(merged, second + 2 * blockBytes - 4), 0xB0000001u);
    const Lines parts = {a, b, merged, dir.file("a2.smp"), dir.file("b2.smp")};
    run = throughBash(limit + "\"$0\" split -q \"$3\" -o \"$4\" -o \"$5\" --like \"$1\" \"$2\" && " +
                          "cmp \"$1\" \"$4\" && cmp \"$2\" \"$5\"",
                      parts);
    EXPECT_EQ(run.exitCode, 0) << run.error << run.output;
    // At a's vertex count: a, and b's values with a's fields.
    run = throughBash(limit + "\"$0\" split -f -q \"$3\" --at " + std::to_string(vertices) +
                          " -o \"$4\" -o \"$5\" && cmp \"$1\" \"$4\"",
                      parts);
    EXPECT_EQ(run.exitCode, 0) << run.error << run.output;
    EXPECT_EQ(std::filesystem::file_size(dir.file("b2.smp")), inputSize);
    EXPECT_EQ(wordAt(dir.file("b2.smp"), inputSize - 4), 0xB0000001u);
}

}  // namespace
#endif
