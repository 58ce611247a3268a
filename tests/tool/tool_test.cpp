// The command-line tool end to end: it runs as a child process, natively or
// under Wine, on SMP files that the test lays out itself, and is checked for
// its exit code, each of its two output channels, and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#endif
#include <nlohmann/json.hpp>

#include "platform/errors.h"
#include "platform/paths.h"
#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"
#include "tool/tool_run.h"
#include "version.h"
#if defined(_WIN32)
#include <windows.h>

#include "support/windows_files.h"
#endif

namespace {

using Json = nlohmann::json;

// text read as one JSON document; a failure names the problem. A member named
// twice in one object fails as well, where the parser would keep the last.
testing::AssertionResult readJson(const std::string& text, Json& value) {
    // One set of names per object still open, the innermost at the back, so a name counts as
    // repeated only within its own object. {"a": {"a": 1}} passes, since the inner "a" goes into a
    // second set; {"a": 1, "a": 2} fails, since both go into the same one.
    std::vector<std::set<std::string>> names;  // of each object open
    std::string twice;
    // The parser calls this for each event as it reads. At a key event parsed holds the member's
    // name as a string. A key can come only after its object's start, so names has a set at its
    // back whenever back() is used. Arrays push no set: they have no names of their own.
    auto noteNames = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) names.emplace_back();
        if (event == Json::parse_event_t::object_end) names.pop_back();
        if (event == Json::parse_event_t::key && !names.back().insert(parsed.get<std::string>()).second)
            twice = parsed.get<std::string>();
        // True keeps the value just read. False would make the parser drop it, and the document
        // handed to the test would lack it.
        return true;
    };
    try {
        // A text that is no JSON throws before the assignment, so value keeps what it held. When a
        // member is repeated the parse itself succeeds and value is already filled by the time the
        // failure is returned. Callers therefore wrap the call in ASSERT_TRUE and look at value
        // only after it.
        value = Json::parse(text, noteNames);
    } catch (const Json::exception& error) {
        return testing::AssertionFailure() << error.what() << "\n" << text;
    }
    if (!twice.empty()) return testing::AssertionFailure() << "member '" << twice << "' twice\n" << text;
    return testing::AssertionSuccess();
}

// A text of 8-bit characters in UTF-8, as a JSON parser gives back the
// escapes \u0080 to \u00FF that stand for them.
std::string utf8(const std::string& text) {
    std::string result;
    for (char c : text) {
        // Where char is signed, the bytes from 0x80 up are negative and would pass the comparison
        // with 0x80 below as plain ASCII; the cast makes them 128 to 255.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            // Two bytes are enough for any 8-bit character. The shift binds tighter than the or,
            // so the top two bits go into the first byte and the low six into the second. For
            // 0xE9: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9, the UTF-8 form of U+00E9.
            result += static_cast<char>(0xC0 | byte >> 6);
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// Files and folders by names in UTF-8, of any length on Windows too.
#if defined(_WIN32)
std::wstring anyNameForm(const std::string& name) {
    // The length -1 makes the call count the terminating null too, so length is one more than the
    // name's characters and 0 only on failure. A failed conversion gets room for one character
    // here, which the resize below takes off again, leaving an empty name.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, &result[0], length);
    result.resize(result.size() - 1);
    for (wchar_t& c : result)
        if (c == L'/') c = L'\\';
    return L"\\\\?\\" + result;
}
bool writeAnyName(const std::string& name, const Bytes& bytes) {
    return writeLong(anyNameForm(name), bytes);
}
Bytes readAnyName(const std::string& name) {
    return readLong(anyNameForm(name));
}
bool makeFolder(const std::string& name) {
    // Fails as well when the folder exists already or its parent does not: one level is made per
    // call.
    return CreateDirectoryW(anyNameForm(name).c_str(), nullptr) != 0;
}
#else
bool writeAnyName(const std::string& name, const Bytes& bytes) {
    // The result is constant on this side; it lets the tests wrap the call in ASSERT_TRUE on both
    // platforms, where the Windows form can report a failed write.
    writeBytes(name, bytes);
    return true;
}
Bytes readAnyName(const std::string& name) {
    return readBytes(name);
}
bool makeFolder(const std::string& name) {
    // Makes one level only, open to its owner alone; a name that is taken or a missing parent
    // gives false.
    return mkdir(name.c_str(), 0700) == 0;
}
#endif

// The system's words for a name that is not there, and for a folder given
// where a file is read: the tool's reason for each.
#if defined(_WIN32)
const std::string noSuchFile = systemErrorText(2);    // ERROR_FILE_NOT_FOUND
// Windows tells a missing file in a folder that exists (2) from a path whose folder is missing
// (3), so the two constants differ there. A test has to pick the one that fits the part of the
// path that is missing.
const std::string noSuchFolder = systemErrorText(3);  // ERROR_PATH_NOT_FOUND
// Opening a folder as a file is refused there as an access that is denied, so the reason printed
// does not speak of a folder at all.
const std::string aFolder = systemErrorText(5);       // ERROR_ACCESS_DENIED
#else
const std::string noSuchFile = "No such file or directory";
// Here one error stands for both a missing file and a missing folder. The constant is built from
// the one above it, so the order of the two definitions matters: objects at namespace scope are
// initialised from top to bottom within a file.
const std::string noSuchFolder = noSuchFile;
const std::string aFolder = "Is a directory";
#endif

// The second input of a merge with first: the same maps with other texts,
// on another surface.
FileSpec secondFor(const FileSpec& first) {
    // Map count, order and types stay those of first, which is what lets the two files merge: the
    // tool refuses inputs whose types differ at a position. The vertex count stays too, until a
    // caller sets another, as in secondFor(leftHemisphere).vertexCount(2). first itself is const
    // and is not changed.
    std::vector<MapSpec> maps;
    for (const MapSpec& map : first.maps()) maps.push_back(map.text1(map.text1() + " (right)").text2("right"));
    return first.surfaceFileName("rh.srf").maps(maps);
}

// Two inputs and their merge, all laid out by the test. The second file's
// value bytes go on where the first file's pattern ends, so the two files'
// values differ.
struct MergeFiles {
    // Lays out both files, rewrites the second one's values, and only then works out the merge, so
    // that merged holds the rewritten values. Nothing here runs the tool: merged is the test's own
    // idea of the right bytes, and the tests compare the tool's output with it byte for byte.
    MergeFiles(const FileSpec& firstShape, const FileSpec& secondShape) {
        const SMPBytes firstFile = layOut(firstShape);
        SMPBytes secondFile = layOut(secondShape);
        const auto firstCount = static_cast<std::size_t>(firstShape.vertexCount());
        for (std::size_t m = 0; m < secondFile.valueBlocks.size(); ++m) {
            // Each block is a range of byte offsets into the file, end not included. A value takes
            // 4 bytes, so with 3 vertices in the first file its block of map m uses pattern bytes
            // 0 to 11, and the second file's block starts at 12. Blocks swapped, repeated or out
            // of place in a merge therefore give other bytes.
            const auto [begin, end] = secondFile.valueBlocks[m];
            for (std::size_t at = begin; at < end; ++at)
                secondFile.bytes[at] = valueByte(m, 4 * firstCount + (at - begin));
        }
        first = firstFile.bytes;
        second = secondFile.bytes;
        merged = expectedMerge(firstFile, secondFile).bytes;
    }
    Bytes first, second, merged;
};

// The types 1, 3 and 2 differ from position to position, and so do the texts, some of them left
// unset, so maps in the wrong order or with each other's texts would show. leftHemisphere is built
// from this list and has to stay below it, as both are initialised in the order they stand in.
const std::vector<MapSpec> threeMaps = {MapSpec().type(1).text1("Faces > Houses").text2("t map"),
                                        MapSpec().type(3).text2("phase"), MapSpec().type(2).text1("x")};
// The first input of most merges here.
const FileSpec leftHemisphere = FileSpec().version(5).vertexCount(3).surfaceFileName("lh.srf").maps(threeMaps);

// The folder, names and bytes shared by most tests. The framework builds a new fixture for each
// test, so a test may overwrite its inputs, as several do with larger files, without any other
// test noticing; files keeps the original bytes in memory.
class ToolTest : public testing::Test {
protected:
    // Runs after the members are built, so the folder and the bytes are there. The output name is
    // left free: a test that wants a file in the way writes one itself.
    void SetUp() override {
        writeBytes(first, files.first);
        writeBytes(second, files.second);
    }

    // Only the inputs are left in the folder: no output, no temporary file.
    void expectNoOutput() const {
        // The list has to match exactly, in the order of the names, so a test removes its own
        // outputs and extra files before it calls this.
        EXPECT_EQ(dir.entries(), (Lines{"first.smp", "second.smp"}));
    }

    // Members are initialised in the order they are declared, and the names below call dir.file(),
    // so dir has to stay first.
    TempDir dir;
    const std::string first = dir.file("first.smp");
    const std::string second = dir.file("second.smp");
    const std::string merged = dir.file("merged.smp");
    // Three vertices and two, so the merge has five, the count that the verbose lines report. The
    // unequal counts also make a merge in the wrong order visible in the bytes.
    const MergeFiles files{leftHemisphere, secondFor(leftHemisphere).vertexCount(2)};
};

// A wrong command line is told from a failed run by the exit code, 2 against 1. Each case has to
// stop before any file is made. The inputs named first and second do exist, so a case cannot fail
// for want of them.
TEST_F(ToolTest, UsageErrorsGiveAShortUsageOnStandardErrorAndExitCode2) {
    // The cases put "/" before this name, which makes the path one longer than the limit, the
    // number that tooLong gives. The last check of the test cuts one character off again and so
    // lands exactly on the limit.
    const std::string longest(systemPathLimit, 'a');
    const std::string tooLong = std::to_string(systemPathLimit + 1) + " " + systemPathUnits + ", more than the " +
                                std::to_string(systemPathLimit) + " a path may have";
    const std::string out1 = dir.file("out1.smp");
    const std::string out2 = dir.file("out2.smp");
    // Several cases sit on a boundary: 256 bytes of surface name against the 255 allowed, and
    // 536870912 as the first vertex count refused. "--at 1," holds two counts, the second empty,
    // and is given three outputs, so that the number of counts fits and only the empty one is at
    // fault.
    const struct {
        Lines args;
        // The message alone; the check below adds the program's name before it and the start of
        // the usage after it.
        std::string problem;
    } cases[] = {
        {{}, "no command given"},
        {{"weld"}, "unknown command 'weld'"},
        {{"--merge"}, "unknown option '--merge'"},
        {{"--version", "merge"}, "--version takes no arguments"},
        {{"merge", first, "-o", merged}, "merge needs two input files or more"},
        {{"merge", first, second}, "merge needs the output name: -o OUT"},
        {{"merge", first, second, "-o"}, "option '-o' needs a value"},
        {{"merge", first, second, "--output"}, "option '--output' needs a value"},
        {{"merge", first, second, "-o", merged, "-o", merged}, "the output name is given more than once"},
        {{"merge", first, second, "-o", merged, "--json"}, "unknown option '--json'"},
        {{"merge", first, second, "-x", "-o", merged}, "unknown option '-x'"},
        {{"merge", first, second, "-o", merged, "--force=yes"}, "option '--force' takes no value"},
        {{"merge", first, second, "-o", ""}, "the output name is empty"},
#if !defined(_WIN32)
        // (A Windows command line cannot hold a path past its limit.)
        {{"merge", "/" + longest, second, "-o", merged}, "the path of input 1 has " + tooLong},
        {{"merge", first, second, "/" + longest, "-o", merged}, "the path of input 3 has " + tooLong},
        {{"merge", first, second, "-o", "/" + longest}, "the output name has " + tooLong},
#endif
        {{"info"}, "info needs a file"},
        {{"info", "--json=yes", first}, "option '--json' takes no value"},
        {{"merge", "-", second, "-", "-o", merged}, "standard input (\"-\") can be only one of the inputs"},
        {{"merge", first, second, "-o", merged, "--surface", std::string(256, 's')},
         "the surface file name has 256 bytes, more than the 255 an SMP file holds"},
        {{"merge", first, second, "-o", merged, "--surface", "a", "--surface=b"},
         "the surface file name is given more than once"},
        {{"merge", first, second, "-o", merged, "--surface"}, "option '--surface' needs a value"},
        {{"split", "-o", out1, "-o", out2, "--at", "1"}, "split needs the merged file"},
        {{"split", first, first, "-o", out1, "-o", out2, "--at", "1"}, "split takes one merged file, not more"},
        {{"split", first, "-o", out1, "--at", "1"}, "split needs two output names or more: -o OUT1 -o OUT2"},
        {{"split", first, "-o", out1, "-o", out2}, "split needs --at or --like"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "1", "--like", first, first},
         "split takes --at or --like, not both"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "1", "--at", "2"}, "--at is given more than once"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "x"},
         "--at takes vertex counts from 0 to 536870911, separated by commas: 'x' is none"},
        {{"split", first, "-o", out1, "-o", out2, "-o", out1 + "3", "--at", "1,"},
         "--at takes vertex counts from 0 to 536870911, separated by commas: '' is none"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "-1"},
         "--at takes vertex counts from 0 to 536870911, separated by commas: '-1' is none"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "536870912"},
         "--at takes vertex counts from 0 to 536870911, separated by commas: '536870912' is none"},
        {{"split", first, "-o", out1, "-o", out2, "--at", "1,2"},
         "--at gives 2 vertex counts for 2 outputs: give one for each output but the last"},
        {{"split", first, "-o", out1, "-o", out2, "--like", first},
         "--like gives 1 template for 2 outputs: give one for each output"},
        {{"split", first, "-o", out1, "-o", out2, "-o", dir.file("out3"), "--at", "1"},
         "--at gives 1 vertex count for 3 outputs: give one for each output but the last"},
        {{"split", first, "-o", "-", "-o", "-", "--at", "1"},
         "standard output (\"-\") can take only one of the outputs"},
        {{"split", first, "-o", out1, "-o", out1, "--at", "1"}, out1 + " is given for two outputs"},
        {{"split", first, "-o", out1, "-o", dir.path() + "/./out1.smp", "--at", "1"},
         out1 + " and " + dir.path() + "/./out1.smp are the same file: give each output a file of its own"},
        {{"info", "-", "-"}, "standard input (\"-\") can be only one of the inputs"},
        {{"split", "-", "-o", out1, "-o", out2, "--like", "-", first},
         "standard input (\"-\") can be only one of the inputs"},
        {{"split", first, "-o", out1, "-o", "", "--at", "1"}, "an output name is empty"},
        {{"split", first, "-o", out1, "-o", dir.path() + "/", "--at", "1"},
         dir.path() + "/ names a folder, not a file: give the output a file name"},
        {{"help", "merge", "info"}, "help takes one command"},
        {{"help", "weld"}, "unknown command 'weld'"},
    };
    for (const auto& c : cases) {
        // Adds the arguments to every failure reported within this round, since the line number
        // alone would not tell which case failed.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the expected one, without searching the rest of it. The same form is used
        // for such checks throughout.
        EXPECT_EQ(run.error.rfind("tessaweld: " + c.problem + "\nUsage: tessaweld ", 0), 0u) << run.error;
        EXPECT_NE(run.error.find("--help' for more information.\n"), std::string::npos) << run.error;
        // Checked after each case and not once at the end, so that a file left behind is blamed on
        // the command that left it.
        expectNoOutput();
    }
