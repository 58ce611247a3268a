// The command-line tool's program: tessaweld COMMAND [ARGUMENT]...
#include <exception>
#include <new>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "tool/tool.h"

int main(int argc, char** argv) {
    // Started from Explorer, with a window that closes as the tool ends; a
    // console that standard input does not read holds no person to wait for.
    const bool ownConsole = consoleIsOwn() && inputIsTerminal();
    int code = exitFailure;
    try {
        // Names as the system has them, whatever the code page.
        useUtf8FileNames();
        useUtf8Console();
        // Merges of thousands of files keep as many open as they may.
        raiseOpenFilesLimit();
        code = runCommandLine(commandArguments(argc, argv), ownConsole);
    } catch (const std::bad_alloc&) {
        printError("there is not enough memory");
    } catch (const std::exception& error) {
        printError(error.what());
    }
    if (ownConsole) {
        askForKeyToClose();
        waitForKeyPress();
    }
    return code;
}
