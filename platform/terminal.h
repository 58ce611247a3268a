// Whether a person may be typing: standard input is a terminal (on Windows, a
// console); whether a person would see standard output; and a console
// window that closes with the program. terminal_posix.cpp
// and terminal_windows.cpp hold the two versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_TERMINAL_H
#define TESSAWELD_PLATFORM_TERMINAL_H

bool inputIsTerminal();
bool outputIsTerminal();
// Whether a person would see standard error.
bool errorIsTerminal();

// Whether the program has a console of its own, one that no other program
// shares (GetConsoleProcessList counts 1 on Windows): the window that the
// system opened for it as it started, from Explorer by a double click or
// with files dropped on it, which closes as it ends. Never elsewhere, where
// a terminal outlives the programs run in it.
bool consoleIsOwn();

// Waits until a key is pressed in the console of standard input, the keys
// typed before this call aside. Returns at once when standard input is no
// console, and on systems where consoleIsOwn never holds.
void waitForKeyPress();

#endif