#if !defined(_WIN32)
    // The longest path the system takes is taken: it is read (and, naming no
    // file, fails to be).
    const ToolRun run = runTool({"merge", "/" + longest.substr(1), second, "-o", merged});
    // Exit code 1 and not 2: the command line was accepted, and it was the attempt to read the
    // input that failed.
    EXPECT_EQ(run.exitCode, 1) << run.error;
#endif
}

// Help asked for is a result, not an error: it goes to standard output and standard error stays
// empty. It also wins over the rest of the command line: "merge first -h -o merged" prints the
// help although its input is there, and no file is made.
TEST_F(ToolTest, HelpAndVersionGoToStandardOutputWithExitCode0) {
    // The same line opens both the general usage and the help of merge, so it is written once
    // here; a new option of merge changes both.
    const std::string mergeSynopsis =
        "Usage: tessaweld merge IN1 IN2 [IN3 ...] -o OUT [--inputs-from LIST] [-f] [--sync] [--surface NAME] [-q] "
        "[-v]";
    const struct {
        Lines args;
        // Compared as a beginning, so a case may give only as much text as it is about. The one
        // for --help spells out every synopsis line, and a new command or option has to be added
        // there.
        std::string begins;
    } cases[] = {
        {{"--help"},
         mergeSynopsis + "\n"
         "       tessaweld split MERGED -o OUT1 -o OUT2 [-o OUT3 ...] (--at N1[,N2...] | --like T1 T2 [T3 ...]) "
         "[-f] [--sync] [-q] [-v]\n"
         "       tessaweld info FILE... [--stats] [--json] [-q] [-v]\n"
         "       tessaweld export IN.smp [IN2.smp ...] -o OUT (.gii | .dscalar.nii) [--at N1] [--structure NAME]... "
         "[--encoding ascii|base64|gzip] [--intent NAME] [-f] [-q] [-v]\n"
         "       tessaweld import IN -o OUT.smp [-o OUT2.smp ...] [--like TEMPLATE.smp] [--type N] [--label-keys] "
         "[--allow-external-anywhere] [-f] [-q] [-v]\n"
         "       tessaweld batch JOBS [-j N] [-k] [-f | --skip-existing] [--json] [--lines RANGE] [-q] [-v]\n"
         "       tessaweld view IN.smp [IN2.smp ...] -o PAGE.html [--mesh SURFACE.surf.gii]... [--map N]... [-f] [-q] "
         "[-v]\n"
         "       tessaweld help [COMMAND]\n"
         "       tessaweld -h | --help | -V | --version\n"},
        {{"-h"}, "Usage: tessaweld merge"},
        {{"help"}, "Usage: tessaweld merge"},
        {{"-q", "merge", "--help"}, mergeSynopsis + "\n\n"},
        {{"-V"}, std::string("tessaweld ") + tessaweldVersion + "\n"},
        {{"merge", "--help"}, mergeSynopsis + "\n\nMerges SMP files"},
        {{"merge", first, "-h", "-o", merged}, mergeSynopsis + "\n\n"},
        {{"split", "--help"}, "Usage: tessaweld split MERGED -o OUT1 -o OUT2 [-o OUT3 ...]"},
        {{"info", "--help"}, "Usage: tessaweld info FILE... [--stats] [--json] [-q] [-v]\n\nPrints, for each SMP file"},
        {{"help", "info"}, "Usage: tessaweld info FILE... [--stats] [--json] [-q] [-v]\n\nPrints, for each SMP file"},
        {{"--version"}, std::string("tessaweld ") + tessaweldVersion + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << run.output;
        EXPECT_EQ(run.error, "");
        expectNoOutput();
    }
    // The version in plain figures, where the table above takes it from tessaweldVersion: a new
    // version fails here until this line is changed along with it.
    EXPECT_EQ(runTool({"--version"}).output, "tessaweld 1.0\n");
    // The two spellings have to give the same text to the last byte, not only the same beginning.
    // The loop below asks the same for each command it lists.
    EXPECT_EQ(runTool({"help"}).output, runTool({"--help"}).output);
    for (const char* command : {"merge", "split", "info", "export", "import", "batch", "view"})
        EXPECT_EQ(runTool({"help", command}).output, runTool({command, "--help"}).output) << command;
}

// The order and spelling of the options must not matter: each list below has to give the same
// bytes and the same single line of output.
TEST_F(ToolTest, MergeWritesTheMergedFileAndNamesItAloneOnStandardOutput) {
    // "#merge" marks where the command goes in the lists that put options before it; the others
    // get it in front. "-fo" is two short options in one argument, with the next argument as the
    // value of the second, and "-o" may also have its value attached. A closing "--" with nothing
    // after it does no harm.
    const std::vector<Lines> orders = {
        {first, second, "-o", merged},
        {"-o", merged, first, second},
        {first, "--output", merged, second},
        {first, second, "--output=" + merged},
        {first, "-o" + merged, second},
        {"-fo", merged, first, second},
        {"--force", first, second, "-o", merged, "--"},
        // Options before the command: its own, as anywhere after it.
        {"-q", "-v", "-o", merged, "#merge", first, second},
        {"-fo", merged, "#merge", first, second},
    };
    for (const Lines& order : orders) {
        SCOPED_TRACE(testing::PrintToString(order));
        Lines args;
        const bool commandInside = std::find(order.begin(), order.end(), "#merge") != order.end();
        if (!commandInside) args.push_back("merge");
        for (const std::string& argument : order) args.push_back(argument == "#merge" ? "merge" : argument);
        // The list that begins with -q also has -v, so its standard output has to be empty while
        // its standard error holds the verbose lines. That is why standard error is compared only
        // for the other lists.
        const bool quiet = order.front() == "-q";
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, quiet ? "" : merged + "\n");
        if (!quiet) {
            EXPECT_EQ(run.error, "");
        }
        EXPECT_EQ(readBytes(merged), files.merged);
        // Without this the next list that has no -f would be refused, as the output would exist
        // already.
        std::remove(merged.c_str());
    }
}

