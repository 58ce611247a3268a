// The host's exported operations, under their plain names. The six that a
// plug-in calls behave as the host's do; every other one only shows that it
// was called. Test builds export fewer names: TESSAWELD_STANDIN_EXPORTS_VERSION
// and TESSAWELD_STANDIN_EXPORTS_OTHERS (each 0 or 1, default 1) say whether
// ztGetVersionOfGyroLumenZT and the other 189 are exported; a name that is
// not exported is still defined, but the plug-in cannot find it.
#include <type_traits>

#include "host/host_function_list.h"
#include "hoststandin/standin.h"

#if defined(_WIN32)
#define STANDIN_EXPORTED __declspec(dllexport)
#define STANDIN_HIDDEN
#else
#define STANDIN_EXPORTED __attribute__((visibility("default")))
#define STANDIN_HIDDEN __attribute__((visibility("hidden")))
#endif

#ifndef TESSAWELD_STANDIN_EXPORTS_VERSION
#define TESSAWELD_STANDIN_EXPORTS_VERSION 1
#endif
#ifndef TESSAWELD_STANDIN_EXPORTS_OTHERS
#define TESSAWELD_STANDIN_EXPORTS_OTHERS 1
#endif

#if TESSAWELD_STANDIN_EXPORTS_VERSION
#define VERSION_EXPORT STANDIN_EXPORTED
#else
#define VERSION_EXPORT STANDIN_HIDDEN
#endif
#if TESSAWELD_STANDIN_EXPORTS_OTHERS
#define OTHER_EXPORT STANDIN_EXPORTED
#else
#define OTHER_EXPORT STANDIN_HIDDEN
#endif

extern "C" {

VERSION_EXPORT void ztGetVersionOfGyroLumenZT(int* major, int* minor, int* third) {
    hostGetVersion(major, minor, third);
}
OTHER_EXPORT void ztShowLogTab() { hostShowLogTab(); }
OTHER_EXPORT void ztLogText(const char* text) { hostLogText(text); }
OTHER_EXPORT void ztMessageBox(const char* text) { hostMessageBox(text); }
OTHER_EXPORT int ztGetOpenFileName(const char* title, const char* second, const char* filter,
                                   char* path) {
    return hostFileDialog("ztGetOpenFileName", title, second, filter, path);
}
OTHER_EXPORT int ztGetSaveFileName(const char* title, const char* second, const char* filter,
                                   char* path) {
    return hostFileDialog("ztGetSaveFileName", title, second, filter, path);
}

// Every operation of the plain procedure type does nothing but record its
// call; the six typed ones are written out above.
#define STANDIN_STUB(name, type) STANDIN_STUB_##type(name)
#define STANDIN_STUB_HostProc(name) \
    OTHER_EXPORT void name() { hostOtherCall(#name); }
#define STANDIN_STUB_ZtGetVersionFn(name)
#define STANDIN_STUB_ZtShowLogTabFn(name)
#define STANDIN_STUB_ZtTextFn(name)
#define STANDIN_STUB_ZtFileDialogFn(name)
GLZT_HOST_FUNCTIONS(STANDIN_STUB)

}  // extern "C"

// Every name of the list is defined above, with the type the plug-in expects.
#define STANDIN_CHECK(name, type) \
    static_assert(std::is_same<decltype(&name), type>::value, #name " has the wrong type");
GLZT_HOST_FUNCTIONS(STANDIN_CHECK)
