// Runs a program as a child process, and the host stand-in with its
// transcript read back, for end-to-end tests on Linux and under Wine.
#ifndef TESSAWELD_TESTS_RUN_HOST_H
#define TESSAWELD_TESTS_RUN_HOST_H

#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1;   // the program's exit status; on Linux minus the signal that ended it
    std::string output;  // what it wrote to standard output and standard error
};

// Runs args[0] (a path) with the other arguments, with an empty standard
// input, and waits for it to end.
ProgramRun runProgram(const std::vector<std::string>& args);

struct SplitRun {
    int exitCode = -1;   // as in ProgramRun
    std::string output;  // what it wrote to standard output
    std::string error;   // what it wrote to standard error
};

// runProgram with standard output and standard error kept apart.
SplitRun runProgramSplit(const std::vector<std::string>& args);

// One transcript line of the stand-in, split at its tabs and unescaped:
// {"call", "ztLogText", "text"}, {"end", "initPlugin", "true"}, ...
using HostEvent = std::vector<std::string>;

// How a null text (\N in the transcript) reads in an event.
extern const char* const nullText;

struct HostRun : ProgramRun {
    std::vector<HostEvent> events;

    // The host calls without their "call" field, {"ztLogText", "text"}: those
    // made during a lifecycle step ("initPlugin", "execute", "delete",
    // "unload", ...; every time it ran), or all of them when step is empty.
    std::vector<HostEvent> calls(const std::string& step = "") const;
    // The result of each time a step ended ("true", "false", "ok", ...).
    std::vector<std::string> results(const std::string& step) const;
};

// Runs a stand-in build (args[0]) with the other arguments and a transcript
// in a temporary file, and reads that back.
HostRun runHost(const std::vector<std::string>& args);

#endif
