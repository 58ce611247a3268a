#include "platform/library.h"

#include <dlfcn.h>

#include <cstring>

Library* openLibrary(const char* path) {
    // dlopen would search the system's library path for a bare file name.
    const std::string file = std::strchr(path, '/') ? path : std::string("./") + path;
    return static_cast<Library*>(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL));
}

LibraryProc findSymbol(Library* library, const char* name) {
    return reinterpret_cast<LibraryProc>(dlsym(library, name));
}

void closeLibrary(Library* library) {
    if (library) dlclose(library);
}

std::string libraryError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}
