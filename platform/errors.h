// The system's errors: the code a failing call leaves, and its text in the
// system's own words. errors_posix.cpp and errors_windows.cpp hold the two
// versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_ERRORS_H
#define TESSAWELD_PLATFORM_ERRORS_H

#include <string>

// The error that the system call which failed last left: errno on Linux,
// GetLastError's code on Windows (where the file calls of files.h leave it
// too). 0 for none.
int lastSystemError();

// The system's sentence for error, as strerror or FormatMessage give it,
// without a line end or a full stop at its end.
std::string systemErrorText(int error);

#endif
