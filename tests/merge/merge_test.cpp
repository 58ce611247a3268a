// The merge command end to end: the host stand-in loads the real plug-in
// library and answers its dialogs; the merged file is checked against bytes
// that the test lays out itself. Runs on Linux and, with the Windows builds,
// under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/merge_table.h"
#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"

namespace {

using Calls = std::vector<HostEvent>;

const std::string pluginLibrary = TESSAWELD_PLUGIN_LIBRARY;
const std::string standin = TESSAWELD_HOST_STANDIN;
const char filter[] = "Surface Maps (*.smp)";

// One execute through a stand-in build, with these dialog answers ("" cancels).
HostRun runMerge(const std::vector<std::string>& answers, const std::string& build = standin) {
    std::vector<std::string> args = {build};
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

TEST(Merge, WritesFirstFilesFieldsWithBothFilesValues) {
    for (const MergePair& c : mergePairs()) {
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
        EXPECT_EQ(readBytes(dir.file("out.smp")), expectedMerge(c.first, c.second).bytes);
    }
}

TEST(Merge, RefusesWithOneMessageAndWritesNothing) {
    struct Case {
        const char* what;
        SMPBytes first, second;
        std::vector<std::string> answers;  // "" cancels; names are in the test's folder
        std::vector<std::string> messages;
        std::vector<std::string> logs;
    };
    const char* const notSelected = "You need to select 2 SMPs and a filename for saving the result!";
    const std::vector<std::string> choices = {"a.smp", "b.smp", "out.smp"};
    const FileSpec v5 = onSurface.version(5);
    const SMPBytes twoMaps = firstFile(v5.vertexCount(4).mapTypes({1, 3}));
    const Case cases[] = {
        {"first dialog cancelled", twoMaps, twoMaps, {"", "b.smp", "out.smp"}, {notSelected}, {}},
        {"save dialog cancelled", twoMaps, twoMaps, {"a.smp", "b.smp", ""}, {notSelected}, {}},
        {"map counts differ, types too", twoMaps, secondFile(v5.vertexCount(4).mapTypes({2, 1, 3})), choices,
         {"The 2 SMPs need to have an equal number of maps!"}, {}},
        {"types differ at one position", firstFile(v5.vertexCount(4).mapTypes({1, 3, 2})),
         secondFile(v5.vertexCount(4).mapTypes({1, 3, 4})), choices, {"All maps need to be of the same type!"}, {}},
        {"second input missing", twoMaps, twoMaps, {"a.smp", "missing.smp", "out.smp"},
         {"File could not be accessed.\nPlease check if it is opened in other programs."},
         {"Reading of surface map did not succeed."}},
        {"merged vertex count too large", firstFile(v5.vertexCount(300000000)), secondFile(v5.vertexCount(300000000)),
         choices, {"The merged SMP would have too many vertices!"}, {}},
        // Counts without maps are read as they stand; their sum may not wrap.
        {"merged vertex count below -2^31", firstFile(v5.vertexCount(-2147483647 - 1)),
         secondFile(v5.vertexCount(-1)), choices, {"The merged SMP would have too many vertices!"}, {}},
        {"merged vertex count below 0", firstFile(v5.vertexCount(3)), secondFile(v5.vertexCount(-4)), choices,
         {"The merged SMP would have too many vertices!"}, {}},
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

// Two inputs of three maps, of these vertex counts, written as a.smp and
// b.smp in dir.
struct Inputs {
    SMPBytes first, second;
};
Inputs writeInputs(const TempDir& dir, std::int32_t firstVertices, std::int32_t secondVertices) {
    Inputs inputs = {firstFile(onSurface.version(5).vertexCount(firstVertices).maps(threeMaps)),
                     secondFile(onSurface.version(5).vertexCount(secondVertices).maps(threeMaps))};
    writeBytes(dir.file("a.smp"), inputs.first.bytes);
    writeBytes(dir.file("b.smp"), inputs.second.bytes);
    return inputs;
}

TEST(Merge, OutputOverTheFirstInputIsTheMergeOfTheOriginals) {
    TempDir dir;
    const auto [first, second] = writeInputs(dir, 5, 3);
    const HostRun run = runMerge({dir.file("a.smp"), dir.file("b.smp"), dir.file("a.smp")});
    ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
    EXPECT_EQ(readBytes(dir.file("a.smp")), expectedMerge(first, second).bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "b.smp"}));
}

TEST(Merge, LogNamesTheSaveNameAsChosenWhileTheFileGetsSmp) {
    TempDir dir;
    const SMPBytes file = firstFile(onSurface.version(4).vertexCount(2).maps(threeMaps));
    writeBytes(dir.file("a.smp"), file.bytes);
    const HostRun run = runMerge({dir.file("a.smp"), dir.file("a.smp"), dir.file("merged.old.dat")});
    ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
    EXPECT_EQ(texts(run.calls("execute"), "ztLogText"),
              std::vector<std::string>{"Tessaweld>  Merged SMP saved as " + dir.file("merged.old.dat")});
    EXPECT_EQ(readBytes(dir.file("merged.old.smp")), expectedMerge(file, file).bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "merged.old.smp"}));
}

