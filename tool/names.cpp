/*
 * Decides what a name on the command line stands for and how it is shown in messages. An output
 * name is sorted by resolveOutputName into standard output, a device or a plain file name, or
 * refused with a reason; openDirectOutput then opens the first two kinds, relying on the kind set
 * there. Inputs are opened by openInput, where only "-" is special. Names with control characters
 * are shown in shell quoting, so a message stays on one line and the name can be pasted back.
 */
#include "tool/names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "smp/smp_file.h"

const char standardStreamName[] = "-";

namespace {

// Narrower than namesStandardStream: other spellings such as /dev/fd/1 are left to the device
// check in resolveOutputName.
bool namesStandardOutput(const std::string& name) {
#if defined(_WIN32)
    return name == standardStreamName;
#else
    return name == standardStreamName || name == "/dev/stdout";
#endif
}

}  // namespace

bool namesStandardStream(const std::string& name) {
    if (name == standardStreamName) return true;
#if defined(_WIN32)
    // Windows takes its console names in any case, so "conin$" has to match as well. Only ASCII
    // letters are changed.
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper == "CONIN$" || upper == "CONOUT$";
#else
    for (const char* own : {"/dev/stdin", "/dev/stdout", "/dev/fd/0", "/dev/fd/1", "/proc/self/fd/0", "/proc/self/fd/1"})
        if (name == own) return true;
    return false;
#endif
}

namespace {

std::string folderRefusal(const std::string& name) {
    return name + " names a folder, not a file: give the output a file name";
}

// Whether name leads to a device, which output then writes to, or to a
// folder, which problem and refusal then refuse; false for a file or
// nothing.
bool takenByDeviceOrFolder(const std::string& name, OutputName& output, std::string& refusal,
                           OutputProblem& problem) {
    // A file and nothing at all are treated alike here: output keeps the name as given and problem
    // is left untouched.
    switch (nameKindOf(name.c_str())) {
    case NameKind::device:
        output.kind = OutputKind::device;
        output.written = name;
        output.shown = quotedName(name);
        return true;
    case NameKind::folder:
        refusal = folderRefusal(name);
        problem = OutputProblem::isFolder;
        return true;
    case NameKind::file:
    case NameKind::none:
        break;
    }
    return false;
}

}  // namespace

std::string quotedName(const std::string& name) {
    bool control = false;
    // The bytes are read as unsigned, since with a signed char those from 128 up would be negative
    // and count as control characters.
    for (unsigned char c : name) control = control || c < 0x20 || c == 0x7F;
    if (!control) return name;
    static const char escapes[] = "abtnvfr";
    std::string quoted;
    bool inQuotes = false;
    // Plain stretches go in '...' and each control character in its own $'...': a, tab, b becomes
    // 'a'$'\t''b'.
    for (unsigned char c : name) {
        const bool isControl = c < 0x20 || c == 0x7F;
        if (isControl) {
            if (inQuotes) quoted += '\'';
            inQuotes = false;
            char code[8];
            // Codes 7 to 13 index the letters above, so tab (9) takes escapes[2], t. The others
            // become three octal digits, as \033 for escape.
            if (c >= 7 && c <= 13)
                std::snprintf(code, sizeof code, "\\%c", escapes[c - 7]);
            else
                std::snprintf(code, sizeof code, "\\%03o", c);
            quoted += std::string("$'") + code + "'";
            continue;
        }
        if (!inQuotes) quoted += '\'';
        inQuotes = true;
        // Closes the quotes, adds an escaped quote and opens them again, so inQuotes stays true.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += static_cast<char>(c);
    }
    if (inQuotes) quoted += '\'';
    return quoted;
}

std::string inputShownName(const std::string& path) {
    return path == standardStreamName ? "standard input" : quotedName(path);
}

std::FILE* openInput(const char* path) {
    if (std::strcmp(path, standardStreamName) == 0) return openStandardInputForReading();
    return openFile(path, "rb");
}

OutputProblem resolveOutputName(const std::string& given, OutputName& output, std::string& refusal) {
    output = OutputName();
    output.given = output.written = given;
    output.shown = quotedName(given);
    // Comes first, as "-" is no path and must not reach the checks of file names.
    if (namesStandardOutput(given)) {
        output.kind = OutputKind::standardOutput;
        output.shown = "standard output";
        return OutputProblem::none;
    }
    if (given.find_first_of(nameWildcards) != std::string::npos) {
        std::string wildcards;
        // Lists each wildcard in quotes, joined by "or": the characters * and ? would read '*' or
        // '?'.
        for (const char* c = nameWildcards; *c; ++c) wildcards += std::string(wildcards.empty() ? "'" : " or '") + *c + "'";
        refusal = output.shown + ": an output name cannot hold " + wildcards +
                  "; wildcards are expanded among the inputs only";
        return OutputProblem::wildcard;
    }
    // Names without a file part are refused by their spelling alone, whether or not such a folder
    // exists.
    const std::string last = fileNamePart(given);
    if (last.empty() || last == "." || last == "..") {
        refusal = folderRefusal(given);
        return OutputProblem::noFileName;
    }
    OutputProblem problem = OutputProblem::none;
    // The result is not needed, because output and problem already tell what was found.
    takenByDeviceOrFolder(given, output, refusal, problem);
    return problem;
}

std::FILE* openDirectOutput(const OutputName& output, std::string& refusal) {
    if (output.kind == OutputKind::standardOutput) {
        // An SMP file is binary and would only garble a terminal.
        if (outputIsTerminal()) {
            refusal = "standard output is a terminal: redirect it to a file or a program to write the file there";
            return nullptr;
        }
        std::FILE* file = openStandardOutputForWriting();
        if (!file) refusal = "standard output could not be written";
        return file;
    }
    // errno has to be read right after a failed open, before another call can change it.
    std::FILE* file = openDeviceForWriting(output.written.c_str());
    if (!file)
        refusal = output.shown + (errno == EEXIST ? ": it is no longer a device; nothing was written"
                                                  : ": could not be opened for writing");
    return file;
}
