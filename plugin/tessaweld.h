// The plug-in's face to the host: the abstract plug-in interface, the plug-in
// class and the exported functions. The host calls the object through its
// table of virtual operations, in this slot order: destructor, execute,
// initPlugin. This header includes nothing, so that the layout the host sees
// can be checked with any compiler for any target.
#ifndef TESSAWELD_PLUGIN_H
#define TESSAWELD_PLUGIN_H

#if defined(_WIN32)
#define GLZT_EXPORT __declspec(dllexport)
#else
#define GLZT_EXPORT __attribute__((visibility("default")))
#endif

class GLZT_EXPORT GLZTPluginInterface {
public:
    GLZTPluginInterface();
    GLZTPluginInterface(const GLZTPluginInterface& other);
    virtual ~GLZTPluginInterface();
    GLZTPluginInterface& operator=(const GLZTPluginInterface& other);

    virtual bool execute() = 0;
    virtual bool initPlugin() = 0;
};

class GLZT_EXPORT tessaweld : public GLZTPluginInterface {
public:
    tessaweld();
    ~tessaweld() override;

    // The merge command: asks for two SMP files and an output name, merges
    // and writes. True once the merged file was written and reported.
    bool execute() override;

    // Binds the host and checks its version; true when the plug-in can run.
    bool initPlugin() override;
};

extern "C" {
GLZT_EXPORT GLZTPluginInterface* createPlugin();
GLZT_EXPORT const char* getPluginName();
GLZT_EXPORT const char* getPluginDescription();
GLZT_EXPORT const char* getAuthor();
GLZT_EXPORT const char* getHelpFile();
GLZT_EXPORT const char* getPluginVersion();
GLZT_EXPORT const char* getGUIScript();
}

// Lexicographic comparison of (major, minor, third) with the required triple.
bool versionAtLeast(int major, int minor, int third,
                    int requiredMajor, int requiredMinor, int requiredThird);

#endif