// What the host's user is told when the save dialog's name, given ".smp",
// is the name of a file the dialog did not confirm.
std::string nameTaken(const std::string& written) {
    return "The merged SMP would be saved as " + written + ", which exists already.\nPlease choose another name.";
}

const std::vector<std::string> standinBuilds = {standin, TESSAWELD_HOST_STANDIN_GYROLUMEN};

// The save dialog confirms the name it returns. Where the plug-in writes
// another one (".smp" in place of the extension) and a file has it, that
// file was never confirmed: it stays byte for byte, nothing else is
// written, and the message names it.
TEST(Merge, KeepsAFileThatTheSaveDialogDidNotConfirm) {
    struct Case {
        const char* what;
        const char* chosen;             // the save dialog's answer
        const char* written;            // the name the merge would write, which the message names
        std::vector<std::string> made;  // files the test makes besides a.smp and b.smp
    };
    const Case cases[] = {
        {"the first input, by another extension", "a.txt", "a.smp", {}},
        {"the second input, by a name without an extension", "b", "b.smp", {}},
        {"a file that is no input", "out.dat", "out.smp", {"out.smp"}},
        {"a file that is no input, the dialog's name a file too", "out.dat", "out.smp", {"out.smp", "out.dat"}},
#if defined(_WIN32)
        // One file on Windows, whatever the case of its name.
        {"the first input, in another case and by another extension", "A.TXT", "A.smp", {}},
#endif
    };
    for (const std::string& build : standinBuilds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(build + ": " + c.what);
            TempDir dir;
            const Inputs inputs = writeInputs(dir, 3, 2);
            std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {{"a.smp", inputs.first.bytes},
                                                                                     {"b.smp", inputs.second.bytes}};
            for (const std::string& name : c.made) {
                const std::string text = "not an SMP file: " + name;
                files.push_back({name, std::vector<unsigned char>(text.begin(), text.end())});
                writeBytes(dir.file(name), files.back().second);
            }

            const HostRun run = runMerge({dir.file("a.smp"), dir.file("b.smp"), dir.file(c.chosen)}, build);
            ASSERT_EQ(run.results("execute"), std::vector<std::string>{"false"}) << run.output;
            const Calls calls = run.calls("execute");
            EXPECT_EQ(texts(calls, "ztMessageBox"), std::vector<std::string>{nameTaken(dir.file(c.written))});
            EXPECT_EQ(texts(calls, "ztLogText"), std::vector<std::string>{});
            std::vector<std::string> names;
            for (const auto& [name, bytes] : files) {
                EXPECT_EQ(readBytes(dir.file(name)), bytes) << name;
                names.push_back(name);
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(dir.entries(), names);
        }
    }
}

// A name that differs from an input's in case only: on Windows the same
// file, which the dialog confirmed, so the merge replaces it; elsewhere
// another name, a new file beside the input.
TEST(Merge, ASaveNameThatDiffersInCaseIsTheSameFileOnWindowsOnly) {
    TempDir dir;
    const auto [first, second] = writeInputs(dir, 3, 2);
    const HostRun run = runMerge({dir.file("a.smp"), dir.file("b.smp"), dir.file("A.SMP")});
    ASSERT_EQ(run.results("execute"), std::vector<std::string>{"true"}) << run.output;
    EXPECT_EQ(texts(run.calls("execute"), "ztMessageBox"), std::vector<std::string>{});
    EXPECT_EQ(texts(run.calls("execute"), "ztLogText"),
              std::vector<std::string>{"Tessaweld>  Merged SMP saved as " + dir.file("A.SMP")});
#if defined(_WIN32)
    EXPECT_EQ(readBytes(dir.file("a.smp")), expectedMerge(first, second).bytes);
    EXPECT_EQ(dir.entries().size(), 2u);
#else
    EXPECT_EQ(readBytes(dir.file("a.smp")), first.bytes);
    EXPECT_EQ(readBytes(dir.file("A.smp")), expectedMerge(first, second).bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"A.smp", "a.smp", "b.smp"}));
#endif
}

#if !defined(_WIN32)
// A link under the name written counts as a file there, even one that
// leads nowhere: neither it nor what it leads to is written.
TEST(Merge, KeepsALinkUnderTheNameWrittenAndWhatItLeadsTo) {
    const SMPBytes file = firstFile(onSurface.version(4).vertexCount(2).maps(threeMaps));
    for (const char* target : {"a.smp", "nowhere.smp"}) {
        SCOPED_TRACE(target);
        TempDir dir;
        writeBytes(dir.file("a.smp"), file.bytes);
        std::filesystem::create_symlink(target, dir.file("out.smp"));
        const HostRun run = runMerge({dir.file("a.smp"), dir.file("a.smp"), dir.file("out.txt")});
        ASSERT_EQ(run.results("execute"), std::vector<std::string>{"false"}) << run.output;
        EXPECT_EQ(texts(run.calls("execute"), "ztMessageBox"), std::vector<std::string>{nameTaken(dir.file("out.smp"))});
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("out.smp")), target);
        EXPECT_EQ(readBytes(dir.file("a.smp")), file.bytes);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.smp", "out.smp"}));
    }
}
#endif

}  // namespace
