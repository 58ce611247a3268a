#include "host/host_functions.h"

#include "platform/library.h"

#define GLZT_DEFINE_HOST_FUNCTION(name, type) type name = nullptr;
GLZT_HOST_FUNCTIONS(GLZT_DEFINE_HOST_FUNCTION)
#undef GLZT_DEFINE_HOST_FUNCTION

namespace {

const char* const hostExecutableNames[] = {"GyroLumenZT.exe", "GyroLumen.exe"};

template <typename Function>
void bind(Module* host, const char* name, Function& variable) {
    // Through the generic function type, which converts to any other.
    variable = reinterpret_cast<Function>(findSymbol(host, name));
}

}  // namespace

bool loadHostFunctions() {
    // The host's executable, already loaded: nothing is loaded and no
    // reference taken.
    Module* host = nullptr;
    for (const char* name : hostExecutableNames) {
        host = findLoadedModule(name);
        if (host) break;
    }
    if (!host) return false;

    bind(host, "ztGetVersionOfGyroLumenZT", ztGetVersionOfGyroLumenZT);
    if (!ztGetVersionOfGyroLumenZT) return false;

    // Every other name, in list order; a missing export leaves its entry empty.
#define GLZT_BIND_HOST_FUNCTION(name, type) \
    if (static_cast<void*>(&name) != static_cast<void*>(&ztGetVersionOfGyroLumenZT)) \
        bind(host, #name, name);
    GLZT_HOST_FUNCTIONS(GLZT_BIND_HOST_FUNCTION)
#undef GLZT_BIND_HOST_FUNCTION
    return true;
}

void showMessage(const char* text) {
    if (ztMessageBox) ztMessageBox(text);
}

void logText(const char* text) {
    if (ztLogText) ztLogText(text);
}
