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
// them, and the end of the program holds it to the end, so that no move
// begins once it has begun.
SRWLOCK movesLock = SRWLOCK_INIT;
// Whether an event came that nothing has acted on yet: one that found the
// moves under way. How many holds have begun and not been followed by
// endOnHeldSignal on their thread yet (those of this thread in unasked); and
// whether endOnHeldSignal found the event pending while there were such: no
// move begins any more, and the last of them to ask ends the program.
LONG heldEvent = 0;
LONG asking = 0;
thread_local LONG unasked = 0;
LONG endAsked = 0;
// With it (endOnlyWhenAsked), an event that comes while there are holds not
// asked for waits for the last of them too.
LONG askedOnly = 0;
// How deep this thread is in holds: a hold in a hold is part of it.
thread_local int holdDepth = 0;
// Held shared by withSignalsWaiting's steps; the end takes it, and keeps it
// to the end, before it takes the names, so that no file made in a step is
// left unnamed. (Taken after movesLock and before namesLock, never the other
// way.)
SRWLOCK stepsLock = SRWLOCK_INIT;
// Guards the names, which the handler reads on its own thread.
SRWLOCK namesLock = SRWLOCK_INIT;
std::vector<std::string> names;
// Written on standard error before the program ends; guarded by namesLock.
std::string report;

// The status of a program that Ctrl+C ended.
const UINT interruptedStatus = 0xC000013A;

// Removes the files named, writes the report and ends the program as Ctrl+C
// does; movesLock is this thread's.
[[noreturn]] void endByEvent() {
    AcquireSRWLockExclusive(&stepsLock);
    AcquireSRWLockExclusive(&namesLock);
    for (const std::string& name : names) removeFile(name.c_str());
    if (!report.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written,
                  nullptr);
    }
    ExitProcess(interruptedStatus);
}

// An event that holds not asked for yet are to wait for (askedOnly): the
// last of them to ask ends the program. Ctrl+C and Ctrl+Break are left to
// it; the system ends the program once the handler of any other event
// returns, so for those the handler waits, and ends the program itself if
// that thread has not by then. movesLock is this thread's, and is let go.
BOOL leaveToAskers(DWORD event) {
    InterlockedExchange(&endAsked, 1);
    ReleaseSRWLockExclusive(&movesLock);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    while (InterlockedCompareExchange(&asking, 0, 0) > 0) Sleep(1);
    AcquireSRWLockExclusive(&movesLock);
    if (InterlockedExchange(&heldEvent, 0)) endByEvent();
    ReleaseSRWLockExclusive(&movesLock);
    Sleep(INFINITE);
    return TRUE;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    InterlockedExchange(&heldEvent, 1);
    if (!TryAcquireSRWLockExclusive(&movesLock)) {
        // The moves have begun: they end first, and Ctrl+C and Ctrl+Break
        // stay pending for endOnHeldSignal. The system ends the program once
        // the handler of any other event returns, so that one acts now.
        AcquireSRWLockExclusive(&movesLock);
        if (InterlockedCompareExchange(&askedOnly, 0, 0)) return leaveToAskers(event);
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
            ReleaseSRWLockExclusive(&movesLock);
            return TRUE;
        }
        endByEvent();
    }
    if (InterlockedCompareExchange(&askedOnly, 0, 0) && InterlockedCompareExchange(&asking, 0, 0) > 0)
        return leaveToAskers(event);
    // Taken by another thread meanwhile, which ends the program once it has
    // the lock.
    if (!InterlockedExchange(&heldEvent, 0)) {
        ReleaseSRWLockExclusive(&movesLock);
        return TRUE;
    }
    endByEvent();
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

namespace {
class InStep {
public:
    InStep() { AcquireSRWLockShared(&stepsLock); }
    ~InStep() { ReleaseSRWLockShared(&stepsLock); }
    InStep(const InStep&) = delete;
    InStep& operator=(const InStep&) = delete;
};
}  // namespace

void withSignalsWaiting(const std::function<void()>& step) {
    const InStep inStep;
    step();
}

// A move that would begin once the end is asked for ends the program
// instead, or leaves that to the thread that took the event; but for one on
// a thread whose earlier hold is not asked for yet (the job that moved has
// yet to be told of), which goes on.
SignalsHeld::SignalsHeld() {
    if (holdDepth++ > 0) return;
    AcquireSRWLockExclusive(&movesLock);
    // Counted before it looks, so that endOnHeldSignal, which asks for the
    // end before it counts, either finds it or is found.
    InterlockedIncrement(&asking);
    if (InterlockedCompareExchange(&endAsked, 0, 0) && unasked == 0) {
        if (InterlockedDecrement(&asking) == 0 && InterlockedExchange(&heldEvent, 0)) endByEvent();
        ReleaseSRWLockExclusive(&movesLock);
        Sleep(INFINITE);
    }
    ++unasked;
}

SignalsHeld::~SignalsHeld() {
    if (--holdDepth > 0) return;
    ReleaseSRWLockExclusive(&movesLock);
}

void endOnlyWhenAsked(bool on) {
    InterlockedExchange(&askedOnly, on ? 1 : 0);
}

// While other threads have holds not asked for, the end waits for the last
// of them to ask, so that what each moved is told of before the program
// ends.
void endOnHeldSignal() {
    InterlockedAdd(&asking, -unasked);
    unasked = 0;
    if (!InterlockedCompareExchange(&heldEvent, 0, 0)) return;
    InterlockedExchange(&endAsked, 1);
    if (InterlockedCompareExchange(&asking, 0, 0) > 0) return;
    // Held for a moment by the handler, or by a move that begins and finds
    // the end asked for; one that began just before it was asked ends first.
    AcquireSRWLockExclusive(&movesLock);
    if (InterlockedExchange(&heldEvent, 0)) endByEvent();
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
