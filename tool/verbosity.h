// What a command prints besides its work: with -q nothing on standard
// output, with -v one line on standard error for each input read and each
// output written. The two go together as well.
#ifndef TESSAWELD_TOOL_VERBOSITY_H
#define TESSAWELD_TOOL_VERBOSITY_H

#include <string>
#include <vector>

#include "smp/smp_file.h"
#include "tool/arguments.h"

struct Verbosity {
    bool quiet = false;    // -q: nothing on standard output
    bool verbose = false;  // -v: the lines of reportFile on standard error
};

// The options every command takes for it: -q, --quiet and -v, --verbose.
extern const Option quietOption;
extern const Option verboseOption;

// The verbosity the command line asks for.
Verbosity verbosityOf(const ParsedArguments& arguments);

// With -v, "tessaweld: input NAME: vertex count V, map count M" on standard
// error; role is "input" or "output".
void reportFile(Verbosity verbosity, const char* role, const std::string& shownName, long long vertexCount,
                int mapCount);

// "tessaweld: NAME: NOTE" on standard error for what looks wrong in a file
// (smp/smp_notes.h), unless -q or the note is "".
void printNote(Verbosity verbosity, const std::string& shownName, const std::string& note);

// The note on the texts that the reading of each file cut, once for each
// file however often it was given (shown by the names in shownNames).
void noteCutTexts(Verbosity verbosity, const std::vector<std::string>& shownNames,
                  const std::vector<const SMPFile*>& records);

// A result line on standard output, unless -q.
void printResult(Verbosity verbosity, const std::string& line);

// Ends a command whose outputs are all in place: flushes standard output.
// exitSuccess; or, when what was printed could not be written, exitFailure
// with a sentence on standard error that says the outputs were written all
// the same.
int finishWritten(const std::vector<std::string>& shownOutputs);

#endif
