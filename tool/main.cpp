// The command-line tool's program: tessaweld COMMAND [ARGUMENT]...
#include <exception>
#include <new>

#include "platform/command_line.h"
#include "platform/files.h"
#include "tool/tool.h"

int main(int argc, char** argv) {
    try {
        // Names as the system has them, whatever the code page.
        useUtf8FileNames();
        useUtf8Console();
        // Merges of thousands of files keep as many open as they may.
        raiseOpenFilesLimit();
        return runTool(utf8Arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        printError("there is not enough memory");
    } catch (const std::exception& error) {
        printError(error.what());
    }
    return exitFailure;
}
