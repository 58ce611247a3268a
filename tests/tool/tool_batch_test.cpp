// The tool's batch command and merge --inputs-from end to end: lists of
// jobs laid out by the test, run natively and, with the Windows build,
// under Wine; the files each job leaves, its messages and its JSON line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(__linux__)
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif
#include <nlohmann/json.hpp>

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "tool/tool_run.h"

namespace {

using Json = nlohmann::json;

// A name in single quotes, as a job list quotes it.
std::string q(const std::string& name) {
    return "'" + name + "'";
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
}

// Each line of text read as one JSON document.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(Json::parse(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class BatchTest : public testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            files.push_back(layOut(shapes[i]));
            writeBytes(input(i), files.back().bytes);
        }
    }

    std::string input(std::size_t i) const { return dir.file("in" + std::to_string(i) + ".smp"); }

    // The files of the folder that are no input and no list.
    std::set<std::string> made() const {
        std::set<std::string> names;
        for (const std::string& name : dir.entries())
            if (name.compare(0, 2, "in") != 0 && name != "jobs") names.insert(name);
        return names;
    }

    ToolRun batch(const std::string& list, Lines options = {}) {
        writeText(jobs, list);
        options.insert(options.begin(), {"batch", jobs});
        return runTool(options);
    }

    TempDir dir;
    const std::string jobs = dir.file("jobs");
    // Three maps of the same types; vertex counts that tell the parts apart.
    const std::vector<MapSpec> maps = {MapSpec().type(1).text1("t"), MapSpec().type(3), MapSpec().type(2)};
    const std::vector<FileSpec> shapes = {FileSpec().vertexCount(3).surfaceFileName("a.srf").maps(maps),
                                          FileSpec().vertexCount(5).surfaceFileName("b.srf").maps(maps),
                                          FileSpec().vertexCount(2).surfaceFileName("c.srf").maps(maps)};
    std::vector<SMPBytes> files;
};

