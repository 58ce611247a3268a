// Whether a person may be typing: standard input is a terminal (on Windows, a
// console); and whether a person would see standard output. terminal_posix.cpp
// and terminal_windows.cpp hold the two versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_TERMINAL_H
#define TESSAWELD_PLATFORM_TERMINAL_H

bool inputIsTerminal();
bool outputIsTerminal();
// Whether a person would see standard error.
bool errorIsTerminal();

#endif
