// Modules of this process: finding one that is loaded already, loading a
// shared library by path the way a host loads its plug-ins, and finding the
// functions a module exports. library_posix.cpp and library_windows.cpp hold
// the two versions; the build picks one.
//
// A failing call saves why it failed, at once, for libraryError to give.
// There is one such text for the whole process: read it on the thread that
// made the failing call, before another of these calls fails.
#ifndef TESSAWELD_PLATFORM_LIBRARY_H
#define TESSAWELD_PLATFORM_LIBRARY_H

#include <string>

struct Module;
typedef void (*ExportedFunction)();

// The running executable when its file name equals name, else an already
// loaded module of that file name (ASCII case ignored, as Windows does), or
// null. Loads nothing and takes no reference: the module stays usable while
// whatever loaded it keeps it loaded.
Module* findLoadedModule(const char* name);

// Loads the library at path and runs its initialisation; null on failure.
Module* openLibrary(const char* path);

// Loads the system's shared library of that file name (on Linux its soname,
// such as libz.so.1), from wherever the system finds its libraries, and
// runs its initialisation; null on failure and for a name with a folder.
Module* openSystemLibrary(const char* name);

// The function that module itself exports under name (not one of the modules
// it depends on), or null.
ExportedFunction findSymbol(Module* module, const char* name);

// Unloads a library that openLibrary loaded; its termination runs now unless
// something else still holds it. Does nothing for null.
void closeLibrary(Module* module);

// Why the last of these calls that failed did, for a person to read.
std::string libraryError();

#endif
