// Output names: stripExtension, replaceExtension and smpFileName.
#include "smp/smp_file.h"

#include "platform/paths.h"

std::string stripExtension(const char* path) {
    if (!path || !*path) return "''";
    std::string name(path);
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts, and not one in a directory's name: "a.b/c.d.e" becomes "a.b/c.d",
    // while "a.b/c" stays whole.
    if (dot != std::string::npos && dot >= fileNameStart(name)) name.erase(dot);
    return name;
}

std::string replaceExtension(const char* path, const char* extension) {
    return stripExtension(path) + extension;
}

std::string smpFileName(const char* path) {
    // A null or empty path gives "''.smp".
    return replaceExtension(path, ".smp");
}
