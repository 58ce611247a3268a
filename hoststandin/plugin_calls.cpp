// The host's calls into a plug-in object: initPlugin, execute and delete. On
// Windows this file is compiled by clang for the MSVC ABI, the real host's,
// and linked into the MinGW-built stand-in, so that every run of the stand-in
// calls the plug-in object through the table of virtual operations that the
// host's compiler lays out. It includes nothing, so that it compiles for that
// target without a library of its own, and offers plain C functions, whose
// calls mean the same to both compilers.

// The host's own view of a plug-in object, declared here and not taken from
// the plug-in's header: the virtual destructor, execute and initPlugin, in
// that order. It stays out of an unnamed namespace: there the compiler would
// know that no class derives from it and call the pure operations directly.
class HostPluginInterface {
public:
    virtual ~HostPluginInterface() = default;
    virtual bool execute() = 0;
    virtual bool initPlugin() = 0;
};

extern "C" {

bool standinInitPlugin(void* plugin) { return static_cast<HostPluginInterface*>(plugin)->initPlugin(); }

bool standinExecute(void* plugin) { return static_cast<HostPluginInterface*>(plugin)->execute(); }

void standinDeletePlugin(void* plugin) { delete static_cast<HostPluginInterface*>(plugin); }

}
