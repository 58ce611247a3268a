// Ending a program cleanly on the signals that stop it from outside: the
// files named for it (temporary ones) are removed before the program ends,
// a step that must not be cut in two holds them off until it is done, and a
// limit on the size of files makes a write fail instead of ending the
// program. signals_posix.cpp and signals_windows.cpp implement the
// platform's part.
#ifndef TESSAWELD_PLATFORM_SIGNALS_H
#define TESSAWELD_PLATFORM_SIGNALS_H

#include <string>

// From now on, an interrupt, a termination request, a hang-up or a broken
// pipe removes the files named by removeOnSignal, if any, and then ends the
// program as that signal does by default; a file-size limit reached makes
// the write fail with an error instead of ending the program. On Windows the
// console's events do the same: Ctrl+C, Ctrl+Break and the console closed.
void cleanUpOnSignals();

// A file to remove on such a signal, besides those named before; null
// forgets every one. A name longer than the room kept for one is not kept,
// and false returned (so too when no memory is left for its room). Any
// thread may add and forget names, also while a signal arrives.
bool removeOnSignal(const char* name);

// Forgets the file name, so that a signal leaves it (once it has its final
// name, or is gone).
void keepOnSignal(const char* name);

// While one lives, the signals and events of cleanUpOnSignals are held: one
// that comes meanwhile neither removes a file nor ends the program. When it
// ends, those that came are dropped, as they came too late to stop what it
// guarded, and later ones act as before. For the step that moves finished
// files to their names: all of them or, when the signal came first, none.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// A text that such a signal writes on standard error after the files are
// removed, before the program ends; it replaces the one before, and "" is
// none. Any thread may set it, one at a time.
void reportOnSignal(const std::string& text);

#endif
