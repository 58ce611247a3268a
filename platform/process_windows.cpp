#include "platform/process.h"

#include <windows.h>

#include <memory>

namespace {

std::string lastError;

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

// A text as a wide one: read as UTF-8 when it is that, else in the ANSI code
// page, so that arguments and names of any character reach the program.
std::wstring wideText(const std::string& text) {
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int length = MultiByteToWideChar(codePage, flags, text.c_str(), -1, nullptr, 0);
        if (length <= 0) continue;
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        if (MultiByteToWideChar(codePage, flags, text.c_str(), -1, &wide[0], length) != length) continue;
        wide.resize(static_cast<std::size_t>(length - 1));
        return wide;
    }
    return std::wstring();
}

// Under Wine, CreateProcess now and then fails with ERROR_INTERNAL_ERROR
// while the machine is busy (seen when many tests run in parallel); a later
// try succeeds. Only that error is tried again, a few times.
const int startAttempts = 5;

}  // namespace

bool runProcess(const std::vector<std::string>& args, const std::string& outputPath,
                const std::string& errorPath, int& exitStatus) {
    std::string commandLine;
    for (const std::string& argument : args)
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(argument);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    Handle input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr));
    Handle output(CreateFileW(wideText(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle error(errorPath.empty() ? nullptr
                                   : CreateFileW(wideText(errorPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                 &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE || output.get() == INVALID_HANDLE_VALUE ||
        error.get() == INVALID_HANDLE_VALUE) {
        lastError = "cannot set up the standard files of " + args[0] + ": error " +
                    std::to_string(GetLastError());
        return false;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = errorPath.empty() ? output.get() : error.get();
    PROCESS_INFORMATION process = {};
    for (int attempt = 1;; ++attempt) {
        std::wstring line = wideText(commandLine);  // CreateProcess may write into it
        if (CreateProcessW(wideText(args[0]).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process))
            break;
        const DWORD code = GetLastError();
        if (code != ERROR_INTERNAL_ERROR || attempt == startAttempts) {
            lastError = "cannot start " + args[0] + ": error " + std::to_string(code);
            return false;
        }
        Sleep(100 * attempt);
    }
    Handle processHandle(process.hProcess), threadHandle(process.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status)) {
        lastError = "lost the child process " + args[0] + ": error " + std::to_string(GetLastError());
        return false;
    }
    exitStatus = static_cast<int>(status);
    return true;
}

std::string processError() {
    return lastError;
}
