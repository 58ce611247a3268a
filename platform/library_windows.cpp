#include "platform/library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// A Module is the module's HMODULE.

namespace {

char lastError[600] = "";

// Saves the text of the error that the failing call just left.
void saveError() {
    const DWORD code = GetLastError();
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
    std::snprintf(lastError, sizeof lastError, "error %lu%s%s", static_cast<unsigned long>(code),
                  length > 0 ? ": " : "", text);
}

// For a call refused here before the system's call is made.
void saveInvalidArgument() {
    SetLastError(ERROR_INVALID_PARAMETER);
    saveError();
}

HMODULE handleOf(Module* module) {
    return reinterpret_cast<HMODULE>(module);
}

}  // namespace

Module* findLoadedModule(const char* name) {
    // With no name, GetModuleHandleA would give the executable.
    if (!name) {
        saveInvalidArgument();
        return nullptr;
    }
    // GetModuleHandleA neither loads the module nor adds to its count.
    HMODULE module = GetModuleHandleA(name);
    if (!module) saveError();
    return reinterpret_cast<Module*>(module);
}

Module* openLibrary(const char* path) {
    HMODULE module = LoadLibraryA(path);
    if (!module) saveError();
    return reinterpret_cast<Module*>(module);
}

Module* openSystemLibrary(const char* name) {
    if (!name || std::strpbrk(name, "/\\:")) {
        saveInvalidArgument();
        return nullptr;
    }
    // The application's folder and System32, not the current folder.
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) saveError();
    return reinterpret_cast<Module*>(module);
}

ExportedFunction findSymbol(Module* module, const char* name) {
    // With no module, GetProcAddress would search the executable.
    if (!module || !name) {
        saveInvalidArgument();
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(handleOf(module), name);
    if (!symbol) saveError();
    return reinterpret_cast<ExportedFunction>(symbol);
}

void closeLibrary(Module* module) {
    if (module) FreeLibrary(handleOf(module));
}

std::string libraryError() {
    return lastError;
}
