// FormatLibrary: a library of the formats loaded from the system.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/format_libraries.h"

FormatLibrary::FormatLibrary(const char* what, const char* fileName, const char* package,
                             std::initializer_list<const char*> functions) {
    Module* module = openSystemLibrary(fileName);
    if (!module) {
        why_ = std::string(what) + " could not be loaded (" + libraryError() + "): install " + package;
        return;
    }
    for (const char* name : functions) {
        const ExportedFunction function = findSymbol(module, name);
        if (!function) {
            why_ = std::string(what) + " " + fileName + " has no function " + name + ": install " + package;
            return;
        }
        functions_.push_back({name, function});
    }
}

bool FormatLibrary::ready(std::string& why) const {
    why = why_;
    return why_.empty();
}

ExportedFunction FormatLibrary::function(const char* name) const {
    for (const Found& found : functions_)
        if (std::strcmp(found.name, name) == 0) return found.function;
    // A forwarder whose name is not in its library's list, or one called
    // although the conversion did not ask whether the library was ready.
    std::fprintf(stderr, "tessaweld: %s was called, which was not loaded\n", name);
    std::abort();
}
