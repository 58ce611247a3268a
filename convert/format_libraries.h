// How the conversions reach the NIfTI-2 library. The tool links Debian's
// static archive into itself (format_libraries_linked.cpp). The Python
// module cannot: that archive is not position-independent code. Its build
// defines the library's functions that the conversions call as forwarders
// (nifti2_loaded.cpp) to the system's shared library, loaded the first time
// a conversion needs it, so that the
// module imports and reads SMP files on a machine without them, and a
// conversion there fails with a sentence that says what to install.
#ifndef TESSAWELD_CONVERT_FORMAT_LIBRARIES_H
#define TESSAWELD_CONVERT_FORMAT_LIBRARIES_H

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/library.h"

// The library keeps its settings in globals of the process: one thread at
// a time may use it, from its first setting to the last use of what it
// read, holding its lock.
std::mutex& nifti2LibraryLock();

// Whether the library can be called; if not, why, as the end of a
// sentence: "the NIfTI-2 library could not be loaded (...): install ...".
bool nifti2LibraryReady(std::string& why);

// A system library loaded once for the whole process and never unloaded,
// with the functions the conversions call from it.
class FormatLibrary {
public:
    // Loads the library of that file name and finds every function named;
    // ready() tells whether all of that succeeded.
    FormatLibrary(const char* what, const char* fileName, const char* package,
                  std::initializer_list<const char*> functions);
    FormatLibrary(const FormatLibrary&) = delete;
    FormatLibrary& operator=(const FormatLibrary&) = delete;

    bool ready(std::string& why) const;
    // The function of that name, one of those given to the constructor of
    // a library that is ready.
    ExportedFunction function(const char* name) const;

private:
    struct Found {
        const char* name;
        ExportedFunction function;
    };
    std::vector<Found> functions_;
    std::string why_;  // empty when ready
};

// The library's function of that name, with the type of the declaration
// in the library's header.
template <class Declared>
Declared* formatFunction(const FormatLibrary& library, const char* name) {
    return reinterpret_cast<Declared*>(library.function(name));
}

#endif
