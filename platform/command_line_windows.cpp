#include "platform/command_line.h"

#include <windows.h>

#include <cstdlib>

#include "platform/utf8.h"

namespace {

UINT consoleCodePage = 0;

void restoreConsole() {
    SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

// The line as it was typed, not the C runtime's argv: that one is read by
// the same rules, but with the wildcards of any argument expanded, those of
// option values too, and with no word of what was quoted.
std::vector<CommandArgument> commandArguments(int, char**) {
    std::vector<CommandArgument> arguments = splitWindowsCommandLine(utf8FromWide(GetCommandLineW()));
    arguments.erase(arguments.begin());
    return arguments;
}

void useUtf8Console() {
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsole);
}
