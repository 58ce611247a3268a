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

UINT consoleCodePage = 0;

void restoreConsole() {
    SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

std::vector<std::string> utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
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