// The name given is the name written, whatever its extension, or none.
TEST_F(ToolTest, MergeWritesUnderTheNameGivenAndReplacesItOnlyWithForce) {
    for (const char* name : {"merged.txt", "merged.smp.gz", ".hidden", "merged"}) {
        SCOPED_TRACE(name);
        const std::string asGiven = dir.file(name);
        const ToolRun written = runTool({"merge", first, second, "-o", asGiven});
        EXPECT_EQ(written.exitCode, 0) << written.error;
        EXPECT_EQ(written.output, asGiven + "\n");
        EXPECT_EQ(readBytes(asGiven), files.merged);
        // merged.smp is what "merged" would become if the extension were added, "merged.txt" if it
        // were replaced, and "merged.smp.gz" if its end were cut off. Its absence shows that none
        // of these happens.
        EXPECT_FALSE(fileExists(merged));
        std::remove(asGiven.c_str());
    }
    ToolRun run;
    // An existing output is refused before anything is read: inputs that
    // cannot be read do not come into it.
    const Bytes old = {'o', 'l', 'd'};
    writeBytes(merged, old);
    // The second command names inputs that do not exist and still gets the refusal about the
    // output, word for word: were the inputs read first, the message would name them instead.
    for (const Lines& args : {Lines{"merge", first, second, "-o", merged},
                              Lines{"merge", dir.file("none1.smp"), dir.file("none2.smp"), "-o", merged}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        run = runTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");
        EXPECT_EQ(readBytes(merged), old);
    }
    for (const char* force : {"-f", "--force"}) {
        // Put back for each spelling, since the first one leaves the merge in place and the second
        // would then replace a file with its equal, which shows nothing.
        writeBytes(merged, old);
        run = runTool({"merge", first, second, force, "-o", merged});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, merged + "\n");
        EXPECT_EQ(readBytes(merged), files.merged);
    }
    // Forced onto an input of its own: the result is the merge.
    run = runTool({"merge", first, second, "-f", "-o", first});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    // The output is also an input here, so its old bytes must have been read before they are
    // replaced; otherwise the merge would lack part of them. The expected bytes come from memory
    // and do not depend on the file just overwritten.
    EXPECT_EQ(readBytes(first), files.merged);
}

