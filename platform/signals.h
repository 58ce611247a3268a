// Ending a program cleanly on the signals that stop it from outside: the
// files named for it (temporary ones) are removed before the program ends,
// a step that must not be cut in two holds them off until it is done, and a
// limit on the size of files makes a write fail instead of ending the
// program. signals_posix.cpp and signals_windows.cpp implement the
// platform's part.
#ifndef TESSAWELD_PLATFORM_SIGNALS_H
#define TESSAWELD_PLATFORM_SIGNALS_H

#include <functional>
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

// Runs step, which makes a file and names it for removal (or forgets a
// name), as one step as far as the signals and events of cleanUpOnSignals
// go: on this thread they wait until it is done, and a handler on another
// thread waits for it before it removes the files named, so that no file
// made here is left unnamed. When the program is already ending by such a
// signal, step is not run: the thread waits for the end.
void withSignalsWaiting(const std::function<void()>& step);

// While one lives, the signals and events of cleanUpOnSignals are held: one
// that comes meanwhile neither removes a file nor ends the program. For a
// step that must not be cut in two: the moves of finished files to their
// names (all of them or, when the signal came first, none), or a line of a
// report. One made while another lives on the same thread is part of it.
// When the last hold ends, those that came stay pending, too late to stop
// what the holds guarded: endOnHeldSignal acts on them, and so does the next
// such signal. A program that asks nothing of them (one command, whose moves
// are its last step) goes on to its end as though none came.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// When a signal or event of cleanUpOnSignals came while the signals were
// held and is pending, ends the program by it now, as it would have ended
// then: the files named are removed, the report written, and the program
// ends as that signal ends a program. While holds still live on other
// threads, no hold begins any more and it returns: the thread of the last of
// them is to call it again once its hold has ended (and its report is
// written), and that call ends the program. Returns at once when none is
// pending. For a program that goes on past the steps held, which such a
// signal is to stop at the next step (a batch, after each job). Not to be
// called in a hold.
void endOnHeldSignal();

// From now on (on true, until false), a signal or event of cleanUpOnSignals
// that comes after a hold has ended, before its thread has called
// endOnHeldSignal, waits for that call too, as one that comes during the
// hold does; and a thread in that span may begin holds after the end was
// asked for. For a program that tells what each hold moved once the hold has
// ended (a batch names each job done): nothing moved goes untold.
void endOnlyWhenAsked(bool on);

// A text that such a signal writes on standard error after the files are
// removed, before the program ends; it replaces the one before, and "" is
// none. Any thread may set it, one at a time; a text of any length is kept
// (but for want of memory, when the one before stays).
void reportOnSignal(const std::string& text);

#endif
