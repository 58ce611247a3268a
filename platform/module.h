// Looking up modules already loaded in this process and their exports.
// Windows has GetModuleHandleA and GetProcAddress; elsewhere module_posix.cpp
// provides the same two calls with the same meaning.
#ifndef TESSAWELD_PLATFORM_MODULE_H
#define TESSAWELD_PLATFORM_MODULE_H

#if defined(_WIN32)
#include <windows.h>
#else

typedef struct ModuleHandle* HMODULE;
typedef void (*FARPROC)();

// The running executable when its file name equals name (ASCII case is
// ignored, as Windows does), else an already loaded shared object of that
// file name, else null. Loads nothing and keeps no reference.
HMODULE GetModuleHandleA(const char* name);

// The address of the symbol that module exports under name, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);

#endif
#endif
