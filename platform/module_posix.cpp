#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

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

link_map* firstLoadedObject() {
    void* self = dlopen(nullptr, RTLD_LAZY);  // the main program; never unloaded
    link_map* map = nullptr;
    if (!self || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

}  // namespace

HMODULE GetModuleHandleA(const char* name) {
    if (!name) return nullptr;
    link_map* executable = firstLoadedObject();
    if (!executable) return nullptr;
    if (executableNamed(name)) return reinterpret_cast<HMODULE>(executable);
    for (link_map* map = executable->l_next; map; map = map->l_next) {
        if (map->l_name && *map->l_name && strcasecmp(fileNameOf(map->l_name), name) == 0)
            return reinterpret_cast<HMODULE>(map);
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    link_map* wanted = reinterpret_cast<link_map*>(module);
    // A handle for the look-up: the main program, or the object itself, which
    // is already loaded, so RTLD_NOLOAD only adds a reference we drop again.
    bool isExecutable = !wanted->l_name || !*wanted->l_name;
    void* handle = isExecutable ? dlopen(nullptr, RTLD_LAZY)
                                : dlopen(wanted->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* symbol = dlsym(handle, name);
    // dlsym also searches the object's dependencies; keep only what the
    // module itself defines.
    Dl_info info;
    link_map* owner = nullptr;
    if (symbol && (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
                   owner != wanted))
        symbol = nullptr;
    if (!isExecutable) dlclose(handle);
    return reinterpret_cast<FARPROC>(symbol);
}
