// The command-line tool run as a child process, natively or under Wine, for
// the tool's tests: its exit code and its two output channels.
#ifndef TESSAWELD_TESTS_TOOL_RUN_H
#define TESSAWELD_TESTS_TOOL_RUN_H

#include <string>
#include <vector>

#include "support/run_host.h"

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

const std::string tool = TESSAWELD_TOOL;

// Windows programs end their lines with a carriage return and a line feed.
inline std::string withoutCarriageReturns(std::string text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
    return result;
}

struct ToolRun {
    int exitCode;
    std::string output;
    std::string error;
};

inline ToolRun runTool(std::vector<std::string> args) {
    args.insert(args.begin(), tool);
    const SplitRun run = runProgramSplit(args);
    return {run.exitCode, withoutCarriageReturns(run.output), withoutCarriageReturns(run.error)};
}

// The tool run by the system's shell with a redirection of its standard
// streams; what it writes on standard output as it is. (The arguments hold
// no blanks or quotes.)
inline SplitRun runRedirectedRaw(const std::string& redirection, const Lines& args) {
#if defined(_WIN32)
    std::string line = tool;
    for (const std::string& argument : args) line += " " + argument;
    return runProgramSplit({"C:\\windows\\system32\\cmd.exe", "/c", line + " " + redirection});
#else
    Lines shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, tool};
    shell.insert(shell.end(), args.begin(), args.end());
    return runProgramSplit(shell);
#endif
}

inline ToolRun runRedirected(const std::string& redirection, const Lines& args) {
    const SplitRun run = runRedirectedRaw(redirection, args);
    return {run.exitCode, withoutCarriageReturns(run.output), withoutCarriageReturns(run.error)};
}

// Each line with its line break.
inline std::string text(const Lines& lines) {
    std::string result;
    for (const std::string& line : lines) result += line + "\n";
    return result;
}

#endif
