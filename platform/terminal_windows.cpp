/*
 * Takes a stream for a terminal only when GetConsoleMode accepts its handle, which it does not for
 * a file or pipe.
 */
#include "platform/terminal.h"

#include <windows.h>

bool inputIsTerminal() {
    // Not _isatty, which also holds for the NUL device.
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool outputIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool errorIsTerminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool consoleIsOwn() {
    DWORD processes[2];
    // Room for two is enough: with more processes the call returns the larger count needed, still
    // not 1.
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKeyPress() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(input, &mode)) return;
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record;
    DWORD read = 0;
    // Key releases and mouse or window events are read and passed over.
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
}
