// Running a program as a child process and waiting for it to end, as the
// end-to-end tests run the host stand-in and the tool. Only the tests use it.
// process_posix.cpp and process_windows.cpp hold the two versions; the build
// picks one.
#ifndef TESSAWELD_PLATFORM_PROCESS_H
#define TESSAWELD_PLATFORM_PROCESS_H

#include <string>
#include <vector>

// Runs args[0] (a path; args is never empty) with the other arguments and
// waits for it to end: standard input empty, standard output into the file
// outputPath, standard error into the file errorPath, or with standard output
// when errorPath is empty. True when it ran, with its exit status in exitStatus (on Linux minus
// the signal that ended it); false when it could not be started or waited
// for, with the reason saved for processError. On Windows the arguments and
// names are read as UTF-8, and in the ANSI code page where they are not
// UTF-8.
bool runProcess(const std::vector<std::string>& args, const std::string& outputPath,
                const std::string& errorPath, int& exitStatus);

// Why the last runProcess that failed did, for a person to read.
std::string processError();

#endif
