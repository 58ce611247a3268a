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

// Whether a name stands for the program's own standard input or standard
// output by its spelling: "-", and on Linux /dev/stdin, /dev/stdout,
// /dev/fd/0, /dev/fd/1, /proc/self/fd/0 and /proc/self/fd/1; on Windows
// CONIN$ and CONOUT$ in any case.
bool namesStandardStream(const std::string& name);

// A name as the tool prints it: as it is, but for one that holds control
// characters (a line break, an escape), which is quoted as ls quotes it for
// a shell, its runs of other characters in '...' and each control
// character as $'\n', $'\033' and so on.
std::string quotedName(const std::string& name);

// How an input is named in what the tool prints: "standard input" for "-",
// any other name as quotedName gives it.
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
    std::string written;  // what receives the file: the name given, exactly
    std::string shown;    // how messages name it (quotedName)
};

// How an output name resolves, and the refusal when it cannot be written.
enum class OutputProblem {
    none,
    noFileName,  // a name whose last part is empty, "." or "..": a wrong command line
    wildcard,    // a name with a wildcard, which no name may hold here (Windows): a wrong command line
    isFolder,    // a folder has the name
};

// Resolves the output name given: "-" (and on Linux /dev/stdout) is
// standard output; a name that leads to a device or FIFO is written to as it
// is; any other name is a file saved under that name exactly, whatever its
// extension (the plug-in's rule of the extension is the plug-in's); on
// Windows a name with '*' or '?' is refused, as no file there can have it and
// the tool expands no output. problem
// says why a name cannot be written, with refusal the sentence for it.
OutputProblem resolveOutputName(const std::string& given, OutputName& output, std::string& refusal);

// The stream a direct output (standard output, a device) is written to;
// its close tells whether every byte was written. Null, with refusal set,
// when it cannot be had; standard output that is a terminal is refused, as
// the file would only garble it.
std::FILE* openDirectOutput(const OutputName& output, std::string& refusal);

#endif
