// Ending a program cleanly on the signals that stop it from outside: the
// files named for it (temporary ones) are removed before the program ends, and a limit on
// the size of files makes a write fail instead of ending the program.
// signals_posix.cpp and signals_windows.cpp implement the platform's part.
#ifndef TESSAWELD_PLATFORM_SIGNALS_H
#define TESSAWELD_PLATFORM_SIGNALS_H

#include <string>

// From now on, an interrupt, a termination request or a hang-up removes the
// files named by removeOnSignal, if any, and then ends the program as that
// signal does by default; a file-size limit reached makes the write fail
// with an error instead of ending the program.
void cleanUpOnSignals();

// A file to remove on such a signal, besides those named before; null
// forgets every one. A name longer than the room kept for one is not kept,
// and false returned.
bool removeOnSignal(const char* name);

// Forgets the file name, so that a signal leaves it (once it has its final
// name, or is gone).
void keepOnSignal(const char* name);

// For a program whose threads name files at once: as cleanUpOnSignals, but
// the signals are taken by a thread of their own, which removes the files
// only when no thread is changing their names, and ends the program; called
// before any other thread starts, as those take their signal mask from the
// caller.
void cleanUpOnSignalsFromThread();

// A text to write on standard error when such a signal ends the program,
// after the files are removed; it replaces the one before.
void reportOnSignal(const std::string& text);

#endif
