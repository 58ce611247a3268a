// The names of the files that the tool's commands read and write: "-" for
// standard input and standard output, a device written as it is, and the
// name a merged file is saved under.
#ifndef TESSAWELD_TOOL_NAMES_H
#define TESSAWELD_TOOL_NAMES_H

#include <cstdio>
#include <string>

// The name that stands for standard input as an input, standard output as
// the output.
extern const char standardStreamName[];

// How an input is named in what the tool prints: "standard input" for "-",
// any other name as it is.
std::string inputShownName(const std::string& path);

// Opens an input for binary reading: a stream on standard input for "-",
// otherwise the file of that name.
std::FILE* openInput(const char* path);

enum class OutputKind {
    file,            // saved under `written` through a temporary file beside it
    standardOutput,  // written to standard output as it goes
    device,          // a device or FIFO, written to as it is, under the name given
};

struct OutputName {
    OutputKind kind = OutputKind::file;
    std::string given;    // as on the command line
    std::string written;  // what receives the file: for a file the name with ".smp"
    std::string shown;    // how messages name it
};

// How an output name resolves, and the refusal when it cannot be written.
enum class OutputProblem {
    none,
    noFileName,  // a name whose last part is empty, "." or "..": a wrong command line
    isFolder,    // a folder has the name, or has the name with ".smp"
};

// Resolves the output name given: "-" (and on Linux /dev/stdout) is
// standard output; a name that leads to a device or FIFO is written to as it
// is; any other name is a file saved with ".smp" in place of its extension,
// unless that is a device too. problem says why a name cannot be written,
// with refusal the sentence for it.
OutputProblem resolveOutputName(const std::string& given, OutputName& output, std::string& refusal);

// The stream a direct output (standard output, a device) is written to;
// its close tells whether every byte was written. Null, with refusal set,
// when it cannot be had; standard output that is a terminal is refused, as
// the file would only garble it.
std::FILE* openDirectOutput(const OutputName& output, std::string& refusal);

#endif
