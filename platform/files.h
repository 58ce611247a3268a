// The file operations the SMP writer and reader need beyond standard C++:
// making a new file exclusively, replacing one file by another in one step,
// and the 64-bit size of an open file. files_posix.cpp and
// files_windows.cpp implement the platform's part.
#ifndef TESSAWELD_PLATFORM_FILES_H
#define TESSAWELD_PLATFORM_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

// Creates a new, empty file named name, opened for binary writing. Fails
// (null, errno EEXIST) when anything has that name already, a symbolic link
// included: no existing file is ever opened or followed.
std::FILE* openNewFile(const char* name);

// A new file in folder (empty, or a prefix that ends in a separator) under a
// fresh name, which is stored in name; null when none could be made.
std::FILE* createTempFile(const std::string& folder, std::string& name);

// Moves source over target in one step, replacing a file that has the
// target name. True on success.
bool replaceFile(const char* source, const char* target);

// The size of an open file in bytes, -1 when it cannot be told.
std::int64_t openFileSize(std::FILE* file);

#endif
