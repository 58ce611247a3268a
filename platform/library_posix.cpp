#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

// A Module is the loaded object's entry in the dynamic linker's list; a
// handle for the calls that want one is asked for when it is needed.

namespace {

// Kept without allocating, so that a failing look-up cannot fail further.
char lastError[512] = "";

void saveError(const char* text, const char* name = "") {
    std::snprintf(lastError, sizeof lastError, "%s%s", text ? text : "unknown error", name);
}

const char* fileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The executable's own entry in the list of loaded objects has an empty name;
// its file name comes from /proc/self/exe.
bool executableNamed(const char* name) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return strcasecmp(fileNameOf(path), name) == 0;
}

bool isExecutable(const link_map* map) {
    return !map->l_name || !*map->l_name;
}

link_map* firstLoadedObject() {
    void* self = dlopen(nullptr, RTLD_LAZY);  // the main program; never unloaded
    link_map* map = nullptr;
    if (!self || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

// A handle of the loaded object map: the main program's, or a new reference
// to the object (RTLD_NOLOAD finds it by the name it was loaded under), which
// releaseHandle drops again.
void* handleOf(const link_map* map) {
    return isExecutable(map) ? dlopen(nullptr, RTLD_LAZY) : dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
}

void releaseHandle(const link_map* map, void* handle) {
    if (handle && !isExecutable(map)) dlclose(handle);
}

}  // namespace

Module* findLoadedModule(const char* name) {
    if (!name) {
        saveError("no module name");
        return nullptr;
    }
    link_map* executable = firstLoadedObject();
    if (!executable) {
        saveError(dlerror());
        return nullptr;
    }
    if (executableNamed(name)) return reinterpret_cast<Module*>(executable);
    for (link_map* map = executable->l_next; map; map = map->l_next) {
        if (map->l_name && *map->l_name && strcasecmp(fileNameOf(map->l_name), name) == 0)
            return reinterpret_cast<Module*>(map);
    }
    saveError("no loaded module is named ", name);
    return nullptr;
}

Module* openLibrary(const char* path) {
    // dlopen would search the system's library path for a bare file name.
    const std::string file = std::strchr(path, '/') ? path : std::string("./") + path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0) return reinterpret_cast<Module*>(map);
    saveError(dlerror());
    if (handle) dlclose(handle);
    return nullptr;
}

Module* openSystemLibrary(const char* name) {
    if (!name || std::strchr(name, '/')) {
        saveError("not a library's file name: ", name ? name : "");
        return nullptr;
    }
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0) return reinterpret_cast<Module*>(map);
    saveError(dlerror());
    if (handle) dlclose(handle);
    return nullptr;
}

ExportedFunction findSymbol(Module* module, const char* name) {
    if (!module || !name) {
        saveError("no module or no name to look up");
        return nullptr;
    }
    link_map* wanted = reinterpret_cast<link_map*>(module);
    void* handle = handleOf(wanted);
    if (!handle) {
        saveError(dlerror());
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) saveError(dlerror());
    // dlsym also searches the object's dependencies; keep only what the
    // module itself defines.
    Dl_info info;
    link_map* owner = nullptr;
    if (symbol && (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
                   owner != wanted)) {
        saveError("the module itself does not define ", name);
        symbol = nullptr;
    }
    releaseHandle(wanted, handle);
    return reinterpret_cast<ExportedFunction>(symbol);
}

void closeLibrary(Module* module) {
    if (!module) return;
    link_map* map = reinterpret_cast<link_map*>(module);
    // The reference handleOf takes, and then the one openLibrary took.
    void* handle = handleOf(map);
    if (!handle || isExecutable(map)) return;
    dlclose(handle);
    dlclose(handle);
}

std::string libraryError() {
    return lastError;
}
