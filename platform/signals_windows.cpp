#include "platform/signals.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"

// The console's events (Ctrl+C, Ctrl+Break, the console closed, the user
// logging off, the system shutting down) come on a thread of their own. Its
// handler removes the temporary files named and ends the program as Ctrl+C
// does; the files are made so that they may be removed while still open
// (openNewFile), and vanish when the program's handles close at its end.
// Windows has no signal that a file-size limit raises.

namespace {

// Held by SignalsHeld for the moves; an event that finds it held waits for
// them and then lets the program finish.
SRWLOCK movesLock = SRWLOCK_INIT;
// Guards the names, which the handler reads on its own thread.
SRWLOCK namesLock = SRWLOCK_INIT;
std::vector<std::string> names;
// Written on standard error before the program ends; guarded by namesLock.
std::string report;

// The status of a program that Ctrl+C ended.
const UINT interruptedStatus = 0xC000013A;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (!TryAcquireSRWLockExclusive(&movesLock)) {
        // The moves have begun: they end, and the program finishes as it
        // would have without the event.
        AcquireSRWLockExclusive(&movesLock);
        ReleaseSRWLockExclusive(&movesLock);
        return TRUE;
    }
    // Kept until the end, so that no move can begin now.
    AcquireSRWLockExclusive(&namesLock);
    for (const std::string& name : names) removeFile(name.c_str());
    if (!report.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written,
                  nullptr);
    }
    ExitProcess(interruptedStatus);
}

}  // namespace

void cleanUpOnSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool removeOnSignal(const char* file) {
    AcquireSRWLockExclusive(&namesLock);
    bool kept = true;
    try {
        if (file)
            names.emplace_back(file);
        else
            names.clear();
    } catch (...) {
        kept = false;
    }
    ReleaseSRWLockExclusive(&namesLock);
    return kept;
}

void keepOnSignal(const char* file) {
    AcquireSRWLockExclusive(&namesLock);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == file) {
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    ReleaseSRWLockExclusive(&namesLock);
}

SignalsHeld::SignalsHeld() {
    AcquireSRWLockExclusive(&movesLock);
}

SignalsHeld::~SignalsHeld() {
    ReleaseSRWLockExclusive(&movesLock);
}

void reportOnSignal(const std::string& text) {
    AcquireSRWLockExclusive(&namesLock);
    try {
        report = text;
    } catch (...) {
        report.clear();
    }
    ReleaseSRWLockExclusive(&namesLock);
}
