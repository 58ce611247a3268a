// The merge command end to end: the host stand-in loads the real plug-in
// library and answers its dialogs; the merged file is checked against bytes
// that the test lays out itself. Runs on Linux and, with the Windows builds,
// under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Calls = std::vector<HostEvent>;

const std::string pluginLibrary = TESSAWELD_PLUGIN_LIBRARY;
const std::string standin = TESSAWELD_HOST_STANDIN;
const char filter[] = "Surface Maps (*.smp)";

// Value words whose bit patterns are no ordinary numbers come first: a
// signalling NaN, a quiet NaN with payload, the smallest denormal, negative
// zero, all ones, infinity. Then words that differ per file and map.
const std::uint32_t specialWords[] = {0x7F800001u, 0x7FC12345u, 0x00000001u,
                                      0x80000000u, 0xFFFFFFFFu, 0x7F800000u};

// An SMP file laid out by the test, with value words that tell its files and
// maps apart.
struct Fixture {
    Bytes bytes;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
};

Fixture smpFile(std::int16_t version, int layout, std::int32_t vertexCount,
                const std::vector<MapSpec>& maps, unsigned salt, const std::string& surface = "s.srf") {
    SMPBytes file = layOut({version, layout, vertexCount, surface, maps});
    for (std::size_t m = 0; m < file.valueBlocks.size(); ++m) {
        auto [begin, end] = file.valueBlocks[m];
        for (std::size_t k = 0; begin + 4 * k < end; ++k) {
            std::uint32_t word = k < 6 ? specialWords[k] : (salt << 24) ^ (static_cast<std::uint32_t>(m) << 16) ^
                                                                static_cast<std::uint32_t>(k);
            for (int b = 0; b < 4; ++b) file.bytes[begin + 4 * k + b] = static_cast<unsigned char>(word >> (8 * b));
        }
    }
    return {file.bytes, file.valueBlocks};
}

// What the merge must write: the first file, with the vertex count of both
// and every value block followed by the second file's block of that map.
Bytes expectedMerge(const Fixture& first, const Fixture& second, std::uint32_t vertexCount) {
    Bytes out;
    std::size_t from = 0;
    for (std::size_t m = 0; m < first.blocks.size(); ++m) {
        out.insert(out.end(), first.bytes.begin() + from, first.bytes.begin() + first.blocks[m].second);
        out.insert(out.end(), second.bytes.begin() + second.blocks[m].first,
                   second.bytes.begin() + second.blocks[m].second);
        from = first.blocks[m].second;
    }
    out.insert(out.end(), first.bytes.begin() + from, first.bytes.end());
    for (int b = 0; b < 4; ++b) out[2 + b] = static_cast<unsigned char>(vertexCount >> (8 * b));
    return out;
}

// One execute through the stand-in, with these dialog answers ("" cancels).
HostRun runMerge(const std::vector<std::string>& answers) {
    std::vector<std::string> args = {standin};
    for (const std::string& answer : answers) {
        if (answer.empty()) args.push_back("--cancel");
        else args.insert(args.end(), {"--choose", answer});
    }
    args.push_back(pluginLibrary);
    return runHost(args);
}

std::vector<std::string> texts(const Calls& calls, const std::string& operation) {
    std::vector<std::string> result;
    for (const HostEvent& call : calls)
        if (call[0] == operation) result.push_back(call.at(1));
    return result;
}

const std::vector<MapSpec> threeMaps = {{1, "first", "t map"}, {3, "", "phase"}, {2, "x", ""}};

TEST(Merge, WritesFirstFilesFieldsWithBothFilesValues) {
    struct Case {
        const char* what;
        Fixture first, second;
        std::uint32_t vertexCount;
        bool sameFile;
    };
    const std::vector<MapSpec> secondMaps = {{1, "other", "texts"}, {3, "are", "ignored"}, {2, "", "!"}};
    const Case cases[] = {
        {"version 3", smpFile(3, 3, 7, threeMaps, 1), smpFile(3, 3, 9, secondMaps, 2, "r.srf"), 16, false},
        {"version 4", smpFile(4, 4, 7, threeMaps, 1), smpFile(4, 4, 9, secondMaps, 2), 16, false},
        {"version 5", smpFile(5, 5, 7, threeMaps, 1), smpFile(5, 5, 9, secondMaps, 2), 16, false},
        {"second of another version", smpFile(5, 5, 8, threeMaps, 1), smpFile(3, 3, 6, secondMaps, 2, "r.srf"),
         14, false},
        {"first without vertices", smpFile(5, 5, 0, threeMaps, 1), smpFile(5, 5, 9, secondMaps, 2), 9, false},
        {"second without vertices", smpFile(4, 4, 7, threeMaps, 1), smpFile(4, 4, 0, secondMaps, 2), 7, false},
        {"no maps", smpFile(5, 5, 40, {}, 1), smpFile(5, 5, 2, {}, 2), 42, false},
        {"one type-3 map, version 100", smpFile(100, 5, 6, {{3, "a", "b"}}, 1), smpFile(6, 5, 6, {{3, "", ""}}, 2), 12,
         false},
        {"same file twice", smpFile(5, 5, 7, threeMaps, 1), smpFile(5, 5, 7, threeMaps, 1), 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("a.smp"), c.first.bytes);
        if (!c.sameFile) writeBytes(dir.file("b.smp"), c.second.bytes);
        const std::string second = dir.file(c.sameFile ? "a.smp" : "b.smp");
        const HostRun run = runMerge({dir.file("a.smp"), second, dir.file("out.smp")});
        ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
        EXPECT_EQ(run.calls("execute"),
                  (Calls{{"ztGetOpenFileName", "Select the first SMP file", "", filter, "1", dir.file("a.smp")},
                         {"ztGetOpenFileName", "Select the second SMP file", "", filter, "1", second},
                         {"ztGetSaveFileName", "Choose a name for saving the merged SMP file", "", filter, "1",
                          dir.file("out.smp")},
                         {"ztLogText", "Tessaweld>  Merged SMP saved as " + dir.file("out.smp")}}));
        EXPECT_EQ(readBytes(dir.file("out.smp")), expectedMerge(c.first, c.second, c.vertexCount));
    }
}