// The command lines here are right and the run itself fails: exit code 1, each problem on a line
// of its own, no usage after it, and nothing new in the folder.
TEST_F(ToolTest, RefusalsAndFailuresGoToStandardErrorWithExitCode1AndNoFile) {
    const std::string missing = dir.file("missing.smp");
    const std::string other = dir.file("other.smp");
    const std::string notAccessed = ": " + noSuchFile;
    const std::string headerCut = ": the file ends before its header and maps do";
    const std::string marked = ": its version field is -1, the mark of a file that could not be read";
    // No maps, so the file is only a header however large its vertex count. Given as both inputs
    // it makes 300000000 + 300000000 = 600000000 vertices, past the 536870911 allowed, though each
    // input alone is within the limit.
    Bytes bigHeader = layOut(FileSpec().version(5).vertexCount(300000000)).bytes;
    Bytes cutHeader(files.first.begin(), files.first.begin() + 10);
    // Whole but for its last byte, so the header, the maps and the earlier value blocks are all
    // readable and only the end of the last block is missing. This gives another message than
    // cutHeader, which breaks off within the first 10 bytes.
    Bytes cutValues(files.first.begin(), files.first.end() - 1);
    Bytes markerVersion = files.second;
    // Both bytes of the version field set to 0xFF read as the signed 16-bit number -1.
    markerVersion[0] = markerVersion[1] = 0xFF;
    const struct {
        const char* what;
        Bytes otherBytes;  // written to other.smp, when not empty
        std::string firstInput, secondInput, output;
        // One line per problem, in the order of the inputs. When both inputs are bad, both are
        // reported: the first failure does not end the reading.
        Lines error;
    } cases[] = {
        {"map counts differ", layOut(FileSpec().version(5).vertexCount(2).mapTypes({1, 3})).bytes, first, other,
         merged,
         {"tessaweld: " + first + " has 3 maps, " + other + " has 2: files to merge need the same number of maps"}},
        {"types differ", layOut(FileSpec().version(5).vertexCount(2).mapTypes({1, 3, 1})).bytes, first, other,
         merged,
         {"tessaweld: map 3 of " + first + " has type 2, of " + other +
          " type 1: the maps at each position need the same type"}},
        {"too many vertices", bigHeader, other, other, merged,
         {"tessaweld: " + other + ", " + other +
          ": the merged file would have 600000000 vertices, and an SMP file has from 0 to 536870911"}},
        {"second missing", {}, first, missing, merged, {"tessaweld: " + missing + notAccessed}},
        {"first missing", {}, missing, second, merged, {"tessaweld: " + missing + notAccessed}},
        {"both unreadable", cutHeader, missing, other, merged,
         {"tessaweld: " + missing + notAccessed, "tessaweld: " + other + headerCut}},
        {"a value block cut short", cutValues, other, second, merged,
         {"tessaweld: " + other + ": the file ends before its values do"}},
        {"a vertex count out of bounds", layOut(FileSpec().version(5).vertexCount(-1).mapTypes({1})).bytes, other,
         second, merged, {"tessaweld: " + other + ": a vertex count or a map count out of bounds"}},
        {"a folder as input", {}, first, dir.path(), merged, {"tessaweld: " + dir.path() + ": " + aFolder}},
        {"version field of the failure marker", markerVersion, first, other, merged,
         {"tessaweld: " + other + marked}},
        {"first missing, second with the marker", markerVersion, missing, other, merged,
         {"tessaweld: " + missing + notAccessed, "tessaweld: " + other + marked}},
        {"no such folder", {}, first, second, dir.file("none/merged.smp"),
         {"tessaweld: " + dir.file("none/merged.smp") + ": " + noSuchFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A case with no bytes leaves other.smp absent; such cases do not name it.
        if (!c.otherBytes.empty()) writeBytes(other, c.otherBytes);
        const ToolRun run = runTool({"merge", c.firstInput, c.secondInput, "-o", c.output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");  // the reader's guard messages (docs/smp-format.md) included
        // Compared whole, so one line too many fails as well. Map positions in these messages
        // count from 1: the types 1, 3, 2 against 1, 3, 1 differ at map 3.
        EXPECT_EQ(run.error, text(c.error));
        // Does nothing when the case wrote no such file, and the result is not looked at. It has
        // to come before the check of the folder, which allows only the two inputs.
        std::remove(other.c_str());
        expectNoOutput();
    }
}

// Value words as 32-bit floats, little-endian, over a laid-out file's value
// blocks, one list per map.
Bytes withValues(SMPBytes file, const std::vector<std::vector<float>>& values) {
    // file is the function's own copy, so the layout passed in can be used again. A list more than
    // the file has maps ends in an exception from at(), not in a write past the blocks.
    for (std::size_t m = 0; m < values.size(); ++m) {
        const std::size_t begin = file.valueBlocks.at(m).first;
        // Each list has to hold one value per vertex, or the loop below would leave part of the
        // block as it was or run into the bytes after it. This is an EXPECT because ASSERT macros
        // can stand only in functions that return void.
        EXPECT_EQ(file.valueBlocks[m].second - begin, 4 * values[m].size());
        for (std::size_t k = 0; k < values[m].size(); ++k) {
            std::uint32_t word;
            // Copies the bits of the float unchanged, which keeps a NaN or a denormal as it is.
            // The shifts below then put the low byte first whatever the order of the machine: 1.5f
            // is 0x3FC00000 and is stored as 00 00 C0 3F.
            std::memcpy(&word, &values[m][k], sizeof word);
            for (int b = 0; b < 4; ++b) file.bytes[begin + 4 * k + b] = static_cast<unsigned char>(word >> (8 * b));
        }
    }
    return file.bytes;
}

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// One file is shown in both forms, and both have to agree with the values put in. Map 1 mixes
// finite and other values, map 2 has no finite one, map 3 has only finite ones.
TEST_F(ToolTest, InfoShowsHeaderMapsAndValueStatisticsAsTextAndAsJson) {
    // Texts with a quote, a backslash, control characters and 8-bit
    // characters; values with non-finite ones, none finite, a denormal.
    const std::string text1 = "Faces \"A\" \\ B";
    // A \x escape takes in as many hex digits as follow it, so the character after it must not be
    // one: the space after \x01 and the t after \xE9 see to that. Keep this in mind when the text
    // is changed.
    const std::string text2 = "tab\there\x01 \xE9t\xE9";
    const std::string file = dir.file("info.smp");
    const FileSpec shape = FileSpec().version(5).vertexCount(5).surfaceFileName("lh\xFC.srf").maps(
        {MapSpec().type(1).text1(text1).text2(text2), MapSpec().type(3).text2("none"), MapSpec().type(2)});
    writeBytes(file, withValues(layOut(shape),
                                {{1.5f, -2.0f, nan, inf, 4.0f},
                                 {nan, -inf, nan, inf, nan},
                                 {0.1f, -0.5f, -8.0f, 1e-45f, 0.0625f}}));
    // Summed in double from the float values: 0.1f is about 0.10000000149, not 0.1, and this is
    // why the mean printed below is -1.6674999997019768 and not -1.6675.
    const double thirdMean = (static_cast<double>(0.1f) - 0.5 - 8 + static_cast<double>(1e-45f) + 0.0625) / 5;

    ToolRun run = runTool({"info", file});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.error, "");
    // The statistics leave out what is not finite: map 1 has 1.5, -2 and 4 left, with the mean 3.5
    // / 3 = 1.1666666666666667. The extremes print as floats, so 0.1f shows as 0.1, and the mean
    // with the digits of a double. With no finite value all three read "none".
    EXPECT_EQ(run.output,
              text({file,
                    // Bytes past ASCII as \xNN, which no terminal garbles.
                    "  version 5, vertex count 5, map count 3, surface file \"lh\\xfc.srf\"",
                    "  map 1: type 1, text1 \"Faces \\\"A\\\" \\\\ B\", text2 \"tab\\there\\x01 \\xe9t\\xe9\"",
                    "    minimum -2, maximum 4, mean 1.1666666666666667, not finite 2",
                    "  map 2: type 3, text1 \"\", text2 \"none\"",
                    "    minimum none, maximum none, mean none, not finite 5",
                    "  map 3: type 2, text1 \"\", text2 \"\"",
                    "    minimum -8, maximum 0.1, mean -1.6674999997019768, not finite 0"}));

    // --json belongs to info, and still may stand before the command; the output has to be the
    // same as with the option after it.
    const ToolRun before = runTool({"--json", "info", file});  // an option before the command
    run = runTool({"info", "--json", file});
    EXPECT_EQ(before.output, run.output);
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.error, "");
    for (char c : run.output) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "not plain ASCII";
    Json json;
    // The first line feed is the last character, so a document is one line and several files can
    // be told apart line by line.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "not one line";
    ASSERT_TRUE(readJson(run.output, json));
    EXPECT_EQ(json.at("path"), file);
    EXPECT_EQ(json.at("version"), 5);
    EXPECT_EQ(json.at("vertexCount"), 5);
    EXPECT_EQ(json.at("mapCount"), 3);
    EXPECT_EQ(json.at("surfaceFileName"), utf8("lh\xFC.srf"));
    ASSERT_EQ(json.at("maps").size(), 3u);
    const struct {
        double mapType;
        std::string text1, text2;
        // False for a map without finite values: its statistics have to be null, and the three
        // zeros in its row are not looked at.
        bool finite;
        double minimum, maximum, mean, notFinite;
    } maps[] = {
        {1, text1, text2, true, -2, 4, 3.5 / 3, 2},
        {3, "", "none", false, 0, 0, 0, 5},
        {2, "", "", true, -8, 0.1f, thirdMean, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("map " + std::to_string(i + 1));
        const Json& map = json.at("maps").at(i);
        // Position, type, two texts, the count of values not finite and three statistics make 8
        // members. A member added to the output fails here until the tests know of it.
        EXPECT_EQ(map.size(), 8u);
        EXPECT_EQ(map.at("position").get<double>(), static_cast<double>(i + 1));
        EXPECT_EQ(map.at("mapType").get<double>(), maps[i].mapType);
        EXPECT_TRUE(map.at("text1").is_string());
        EXPECT_EQ(map.at("text1"), utf8(maps[i].text1));
        EXPECT_EQ(map.at("text2"), utf8(maps[i].text2));
        EXPECT_EQ(map.at("notFinite").get<double>(), maps[i].notFinite);
        for (const char* name : {"minimum", "maximum", "mean"})
            EXPECT_EQ(map.at(name).is_number(), maps[i].finite) << name << ": " << map.at(name);
        if (!maps[i].finite) continue;
        // Narrowed to float on both sides, because the number may be written with just the digits
        // a float needs: 0.1 read as a double is not the same as 0.1f widened, but both narrow to
        // the same float.
        EXPECT_EQ(static_cast<float>(map.at("minimum").get<double>()), static_cast<float>(maps[i].minimum));
        EXPECT_EQ(static_cast<float>(map.at("maximum").get<double>()), static_cast<float>(maps[i].maximum));
        // The mean is a double from the start, so it is compared as one, with the few units in the
        // last place that EXPECT_DOUBLE_EQ allows for another order of summing.
        EXPECT_DOUBLE_EQ(map.at("mean").get<double>(), maps[i].mean);
    }
}

// The two ways of having no values: a map over 0 vertices, which is still listed with its texts,
// and 7 vertices without a map, where only the header line is left.
TEST_F(ToolTest, InfoOnFilesWithoutMapsOrValues) {
    const std::string file = dir.file("small.smp");
    const struct {
        FileSpec shape;
        std::string textForm;
    } cases[] = {
        {FileSpec().version(3).vertexCount(0).maps({MapSpec().type(1).text2("a")}),
         "  version 3, vertex count 0, map count 1, surface file \"\"\n"
         "  map 1: type 1, text1 \"\", text2 \"a\"\n"
         "    minimum none, maximum none, mean none, not finite 0\n"},
        {FileSpec().version(4).vertexCount(7).surfaceFileName("s"),
         "  version 4, vertex count 7, map count 0, surface file \"s\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textForm);
        writeBytes(file, layOut(c.shape).bytes);
        ToolRun run = runTool({"info", file});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, file + "\n" + c.textForm);
        run = runTool({"info", file, "--json"});
        Json json;
        ASSERT_TRUE(readJson(run.output, json));
        EXPECT_EQ(json.at("vertexCount"), c.shape.vertexCount());
        ASSERT_TRUE(json.at("maps").is_array());
        ASSERT_EQ(json.at("maps").size(), c.shape.maps().size());
        for (const Json& map : json.at("maps")) {
            // Null here although nothing is out of range: null says that there is no finite value
            // to give, and notFinite tells the two reasons apart, 0 for a map without values and
            // the value count for one full of NaN or infinities.
            EXPECT_TRUE(map.at("minimum").is_null());
            EXPECT_EQ(map.at("notFinite"), 0);
        }
    }
}

TEST_F(ToolTest, InfoOnAnUnreadableFileGivesTheReasonOnStandardErrorAndExitCode1) {
    const std::string cut = dir.file("cut.smp");
    // Twelve bytes end within the header or the maps, so there is a file to open but nothing
    // complete to show.
    writeBytes(cut, Bytes(files.first.begin(), files.first.begin() + 12));
    const struct {
        std::string file;
        Lines error;
    } cases[] = {
        {dir.file("missing.smp"), {"tessaweld: " + dir.file("missing.smp") + ": " + noSuchFile}},
        {cut, {"tessaweld: " + cut + ": the file ends before its header and maps do"}},
        {dir.path(), {"tessaweld: " + dir.path() + ": " + aFolder}},
        // "--" ends the options: this is a file's name.
        {"--json", {"tessaweld: --json: " + noSuchFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The problem is told in the same plain words with --json as without it, on standard
        // error, and standard output stays empty, so a program reading the JSON does not meet half
        // a document. The "--" before the name is what turns the last case's "--json" into a file.
        for (const Lines& args : {Lines{"info", "--", c.file}, Lines{"info", "--json", "--", c.file}}) {
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.error, text(c.error));
        }
    }
}

TEST(ToolAndPlugin, WriteIdenticalFilesFromTheSameInputs) {
    TempDir dir;
    const FileSpec left = FileSpec().version(4).vertexCount(6).surfaceFileName("lh.srf").maps(
        {MapSpec().type(3).text2("phase"), MapSpec().type(1).text2("t")});
    const MergeFiles files(left, secondFor(left).vertexCount(3));
    const std::string first = dir.file("a.smp");
    const std::string second = dir.file("b.smp");
    writeBytes(first, files.first);
    writeBytes(second, files.second);
    // The tool writes the name given; the plug-in gives it its extension.
    const std::string byTool = dir.file("tool.dat");
    const ToolRun run = runTool({"merge", first, second, "-o", byTool});
    ASSERT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, byTool + "\n");

    const std::string byPlugin = dir.file("plugin.smp");
    // The names after --choose are the answers to the file dialogs, in the order they are asked
    // for: first input, second input, output. The output is answered as plugin.dat and comes out
    // as plugin.smp.
    const HostRun host = runHost({TESSAWELD_HOST_STANDIN, "--choose", first, "--choose", second, "--choose",
                                  dir.file("plugin.dat"), TESSAWELD_PLUGIN_LIBRARY});
    // An ASSERT, since without a finished run there is no file of the plug-in's to compare.
    ASSERT_EQ(host.results("execute"), Lines{"true"}) << host.output;

    EXPECT_EQ(readBytes(byTool), readBytes(byPlugin));
    // Equality with each other would also hold if both were wrong in the same way, so one of them
    // is checked against the bytes the test worked out itself.
    EXPECT_EQ(readBytes(byTool), files.merged);
}


// The standard streams and the names that are no file's: "-" as an input and
// as the output, devices written as they are, folders refused.
TEST_F(ToolTest, StandardOutputAndDevicesAreWrittenDirectlyWithoutAnExtension) {
    // The merged file itself on standard output, and no name printed.
    SplitRun raw = runProgramSplit({tool, "merge", first, second, "-o", "-", "-v"});
    // With -v the lines about the files go to standard error, so standard output holds the file
    // and nothing else, and can be compared byte for byte.
    EXPECT_EQ(raw.exitCode, 0) << raw.error;
    EXPECT_EQ(Bytes(raw.output.begin(), raw.output.end()), files.merged);
    expectNoOutput();
    // A device takes the file as it is: nothing beside it, no name printed.
    const char* const device =
#if defined(_WIN32)
        "NUL";
#else
        "/dev/null";
#endif
    // No -f is given although the device exists: the refusal of existing outputs is for files that
    // would be replaced, and a device is written to.
    const ToolRun run = runTool({"merge", first, second, "-o", device});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "");
    expectNoOutput();
}

TEST_F(ToolTest, AFolderAsTheOutputIsRefused) {
    const std::string folder = dir.file("folder");
    const std::string smpFolder = dir.file("taken.smp");
    // Two folders, one of them with the extension of an SMP file. Both have to be there still at
    // the end, which the last check of the test sees to.
    ASSERT_TRUE(makeFolder(folder) && makeFolder(smpFolder));
    const struct {
        std::string output;
        // 1 when the name could be a file's but a folder has it on disk; 2 when the name itself
        // can only be a folder's, such as one ending in a slash or in "..", which makes the
        // command line wrong whatever is on disk.
        int exitCode;
        std::string named;  // the name the refusal gives
    } cases[] = {
        {folder, 1, folder},                         // a folder has the name
        {folder + "/", 2, folder + "/"},             // no file name, whatever is there
        {dir.file("nothing/"), 2, dir.file("nothing/")},
        {".", 2, "."},
        {dir.path() + "/..", 2, dir.path() + "/.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // -f allows replacing a file, not a folder, so the refusal has to be the same with it.
        for (const char* force : {"", "-f"}) {
            Lines args = {"merge", first, second, "-o", c.output};
            // Left out when empty: an empty string passed on would be an argument of its own,
            // taken for one more input.
            if (*force) args.push_back(force);
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.exitCode, c.exitCode);
            EXPECT_EQ(run.output, "");
            // Only the beginning is compared, as the cases with exit code 2 have the usage after
            // the message.
            EXPECT_EQ(run.error.rfind("tessaweld: " + c.named +
                                          " names a folder, not a file: give the output a file name\n", 0),
                      0u)
                << run.error;
        }
    }
    EXPECT_EQ(dir.entries(), (Lines{"first.smp", "folder", "second.smp", "taken.smp"}));
}

// -q and -v act on different channels: -q takes the results off standard output, -v adds one line
// per file on standard error. Neither changes the exit code or what is written.
TEST_F(ToolTest, QuietKeepsStandardOutputEmptyAndVerboseTellsOfEveryFile) {
    const std::string firstLine = "tessaweld: input " + first + ": vertex count 3, map count 3\n";
    const std::string secondLine = "tessaweld: input " + second + ": vertex count 2, map count 3\n";
    ToolRun run = runTool({"merge", first, second, "-o", merged, "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(readBytes(merged), files.merged);

    // -f is needed from here on, as the run before has left merged.smp in place. The lines come in
    // the order the work is done, the inputs first and then the output with 3 + 2 = 5 vertices.
    run = runTool({"merge", "--verbose", first, second, "-fo", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, merged + "\n");
    EXPECT_EQ(run.error, firstLine + secondLine + "tessaweld: output " + merged + ": vertex count 5, map count 3\n");

    // A refusal tells only of itself.
    run = runTool({"merge", "-v", first, second, "-o", merged});
    EXPECT_EQ(run.exitCode, 1);
    // No lines about the inputs in spite of -v: the output is refused before they are read.
    EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");

    run = runTool({"info", "-q", first, second});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "");
    run = runTool({"info", "-q", first, dir.file("none.smp")});
    // With -q the exit code alone answers whether the files can be read, so it has to stay 1 when
    // one of them is missing.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    run = runTool({"info", "-v", "--json", first, second});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    // The lines of -v stay off standard output, which therefore remains plain JSON.
    EXPECT_EQ(run.error, firstLine + secondLine);
    // Together: the lines on standard error alone.
    run = runTool({"info", "-qv", first, second});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, firstLine + secondLine);
    run = runTool({"merge", "-q", "-v", first, second, "-fo", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, firstLine + secondLine + "tessaweld: output " + merged + ": vertex count 5, map count 3\n");
}

// A file that cannot be read does not stop the others: in first, missing, second both of the
// readable ones are shown, in their order, and only the exit code and standard error tell of the
// missing one.
TEST_F(ToolTest, InfoShowsEveryFileItCanReadAndExitsWith1WhenOneCannotBe) {
    const std::string missing = dir.file("missing.smp");
    const Lines missingError = {"tessaweld: " + missing + ": " + noSuchFile};
    // The last list names one file twice: it is shown twice, not once.
    const Lines operands[] = {{first, second}, {first, missing, second}, {missing}, {second, second}};
    for (const Lines& files : operands) {
        SCOPED_TRACE(testing::PrintToString(files));
        Lines readable;
        for (const std::string& file : files)
            if (file != missing) readable.push_back(file);
        const bool allRead = readable.size() == files.size();
        Lines args = {"info"};
        args.insert(args.end(), files.begin(), files.end());
        // One block per file, each the block of that file alone.
        ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, allRead ? 0 : 1);
        EXPECT_EQ(run.error, allRead ? "" : text(missingError));
        std::string blocks;
        // The expected text is put together from runs on one file each, so this test asks only
        // that the blocks follow each other unchanged; what a block says is the business of the
        // tests before.
        for (const std::string& file : readable) blocks += runTool({"info", file}).output;
        EXPECT_EQ(run.output, blocks);
        // One JSON document per line, each with the file's name.
        args.push_back("--json");
        run = runTool(args);
        EXPECT_EQ(run.exitCode, allRead ? 0 : 1);
        Lines lines;
        // Cuts the output into lines; at moves past each line feed, so the loop ends when the last
        // line has been closed by one.
        for (std::size_t at = 0; at < run.output.size();) {
            const std::size_t end = run.output.find('\n', at);
            // Has to stop the test here: npos + 1 wraps round to 0, and an output without a final
            // line feed would send the loop back to its start for good.
            ASSERT_NE(end, std::string::npos) << run.output;
            lines.push_back(run.output.substr(at, end - at));
            at = end + 1;
        }
        // The loop below takes the readable names by the index of the line, so the counts have to
        // agree first.
        ASSERT_EQ(lines.size(), readable.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Json json;
            ASSERT_TRUE(readJson(lines[i], json));
            EXPECT_EQ(json.at("path"), readable[i]);
            EXPECT_EQ(json.at("vertexCount"), readable[i] == first ? 3 : 2);
        }
    }
}

// Names outside any one code page, for the inputs, the output and a folder
// past the classic limit of Windows file calls: the tool takes its
// arguments and reaches its files by their wide names there.
// Two outputs that are, or would become, one file however they are named:
// a wrong command line, told before anything is read (the input named here
// does not exist). Names that only look alike are two files.
TEST(ToolNames, TwoOutputsThatAreOneFileAreRefusedBeforeAnythingIsRead) {
    TempDir dir;
    const std::string part = dir.file("part.smp");
    const std::string missing = dir.file("missing.smp");
    ASSERT_TRUE(makeFolder(dir.file("sub")));
    const struct {
        const char* what;
        std::string first, second;
        // Two names for a file that exists can be compared through the file itself; for one that
        // is still to be made only the paths and links can tell. Both ways are covered.
        bool existing;  // part.smp is there already
    } cases[] = {
        {"./ inside", part, dir.path() + "/./part.smp", false},
        {"a folder and back", part, dir.path() + "/sub/../part.smp", true},
        {"a doubled separator", part, dir.path() + "//part.smp", true},
#if defined(_WIN32)
        {"another case", part, dir.file("PART.SMP"), false},
        {"another case, existing", dir.file("Part.smp"), part, true},
        {"another case, not ASCII", dir.file(u8"\u00C4\u03BB.smp"), dir.file(u8"\u00E4\u039B.smp"), false},
        {"the other separator", part, dir.path() + "\\part.smp", false},
#else
        {"a link to it", part, dir.file("link.smp"), true},
        {"a hard link", part, dir.file("hard.smp"), true},
        // A link to a name that nothing has yet: a save through it makes
        // that name.
        {"a link to it, not there yet", part, dir.file("link.smp"), false},
        {"the link first, not there yet", dir.file("link.smp"), part, false},
        {"a chain of links, not there yet", part, dir.file("chain.smp"), false},
        {"a link from another folder, not there yet", dir.file("sub/up.smp"), part, false},
        {"a link by its whole name, not there yet", part, dir.file("whole.smp"), false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh: the file and the links of the case before are removed and made
        // again, since existing changes from case to case.
        std::remove(part.c_str());
        if (c.existing) writeBytes(part, {'o', 'l', 'd'});
#if !defined(_WIN32)
        for (const char* name : {"link.smp", "hard.smp", "chain.smp", "sub/up.smp", "whole.smp"})
            std::remove(dir.file(name).c_str());
        // A relative target is read from the folder the link is in, so the link in sub needs
        // "../part.smp" to lead to the same name. Making a link does not ask whether its target
        // exists, which is what the cases marked "not there yet" rely on.
        ASSERT_EQ(symlink("part.smp", dir.file("link.smp").c_str()), 0);
        ASSERT_EQ(symlink("link.smp", dir.file("chain.smp").c_str()), 0);
        ASSERT_EQ(symlink("../part.smp", dir.file("sub/up.smp").c_str()), 0);
        ASSERT_EQ(symlink(part.c_str(), dir.file("whole.smp").c_str()), 0);
        if (c.existing) {
            // A hard link is a second name of an existing file, so it can be made only when
            // part.smp is there.
            ASSERT_EQ(link(part.c_str(), dir.file("hard.smp").c_str()), 0);
        }
#endif
        // -q stands for a run without -f, so that there is an argument to pass in both rounds. -f
        // must not get round the refusal.
        for (const char* force : {"-q", "-f"}) {
            const ToolRun run = runTool({"split", missing, "-o", c.first, "-o", c.second, "--at", "1", force});
            // The input does not exist, so exit code 2 and this message show that the outputs were
            // compared before anything was opened; reading first would end with 1.
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.error.rfind("tessaweld: " + c.first + " and " + c.second +
                                          " are the same file: give each output a file of its own\n",
                                      0),
                      0u)
                << run.error;
        }
        if (c.existing) {
            // Neither round may touch the file that both names lead to.
            EXPECT_EQ(readBytes(part), (Bytes{'o', 'l', 'd'}));
        }
    }
    // Two files: the command goes on, and the missing input is what stops it.
    const ToolRun run = runTool({"split", missing, "-o", part, "-o", dir.file("part2.smp"), "--at", "1", "-f"});
    // part.smp may be left over from the last case, hence the -f: it keeps an existing output from
    // being the reason for the exit code 1.
    EXPECT_EQ(run.exitCode, 1) << run.error;
    // So too for a letter with a mark and without.
    const ToolRun marked =
        runTool({"split", missing, "-o", dir.file(u8"\u00C4.smp"), "-o", dir.file("A.smp"), "--at", "1"});
    EXPECT_EQ(marked.exitCode, 1) << marked.error;
#if !defined(_WIN32)
    // So too for links that lead to two names, and for a loop of links,
    // which leads nowhere.
    std::remove(part.c_str());
    // link.smp still stands from the last case and leads to part.smp, while other.smp leads to
    // part2.smp: two links, two files. The two loop links lead to each other and so to no file at
    // all.
    ASSERT_EQ(symlink("part2.smp", dir.file("other.smp").c_str()), 0);
    ASSERT_EQ(symlink("loop2.smp", dir.file("loop1.smp").c_str()), 0);
    ASSERT_EQ(symlink("loop1.smp", dir.file("loop2.smp").c_str()), 0);
    for (const std::string& second : {dir.file("other.smp"), dir.file("loop1.smp")}) {
        SCOPED_TRACE(second);
        const ToolRun apart = runTool({"split", missing, "-o", dir.file("link.smp"), "-o", second, "--at", "1"});
        // Exit code 1 means that the outputs were not taken for one file, which would have been a
        // wrong command line with 2.
        EXPECT_EQ(apart.exitCode, 1) << apart.error;
    }
#endif
}

// A path past 511 bytes, as long as the system allows: an output of
// Japanese names, 515 bytes in UTF-8 and under 260 characters.
TEST(ToolNames, AnOutputPathPastFiveHundredElevenBytesIsWritten) {
    TempDir dir;
    std::string japanese;
    // Each character takes 3 bytes, so the name has 240, or 244 with its extension, which is
    // within the 255 bytes that Linux file systems usually allow for one name. That is why the
    // length is spread over a folder and a file.
    for (int i = 0; i < 80; ++i) japanese += u8"\u65E5";
    const std::string folder = dir.file(japanese);
    ASSERT_TRUE(makeFolder(folder));
    const std::string output = folder + "/" + japanese + ".smp";
    // The folder and file names with their separators and extension make 486 bytes, so the path of
    // the temporary folder has to add at least 26 for the test to be about what it says.
    ASSERT_GT(output.size(), 511u);
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    const std::string first = dir.file("first.smp"), second = dir.file("second.smp");
    writeBytes(first, files.first);
    writeBytes(second, files.second);
    const ToolRun run = runTool({"merge", first, second, "-o", output});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, output + "\n");
    EXPECT_EQ(readAnyName(output), files.merged);
}

#if !defined(_WIN32)
// A name with control characters is printed quoted as ls quotes it, so that
// a line break in it cannot pass for the end of a line.
TEST(ToolNames, ControlCharactersInPrintedNamesAreEscaped) {
    TempDir dir;
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    const std::string first = dir.file("first.smp"), second = dir.file("second.smp");
    writeBytes(first, files.first);
    writeBytes(second, files.second);
    const std::string output = dir.file("two\nlines\x1b.smp");
    ToolRun run = runTool({"merge", first, second, "-o", output});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    // Plain stretches stand between single quotes; at a control character the quote closes, the
    // character follows as an escape in $'...', and the quote opens again. The line feed becomes
    // \n and the byte 0x1B its octal form \033. Pasted into a shell this gives the name back.
    const std::string quoted = "'" + dir.path() + "/two'$'\\n''lines'$'\\033''.smp'";
    EXPECT_EQ(run.output, quoted + "\n");
    // Only the printed name is quoted; the file has the raw characters in its name.
    EXPECT_EQ(readBytes(output), files.merged);
    run = runTool({"merge", first, second, "-o", output});
    EXPECT_EQ(run.error, "tessaweld: " + quoted + " exists already; use -f to replace it\n");
    run = runTool({"merge", first, dir.file("it's\tgone.smp"), "-o", dir.file("x.smp")});
    // A quote within the name cannot stand inside single quotes, so it is closed, written as \'
    // and opened again. The reason follows after the closing quote and a colon.
    EXPECT_EQ(run.error.rfind("tessaweld: '" + dir.path() + "/it'\\''s'$'\\t''gone.smp': ", 0), 0u) << run.error;
}
#endif

#if defined(_WIN32)
// cmd leaves wildcards to the program: the tool expands them as the C
// runtime does, to the names they match, in the runtime's order; one that
// matches nothing stays as it is.
TEST(ToolNames, WildcardsAreExpandedOnWindows) {
    TempDir dir;
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    ASSERT_TRUE(writeAnyName(dir.file("a.smp"), files.first));
    ASSERT_TRUE(writeAnyName(dir.file("b.smp"), files.second));
    // -q and -v together leave one line per file on standard error, which shows what the pattern
    // was expanded to.
    ToolRun run = runTool({"info", "-v", "-q", dir.path() + "\\*.smp"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_NE(run.error.find("a.smp: vertex count"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("b.smp: vertex count"), std::string::npos) << run.error;
    run = runTool({"info", "-q", dir.path() + "\\*.none"});
    // The pattern that matched nothing is tried as a file name, and the failure names it as typed.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.error.find("*.none"), std::string::npos) << run.error;
}
#endif

#if defined(_WIN32)
// One line typed in cmd, as a batch file holds it, so that every quote and
// backslash reaches the tool as typed.
ToolRun runInCmd(const TempDir& dir, const std::string& arguments) {
    const std::string batch = dir.file("typed.bat");
    // The @ keeps cmd from echoing the lines into the output. The second line hands the tool's
    // exit code on as that of the batch file; it has to be a line of its own, as cmd fills in
    // %ERRORLEVEL% when it reads a line, before running it.
    const std::string lines = "@" + tool + " " + arguments + "\r\n@exit /b %ERRORLEVEL%\r\n";
    writeBytes(batch, Bytes(lines.begin(), lines.end()));
    const SplitRun run = runProgramSplit({"C:\\windows\\system32\\cmd.exe", "/c", batch});
    // Removed before returning, so that the tests can list the folder and find only their own
    // files.
    std::remove(batch.c_str());
    return {run.exitCode, withoutCarriageReturns(run.output), withoutCarriageReturns(run.error)};
}

// The merge typed in cmd that once replaced its first input with a merge of
// every file of the folder: the quoted pattern, -o's value, is no pattern,
// and no output can have that name. Patterns of inputs are expanded only
// where no quote keeps their wildcards.
TEST(ToolNames, CmdExpandsUnquotedInputPatternsOnly) {
    TempDir dir;
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    for (const char* name : {"a_left.smp", "c.smp", "d.smp"}) ASSERT_TRUE(writeAnyName(dir.file(name), files.first));
    ASSERT_TRUE(writeAnyName(dir.file("b_right.smp"), files.second));
    const std::string a = dir.file("a_left.smp"), b = dir.file("b_right.smp");
    // Expanded, the pattern would put a_left.smp after -o and the other files among the inputs,
    // and -f would let the merge replace it. Refused as an output name, it has to leave all four
    // files as they are.
    ToolRun run = runInCmd(dir, "merge " + a + " " + b + " -o \"" + dir.file("*.smp") + "\" -f");
    EXPECT_EQ(run.exitCode, 2) << run.error;
    EXPECT_NE(run.error.find(": an output name cannot hold '*' or '?'"), std::string::npos) << run.error;
    EXPECT_EQ(readBytes(a), files.first);
    EXPECT_EQ(dir.entries(), (Lines{"a_left.smp", "b_right.smp", "c.smp", "d.smp"}));

    // Quoted, the pattern stays one literal name and no such file exists. The next command ends
    // the quote before the wildcards, so there it is expanded, and ?_* matches a_left and b_right
    // but neither c nor d.
    run = runInCmd(dir, "info -q \"" + dir.file("?_*.smp") + "\"");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.error.rfind("tessaweld: " + dir.file("?_*.smp") + ": ", 0), 0u) << run.error;
    run = runInCmd(dir, "info -q -v \"" + dir.path() + "\"/?_*.smp");
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.error, "tessaweld: input " + a + ": vertex count 3, map count 3\ntessaweld: input " + b +
                             ": vertex count 2, map count 3\n");
    // A backslash before a closing quote makes it a literal quote to the program, so the value
    // runs on and takes in -f. The message checked below shows the two ways to write such a folder
    // name.
    run = runInCmd(dir, "merge " + a + " " + b + " -o \"" + dir.path() + "\\\" -f");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.error.find("write \"" + dir.path() + "\" or \"" + dir.path() + "\\\\\")"), std::string::npos)
        << run.error;
    EXPECT_EQ(dir.entries().size(), 4u);
}
#endif

TEST(ToolNames, TakesNamesInAnyScript) {
    TempDir dir;
#if defined(_WIN32)
    // On Windows a folder whose path alone is past the classic limit; elsewhere a single long name
    // will do.
    DeepFolder deep(dir, 300);
    const std::string longFolder = deep.name();
#else
    const std::string longFolder = dir.file(std::string(120, 'd'));
    ASSERT_TRUE(makeFolder(longFolder));
#endif
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    const std::string japanese = u8"\u65E5\u672C\u8A9E";
    const std::string greek = u8"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";
    // This character lies past U+FFFF: four bytes in UTF-8 and two units in UTF-16, so code that
    // takes one unit for one character would break it.
    const std::string emoji = u8"\U0001F9E0";
    const struct {
        std::string first, second, output;
    } cases[] = {
        {dir.file(japanese + ".smp"), dir.file(greek + ".smp"), dir.file(emoji + ".smp")},
        {dir.file(emoji + ".smp"), dir.file(japanese + ".smp"), longFolder + "/" + greek + ".smp"},
        {longFolder + "/" + greek + ".smp", dir.file(emoji + ".smp"), longFolder + "/" + japanese + emoji},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // May replace what an earlier case left under the name: the output of the first case is
        // the first input of the second.
        ASSERT_TRUE(writeAnyName(c.first, files.first));
        ASSERT_TRUE(writeAnyName(c.second, files.second));
        const std::string& written = c.output;
        ToolRun run = runTool({"merge", c.first, c.second, "-f", "-o", c.output, "-v"});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, written + "\n");
        EXPECT_EQ(run.error, "tessaweld: input " + c.first + ": vertex count 3, map count 3\n" +
                                 "tessaweld: input " + c.second + ": vertex count 2, map count 3\n" +
                                 "tessaweld: output " + written + ": vertex count 5, map count 3\n");
        EXPECT_EQ(readAnyName(written), files.merged);
        run = runTool({"info", "--json", written});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        Json json;
        ASSERT_TRUE(readJson(run.output, json));
        EXPECT_EQ(json.at("path"), written);
        // Refused by that name, as it exists already.
        run = runTool({"merge", c.first, c.second, "-o", c.output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.error, "tessaweld: " + written + " exists already; use -f to replace it\n");
        // Split back under names of the same scripts, the inputs as templates.
        const std::string firstPart = longFolder + "/" + emoji + "1";
        const std::string secondPart = dir.file(japanese + greek + "2");
        // -f, because each case leaves its two parts under these same names.
        run = runTool({"split", written, "-f", "-o", firstPart, "-o", secondPart, "--like", c.first, c.second});
        EXPECT_EQ(run.exitCode, 0) << run.error;
        EXPECT_EQ(run.output, firstPart + "\n" + secondPart + "\n");
        // Split by the inputs as templates, the parts are the inputs again byte for byte, the
        // second one's own texts and surface name included.
        EXPECT_EQ(readAnyName(firstPart), files.first);
        EXPECT_EQ(readAnyName(secondPart), files.second);
    }
}


// Both standard streams as binary files at once: every byte of the values
// (carriage returns, line feeds and end-of-file marks among them) goes
// through as it is, on Windows too.
TEST_F(ToolTest, MergesFromStandardInputToStandardOutput) {
    // 700 vertices give 2800 bytes of values per map, and 600 give 2400, long enough for the
    // pattern to run through many different bytes.
    const FileSpec wide = leftHemisphere.vertexCount(700);
    const MergeFiles large(wide, secondFor(wide).vertexCount(600));
    writeBytes(first, large.first);
    writeBytes(second, large.second);
    // Standard input is the second input here, marked by "-", and standard output the result. The
    // raw form of the run is needed, as any tidying of line ends would change the file's bytes.
    const SplitRun raw = runRedirectedRaw("< " + second, {"merge", "-v", first, "-", "-o", "-"});
    EXPECT_EQ(raw.exitCode, 0) << raw.error;
    EXPECT_EQ(Bytes(raw.output.begin(), raw.output.end()), large.merged);
    EXPECT_NE(raw.error.find("input standard input: vertex count 600, map count 3"), std::string::npos)
        << raw.error;
    const ToolRun run = runRedirected("< " + first, {"info", "-q", "-v", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    // Standard input has no name to print, so the lines call it "standard input".
    EXPECT_EQ(run.error, "tessaweld: input standard input: vertex count 700, map count 3\n");
    expectNoOutput();
}

#if defined(__linux__)
TEST_F(ToolTest, StandardInputIsReadAsAnInputAndDevicesAsOutputs) {
    // "-" as the second input of a merge, and as a file to show.
    ToolRun run = runRedirected("< '" + second + "'", {"merge", first, "-", "-o", merged, "-v"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, merged + "\n");
    EXPECT_NE(run.error.find("tessaweld: input standard input: vertex count 2, map count 3\n"), std::string::npos)
        << run.error;
    EXPECT_EQ(readBytes(merged), files.merged);
    // Removed after each merge, so that the next one needs no -f and an old result cannot pass for
    // a new one.
    std::remove(merged.c_str());
    // As the first input as well, read whole, and in a merge of three.
    run = runRedirected("< '" + first + "'", {"merge", "-", second, "-o", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(merged), files.merged);
    std::remove(merged.c_str());
    // Standard input that is a file, handed over past its first bytes: read
    // from where it stands.
    const std::string prefixed = dir.file("prefixed");
    // Three bytes that belong to no SMP file, followed by the whole first input.
    writeBytes(prefixed, Bytes(3, 'x'));
    {
        std::ofstream out(prefixed, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(files.first.data()), static_cast<std::streamsize>(files.first.size()));
    }
    // dd takes exactly three single bytes off the standard input it shares with the tool, and exec
    // then starts the tool with the position left at 3. A tool that went back to the start of the
    // file would find the three x there. The names are passed as $0 to $3, so the script need not
    // quote them.
    const SplitRun shifted = runProgramSplit(
        {"/bin/sh", "-c",
         "{ dd bs=1 count=3 of=/dev/null 2>/dev/null; exec \"$0\" merge - \"$1\" -o \"$2\"; } < \"$3\"",
         tool, second, merged, prefixed});
    EXPECT_EQ(shifted.exitCode, 0) << shifted.error;
    EXPECT_EQ(readBytes(merged), files.merged);
    std::remove(merged.c_str());
    std::remove(prefixed.c_str());
    run = runRedirected("< '" + second + "'", {"merge", first, "-", dir.file("empty.smp"), "-o", merged});
    EXPECT_EQ(run.exitCode, 1);
    // Only the missing third input is reported; the one from standard input was read without
    // complaint.
    EXPECT_EQ(run.error, "tessaweld: " + dir.file("empty.smp") + ": " + noSuchFile + "\n");
    run = runTool({"merge", first, second, "-o", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    // The second file has 2 vertices, so --at 1 gives one to each output.
    run = runRedirected("< '" + second + "'", {"split", "-", "-o", dir.file("p1"), "-o", dir.file("p2"), "--at", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, text({dir.file("p1"), dir.file("p2")}));
    for (const char* part : {"p1", "p2", "merged.smp"}) std::remove(dir.file(part).c_str());
    run = runRedirected("< '" + second + "'", {"info", first, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    // The block of a file begins with its name, so exchanging that many characters at its start
    // gives the block expected for standard input.
    EXPECT_EQ(run.output, runTool({"info", first}).output + runTool({"info", second}).output.replace(
                                                                0, second.size(), "standard input"));
    run = runRedirected("< '" + second + "'", {"info", "--json", "-"});
    Json json;
    ASSERT_TRUE(readJson(run.output, json));
    // The JSON keeps the argument as it was given, where the text form and the messages say
    // "standard input".
    EXPECT_EQ(json.at("path"), "-");
    // An empty standard input is no SMP file.
    run = runTool({"info", "-"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.error, "tessaweld: standard input: the file ends before its header and maps do\n");

    // /dev/stdout is standard output, whatever it leads to.
    const std::string out = dir.file("out.bin");
    // The shell has already made out.bin when the tool starts, and still neither -f is needed nor
    // a refusal comes, as the tool is to write to the stream it was handed.
    run = runRedirected("> '" + out + "'", {"merge", first, second, "-o", "/dev/stdout"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(out), files.merged);
    std::remove(out.c_str());

    // A FIFO gets the file as it is, and keeps being a FIFO.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes got;
    // Opening a FIFO waits until its other end is opened too, so the reading has to run beside the
    // tool. got belongs to the thread until the join and may be looked at only after it.
    std::thread reader([&] { got = readBytes(fifo); });
    run = runTool({"merge", first, second, "-o", fifo});
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(got, files.merged);
    // The FIFO is still in the folder and nothing was made beside it.
    EXPECT_EQ(dir.entries(), (Lines{"fifo", "first.smp", "second.smp"}));
}

// Exit status 0 only when every output was written and the result line
// printed; a file in place whose name could not be printed is said to be.
TEST_F(ToolTest, ExitStatusesWhenStandardOutputCannotBeWritten) {
    const struct {
        Lines args;
        int exitCode;
        std::string error;
        // The exit code does not tell this: in the first case the merge is in place and yet the
        // code is 1, because its name could not be printed.
        bool written;  // merged.smp is in place
    } cases[] = {
        {{"merge", first, second, "-o", merged}, 1,
         "tessaweld: " + merged + " was written, but the standard output could not be written to name it\n", true},
        {{"merge", first, second, "-o", merged, "-q"}, 0, "", true},
        {{"merge", first, second, "-o", "-"}, 1,
         "tessaweld: standard output: No space left on device\n", false},
        {{"merge", first, second, "-o", "/dev/full"}, 1, "tessaweld: /dev/full: No space left on device\n", false},
        {{"info", first}, 1, "tessaweld: the standard output could not be written\n", false},
        {{"info", "-q", first}, 0, "", false},
        {{"--help"}, 1, "tessaweld: the standard output could not be written\n", false},
        {{"help", "merge"}, 1, "tessaweld: the standard output could not be written\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Each write to /dev/full fails as on a full disk. The cases with -q have nothing to
        // print, so they succeed.
        const ToolRun run = runRedirected("> /dev/full", c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.error, c.error);
        if (c.written) EXPECT_EQ(readBytes(merged), files.merged);
        else expectNoOutput();
        // The next case merges without -f, so the name has to be free again.
        std::remove(merged.c_str());
    }
}
#endif

#if defined(__linux__)
// A file that takes the output name while the merge runs, after the check
// before it: the second input is a pipe, and the test makes the file only
// once the tool has opened the pipe, past that check. (Inputs without maps:
// a pipe has no size to hold a value block against.) Without -f the file
// stays and the refusal reads as the check's; with -f it is replaced.
TEST(ToolRace, AFileThatTakesTheNameDuringTheMergeIsReplacedOnlyWithForce) {
    const SMPBytes firstFile = layOut(FileSpec().version(5).vertexCount(7).surfaceFileName("lh.srf"));
    const SMPBytes secondFile = layOut(FileSpec().version(5).vertexCount(2).surfaceFileName("rh.srf"));
    const Bytes& firstBytes = firstFile.bytes;
    const Bytes& secondBytes = secondFile.bytes;
    const Bytes mergedBytes = expectedMerge(firstFile, secondFile).bytes;
    const Bytes appeared = {'n', 'e', 'w'};
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "-f" : "without -f");
        // A new folder for each round, so that neither the pipe nor the file of the first is in
        // the way of the second.
        TempDir dir;
        const std::string pipe = dir.file("second.smp");
        const std::string merged = dir.file("merged.smp");
        writeBytes(dir.file("first.smp"), firstBytes);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Opening the pipe waits for the tool's load of the second input.
        std::thread writer([&] {
            // The open returns once the tool has the pipe open for reading. The file is then
            // written before any byte goes into the pipe, so the tool cannot have finished reading
            // its input, let alone saved the result, before the name is taken. Keep this order.
            // Leaving the lambda closes the pipe, which ends the input for the tool.
            std::ofstream out(pipe, std::ios::binary);
            writeBytes(merged, appeared);
            out.write(reinterpret_cast<const char*>(secondBytes.data()),
                      static_cast<std::streamsize>(secondBytes.size()));
        });
        Lines args = {"merge", dir.file("first.smp"), pipe, "-o", merged};
        if (force) args.push_back("-f");
        const ToolRun run = runTool(args);
        writer.join();
        if (force) {
            EXPECT_EQ(run.exitCode, 0) << run.error;
            EXPECT_EQ(readBytes(merged), mergedBytes);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");
            // The bytes of the newcomer, not of the merge: the tool has to notice the file at the
            // moment it would take the name, not only in the check before.
            EXPECT_EQ(readBytes(merged), appeared);
        }
        // Refused or not, no temporary file is left behind.
        EXPECT_EQ(dir.entries(), (Lines{"first.smp", "merged.smp", "second.smp"}));
    }
}

// A limit on the size of the files the tool may write ends the merge as a
// failed write, reported, with exit status 1, not by the limit's signal.
TEST_F(ToolTest, AFileSizeLimitEndsTheMergeAsAFailedWrite) {
    const Bytes old = {'o', 'l', 'd'};
    // Standing in the way on purpose: with -f given the tool is allowed to replace it, yet a write
    // that fails must not cost the old file.
    writeBytes(merged, old);
    const FileSpec largeLeft = leftHemisphere.vertexCount(3000);
    // 5000 vertices in 3 maps of 4-byte values make 60000 bytes, well past the limit set below.
    const MergeFiles large(largeLeft, secondFor(largeLeft).vertexCount(2000));  // 60 KB of values
    writeBytes(first, large.first);
    writeBytes(second, large.second);
    // The limit is 8 KB where the shell counts in blocks of 512 bytes and 16 KB where it counts in
    // 1024, too small for the result either way. exec keeps it in force for the tool. The inputs
    // are already written, as the limit is on writing only.
    const SplitRun run = runProgramSplit(
        {"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", tool, "merge", first, second, "-f", "-o", merged});
    // A process that the limit's signal had ended would not give exit code 1 and the message
    // below.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "tessaweld: " + merged + ": File too large\n");
    EXPECT_EQ(readBytes(merged), old);
    EXPECT_EQ(dir.entries(), (Lines{"first.smp", "merged.smp", "second.smp"}));
}
#endif

#if defined(_WIN32)
// Names past the classic limit of the system's file calls: inputs and the
// output in a folder of 300 characters, written, refused without -f and
// replaced with it.
TEST(ToolLongPaths, MergesInAFolderOf300Characters) {
    TempDir dir;
    // The tool gets the plain name() and has to deal with the length itself, while the test's own
    // file calls go through longName().
    DeepFolder folder(dir, 300);
    const MergeFiles files(leftHemisphere, secondFor(leftHemisphere).vertexCount(2));
    ASSERT_TRUE(writeLong(folder.longName() + L"\\first.smp", files.first));
    ASSERT_TRUE(writeLong(folder.longName() + L"\\second.smp", files.second));
    const std::string first = folder.name() + "/first.smp";
    const std::string second = folder.name() + "/second.smp";
    const std::string merged = folder.name() + "/merged.smp";
    ToolRun run = runTool({"merge", first, second, "-o", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readLong(folder.longName() + L"\\merged.smp"), files.merged);
    run = runTool({"merge", first, second, "-o", merged});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");
    // Other bytes than the merge, so that the forced run has something to replace; the file left
    // by the first run would already equal the expected result.
    ASSERT_TRUE(writeLong(folder.longName() + L"\\merged.smp", {'o', 'l', 'd'}));
    run = runTool({"merge", first, second, "-f", "-o", merged});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readLong(folder.longName() + L"\\merged.smp"), files.merged);
    // The three files and nothing else: no temporary file stays behind in the long folder either.
    EXPECT_EQ(entriesOf(folder.longName()),
              (std::vector<std::wstring>{L"first.smp", L"merged.smp", L"second.smp"}));
}
#endif

}  // namespace
