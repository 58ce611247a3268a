#include "support/run_host.h"

#include <memory>
#include <stdexcept>

#include "support/fake_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
extern char** environ;
#endif

namespace {

#if defined(_WIN32)

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// One argument as the C runtime's command-line parser reads it back.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + '"';
}

// Standard error goes to errorPath, or with standard output when it is empty.
int spawnAndWait(const std::vector<std::string>& args, const std::string& outputPath,
                 const std::string& errorPath) {
    std::string commandLine;
    for (const std::string& argument : args)
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(argument);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    Handle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr));
    Handle output(CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle error(errorPath.empty() ? nullptr
                                   : CreateFileA(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                 &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE || output.get() == INVALID_HANDLE_VALUE ||
        error.get() == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot set up the standard files of " + args[0]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = errorPath.empty() ? output.get() : error.get();
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(args[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + args[0] + ": error " +
                                 std::to_string(GetLastError()));
    Handle processHandle(process.hProcess), threadHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

#else

int spawnAndWait(const std::vector<std::string>& args, const std::string& outputPath,
                 const std::string& errorPath) {
    std::vector<char*> argv;
    for (const std::string& argument : args) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errorPath.empty()) posix_spawn_file_actions_adddup2(&files, 1, 2);
    else posix_spawn_file_actions_addopen(&files, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int failure = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failure != 0) throw std::runtime_error("cannot start " + args[0] + ": error " + std::to_string(failure));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("lost the child process " + args[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

#endif

std::string readText(const std::string& path) {
    if (!fileExists(path)) return "";
    const std::vector<unsigned char> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string unescaped(const std::string& field) {
    if (field == "\\N") return nullText;
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char c = field[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return text;
}

std::vector<HostEvent> parseTranscript(const std::string& text) {
    std::vector<HostEvent> events;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        HostEvent event;
        size_t field = start;
        for (;;) {
            const size_t tab = text.find('\t', field);
            const size_t stop = tab < end ? tab : end;
            event.push_back(unescaped(text.substr(field, stop - field)));
            if (stop == end) break;
            field = stop + 1;
        }
        events.push_back(event);
        start = end + 1;
    }
    return events;
}

}  // namespace

const char* const nullText = "\x01(null)";

ProgramRun runProgram(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("runProgram: no program");
    TempDir directory;
    const std::string outputPath = directory.file("output.txt");
    ProgramRun run;
    run.exitCode = spawnAndWait(args, outputPath, "");
    run.output = readText(outputPath);
    return run;
}

SplitRun runProgramSplit(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("runProgramSplit: no program");
    TempDir directory;
    const std::string outputPath = directory.file("output.txt");
    const std::string errorPath = directory.file("error.txt");
    SplitRun run;
    run.exitCode = spawnAndWait(args, outputPath, errorPath);
    run.output = readText(outputPath);
    run.error = readText(errorPath);
    return run;
}

HostRun runHost(const std::vector<std::string>& args) {
    TempDir directory;
    const std::string transcriptPath = directory.file("transcript.txt");
    std::vector<std::string> withTranscript = args;
    withTranscript.insert(withTranscript.end(), {"--transcript", transcriptPath});
    HostRun run;
    static_cast<ProgramRun&>(run) = runProgram(withTranscript);
    run.events = parseTranscript(readText(transcriptPath));
    return run;
}

std::vector<HostEvent> HostRun::calls(const std::string& step) const {
    std::vector<HostEvent> found;
    bool inStep = step.empty();
    for (const HostEvent& event : events) {
        if (event.size() >= 2 && event[1] == step && (event[0] == "begin" || event[0] == "end"))
            inStep = event[0] == "begin";
        else if (inStep && event[0] == "call")
            found.emplace_back(event.begin() + 1, event.end());
    }
    return found;
}

std::vector<std::string> HostRun::results(const std::string& step) const {
    std::vector<std::string> found;
    for (const HostEvent& event : events)
        if (event.size() >= 2 && event[0] == "end" && event[1] == step)
            found.push_back(event.size() >= 3 ? event[2] : "");
    return found;
}
