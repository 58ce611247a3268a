// Merges of any number of files and splits back through the tool: held
// against the plug-in in the host stand-in, on the end-to-end merge table and
// on generated files of every version class; the round trip of a split; and
// tables of cases for success and for every refusal. Runs natively and,
// with the Windows build, under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#endif

#include "merge/merge_table.h"
#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"
#include "tool/tool_run.h"

namespace {

// What merging inputs in turn must write, laid out by the tests.
SMPBytes mergedOf(const std::vector<SMPBytes>& inputs) {
    // Folds from the left: the result so far is the first operand of the next expectedMerge, so
    // the fields come from inputs[0] and the values follow in list order. An empty list makes
    // at(0) throw instead of giving an empty file.
    SMPBytes merged = inputs.at(0);
    for (std::size_t i = 1; i < inputs.size(); ++i) merged = expectedMerge(merged, inputs[i]);
    return merged;
}

// The part of a split that carries part's values with the fields of fields.
SMPBytes partWithFieldsOf(const SMPBytes& fields, const SMPBytes& part) {
    // A merge keeps the fields of its first file, so merging a file of no vertices with part gives
    // part's values under the other file's fields. This is what a split with --at must write for
    // each part after the first, as such a split knows only the merged file's fields.
    return expectedMerge(layOut(fields.shape.vertexCount(0)), part);
}

// Versions of the three layouts: 3 and below, 4, 5 and up.
const std::vector<std::vector<std::int16_t>> versionClasses = {{3, 0, -7, 1}, {4}, {5, 6, 100, 32767}};

// Up to longest 8-bit characters, none of them zero.
std::string randomText(std::mt19937& random, std::size_t longest) {
    // Both ends of the distribution are included, so an empty text and one of exactly longest
    // characters can come up. The blanks only set the length; the loop below overwrites each of
    // them.
    std::string text(std::uniform_int_distribution<std::size_t>(0, longest)(random), ' ');
    // The draw is made as int and then cast, since std::uniform_int_distribution is not specified
    // for character types. Values from 128 up become negative where char is signed, and keep their
    // byte.
    for (char& c : text) c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    return text;
}

// A merge case made by generatedPairs; what names the versions, the map count and the larger file,
// so that a failure's trace tells which pair it was.
struct GeneratedPair {
    std::string what;
    SMPBytes first, second;
};

// For every pair of version classes, with the larger file first and then
// second: maps of types drawn at random (3 among them), texts of any 8-bit
// characters up to the longest, and vertex counts down to none.
std::vector<GeneratedPair> generatedPairs() {
    // The fixed seed gives the same pairs on each run of a build. Another standard library may
    // give others, because the standard fixes the engine's numbers but not how a distribution uses
    // them. All draws share this one engine, so a draw added or removed below changes the ones
    // that come after it.
    std::mt19937 random(19);
    // Type 3 stands here twice and so is drawn two times in seven on average. The index drawn
    // below runs from 0 to 6 and has to follow the length of this array.
    const std::int32_t types[] = {1, 2, 3, 3, 0, -2, 100};
    std::vector<GeneratedPair> pairs;
    // Three classes for the first file, three for the second and two orders of size make 18 pairs.
    for (std::size_t firstClass = 0; firstClass < versionClasses.size(); ++firstClass) {
        for (std::size_t secondClass = 0; secondClass < versionClasses.size(); ++secondClass) {
            for (bool firstLarger : {true, false}) {
                auto pick = [&](const std::vector<std::int16_t>& from) {
                    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
                };
                const std::int16_t firstVersion = pick(versionClasses[firstClass]);
                const std::int16_t secondVersion = pick(versionClasses[secondClass]);
                // One count serves both files, since a merge refuses files whose numbers of maps
                // differ. Zero is among the draws, so pairs without maps can come up too.
                const int mapCount = std::uniform_int_distribution<int>(0, 4)(random);
                std::vector<MapSpec> firstMaps, secondMaps;
                for (int m = 0; m < mapCount; ++m) {
                    // The type is drawn once per position and given to both files: a merge needs
                    // the same type at each position. The texts are drawn separately, so a result
                    // that took them from the wrong file would show.
                    const std::int32_t type = types[std::uniform_int_distribution<std::size_t>(0, 6)(random)];
                    // Only the first map of the first file may have texts of up to 255 characters;
                    // the others stay at 12 or fewer, as do the second file's.
                    const std::size_t longest = m == 0 ? 255 : 12;
                    firstMaps.push_back(
                        MapSpec().type(type).text1(randomText(random, longest)).text2(randomText(random, longest)));
                    secondMaps.push_back(
                        MapSpec().type(type).text1(randomText(random, 12)).text2(randomText(random, 12)));
                }
                // The two ranges, 20 to 90 and 0 to 12, do not meet, so firstLarger holds whatever
                // is drawn. The lower end of the second range lets a file have no vertices at all.
                const std::int32_t large = std::uniform_int_distribution<std::int32_t>(20, 90)(random);
                const std::int32_t small = std::uniform_int_distribution<std::int32_t>(0, 12)(random);
                const FileSpec first = FileSpec()
                                           .version(firstVersion)
                                           .vertexCount(firstLarger ? large : small)
                                           .surfaceFileName(randomText(random, 40))
                                           .maps(firstMaps);
                const FileSpec second = FileSpec()
                                            .version(secondVersion)
                                            .vertexCount(firstLarger ? small : large)
                                            .surfaceFileName(randomText(random, 40))
                                            .maps(secondMaps);
                pairs.push_back({"versions " + std::to_string(firstVersion) + " and " + std::to_string(secondVersion) +
                                     ", " + std::to_string(mapCount) + " maps, " +
                                     (firstLarger ? "first larger" : "second larger"),
                                 numberedFile(first, 1), numberedFile(second, 2)});
            }
        }
    }
    return pairs;
}

// Each file in dir under its name; their paths.
Lines written(const TempDir& dir, const std::vector<std::pair<std::string, SMPBytes>>& files) {
    // The paths come back in the order of files, and callers rely on this: they take inputs[0] for
    // the first file and put the whole list on the tool's command line.
    Lines paths;
    for (const auto& [name, file] : files) {
        writeBytes(dir.file(name), file.bytes);
        paths.push_back(dir.file(name));
    }
    return paths;
}

// head is taken by value, so the caller's list stays as it is and can begin several command lines,
// as split does in the test of buffer ends.
Lines joined(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Three results are held against each other for each pair: the tool's, the plug-in's and the
// test's own layout. The comparison with expectedMerge is needed as well, since the tool and the
// plug-in could agree on the same wrong bytes.
TEST(ToolAndPlugin, MergeEveryPairByteForByteAsThePluginDoes) {
    std::vector<MergePair> pairs = mergePairs();
    // Generated pairs are two files of their own, hence false for sameFile; only pairs from the
    // table may name one file twice.
    for (const GeneratedPair& pair : generatedPairs()) pairs.push_back({pair.what, pair.first, pair.second, false});
    for (const MergePair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        TempDir dir;
        const std::string first = dir.file("a.smp");
        // For a pair with sameFile both arguments are the same path, and the file is written once.
        // This tries a merge of a file with itself, not merely of two equal files.
        const std::string second = pair.sameFile ? first : dir.file("b.smp");
        writeBytes(first, pair.first.bytes);
        if (!pair.sameFile) writeBytes(second, pair.second.bytes);
        const ToolRun run = runTool({"merge", first, second, "-o", dir.file("tool.smp")});
        ASSERT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, dir.file("tool.smp") + "\n");
        const HostRun host = runHost({TESSAWELD_HOST_STANDIN, "--choose", first, "--choose", second, "--choose",
                                      dir.file("plugin.smp"), TESSAWELD_PLUGIN_LIBRARY});
        ASSERT_EQ(host.results("execute"), Lines{"true"}) << host.output;
        EXPECT_EQ(readBytes(dir.file("tool.smp")), readBytes(dir.file("plugin.smp")));
        EXPECT_EQ(readBytes(dir.file("tool.smp")), expectedMerge(pair.first, pair.second).bytes);
    }
}

// split(merge(A, B), --like A B) gives back A and B; --at the size of A gives
// A, and B's values with A's fields.
TEST(ToolSplit, GivesBackBothFilesOfAMergeByteForByte) {
    // The pairs are merged with the tool itself and the result is split twice. A failure in the
    // first ASSERT is thus one of merging, and the split is not reached.
    for (const GeneratedPair& pair : generatedPairs()) {
        SCOPED_TRACE(pair.what);
        TempDir dir;
        const Lines inputs = written(dir, {{"a.smp", pair.first}, {"b.smp", pair.second}});
        const std::string merged = dir.file("merged.smp");
        ToolRun run = runTool({"merge", inputs[0], inputs[1], "-o", merged});
        ASSERT_EQ(run.exitCode, 0) << run.error;
        // The outputs and the templates correspond by position: a2.smp takes its fields and its
        // vertex count from a.smp, b2.smp from b.smp. That brings back the second file's version
        // and texts, which the merged file does not hold.
        run = runTool({"split", merged, "-o", dir.file("a2.smp"), "-o", dir.file("b2.smp"), "--like", inputs[0],
                       inputs[1]});
        ASSERT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, text({dir.file("a2.smp"), dir.file("b2.smp")}));
        EXPECT_EQ(readBytes(dir.file("a2.smp")), pair.first.bytes);
        EXPECT_EQ(readBytes(dir.file("b2.smp")), pair.second.bytes);
        // One count for two outputs: the last part takes what is left. With 50 and 7 vertices,
        // --at 50 cuts the merged 57 into 50 and 7. The first part equals the first input, as the
        // merged file has that input's fields.
        run = runTool({"split", merged, "--at", std::to_string(pair.first.shape.vertexCount()), "-o",
                       dir.file("a3.smp"), "-o", dir.file("b3.smp")});
        ASSERT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(readBytes(dir.file("a3.smp")), pair.first.bytes);
        EXPECT_EQ(readBytes(dir.file("b3.smp")), partWithFieldsOf(pair.first, pair.second).bytes);
    }
}

