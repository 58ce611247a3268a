#include "platform/library.h"

#include <windows.h>

Library* openLibrary(const char* path) {
    return reinterpret_cast<Library*>(LoadLibraryA(path));
}

LibraryProc findSymbol(Library* library, const char* name) {
    return reinterpret_cast<LibraryProc>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void closeLibrary(Library* library) {
    if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

std::string libraryError() {
    DWORD code = GetLastError();
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
    return "error " + std::to_string(code) + (length > 0 ? ": " + std::string(text) : std::string());
}
