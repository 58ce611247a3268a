#include "tool/names.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "smp/smp_file.h"

const char standardStreamName[] = "-";

namespace {

bool namesStandardOutput(const std::string& name) {
#if defined(_WIN32)
    return name == standardStreamName;
#else
    return name == standardStreamName || name == "/dev/stdout";
#endif
}

std::string folderRefusal(const std::string& name) {
    return name + " names a folder, not a file: give the output a file name";
}

// Whether name leads to a device, which output then writes to, or to a
// folder, which problem and refusal then refuse; false for a file or
// nothing.
bool takenByDeviceOrFolder(const std::string& name, OutputName& output, std::string& refusal,
                           OutputProblem& problem) {
    switch (nameKindOf(name.c_str())) {
    case NameKind::device:
        output.kind = OutputKind::device;
        output.written = output.shown = name;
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

std::string inputShownName(const std::string& path) {
    return path == standardStreamName ? "standard input" : path;
}

std::FILE* openInput(const char* path) {
    if (std::strcmp(path, standardStreamName) == 0) return openStandardInputForReading();
    return openFile(path, "rb");
}

OutputProblem resolveOutputName(const std::string& given, OutputName& output, std::string& refusal) {
    output = OutputName();
    output.given = output.written = output.shown = given;
    if (namesStandardOutput(given)) {
        output.kind = OutputKind::standardOutput;
        output.shown = "standard output";
        return OutputProblem::none;
    }
    const std::string last = fileNamePart(given);
    if (last.empty() || last == "." || last == "..") {
        refusal = folderRefusal(given);
        return OutputProblem::noFileName;
    }
    OutputProblem problem = OutputProblem::none;
    if (takenByDeviceOrFolder(given, output, refusal, problem)) return problem;
    output.written = output.shown = smpFileName(given.c_str());
    takenByDeviceOrFolder(output.written, output, refusal, problem);
    return problem;
}

std::FILE* openDirectOutput(const OutputName& output, std::string& refusal) {
    if (output.kind == OutputKind::standardOutput) {
        if (outputIsTerminal()) {
            refusal = "standard output is a terminal: redirect it to a file or a program to write the file there";
            return nullptr;
        }
        std::FILE* file = openStandardOutputForWriting();
        if (!file) refusal = "standard output could not be written";
        return file;
    }
    std::FILE* file = openDeviceForWriting(output.written.c_str());
    if (!file)
        refusal = output.shown + (errno == EEXIST ? ": it is no longer a device; nothing was written"
                                                  : ": could not be opened for writing");
    return file;
}