// Three files of other versions and texts, with maps of three types.
struct ThreeFiles {
    // Declared before the three files because members are initialized in the order of their
    // declaration, and first and second are built from it. The vertex counts are 5, 0 and 7, so a
    // merge of all three has 12, with an input of no values in the middle.
    const FileSpec shape = onSurface.version(5).maps(threeMaps);
    const SMPBytes first = numberedFile(shape.vertexCount(5), 1);
    const SMPBytes second = numberedFile(shape.version(3).surfaceFileName("r.srf").vertexCount(0), 2);
    const SMPBytes third =
        numberedFile(onSurface.version(4).vertexCount(7).maps({MapSpec().type(1).text2("third"),
                                                              MapSpec().type(3), MapSpec().type(2)}),
                     3);
};

TEST(ToolMerge, MergesAnyNumberOfFilesInTheirOrder) {
    const ThreeFiles files{};
    std::vector<SMPBytes> eight;
    // The files have 1 to 8 vertices, 36 in all, and each gets its own number, so that inputs
    // taken in the wrong order would change the result.
    for (unsigned n = 1; n <= 8; ++n) eight.push_back(numberedFile(files.shape.vertexCount(static_cast<int>(n)), n));
    const std::string surface(255, 's');
    // The cases with --surface expect what a merge gives when the first file itself bears that
    // name. Their first file is therefore built again with the vertex count 5 and the number 1 of
    // files.first, so that its values agree and only the surface name differs. An empty name is a
    // value like any other and must replace the first file's name.
    const struct {
        const char* what;
        std::vector<SMPBytes> inputs;
        Lines options;
        SMPBytes expected;
    } cases[] = {
        {"three", {files.first, files.second, files.third}, {}, mergedOf({files.first, files.second, files.third})},
        {"three in another order", {files.third, files.first, files.second}, {},
         mergedOf({files.third, files.first, files.second})},
        {"eight", eight, {}, mergedOf(eight)},
        {"one file three times", {files.first, files.first, files.first}, {},
         mergedOf({files.first, files.first, files.first})},
        {"another surface", {files.first, files.third}, {"--surface", "both.srf"},
         expectedMerge(numberedFile(files.shape.vertexCount(5).surfaceFileName("both.srf"), 1), files.third)},
        {"the longest surface", {files.first, files.third}, {"--surface=" + surface},
         expectedMerge(numberedFile(files.shape.vertexCount(5).surfaceFileName(surface), 1), files.third)},
        {"no surface", {files.first, files.third}, {"--surface", ""},
         expectedMerge(numberedFile(files.shape.vertexCount(5).surfaceFileName(""), 1), files.third)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::pair<std::string, SMPBytes>> named;
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            named.push_back({"in" + std::to_string(i) + ".smp", c.inputs[i]});
        const Lines inputs = written(dir, named);
        // With -v the tool tells each input and the output on standard error, while standard
        // output still has only the path of the written file. The options come after -o, behind
        // the list of inputs.
        const ToolRun run =
            runTool(joined(joined({"merge", "-v"}, inputs), joined({"-o", dir.file("out")}, c.options)));
        ASSERT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, dir.file("out") + "\n");
        EXPECT_EQ(readBytes(dir.file("out")), c.expected.bytes);
        // The expected lines have a fixed map count of 3, so a case added to the table needs files
        // of three maps.
        std::string lines;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            lines += "tessaweld: input " + inputs[i] + ": vertex count " +
                     std::to_string(c.inputs[i].shape.vertexCount()) + ", map count 3\n";
        EXPECT_EQ(run.error, lines + "tessaweld: output " + dir.file("out") + ": vertex count " +
                                 std::to_string(c.expected.shape.vertexCount()) + ", map count 3\n");
    }
}

