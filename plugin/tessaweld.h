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

// The host deletes the object through the table's first slot, where MSVC
// puts one deleting destructor. Other compilers for Windows (MinGW's g++,
// clang for windows-gnu) give a virtual destructor two slots and would move
// execute and initPlugin, so their builds spell that slot out as destroy,
// which does what MSVC's does: it destroys the object, frees its memory with
// the library's own delete when bit 0 of flags is set, and returns the
// object's address. The destructor is not virtual there, or it would take two
// slots again; code that ends a plug-in object's life holds it as a
// tessaweld. (MSVC may put a vector deleting destructor in that slot, whose
// bit 1 means delete[]; the host never deletes an array of plug-in objects,
// so bit 1 never matters.)
#if defined(_WIN32) && !defined(_MSC_VER)
#define GLZT_EXPLICIT_DELETING_DESTRUCTOR 1
#else
#define GLZT_EXPLICIT_DELETING_DESTRUCTOR 0
#endif

class GLZT_EXPORT GLZTPluginInterface {
public:
    GLZTPluginInterface();
    GLZTPluginInterface(const GLZTPluginInterface& other);
#if GLZT_EXPLICIT_DELETING_DESTRUCTOR
    virtual GLZTPluginInterface* destroy(unsigned int flags) = 0;
#else
    virtual ~GLZTPluginInterface();
#endif
    GLZTPluginInterface& operator=(const GLZTPluginInterface& other);

    virtual bool execute() = 0;
    virtual bool initPlugin() = 0;

#if GLZT_EXPLICIT_DELETING_DESTRUCTOR
protected:
    // Not public: a delete through the base could not reach the object's
    // own destructor here.
    ~GLZTPluginInterface();
#endif
};

class GLZT_EXPORT tessaweld final : public GLZTPluginInterface {
public:
    tessaweld();
#if GLZT_EXPLICIT_DELETING_DESTRUCTOR
    ~tessaweld();
    GLZTPluginInterface* destroy(unsigned int flags) override {
        GLZTPluginInterface* const self = this;
        if (flags & 1u)
            delete this;
        else
            this->~tessaweld();
        return self;
    }
#else
    ~tessaweld() override;
#endif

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
