/*
 * Turns the -q and -v flags into a small Verbosity value that the printing functions take and test
 * for themselves, so a command can call them without a condition. finishWritten takes no
 * Verbosity, so its failure is reported with -q too.
 */
#include "tool/verbosity.h"

#include <algorithm>
#include <cstdio>

#include "smp/smp_notes.h"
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

void printNote(Verbosity verbosity, const std::string& shownName, const std::string& note) {
    if (!verbosity.quiet && !note.empty()) printError(shownName + ": " + note);
}

void noteCutTexts(Verbosity verbosity, const std::vector<std::string>& shownNames,
                  const std::vector<const SMPFile*>& records) {
    // Stops at the shorter list, so neither is indexed past its end. A name is noted only where
    // its first occurrence is at i: of a, b, a the third is found at 0 and skipped.
    for (std::size_t i = 0; i < records.size() && i < shownNames.size(); ++i)
        if (std::find(shownNames.begin(), shownNames.begin() + static_cast<std::ptrdiff_t>(i), shownNames[i]) ==
            shownNames.begin() + static_cast<std::ptrdiff_t>(i))
            printNote(verbosity, shownNames[i], cutTextsNote(records[i]->cutTexts));
}

void printResult(Verbosity verbosity, const std::string& line) {
    if (!verbosity.quiet) std::printf("%s\n", line.c_str());
}

int finishWritten(const std::vector<std::string>& shownOutputs) {
    // Standard output is buffered, so a full disk may show only at the flush. ferror catches a
    // write that failed earlier, after which the flush alone can succeed.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitSuccess;
    std::string names;
    for (const std::string& name : shownOutputs) names += (names.empty() ? "" : ", ") + name;
    printError(names + (shownOutputs.size() == 1 ? " was" : " were") +
               " written, but the standard output could not be written to name it");
    return exitFailure;
}