// Maps of the types in turn, with texts of every length up to longest, so
// that records end at every place of a buffer.
std::vector<MapSpec> variedMaps(std::size_t count, std::size_t longest) {
    // The length of text1 grows by one from map to map and that of text2 by seven, each starting
    // again past longest. For longest 40 the lengths are taken modulo 41: map 6 has texts of 6 and
    // 1 characters, map 41 two empty ones. Five maps with longest 255 get lengths 0 to 4 and 0, 7,
    // 14, 21, 28.
    const std::int32_t types[] = {1, 3, 2, 3, 4};
    std::vector<MapSpec> maps;
    for (std::size_t j = 0; j < count; ++j)
        maps.push_back(MapSpec()
                           .type(types[j % 5])
                           .text1(std::string(j % (longest + 1), static_cast<char>('a' + j % 26)))
                           .text2(std::string(j * 7 % (longest + 1), 'z')));
    return maps;
}

// Each input is read front to back through a buffer of 64 KiB, and each
// output written through one of up to 512 KiB: records and value blocks
// that run past either's end, blocks larger than both, thousands of maps
// of a few values and records whose texts are longer than kept go through
// a merge, a split --like back and a split --at, byte for byte.
TEST(ToolMerge, StreamsRecordsAndValuesPastEveryBufferEnd) {
    const std::vector<MapSpec> many = variedMaps(3000, 40);
    const std::vector<MapSpec> five = variedMaps(5, 255);
    // The two lists differ only in text1: 300 to 599 characters against the 255 that are kept. The
    // text is one repeated letter, so its first 255 characters are the same for each length.
    std::vector<MapSpec> longTexts, shortened;
    for (std::size_t j = 0; j < 300; ++j) {
        longTexts.push_back(MapSpec().type(2).text1(std::string(300 + j, 'x')).text2("y"));
        shortened.push_back(MapSpec().type(2).text1(std::string(255, 'x')).text2("y"));
    }
    const FileSpec v5 = FileSpec().version(5);
    // A value takes 4 bytes. Blocks of 200000 and 150001 values are 800000 and 600004 bytes, above
    // the 524288 of the larger buffer. Blocks of 16383, 16384 and 16385 values are 65532, 65536
    // and 65540 bytes: just under, exactly at and just over the 65536 of the input buffer. A
    // change of either buffer's size calls for new counts here.
    const struct {
        const char* what;
        std::vector<FileSpec> inputs;
        FileSpec firstAsWritten;  // the first input as the outputs give its fields
    } cases[] = {
        {"thousands of maps of a few values, in three layouts",
         {v5.vertexCount(3).maps(many), FileSpec().version(3).vertexCount(1).maps(many),
          FileSpec().version(4).vertexCount(0).maps(many), v5.vertexCount(2).maps(many)},
         v5.vertexCount(3).maps(many)},
        {"blocks larger than either buffer",
         {v5.vertexCount(200000).maps(five), v5.vertexCount(150001).maps(five)}, v5.vertexCount(200000).maps(five)},
        {"blocks about the input buffer's size",
         {v5.vertexCount(16383).maps(five), v5.vertexCount(16384).maps(five), v5.vertexCount(16385).maps(five)},
         v5.vertexCount(16383).maps(five)},
        {"texts longer than kept",
         {v5.vertexCount(7).maps(longTexts), v5.vertexCount(9).maps(shortened)}, v5.vertexCount(7).maps(shortened)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<SMPBytes> inputs, asWritten;
        std::vector<std::pair<std::string, SMPBytes>> named;
        Lines outputs, at;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            inputs.push_back(numberedFile(c.inputs[i], static_cast<unsigned>(i + 1)));
            // The first file is laid out a second time with the same number 1 and the same vertex
            // count, so its values equal those of the input and only the texts can differ. In all
            // cases but the one with long texts the two are the same file.
            asWritten.push_back(i == 0 ? numberedFile(c.firstAsWritten, 1) : inputs.back());
            named.push_back({"in" + std::to_string(i) + ".smp", inputs.back()});
            outputs.push_back(dir.file("part" + std::to_string(i) + ".smp"));
            // The last input's count is left out, since --at takes one count fewer than there are
            // outputs and gives the rest to the last part.
            if (i + 1 < c.inputs.size()) at.push_back(std::to_string(c.inputs[i].vertexCount()));
        }
        const Lines paths = written(dir, named);
        const ToolRun merge = runTool(joined(joined({"merge", "-q"}, paths), {"-o", dir.file("merged.smp")}));
        ASSERT_EQ(merge.exitCode, 0) << merge.error;
        std::vector<SMPBytes> expected = asWritten;
        // The merge is expected from asWritten, not from inputs: the merged file carries the first
        // input's fields, and its texts have been shortened on the way.
        expected[0] = mergedOf(asWritten);
        EXPECT_EQ(readBytes(dir.file("merged.smp")), expected[0].bytes);
        // The split with --at writes to the same names as the one with --like before it, so
        // without -f the second run would be refused.
        Lines split = {"split", "-q", "-f", dir.file("merged.smp")};
        for (const std::string& output : outputs) split = joined(split, {"-o", output});
        // --like takes a list of files, so it stands last and the paths of all inputs follow it.
        // In the case of long texts the first template still has the long ones, and the part must
        // have them shortened all the same.
        const ToolRun like = runTool(joined(joined(split, {"--like"}), paths));
        ASSERT_EQ(like.exitCode, 0) << like.error;
        for (std::size_t k = 0; k < outputs.size(); ++k) EXPECT_EQ(readBytes(outputs[k]), asWritten[k].bytes) << k;
        // Joins the counts with commas and none at either end: for the inputs of 3, 1, 0 and 2
        // vertices this gives 3,1,0, and the last part gets the remaining 2.
        std::string counts;
        for (const std::string& count : at) counts += (counts.empty() ? "" : ",") + count;
        const ToolRun cut = runTool(joined(split, {"--at", counts}));
        ASSERT_EQ(cut.exitCode, 0) << cut.error;
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_EQ(readBytes(outputs[k]), k == 0 ? asWritten[0].bytes : partWithFieldsOf(asWritten[0], inputs[k]).bytes)
                << k;
    }
}

