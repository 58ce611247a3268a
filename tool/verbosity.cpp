/*
 * Turns the parsed -q and -v into two flags that the printing functions test themselves, so
 * callers need no checks; printResult ignores write errors, which finishWritten picks up at the
 * end.
 */
#include "tool/verbosity.h"

#include <cstdio>

#include "tool/tool.h"

const Option quietOption = {"quiet", 'q', false};
const Option verboseOption = {"verbose", 'v', false};

Verbosity verbosityOf(const ParsedArguments& arguments) {
    Verbosity verbosity;
    verbosity.quiet = arguments.has(quietOption.longName);
    verbosity.verbose = arguments.has(verboseOption.longName);
    return verbosity;
}

void reportFile(Verbosity verbosity, const char* role, const std::string& shownName, long long vertexCount,
                int mapCount) {
    if (!verbosity.verbose) return;
    printError(std::string(role) + " " + shownName + ": vertex count " + std::to_string(vertexCount) +
               ", map count " + std::to_string(mapCount));
}

void printResult(Verbosity verbosity, const std::string& line) {
    if (!verbosity.quiet) std::printf("%s\n", line.c_str());
}

int finishWritten(const std::vector<std::string>& shownOutputs) {
    // The flush reports a failure to write what is still buffered; ferror catches a write that
    // failed earlier, which a later successful flush would not show.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitSuccess;
    std::string names;
    // Outputs a and b give "a, b were written"; a alone gives "a was written".
    for (const std::string& name : shownOutputs) names += (names.empty() ? "" : ", ") + name;
    printError(names + (shownOutputs.size() == 1 ? " was" : " were") +
               " written, but the standard output could not be written to name it");
    return exitFailure;
}
