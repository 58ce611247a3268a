#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

namespace {

// A wide text in generalized UTF-8: a surrogate pair as its code point, an
// unpaired surrogate as itself.
std::string utf8FromWide(const wchar_t* text) {
    std::string result;
    for (; *text; ++text) {
        unsigned long point = static_cast<unsigned short>(*text);
        const unsigned long next = static_cast<unsigned short>(text[1]);
        if (point >= 0xD800 && point < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (next - 0xDC00);
            ++text;
        }
        if (point < 0x80) {
            result += static_cast<char>(point);
        } else if (point < 0x800) {
            result += static_cast<char>(0xC0 | point >> 6);
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            result += static_cast<char>(0xE0 | point >> 12);
            result += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | point >> 18);
            result += static_cast<char>(0x80 | (point >> 12 & 0x3F));
            result += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            result += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return result;
}

// The C runtime's reading of the command line (msvcrt's, which MinGW-w64
// links): with doWildCard set, each unquoted argument with '*' or '?' is
// replaced by the names it matches, in the runtime's order, and kept as it
// is when it matches none, as for any console program of that runtime.
struct RuntimeStartupInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment, int doWildCard,
                              RuntimeStartupInfo* startupInfo);

UINT consoleCodePage = 0;

void restoreConsole() {
    SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

// Wildcards expanded as the C runtime expands them (a shell on Windows
// leaves that to the program); the runtime keeps what it made.
std::vector<std::string> utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    RuntimeStartupInfo startupInfo = {0};
    if (__wgetmainargs(&count, &wide, &environment, 1, &startupInfo) >= 0 && wide) {
        for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
        return arguments;
    }
    wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void useUtf8Console() {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsole);
}