TEST(ToolMerge, RefusesFilesThatCannotBeMergedWithTheirDetailAndWritesNothing) {
    const ThreeFiles files{};
    // Each of these files departs from the types 1, 3, 2 of the others in one way. This one agrees
    // at both of its maps and lacks the third, so only the number of maps can be the reason;
    // otherType has three maps and differs at the second alone.
    const SMPBytes twoMaps = numberedFile(onSurface.version(5).vertexCount(2).mapTypes({1, 3}), 4);
    const SMPBytes otherType = numberedFile(onSurface.version(5).vertexCount(2).mapTypes({1, 2, 2}), 4);
    const SMPBytes oneMap = numberedFile(onSurface.version(5).vertexCount(2).mapTypes({1}), 4);
    // Without maps there are no value blocks, so a file can claim 300000000 vertices and stay
    // tiny. Two of them already exceed the bound with 600000000; the message must nevertheless
    // give the total of all three.
    const SMPBytes huge = layOut(files.shape.vertexCount(300000000).maps({}));
    const struct {
        const char* what;
        std::vector<SMPBytes> inputs;
        std::string error;  // with IN1, IN2, ... for the inputs' paths
    } cases[] = {
        {"the third has fewer maps", {files.first, files.second, twoMaps},
         "IN1 has 3 maps, IN3 has 2: files to merge need the same number of maps"},
        {"the second has one map", {files.first, oneMap, files.third},
         "IN1 has 3 maps, IN2 has 1: files to merge need the same number of maps"},
        {"the first has one map", {oneMap, files.first},
         "IN1 has 1 map, IN2 has 3: files to merge need the same number of maps"},
        {"the third differs at map 2", {files.first, files.third, otherType},
         "map 2 of IN1 has type 3, of IN3 type 2: the maps at each position need the same type"},
        {"too many vertices in all", {huge, huge, huge},
         "IN1, IN2, IN3: the merged file would have 900000000 vertices, and an SMP file has from 0 to 536870911"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::pair<std::string, SMPBytes>> named;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) named.push_back({"in" + std::to_string(i + 1), c.inputs[i]});
        const Lines inputs = written(dir, named);
        const ToolRun run = runTool(joined(joined({"merge"}, inputs), {"-o", dir.file("out.smp")}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        std::string error = c.error;
        // Goes from the highest number down, so that IN1 would not be found inside IN10 if a case
        // ever had ten inputs. The inner search starts again from the front after each
        // replacement, so it ends only if the path put in does not hold the mark itself; the files
        // are named in1, in2 in lower case.
        for (std::size_t i = inputs.size(); i > 0; --i) {
            const std::string mark = "IN" + std::to_string(i);
            for (std::size_t at; (at = error.find(mark)) != std::string::npos;)
                error.replace(at, mark.size(), inputs[i - 1]);
        }
        EXPECT_EQ(run.error, "tessaweld: " + error + "\n");
        EXPECT_FALSE(fileExists(dir.file("out.smp")));
        // Counting the entries also catches a temporary file left behind under some other name,
        // which the check of out.smp would miss.
        EXPECT_EQ(dir.entries().size(), inputs.size());
    }
}

// Each test gets a fresh folder with merged.smp in it: 12 vertices, being 5, 0 and 7 from the
// three files, in maps of the types 1, 3 and 2, with the fields of files.first. Tests may
// overwrite or replace that file, as the next one starts from a new object.
class ToolSplitTest : public testing::Test {
protected:
    void SetUp() override { writeBytes(merged, mergedOf({files.first, files.second, files.third}).bytes); }

    // Only the merged file is left in the folder, and the templates.
    void expectNothingWritten() const {
        // The check goes by the first letter: templates must have names that begin with t, and
        // outputs names that do not, or a part that was written would pass unnoticed.
        for (const std::string& name : dir.entries())
            EXPECT_TRUE(name == "merged.smp" || name.rfind("t", 0) == 0) << name;
    }

    // dir comes before merged because merged is a path inside it and members are initialized in
    // this order.
    TempDir dir;
    const ThreeFiles files{};
    const std::string merged = dir.file("merged.smp");
};

TEST_F(ToolSplitTest, CutsEveryMapIntoConsecutiveParts) {
    writeBytes(dir.file("t1.smp"), files.first.bytes);
    writeBytes(dir.file("t2.smp"), files.second.bytes);
    writeBytes(dir.file("t3.smp"), files.third.bytes);
    const SMPBytes first = files.first;  // the merged file's fields are its
    // A part of no vertices is still a whole file, with the header and the maps' records of the
    // merged file.
    const SMPBytes none = layOut(first.shape.vertexCount(0));
    // The counts are lengths of parts, not positions. --at 5,0 leaves 7 of the 12 vertices for the
    // third part; 5,7 leaves none; 0,5 leaves 7 again. As files.second has no values, the 7 after
    // the first 5 are files.third's in each case. Only --like restores the second and third file's
    // own versions and texts.
    const struct {
        const char* what;
        Lines how;
        std::vector<SMPBytes> parts;
    } cases[] = {
        {"--at, three parts", {"--at", "5,0"},
         {first, partWithFieldsOf(first, files.second), partWithFieldsOf(first, files.third)}},
        {"--at, the last without vertices", {"--at=5,7"},
         {first, partWithFieldsOf(first, files.third), none}},
        {"--at, the first without vertices", {"--at", "0,5"},
         {none, first, partWithFieldsOf(first, files.third)}},
        {"--like, three templates", {"--like", dir.file("t1.smp"), dir.file("t2.smp"), dir.file("t3.smp")},
         {files.first, files.second, files.third}},
        {"--like, its list ended by --", {"--like", dir.file("t1.smp"), dir.file("t2.smp"), dir.file("t3.smp"), "--"},
         {files.first, files.second, files.third}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines outputs = {dir.file("p1.smp"), dir.file("p2.smp"), dir.file("p3.smp")};
        // -f is needed because the cases share one folder and write to the same three names, so
        // from the second case on the outputs exist.
        Lines args = joined({"split", "-f", "-o", outputs[0], "-o", outputs[1], "-o", outputs[2]}, c.how);
        // The merged file goes in after split and -f, not at the end: there it would be taken for
        // one more template in the case where the list of --like runs to the last argument.
        args.insert(args.begin() + 2, merged);
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, text(outputs));
        EXPECT_EQ(run.error, "");
        for (std::size_t k = 0; k < outputs.size(); ++k) EXPECT_EQ(readBytes(outputs[k]), c.parts[k].bytes) << k;
    }
}

TEST_F(ToolSplitTest, WritesAPartToStandardOutputAndMayReplaceItsInput) {
    // Run without runTool, which drops carriage returns before line feeds and could so change the
    // bytes of a file that comes on standard output.
    SplitRun raw = runProgramSplit({tool, "split", merged, "--at", "5", "-o", "-", "-o", dir.file("rest"), "-v"});
    EXPECT_EQ(raw.exitCode, 0) << raw.error;
    // Standard output must hold the part and nothing else, so the path of the other output, which
    // a split otherwise prints, may not appear there.
    EXPECT_EQ(Bytes(raw.output.begin(), raw.output.end()), files.first.bytes);
    EXPECT_EQ(withoutCarriageReturns(raw.error),
              "tessaweld: input " + merged + ": vertex count 12, map count 3\n" +
                  "tessaweld: output standard output: vertex count 5, map count 3\n" + "tessaweld: output " +
                  dir.file("rest") + ": vertex count 7, map count 3\n");
    // What is left after the first 5 vertices is the second and the third file together, 0 and 7
    // values per map, under the first file's fields.
    const SMPBytes rest = partWithFieldsOf(files.first, mergedOf({files.second, files.third}));
    EXPECT_EQ(readBytes(dir.file("rest")), rest.bytes);
    // The merged file itself as a part's name: replaced with -f only, once it is read.
    ToolRun run = runTool({"split", merged, "--at", "5", "-o", dir.file("other"), "-o", merged});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");
    // One name that is taken stops the whole split: the other part, whose name is free, is not
    // written either.
    EXPECT_FALSE(fileExists(dir.file("other")));
    run = runTool({"split", merged, "--at", "5", "-o", dir.file("other"), "-o", merged, "-f"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(dir.file("other")), files.first.bytes);
    // The input now holds the second part. Had it been replaced before its values were read to the
    // end, the bytes here or in the other part would differ.
    EXPECT_EQ(readBytes(merged), rest.bytes);
}

// Outputs are told apart by what their names lead to, among any number of
// them: a name given twice, or a file named another way, is refused with
// the earlier output it meets, however far apart the two are.
TEST_F(ToolSplitTest, TellsEveryOutputFromEveryOtherByItsFile) {
    Lines outputs;
    for (int k = 0; k < 40; ++k) outputs.push_back(dir.file("out" + std::to_string(k) + ".smp"));
    // Every part but the last without vertices.
    Lines split = {"split", "-q", merged, "--at", "0"};
    // split[4] is the value of --at, so the list above must keep its order. The loop adds 38 zeros
    // to the one there, 39 counts for 40 outputs, and the last output gets all 12 vertices.
    for (std::size_t k = 2; k < outputs.size(); ++k) split[4] += ",0";
    // Runs the split with the output at one position renamed and the other 39 as they are, so that
    // the renamed one can meet just one other.
    const auto refusal = [&](std::size_t at, const std::string& name) {
        Lines names = outputs;
        names[at] = name;
        Lines args = split;
        for (const std::string& output : names) args = joined(args, {"-o", output});
        return runTool(args);
    };
    // The pairs that clash are 33 and 4, 39 and 7, and 1 and 0: far apart and side by side. Two
    // names spelt alike get a message of their own; names that differ but lead to one file are
    // both given, the earlier output first.
    const struct {
        const char* what;
        std::size_t at;
        std::string name, problem;
    } cases[] = {
        {"spelt alike", 33, outputs[4], outputs[4] + " is given for two outputs"},
        {"spelt otherwise", 39, dir.path() + "/./out7.smp",
         outputs[7] + " and " + dir.path() + "/./out7.smp are the same file: give each output a file of its own"},
        {"through a folder and back", 1, dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) +
                                             "/out0.smp",
         outputs[0] + " and " + dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) +
             "/out0.smp are the same file: give each output a file of its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = refusal(c.at, c.name);
        // A clash between outputs ends with exit code 2, unlike the refusals for what the files
        // hold or for a name already taken, which end with 1.
        EXPECT_EQ(run.exitCode, 2);
        // rfind with position 0 asks only whether the text begins with the message, so more lines
        // may follow it.
        EXPECT_EQ(run.error.rfind("tessaweld: " + c.problem + "\n", 0), 0u) << run.error;
        expectNothingWritten();
    }
#if defined(__linux__)
    // A hard link of an existing file, with -f.
    writeBytes(outputs[9], {'o', 'l', 'd'});
    // A hard link cannot be found out by tidying up the path: both names are proper paths of their
    // own, and only the identity of the file behind them shows that they are one.
    ASSERT_EQ(link(outputs[9].c_str(), dir.file("hard.smp").c_str()), 0);
    const ToolRun run = refusal(38, dir.file("hard.smp"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.error.rfind("tessaweld: " + outputs[9] + " and " + dir.file("hard.smp") +
                                  " are the same file: give each output a file of its own\n",
                              0),
              0u)
        << run.error;
    EXPECT_EQ(readBytes(outputs[9]), (Bytes{'o', 'l', 'd'}));
    // The last run of this test has no -f, so out9.smp has to be gone for its forty names to be
    // free.
    std::remove(outputs[9].c_str());
    std::remove(dir.file("hard.smp").c_str());
#endif
    // Forty outputs of files of their own are written.
    Lines args = split;
    for (const std::string& output : outputs) args = joined(args, {"-o", output});
    const ToolRun run40 = runTool(args);
    ASSERT_EQ(run40.exitCode, 0) << run40.error;
    EXPECT_EQ(readBytes(outputs[38]), layOut(files.first.shape.vertexCount(0)).bytes);
    // The last part has all of the values and, with --at, the merged file's fields, so it must be
    // a byte-for-byte copy of the input.
    EXPECT_EQ(readBytes(outputs[39]), readBytes(merged));
}

TEST_F(ToolSplitTest, RefusesWithTheReasonAndWritesNoPart) {
    const SMPBytes twoMaps = numberedFile(onSurface.version(5).vertexCount(5).mapTypes({1, 3}), 4);
    // The types agree with the merged file's 1, 3, 2 at the first two maps, so the refusal must
    // name map 3.
    const SMPBytes otherType = numberedFile(onSurface.version(5).vertexCount(5).mapTypes({1, 3, 4}), 4);
    // The reference is bound to a member of a temporary, which keeps the whole temporary alive as
    // long as the reference.
    const Bytes& mergedBytes = mergedOf({files.first, files.second, files.third}).bytes;
    Bytes marker = mergedBytes;
    // The version is the 16-bit field at the start of the file; two bytes of 0xFF make it -1 in
    // either byte order.
    marker[0] = marker[1] = 0xFF;
    // Files without maps may have any vertex count; no part may be written
    // with one past the bound.
    const Bytes noMapsPastTheBound = layOut(files.first.shape.vertexCount(2147483647).maps({})).bytes;
    // As the first template, it lets the counts add up exactly to the merged file's, 0 and
    // 2147483647. The check of the sum passes, and the bound on a single part is what refuses.
    const Bytes noMapsNone = layOut(files.first.shape.vertexCount(0).maps({})).bytes;
    const std::string t1 = dir.file("t1.smp");
    const std::string t2 = dir.file("t2.smp");
    const std::string missing = dir.file("t-missing.smp");
    // Each case is wrong in one respect, so that its message has a single cause. Templates of 5
    // and 0 vertices, for instance, fit in their maps but make 5 of 12. The file cut short lacks
    // one byte, the last of its last value, and must be refused even though the first part's count
    // is fine.
    const struct {
        const char* what;
        // An empty list of bytes means that the template is not written; the case of a missing
        // template leaves t2 empty and names a path at which no file is ever made.
        Bytes mergedBytes, first, second;  // of merged.smp, t1.smp, t2.smp
        Lines how;
        std::string error;
    } cases[] = {
        {"--at past the vertices", mergedBytes, {}, {}, {"--at", "13"},
         "the parts' vertex counts add up to 13, more than the 12 vertices of " + merged},
        {"--like, a template with fewer maps", mergedBytes, files.first.bytes, twoMaps.bytes, {"--like", t1, t2},
         t2 + " has 2 maps, " + merged + " has 3: each template needs the merged file's number of maps"},
        {"--like, a template with another type", mergedBytes, otherType.bytes, files.second.bytes, {"--like", t1, t2},
         "map 3 of " + merged + " has type 2, of " + t1 + " type 4: each template's maps need the merged file's types"},
        {"--like, templates with fewer vertices", mergedBytes, files.first.bytes, files.second.bytes,
         {"--like", t1, t2},
         "the vertex counts of " + t1 + ", " + t2 + " add up to 5, but " + merged + " has 12 vertices"},
        {"--at, a last part past the bound", noMapsPastTheBound, {}, {}, {"--at", "0"},
         "part 2 of " + merged + " would have 2147483647 vertices, and an SMP file has from 0 to 536870911"},
        {"--like, a template past the bound", noMapsPastTheBound, noMapsNone, noMapsPastTheBound, {"--like", t1, t2},
         "part 2 of " + merged + " would have 2147483647 vertices, and an SMP file has from 0 to 536870911"},
        {"--like, a missing template", mergedBytes, files.first.bytes, {}, {"--like", t1, missing},
         missing + ": "},
        {"the merged file cut short", Bytes(mergedBytes.begin(), mergedBytes.end() - 1), {}, {}, {"--at", "1"},
         merged + ": the file ends before its values do"},
        {"the merged file's version the failure marker", marker, {}, {}, {"--at", "1"},
         merged + ": its version field is -1, the mark of a file that could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, since some cases put a damaged or different merged file in
        // its place.
        writeBytes(merged, c.mergedBytes);
        if (!c.first.empty()) writeBytes(t1, c.first);
        if (!c.second.empty()) writeBytes(t2, c.second);
        const ToolRun run =
            runTool(joined({"split", merged, "-o", dir.file("p1.smp"), "-o", dir.file("p2.smp")}, c.how));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        // The system's words for a missing file are the system's own.
        if (c.error == missing + ": ")
            EXPECT_EQ(run.error.rfind("tessaweld: " + c.error, 0), 0u) << run.error;
        else
            EXPECT_EQ(run.error, "tessaweld: " + c.error + "\n");
        expectNothingWritten();
        // Templates must not stay for the next case. Where one was not written the removal merely
        // fails, and its result is not looked at.
        std::remove(t1.c_str());
        std::remove(t2.c_str());
    }
}

#if defined(__linux__)
// An input that changes while it is read: the first input is a file, the
// second a FIFO, whose writer appends to the first once the tool has opened
// it, past the first input's first pass. Nothing is written.
TEST(ToolMerge, RefusesAnInputThatChangesWhileItIsRead) {
    const ThreeFiles files{};
    TempDir dir;
    const std::string first = dir.file("first.smp");
    const std::string pipe = dir.file("second.smp");
    writeBytes(first, files.first.bytes);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until a reader opens it, so the thread goes on only when
    // the tool has come to the second input. No sleep or guess at timing is needed.
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        // The unnamed stream is closed at the end of this statement, so the added bytes are in the
        // file before any of the second input is sent. The tool cannot finish reading the pipe,
        // and so cannot finish the merge, ahead of the change.
        std::ofstream(first, std::ios::binary | std::ios::app) << "more";
        out.write(reinterpret_cast<const char*>(files.third.bytes.data()),
                  static_cast<std::streamsize>(files.third.bytes.size()));
    });
    const ToolRun run = runTool({"merge", first, pipe, "-o", dir.file("out.smp")});
    // Joined before the checks, as the thread uses this function's variables by reference and a
    // std::thread destroyed while joinable ends the program. The join returns only if the tool did
    // open the pipe.
    writer.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "tessaweld: " + first + ": the file changed while it was being read\n");
    // Only the two inputs remain: neither the output nor a temporary file beside it.
    EXPECT_EQ(dir.entries(), (Lines{"first.smp", "second.smp"}));
}
#endif

}  // namespace
