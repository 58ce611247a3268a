// Loading a shared library by path and finding the functions it exports, the
// way a host loads its plug-ins: dlopen and dlsym on Linux, LoadLibraryA and
// GetProcAddress on Windows. library_posix.cpp and library_windows.cpp hold
// the two versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_LIBRARY_H
#define TESSAWELD_PLATFORM_LIBRARY_H

#include <string>

struct Library;
typedef void (*LibraryProc)();

// Loads the library at path and runs its initialisation; null on failure.
Library* openLibrary(const char* path);

// The function that the library exports under name, or null.
LibraryProc findSymbol(Library* library, const char* name);

// Unloads the library; its termination runs now unless something else still
// holds it. Does nothing for null.
void closeLibrary(Library* library);

// Why the last openLibrary or findSymbol failed, for a person to read.
std::string libraryError();

#endif