TEST(Merge, RefusesWithOneMessageAndWritesNothing) {
    struct Case {
        const char* what;
        Fixture first, second;
        std::vector<std::string> answers;  // "" cancels; names are in the test's folder
        std::vector<std::string> messages;
        std::vector<std::string> logs;
    };
    const char* const notSelected = "You need to select 2 SMPs and a filename for saving the result!";
    const std::vector<std::string> choices = {"a.smp", "b.smp", "out.smp"};
    const Fixture twoMaps = smpFile(5, 5, 4, {{1, "", ""}, {3, "", ""}}, 1);
    const Case cases[] = {
        {"first dialog cancelled", twoMaps, twoMaps, {"", "b.smp", "out.smp"}, {notSelected}, {}},
        {"save dialog cancelled", twoMaps, twoMaps, {"a.smp", "b.smp", ""}, {notSelected}, {}},
        {"map counts differ, types too", twoMaps, smpFile(5, 5, 4, {{2, "", ""}, {1, "", ""}, {3, "", ""}}, 2), choices,
         {"The 2 SMPs need to have an equal number of maps!"}, {}},
        {"types differ at one position", smpFile(5, 5, 4, {{1, "", ""}, {3, "", ""}, {2, "", ""}}, 1),
         smpFile(5, 5, 4, {{1, "", ""}, {3, "", ""}, {4, "", ""}}, 2),
         choices, {"All maps need to be of the same type!"}, {}},
        {"second input missing", twoMaps, twoMaps, {"a.smp", "missing.smp", "out.smp"},
         {"File could not be accessed.\nPlease check if it is opened in other programs."},
         {"Reading of surface map did not succeed."}},
        {"merged vertex count too large", smpFile(5, 5, 300000000, {}, 1), smpFile(5, 5, 300000000, {}, 2),
         choices, {"The merged SMP would have too many vertices!"}, {}},
        // Counts without maps are read as they stand; their sum may not wrap.
        {"merged vertex count below -2^31", smpFile(5, 5, -2147483647 - 1, {}, 1), smpFile(5, 5, -1, {}, 2),
         choices, {"The merged SMP would have too many vertices!"}, {}},
        {"merged vertex count below 0", smpFile(5, 5, 3, {}, 1), smpFile(5, 5, -4, {}, 2),
         choices, {"The merged SMP would have too many vertices!"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir.file("a.smp"), c.first.bytes);
        writeBytes(dir.file("b.smp"), c.second.bytes);
        std::vector<std::string> answers;
        for (const std::string& answer : c.answers) answers.push_back(answer.empty() ? "" : dir.file(answer));
        const HostRun run = runMerge(answers);
        ASSERT_EQ(run.results("execute"), std::vector<std::string>{"false"}) << run.output;
        const Calls calls = run.calls("execute");
        // All three dialogs come, whatever the user answered before.
        EXPECT_EQ(texts(calls, "ztGetOpenFileName"),
                  (std::vector<std::string>{"Select the first SMP file", "Select the second SMP file"}));
        EXPECT_EQ(texts(calls, "ztGetSaveFileName"),
                  std::vector<std::string>{"Choose a name for saving the merged SMP file"});
        EXPECT_EQ(texts(calls, "ztMessageBox"), c.messages);
        EXPECT_EQ(texts(calls, "ztLogText"), c.logs);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "b.smp"}));
    }
}

TEST(Merge, OutputOverTheFirstInputIsTheMergeOfTheOriginals) {
    TempDir dir;
    const Fixture first = smpFile(5, 5, 5, threeMaps, 1);
    const Fixture second = smpFile(5, 5, 3, threeMaps, 2);
    writeBytes(dir.file("a.smp"), first.bytes);
    writeBytes(dir.file("b.smp"), second.bytes);
    const HostRun run = runMerge({dir.file("a.smp"), dir.file("b.smp"), dir.file("a.smp")});
    ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
    EXPECT_EQ(readBytes(dir.file("a.smp")), expectedMerge(first, second, 8));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "b.smp"}));
}

TEST(Merge, LogNamesTheSaveNameAsChosenWhileTheFileGetsSmp) {
    TempDir dir;
    const Fixture file = smpFile(4, 4, 2, threeMaps, 1);
    writeBytes(dir.file("a.smp"), file.bytes);
    const HostRun run = runMerge({dir.file("a.smp"), dir.file("a.smp"), dir.file("merged.old.dat")});
    ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
    EXPECT_EQ(texts(run.calls("execute"), "ztLogText"),
              std::vector<std::string>{"Tessaweld>  Merged SMP saved as " + dir.file("merged.old.dat")});
    EXPECT_EQ(readBytes(dir.file("merged.old.smp")), expectedMerge(file, file, 4));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "merged.old.smp"}));
}

}  // namespace