// Merges, a split, names with blanks and quotes, comments and blank lines,
// on several threads: every job writes what its command writes on its own.
TEST_F(BatchTest, RunsAMixedList) {
    const SMPBytes ab = expectedMerge(files[0], files[1]);
    writeBytes(dir.file("in-ab.smp"), ab.bytes);
    const std::string list = "# two merges, a split\n"
                             "\n"
                             "merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("ab.smp")) + "  # first\n" +
                             "  merge " + q(input(0)) + " " + q(input(1)) + " " + q(input(2)) + " -o \"" +
                             dir.file("a b 'c' #1.smp") + "\"\n" +
                             "split " + q(dir.file("in-ab.smp")) + " --like " + q(input(0)) + " " + q(input(1)) +
                             " -o " + q(dir.file("part0.smp")) + " -o " + q(dir.file("part1.smp")) + "\n";
    const ToolRun run = batch(list, {"-j", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(made(), (std::set<std::string>{"ab.smp", "a b 'c' #1.smp", "part0.smp", "part1.smp"}));
    EXPECT_EQ(readBytes(dir.file("ab.smp")), ab.bytes);
    EXPECT_EQ(readBytes(dir.file("a b 'c' #1.smp")), expectedMerge(ab, files[2]).bytes);
    EXPECT_EQ(readBytes(dir.file("part0.smp")), files[0].bytes);
    EXPECT_EQ(readBytes(dir.file("part1.smp")), files[1].bytes);
    // Each job's result line, in the order they ended.
    std::multiset<std::string> printed;
    for (std::size_t at = 0, end; at < run.output.size(); at = end + 1) {
        end = run.output.find('\n', at);
        printed.insert(run.output.substr(at, end - at));
    }
    EXPECT_EQ(printed, (std::multiset<std::string>{dir.file("ab.smp"), dir.file("a b 'c' #1.smp"),
                                                   dir.file("part0.smp"), dir.file("part1.smp")}));
}

// A list with a wrong line is refused whole, with the line's number: no job
// runs, not even those before it.
TEST_F(BatchTest, RefusesAListWithAWrongLine) {
    const std::string good = "merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("good.smp")) + "\n";
    const std::string out = dir.file("out");
    struct Case {
        std::string line;  // the third line of the list
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"merge " + q(input(0)) + " -o " + q(out), "merge: merge needs two input files or more"},
        {"merge " + q(input(0)) + " " + q(input(1)), "merge: merge needs the output name: -o OUT"},
        {"merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(out) + " --colour", "unknown option '--colour'"},
        {"split " + q(input(0)) + " -o " + q(out) + " -o x --at 1,2", "--at gives 2 vertex counts for 2 outputs"},
        {"marge " + q(input(0)), "unknown command 'marge'"},
        {"merge 'in0.smp in1.smp -o x", "the quote ' at column 7 is not closed"},
        {"info " + q(input(0)), "info writes no file"},
        {"batch " + q(jobs), "a batch is no job of a batch"},
        {"merge - " + q(input(1)) + " -o " + q(out), "a job cannot read standard input"},
        {"merge " + q(input(0)) + " " + q(input(1)) + " -o -", "a job cannot read standard input"},
        {"merge --help", "a job cannot ask for help"},
        // The file of line 1 by another spelling: through "." and "..".
        {"merge " + q(input(1)) + " " + q(input(0)) + " -o " + q(dir.path() + "/./good.smp"),
         "is written by the job of line 1 too"},
        {"merge " + q(input(1)) + " " + q(input(0)) + " -o " + q(dir.path() + "/./../" +
                                                             dir.path().substr(dir.path().find_last_of("/\\") + 1) +
                                                             "/good.smp"),
         "is written by the job of line 1 too"},
        // What line 1 writes, read: the jobs run in no order.
        {"merge " + q(dir.file("good.smp")) + " " + q(input(0)) + " -o " + q(out),
         dir.file("good.smp") + " is written by the job of line 1: jobs run in no order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ToolRun run = batch(good + "# a comment\n" + c.line + "\n" + good.substr(0, good.size() - 1) +
                                  "x\n");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        const std::string lead = "tessaweld: " + jobs + " line 3: ";
        EXPECT_EQ(run.error.compare(0, lead.size(), lead), 0) << run.error;
        EXPECT_NE(run.error.find(c.problem), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("no job was run"), std::string::npos) << run.error;
        EXPECT_EQ(made(), std::set<std::string>());
    }
}

// The lines are checked on several threads: every wrong line of a long
// list is told, each once, in the order of the lines, whatever -j is.
TEST_F(BatchTest, TellsTheWrongLinesOfALongListInTheirOrder) {
    std::string list;
    std::string expected;
    for (int line = 1; line <= 120; ++line) {
        const std::string out = q(dir.file("out" + std::to_string(line) + ".smp"));
        const std::string merge = "merge " + q(input(0)) + " " + q(input(1)) + " -o ";
        if (line % 7 == 0) {
            list += "marge " + q(input(0)) + "\n";
            expected += "tessaweld: " + jobs + " line " + std::to_string(line) + ": unknown command 'marge'\n";
        } else if (line % 11 == 0) {
            list += merge + q(dir.file("out1.smp")) + "\n";
            expected += "tessaweld: " + jobs + " line " + std::to_string(line) + ": " + dir.file("out1.smp") +
                        " is written by the job of line 1 too\n";
        } else {
            list += line % 5 == 0 ? "# a comment\n" : merge + out + "\n";
        }
    }
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const ToolRun run = batch(list, {"-j", threads});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.error, expected + "tessaweld: the list of jobs has wrong lines; no job was run\n");
        EXPECT_EQ(made(), std::set<std::string>());
    }
}

#if defined(__linux__)
// A hard link and a symbolic link are the file they lead to; a symbolic
// link to a name that nothing has yet, that name.
TEST_F(BatchTest, TellsOneFileByItsLinks) {
    writeBytes(dir.file("target.smp"), Bytes{1});
    ASSERT_EQ(link(dir.file("target.smp").c_str(), dir.file("hard.smp").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("target.smp").c_str(), dir.file("soft.smp").c_str()), 0);
    ASSERT_EQ(symlink("later.smp", dir.file("dangling.smp").c_str()), 0);
    const struct {
        std::string target, other;
    } cases[] = {{"target", "hard"}, {"target", "soft"}, {"later", "dangling"}};
    for (const auto& c : cases) {
        const ToolRun run = batch("merge " + q(input(0)) + " " + q(input(1)) + " -f -o " + q(dir.file(c.target + ".smp")) +
                                  "\nmerge " + q(input(1)) + " " + q(input(0)) + " -f -o " + q(dir.file(c.other + ".smp")) +
                                  "\n");
        EXPECT_EQ(run.exitCode, 2) << c.other;
        EXPECT_NE(run.error.find("line 2: " + dir.file(c.other) + ".smp is written by the job of line 1 too"),
                  std::string::npos)
            << run.error;
    }
    EXPECT_EQ(readBytes(dir.file("target.smp")), Bytes{1});
    EXPECT_FALSE(fileExists(dir.file("later.smp")));
}
#endif

