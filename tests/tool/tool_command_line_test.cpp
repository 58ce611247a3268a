// The tool's own command line: a Windows line read as the C runtime reads
// it, but with what was quoted kept, and the tool run on it in the test's
// own process: patterns expanded among the inputs only, never in an
// option's value, an output with a wildcard refused on Windows, the hint for
// a backslash that kept the quotes open, and a console window of its own.
// The lines are read by splitWindowsCommandLine on every system, so the
// tool's side runs natively too (its patterns matched there by glob).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "tool/tool.h"

namespace {

struct Typed {
    std::string text;
    bool wildcards;
    std::size_t escapedQuote;
};

const std::size_t none = std::string::npos;

TEST(WindowsCommandLine, ReadsQuotesBackslashesAndWildcardsAsTheRuntimeDoes) {
    const struct {
        const char* line;
        std::string program;
        std::vector<Typed> arguments;
    } cases[] = {
        {"p a\tb  ", "p", {{"a", false, none}, {"b", false, none}}},
        {"\"C:\\Program Files\\p.exe\" x", "C:\\Program Files\\p.exe", {{"x", false, none}}},
        {"C:\\dir\\p.exe", "C:\\dir\\p.exe", {}},
        // Backslashes are themselves but before a quote.
        {"p a\\\\b c\\", "p", {{"a\\\\b", false, none}, {"c\\", false, none}}},
        // 2n+1 before a quote: n and a literal quote; 2n: n, and the quote opens.
        {"p a\\\\\\\"b \\\\\\\\\"c d\"", "p", {{"a\\\"b", false, none}, {"\\\\c d", false, none}}},
        // Two quotes inside quotes are one, and the quotes go on.
        {"p \"a\"\"b c\" \"\" x", "p", {{"a\"b c", false, none}, {"", false, none}, {"x", false, none}}},
        {"p a\"b c\"d", "p", {{"ab cd", false, none}}},
        // Wildcards: only those outside quotes make a pattern, and a quoted
        // one anywhere in the argument makes it none.
        {"p *.smp \"*.smp\" \"C:\\Lab Data\"\\?.smp a\"*\"b*",
         "p",
         {{"*.smp", true, none}, {"*.smp", false, none}, {"C:\\Lab Data\\?.smp", true, none}, {"a*b*", false, none}}},
        // The trap: the closing quote escaped, the rest of the line joins.
        {"p -o \"C:\\dir\\\" -f", "p", {{"-o", false, none}, {"C:\\dir\" -f", false, 6}}},
        {"p -o \"C:\\dir\\\"", "p", {{"-o", false, none}, {"C:\\dir\"", false, 6}}},
        {"p \"C:\\dir\\\\\" -f", "p", {{"C:\\dir\\", false, none}, {"-f", false, none}}},
        // Escaped quotes inside quotes that do close are meant.
        {"p \"say \\\"hi\\\" there\" x", "p", {{"say \"hi\" there", false, none}, {"x", false, none}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<CommandArgument> read = splitWindowsCommandLine(c.line);
        ASSERT_EQ(read.size(), c.arguments.size() + 1);
        EXPECT_EQ(read[0].text, c.program);
        for (std::size_t i = 0; i < c.arguments.size(); ++i) {
            EXPECT_EQ(read[i + 1].text, c.arguments[i].text) << i;
            EXPECT_EQ(read[i + 1].wildcards, c.arguments[i].wildcards) << i;
            EXPECT_EQ(read[i + 1].escapedQuote, c.arguments[i].escapedQuote) << i;
        }
    }
}

struct LineRun {
    int exitCode;
    std::string output, error;
};

// The tool on a line typed in cmd, its program name "tessaweld".
LineRun runLine(const std::string& arguments, bool ownConsole = false) {
    std::vector<CommandArgument> typed = splitWindowsCommandLine("tessaweld " + arguments);
    typed.erase(typed.begin());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runCommandLine(typed, ownConsole);
    std::string output = testing::internal::GetCapturedStdout();
    return {code, output, testing::internal::GetCapturedStderr()};
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Four files that merge, two of them the cmd example's inputs, and a
// folder of other names.
class Folder {
public:
    Folder()
        : first(layOut(FileSpec().version(5).vertexCount(3).maps({MapSpec().type(1).text2("a")}))),
          second(layOut(FileSpec().version(5).vertexCount(2).maps({MapSpec().type(1).text2("b")}))) {
        for (const char* name : {"a_left.smp", "C.smp", "d.smp"}) writeBytes(dir.file(name), first.bytes);
        writeBytes(dir.file("b_right.smp"), second.bytes);
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    // What every file holds now, by name.
    std::vector<std::vector<unsigned char>> contents() const {
        std::vector<std::vector<unsigned char>> all;
        for (const std::string& name : dir.entries()) all.push_back(readBytes(dir.file(name)));
        return all;
    }

    TempDir dir;
    SMPBytes first, second;
};

TEST(ToolCommandLine, AQuotedPatternAsTheOutputNeverReplacesAnInput) {
    const Folder folder;
    const std::vector<std::string> names = folder.dir.entries();
    const auto before = folder.contents();
    const LineRun run = runLine("merge " + folder.file("a_left.smp") + " " + folder.file("b_right.smp") + " -o " +
                            quoted(folder.file("*.smp")) + " -f");
#if defined(_WIN32)
    EXPECT_EQ(run.exitCode, 2) << run.error;
    EXPECT_NE(run.error.find("*.smp: an output name cannot hold '*' or '?'"), std::string::npos) << run.error;
    EXPECT_EQ(folder.dir.entries(), names);
#else
    // Where the shell expands, '*' is a name's character like any other.
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(folder.file("*.smp")), expectedMerge(folder.first, folder.second).bytes);
    EXPECT_EQ(folder.dir.entries().size(), names.size() + 1);
#endif
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(readBytes(folder.file(names[i])), before[i]) << names[i];
}

TEST(ToolCommandLine, ExpandsTheUnquotedPatternsOfInputsInOrderRegardlessOfCase) {
    const Folder folder;
    // The folder part quoted, the wildcard not: a pattern still.
    LineRun run = runLine("info -q -v " + quoted(folder.dir.path()) + "/*.smp");
    EXPECT_EQ(run.exitCode, 0) << run.error;
    std::string expected;
    for (const char* name : {"a_left.smp", "b_right.smp", "C.smp", "d.smp"})
        expected += "tessaweld: input " + folder.file(name) + ": vertex count " + (name[0] == 'b' ? "2" : "3") +
                    ", map count 1\n";
    EXPECT_EQ(run.error, expected);
    // A merge of every file that a pattern matches, in that order, after the
    // first input typed.
    run = runLine("merge -q " + folder.file("b_right.smp") + " " + folder.file("a_*") + " -o " +
                  folder.file("out.smp"));
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(folder.file("out.smp")), expectedMerge(folder.second, folder.first).bytes);
}

TEST(ToolCommandLine, KeepsQuotedPatternsUnmatchedPatternsAndOptionValuesAsTyped) {
    const Folder folder;
    const std::string a = folder.file("a_left.smp"), b = folder.file("b_right.smp"), out = folder.file("out.smp");
    const std::string list = b + "\n";
    writeBytes(folder.file("list1.txt"), std::vector<unsigned char>(list.begin(), list.end()));
    writeBytes(folder.file("m.smp"), expectedMerge(folder.first, folder.second).bytes);
    // Each names the file as it was typed, missing; all but the unmatched
    // pattern would run had theirs been expanded.
    const struct {
        std::string arguments, typed;
    } cases[] = {
        {"info -q " + quoted(folder.file("a_*.smp")), folder.file("a_*.smp")},
        {"merge -q " + a + " " + folder.file("b_*.smp.none") + " -o " + out, folder.file("b_*.smp.none")},
        {"merge -q " + a + " --inputs-from " + folder.file("list?.txt") + " -o " + out, folder.file("list?.txt")},
        {"split -q " + folder.file("m.smp") + " -o " + out + " -o " + folder.file("out2.smp") + " --like " +
             folder.file("a_*") + " " + b,
         folder.file("a_*")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const LineRun run = runLine(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.error;
        EXPECT_EQ(run.error.rfind("tessaweld: " + c.typed + ": ", 0), 0u) << run.error;
        EXPECT_FALSE(fileExists(out));
    }
}

TEST(ToolCommandLine, AQuoteEscapedBeforeTheLinesEndIsAWrongCommandLineWithAHint) {
    const Folder folder;
    const std::string a = folder.file("a_left.smp"), b = folder.file("b_right.smp");
    const std::string dir = folder.dir.path();
    const std::string hint = "(a backslash before a closing quote escapes it: write \"" + dir + "\" or \"" + dir +
                             "\\\\\")";
    for (const std::string& tail : {std::string(" -f"), std::string()}) {
        const LineRun run = runLine("merge " + a + " " + b + " -o \"" + dir + "\\\"" + tail);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.error.rfind("tessaweld: the quotes of \"" + dir + "\\\" do not close", 0), 0u) << run.error;
        EXPECT_NE(run.error.find(hint + "\nUsage: tessaweld merge "), std::string::npos) << run.error;
        EXPECT_EQ(folder.dir.entries().size(), 4u);
    }
}

TEST(ToolCommandLine, InAConsoleOfItsOwnSaysWhatItIsAndShowsDroppedFiles) {
    const Folder folder;
    const std::string a = folder.file("a_left.smp"), b = folder.file("b_right.smp");
    // What a console shared with the shell would show.
    const LineRun help = runLine("--help");
    const LineRun info = runLine("info " + quoted(a) + " " + quoted(b));
    ASSERT_EQ(info.exitCode, 0);

    // A double click: no arguments.
    LineRun run = runLine("", true);
    EXPECT_EQ(run.exitCode, 0);
    const std::size_t introduction = run.output.find("\n\n");
    ASSERT_NE(introduction, std::string::npos);
    EXPECT_NE(run.output.find("command-line tool"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(introduction + 2), help.output);
    // Files dropped on it: what they hold, as info shows it.
    run = runLine(quoted(a) + " " + quoted(b), true);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output.substr(0, introduction + 2), runLine("", true).output.substr(0, introduction + 2));
    EXPECT_EQ(run.output.substr(introduction + 2), info.output);
    run = runLine(quoted(folder.file("missing.smp")), true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.error.find("missing.smp"), std::string::npos);
    // A command line, from a shortcut, runs as it would in a shared console.
    run = runLine("info " + quoted(a), true);
    EXPECT_EQ(run.output, runLine("info " + quoted(a)).output);
    // In a console shared with the shell, no arguments are a wrong command line.
    EXPECT_EQ(runLine("").exitCode, 2);
}

}  // namespace
