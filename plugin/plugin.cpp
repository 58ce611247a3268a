/*
 * Gives the host its C entry points and the plug-in object's start and end. createPlugin makes the
 * object, while the getters hand out the descriptive texts without copying them, so a caller must
 * not free them. initPlugin binds the host's functions before it uses them, and turns down a host
 * older than 2.8.0.
 */
#include "plugin/tessaweld.h"

#include <new>

#include "host/host_functions.h"
#include "host/host_reporter.h"
#include "host/plugin_log.h"
#include "plugin/plugin_info.h"
#include "version.h"

const char pluginName[] = "Tessaweld";
const char pluginDescription[] =
    "Merges 2 SMP files, similar to the merge meshes. A merged SMP can be loaded on a merged mesh.";
const char pluginAuthor[] = "<i>TK</i>";
const char pluginHelpFile[] = "HelpFolder/index.html";
const char* const pluginVersion = tessaweldVersion;
const char pluginGUIScript[] = "";

namespace {

const int requiredHostVersion[3] = {2, 8, 0};

}  // namespace

extern "C" {
// Out of memory gives null here instead of an exception crossing the C interface.
GLZTPluginInterface* createPlugin() { return new (std::nothrow) tessaweld; }
const char* getPluginName() { return pluginName; }
const char* getPluginDescription() { return pluginDescription; }
const char* getAuthor() { return pluginAuthor; }
const char* getHelpFile() { return pluginHelpFile; }
const char* getPluginVersion() { return pluginVersion; }
const char* getGUIScript() { return pluginGUIScript; }
}

GLZTPluginInterface::GLZTPluginInterface() = default;
GLZTPluginInterface::GLZTPluginInterface(const GLZTPluginInterface&) {}
GLZTPluginInterface::~GLZTPluginInterface() = default;
GLZTPluginInterface& GLZTPluginInterface::operator=(const GLZTPluginInterface&) { return *this; }

tessaweld::tessaweld() = default;

// Logs the end even when initPlugin failed or never ran, as nothing records its result.
tessaweld::~tessaweld() {
    writeLogLine(pluginName, ">  Plugin finished!\n");
}

bool tessaweld::initPlugin() {
    try {
        // This comes first because the version function below is called through without a null
        // test.
        if (!loadHostFunctions()) return false;
        int major = 0, minor = 0, third = 0;
        ztGetVersionOfGyroLumenZT(&major, &minor, &third);
        if (!versionAtLeast(major, minor, third, requiredHostVersion[0], requiredHostVersion[1],
                            requiredHostVersion[2])) {
            sendToHost(Message::hostTooOld);
            return false;
        }
        if (ztShowLogTab) ztShowLogTab();
        writeLogLine("\n", pluginName, ">  Starting...");
        return true;
    } catch (...) {
        // An exception becomes a plain refusal, so none reaches the host.
        return false;
    }
}

// The first part that differs decides: against 2.8.0, 3.0.0 passes on major, 2.7.9 fails on minor,
// and 2.8.0 itself passes on the last comparison.
bool versionAtLeast(int major, int minor, int third,
                    int requiredMajor, int requiredMinor, int requiredThird) {
    if (major != requiredMajor) return major > requiredMajor;
    if (minor != requiredMinor) return minor > requiredMinor;
    return third >= requiredThird;
}
