// The system's errors for a name that is not there, as lastSystemError
// (platform/errors.h) gives them: on Windows its own codes, which tell a
// missing file from a missing folder; elsewhere errno's ENOENT for both.
#ifndef TESSAWELD_TESTS_SUPPORT_SYSTEM_ERRORS_H
#define TESSAWELD_TESTS_SUPPORT_SYSTEM_ERRORS_H

#include <cerrno>

#ifdef _WIN32
const int noSuchFile = 2;    // ERROR_FILE_NOT_FOUND
const int noSuchFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
const int noSuchFile = ENOENT;
const int noSuchFolder = ENOENT;
#endif

#endif