// A NUL byte in a line of a list of jobs, or of names for --inputs-from
// (the system would cut the name at it), refuses the list, naming the line.
TEST_F(BatchTest, RefusesANulByteInAList) {
    const std::string names = dir.file("names");
    writeText(names, input(1) + "\n" + input(2) + std::string(1, '\0') + "x\n");
    const std::string good = "merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("good.smp")) + "\n";
    const std::string nul(1, '\0');
    const struct {
        std::string line;  // the second line of the list
        std::string lead;  // what the message begins with
    } cases[] = {
        {"merge " + q(input(0) + nul + "x") + " " + q(input(1)) + " -o " + q(dir.file("out.smp")), jobs + " line 2: "},
        {"merge " + q(input(0)) + " " + q(input(1)) + " -o " + dir.file("out.smp") + nul, jobs + " line 2: "},
        {"merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("out.smp")) + " # " + nul, jobs + " line 2: "},
        {"merge " + q(input(0)) + " --inputs-from " + q(names) + " -o " + q(dir.file("out.smp")),
         jobs + " line 2: merge: " + names + " line 2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead);
        const ToolRun run = batch(good + c.line + "\n");
        EXPECT_EQ(run.exitCode, 2);
        const std::string lead = "tessaweld: " + c.lead + "a NUL byte";
        EXPECT_EQ(run.error.compare(0, lead.size(), lead), 0) << run.error;
        EXPECT_EQ(made(), std::set<std::string>{"names"});
    }
    const ToolRun run = runTool({"merge", input(0), "--inputs-from", names, "-o", dir.file("out.smp")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.error.rfind("tessaweld: " + names + " line 2: a NUL byte", 0), 0u) << run.error;
    EXPECT_EQ(made(), std::set<std::string>{"names"});
}

#if defined(__linux__)
// A job may not read the batch's standard input or write its standard
// output by any name that leads there, also a file the shell redirected
// one of them to; a device that is not the batch's output may take what
// several jobs write.
TEST_F(BatchTest, RefusesTheBatchsOwnStreamsByWhatTheyAre) {
    const std::string out = dir.file("out.smp");
    const std::string report = dir.file("report");
    const std::string merge = "merge " + input(0) + " " + input(1);
    const struct {
        std::string redirection;
        std::string line;   // the second line of the list
        std::string named;  // the name the refusal names
        std::string stream;
    } cases[] = {
        {"< /dev/null > /dev/null", "merge /dev/stdin " + input(1) + " -o " + out, "/dev/stdin", "input"},
        {"< /dev/null > /dev/null", "merge /dev/fd/0 " + input(1) + " -o " + out, "/dev/fd/0", "input"},
        {"< /dev/null > /dev/null", "merge " + input(0) + " /proc/self/fd/0 -o " + out, "/proc/self/fd/0", "input"},
        {"< /dev/null > /dev/null", merge + " --inputs-from /dev/stdin -o " + out, "/dev/stdin", "input"},
        {"< /dev/null > /dev/null", "split " + input(0) + " --like " + input(1) + " /dev/stdin -o " + out + " -o x",
         "/dev/stdin", "input"},
        {"< /dev/null > " + report, merge + " -o /dev/stdout", "/dev/stdout", "output"},
        {"< /dev/null > " + report, merge + " -o /dev/fd/1", "/dev/fd/1", "output"},
        {"< /dev/null > " + report, merge + " -o /proc/self/fd/1", "/proc/self/fd/1", "output"},
        // What the shell redirected the batch's streams to, by other names.
        {"< /dev/null > " + report, merge + " -o " + dir.path() + "/./report", dir.path() + "/./report", "output"},
        {"< " + input(2) + " > /dev/null", "merge " + dir.path() + "/../" +
             dir.path().substr(dir.path().find_last_of('/') + 1) + "/in2.smp " + input(1) + " -o " + out,
         dir.path() + "/../" + dir.path().substr(dir.path().find_last_of('/') + 1) + "/in2.smp", "input"},
        {"< /dev/null > /dev/null", merge + " -o /dev/null", "/dev/null", "output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeText(jobs, merge + " -o " + dir.file("good.smp") + "\n" + c.line + "\n");
        const ToolRun run = runRedirected(c.redirection, {"batch", jobs});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.error, "tessaweld: " + jobs + " line 2: a job cannot read standard input or write standard "
                                               "output: " + c.named + " is the batch's own standard " + c.stream +
                                 "\ntessaweld: the list of jobs has wrong lines; no job was run\n");
        std::set<std::string> left = made();
        left.erase("report");
        EXPECT_EQ(left, std::set<std::string>());
    }
    // /dev/null for several jobs, while it is not the batch's output.
    writeText(jobs, merge + " -o /dev/null\n" + merge + " -o /dev/null\n" + merge + " -o " + out + "\n");
    const ToolRun run = runRedirected("< /dev/null > " + report, {"batch", jobs, "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(out), expectedMerge(files[0], files[1]).bytes);
}
#endif

// A failing job: without -k no job starts after it, with -k the others run;
// either way the exit status is 1. Each job's line in JSON.
TEST_F(BatchTest, GoesOnAfterAFailureOnlyWithKeepGoing) {
    Lines commands = {"merge " + q(input(0)) + " " + q(dir.file("missing.smp")) + " -o " + q(dir.file("out1.smp"))};
    for (int i = 2; i <= 4; ++i)
        commands.push_back("merge " + q(input(0)) + " " + q(input(1)) + " -o " +
                           q(dir.file("out" + std::to_string(i) + ".smp")));
    const std::string list = text(commands);

    ToolRun run = batch(list, {"-j", "1", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(made(), std::set<std::string>());
    // One message, led by the job's line.
    const std::string lead = "tessaweld: line 1: " + dir.file("missing.smp") + ": ";
    EXPECT_EQ(run.error.compare(0, lead.size(), lead), 0) << run.error;
    EXPECT_EQ(run.error.find('\n'), run.error.size() - 1) << run.error;
    std::vector<Json> lines = jsonLines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(lines[0]["line"], 1);
    EXPECT_EQ(lines[0]["status"], "failed");
    EXPECT_EQ(lines[0]["outputs"], Json::array());
    EXPECT_NE(lines[0]["reason"].get<std::string>().find("missing.smp"), std::string::npos);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(lines[i]["line"], i + 1);
        EXPECT_EQ(lines[i]["status"], "not run");
        EXPECT_EQ(lines[i]["seconds"], 0);
    }

    run = batch(list, {"-k", "--json", "-j", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(made(), (std::set<std::string>{"out2.smp", "out3.smp", "out4.smp"}));
    lines = jsonLines(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    std::set<std::size_t> succeeded;
    for (const Json& line : lines) {
        EXPECT_EQ(line.size(), 6u) << line;
        const std::size_t number = line["line"];
        const std::string command = line["command"];
        ASSERT_TRUE(number >= 1 && number <= commands.size()) << line;
        EXPECT_EQ(command, commands[number - 1]);
        EXPECT_TRUE(line["seconds"].is_number()) << line;
        if (line["status"] == "succeeded") {
            succeeded.insert(number);
            EXPECT_EQ(line["outputs"], Json::array({dir.file("out" + std::to_string(number) + ".smp")}));
            EXPECT_TRUE(line["reason"].is_null());
        } else {
            EXPECT_EQ(number, 1u);
            EXPECT_EQ(line["status"], "failed");
        }
    }
    EXPECT_EQ(succeeded, (std::set<std::size_t>{2, 3, 4}));
}

// The list from standard input, and only the lines of --lines run of it;
// the whole list is checked all the same.
TEST_F(BatchTest, ReadsTheListFromStandardInputAndRunsItsLines) {
    std::string list;
    for (int i = 1; i <= 5; ++i)
        list += "merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("out" + std::to_string(i) + ".smp")) + "\n";
    writeText(jobs, list);
    ToolRun run = runRedirected("< " + jobs, {"batch", "-", "--lines", "2-4", "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(made(), (std::set<std::string>{"out2.smp", "out3.smp", "out4.smp"}));
    run = runRedirected("< " + jobs, {"batch", "-", "--lines", "5-"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, dir.file("out5.smp") + "\n");
    // A wrong line outside the range refuses the list too.
    writeText(jobs, list + "merge\n");
    run = runRedirected("< " + jobs, {"batch", "-", "--lines", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.error.find("standard input line 6: "), std::string::npos) << run.error;
    EXPECT_EQ(made().count("out1.smp"), 0u);
}

// Reruns of one list of two merges and a split: with --skip-existing a job
// whose outputs are all there is skipped and its files are left as they
// are, one with only some of them there runs and fails on those; with -f
// every job replaces what it finds.
TEST_F(BatchTest, RerunsSkipOrReplaceWhatIsThere) {
    const SMPBytes ab = expectedMerge(files[0], files[1]);
    writeBytes(dir.file("in-ab.smp"), ab.bytes);
    const std::string list = "merge " + q(input(0)) + " " + q(input(1)) + " -o " + q(dir.file("a.smp")) + "\n" +
                             "merge " + q(input(1)) + " " + q(input(2)) + " -o " + q(dir.file("b.smp")) + "\n" +
                             "split " + q(dir.file("in-ab.smp")) + " --like " + q(input(0)) + " " + q(input(1)) +
                             " -o " + q(dir.file("s1.smp")) + " -o " + q(dir.file("s2.smp")) + "\n";
    const std::vector<std::string> outputs = {"a.smp", "b.smp", "s1.smp", "s2.smp"};
    const std::map<std::string, Bytes> right = {{"a.smp", ab.bytes},
                                                {"b.smp", expectedMerge(files[1], files[2]).bytes},
                                                {"s1.smp", files[0].bytes},
                                                {"s2.smp", files[1].bytes}};
    const Bytes stale = {'o', 'l', 'd'};
    struct Case {
        std::set<std::string> there;  // outputs there before the run, each holding stale
        Lines options;
        int exitCode;
        std::map<std::size_t, std::string> statuses;  // by line
    };
    const std::vector<Case> cases = {
        {{}, {"--skip-existing"}, 0, {{1, "succeeded"}, {2, "succeeded"}, {3, "succeeded"}}},
        {{"a.smp", "b.smp", "s1.smp", "s2.smp"}, {"--skip-existing"}, 0,
         {{1, "skipped"}, {2, "skipped"}, {3, "skipped"}}},
        {{"b.smp", "s1.smp", "s2.smp"}, {"--skip-existing"}, 0, {{1, "succeeded"}, {2, "skipped"}, {3, "skipped"}}},
        // One of the split's two there: it runs, and is refused on that one.
        {{"a.smp", "s2.smp"}, {"--skip-existing", "-k"}, 1, {{1, "skipped"}, {2, "succeeded"}, {3, "failed"}}},
        {{"a.smp", "b.smp", "s1.smp", "s2.smp"}, {"-f"}, 0, {{1, "succeeded"}, {2, "succeeded"}, {3, "succeeded"}}},
        {{"a.smp", "s1.smp"}, {"--force"}, 0, {{1, "succeeded"}, {2, "succeeded"}, {3, "succeeded"}}},
        // Neither: what is there refuses each job, as it does on its own.
        {{"a.smp", "s1.smp"}, {"-k"}, 1, {{1, "failed"}, {2, "succeeded"}, {3, "failed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + " " + testing::PrintToString(c.there));
        for (const std::string& name : outputs) std::remove(dir.file(name).c_str());
        for (const std::string& name : c.there) writeBytes(dir.file(name), stale);
        Lines options = c.options;
        options.insert(options.end(), {"--json", "-j", "2"});
        const ToolRun run = batch(list, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error;
        std::map<std::size_t, std::string> statuses;
        for (const Json& line : jsonLines(run.output)) {
            const std::size_t number = line["line"];
            statuses[number] = line["status"];
            if (line["status"] == "skipped") {
                EXPECT_TRUE(line["reason"].is_null()) << line;
                EXPECT_EQ(line["seconds"], 0) << line;
                EXPECT_EQ(line["outputs"].size(), number == 3 ? 2u : 1u) << line;
            }
        }
        EXPECT_EQ(statuses, c.statuses);
        // A job skipped or refused leaves its files as they were; one that
        // succeeded wrote them all.
        const std::map<std::size_t, std::vector<std::string>> ofLine = {
            {1, {"a.smp"}}, {2, {"b.smp"}}, {3, {"s1.smp", "s2.smp"}}};
        for (const auto& [number, names] : ofLine)
            for (const std::string& name : names) {
                const std::string& status = c.statuses.at(number);
                if (status == "succeeded") EXPECT_EQ(readBytes(dir.file(name)), right.at(name)) << name;
                else if (c.there.count(name)) EXPECT_EQ(readBytes(dir.file(name)), stale) << name;
                else EXPECT_FALSE(fileExists(dir.file(name))) << name;
            }
    }
    // Without --json the jobs skipped are named at the end, but with -q;
    // nothing is printed for them on standard output.
    for (const std::string& name : outputs) writeBytes(dir.file(name), stale);
    ToolRun run = batch(list, {"--skip-existing"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "tessaweld: skipped, as their outputs were there already: the jobs of lines 1-3\n");
    run = batch(list, {"--skip-existing", "-q"});
    EXPECT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(run.error, "");
}

#if defined(__linux__)
// On a terminal (script(1) gives the batch one) the progress line counts
// the jobs skipped, with --skip-existing only.
TEST_F(BatchTest, TheProgressLineCountsTheJobsSkipped) {
    writeBytes(dir.file("a.smp"), Bytes{1});
    writeText(jobs, "merge " + input(0) + " " + input(1) + " -o " + dir.file("a.smp") + "\n");
    for (const bool skipping : {true, false}) {
        const std::string command = tool + " batch " + jobs + " -q" + (skipping ? " --skip-existing" : "");
        const SplitRun run = runProgramSplit({"/usr/bin/script", "-qec", command, "/dev/null"});
        EXPECT_NE(run.output.find(" jobs done, 0 failed, "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(" 0 skipped, ") != std::string::npos, skipping) << run.output;
    }
    EXPECT_EQ(readBytes(dir.file("a.smp")), Bytes{1});
}
#endif

TEST_F(BatchTest, RefusesAWrongCommandLine) {
    writeText(jobs, "");
    const std::vector<std::pair<Lines, std::string>> cases = {
        {{"batch"}, "batch needs the list of jobs"},
        {{"batch", jobs, jobs}, "batch takes one list of jobs, not more"},
        {{"batch", jobs, "-j", "0"}, "-j takes a number of jobs from 1 to 256: '0' is none"},
        {{"batch", jobs, "-j", "x"}, "-j takes a number of jobs from 1 to 256: 'x' is none"},
        {{"batch", jobs, "--lines", "4-2"}, "--lines takes N, N-M or N-"},
        {{"batch", jobs, "--lines", "0"}, "--lines takes N, N-M or N-"},
        {{"batch", jobs, "-f", "--skip-existing"}, "-f replaces the outputs that --skip-existing keeps"},
    };
    for (const auto& [args, problem] : cases) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
        EXPECT_NE(run.error.find(problem), std::string::npos) << run.error;
    }
    const ToolRun run = runTool({"batch", dir.file("no-list")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(runTool({"batch", jobs}).exitCode, 0);
}

// Inputs from a list, beside those on the command line, for more inputs
// than a command line takes.
TEST_F(BatchTest, MergesThousandsOfInputsFromAList) {
    const std::size_t count = 3000;
    SMPBytes expected = files[0];
    std::string list;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string name = dir.file("many" + std::to_string(i) + ".smp");
        const SMPBytes& file = files[i % 3];
        writeBytes(name, file.bytes);
        expected = expectedMerge(expected, file);
        list += name + (i % 2 ? "\r\n" : "\n");
    }
    writeText(jobs, list + "\n");
    const Lines merge = {"merge", input(0), "--inputs-from", jobs, "-o", dir.file("all.smp")};
    const ToolRun run = runTool(merge);
    ASSERT_EQ(run.exitCode, 0) << run.error;
    EXPECT_EQ(readBytes(dir.file("all.smp")), expected.bytes);
#if defined(__linux__)
    // With fewer files allowed open than there are inputs: most are opened
    // again for each map.
    std::remove(dir.file("all.smp").c_str());
    Lines limited = {"/bin/sh", "-c", "ulimit -n 600 && exec \"$0\" \"$@\"", tool};
    limited.insert(limited.end(), merge.begin(), merge.end());
    const SplitRun few = runProgramSplit(limited);
    ASSERT_EQ(few.exitCode, 0) << few.error;
    EXPECT_EQ(readBytes(dir.file("all.smp")), expected.bytes);
#endif
    // And from standard input.
    const ToolRun piped = runRedirected("< " + jobs, {"merge", input(0), "--inputs-from", "-", "-o", "-"});
    EXPECT_EQ(Bytes(piped.output.begin(), piped.output.end()), expected.bytes);
    const ToolRun unreadable = runTool({"merge", input(0), "--inputs-from", dir.file("no-list"), "-o", "x"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.error.find(dir.file("no-list") + ": "), std::string::npos) << unreadable.error;
}

#if defined(__linux__)
// An interrupt while jobs run: every running job's temporary file is
// removed, each job is whole or absent, and the jobs done are named.
TEST_F(BatchTest, AnInterruptLeavesWholeJobsOnly) {
    // Inputs large enough that a merge takes a while.
    const FileSpec large = FileSpec().vertexCount(2000000).maps(maps);
    const SMPBytes big = layOut(large);
    writeBytes(dir.file("in-big.smp"), big.bytes);
    const Bytes merged = expectedMerge(big, big).bytes;
    std::string list;
    const int count = 40;
    for (int i = 1; i <= count; ++i)
        list += "merge " + q(dir.file("in-big.smp")) + " " + q(dir.file("in-big.smp")) + " -o " +
                q(dir.file("out" + std::to_string(i) + ".smp")) + "\n";
    writeText(jobs, list);

    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        execl(tool.c_str(), tool.c_str(), "batch", jobs.c_str(), "-j", "4", "-q", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    // Once a temporary file is there, a job is running.
    bool running = false;
    for (int tries = 0; tries < 2000 && !running; ++tries) {
        for (const std::string& name : dir.entries()) running |= name.find(".tmp") != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(running);
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    std::string error;
    char chunk[4096];
    ssize_t got;
    while ((got = read(errors[0], chunk, sizeof chunk)) > 0) error.append(chunk, static_cast<std::size_t>(got));
    close(errors[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << error;
    EXPECT_EQ(WTERMSIG(status), SIGINT);

    const std::string lead = "tessaweld: interrupted; the jobs of these lines were done: ";
    ASSERT_EQ(error.compare(0, lead.size(), lead), 0) << error;
    std::set<std::string> reported;
    const std::string done = error.substr(lead.size(), error.find('\n') - lead.size());
    if (done != "none") {
        std::size_t at = 0;
        while (at <= done.size()) {
            const std::size_t comma = std::min(done.find(", ", at), done.size());
            const std::string item = done.substr(at, comma - at);
            const std::size_t dash = item.find('-');
            const int from = std::stoi(item.substr(0, dash));
            const int to = dash == std::string::npos ? from : std::stoi(item.substr(dash + 1));
            for (int line = from; line <= to; ++line) reported.insert("out" + std::to_string(line) + ".smp");
            at = comma + 2;
        }
    }
    EXPECT_LT(reported.size(), static_cast<std::size_t>(count));
    // No temporary file; every output there is whole, and was reported done.
    std::set<std::string> outputs = made();
    outputs.erase("in-big.smp");
    for (const std::string& name : outputs) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        EXPECT_EQ(readBytes(dir.file(name)), merged) << name;
    }
    // A job may have moved its output in place just before the signal came,
    // after the list of those done was last written.
    for (const std::string& name : reported) EXPECT_EQ(outputs.count(name), 1u) << name;
    EXPECT_LE(outputs.size(), reported.size() + 4);
}
#endif

}  // namespace
