// What the tool's commands share: exit codes, the command table entry, and
// the way problems are reported on standard error.
#ifndef TESSAWELD_TOOL_TOOL_H
#define TESSAWELD_TOOL_TOOL_H

#include <string>
#include <vector>

#include "tool/arguments.h"

enum ExitCode { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

struct Command {
    const char* name;
    const char* usage;  // the synopsis after the program name
    const char* help;   // what --help prints after the synopsis
    std::vector<Option> options;
    // Runs the command on its parsed command line; returns the exit code.
    int (*run)(const ParsedArguments& arguments);
};

extern const Command mergeCommand;
extern const Command splitCommand;
extern const Command infoCommand;

// Runs the tool on its arguments, those after the program's name, in UTF-8:
// one command, its help or the version. Returns the exit code. Everything a
// command opens, makes and prints is its own, so the tool can run again in
// the same process, and on several threads at once.
int runTool(const std::vector<std::string>& args);

// "tessaweld: TEXT" on standard error, as one line: a line break inside TEXT
// (the plug-in's two-line messages) becomes a blank.
void printError(const std::string& text);

// A wrong command line: the problem, the command's synopsis (every synopsis
// when command is null) and where to find help, on standard error. Returns
// exitUsage.
int usageError(const Command* command, const std::string& problem);

// Flushes standard output: exitSuccess, or exitFailure with the problem
// reported when what was printed could not be written.
int finishOutput();

#endif
