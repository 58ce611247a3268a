/*
 * Both parts are cut at the one index that fileNameStart finds, so folder part plus file name
 * gives back the path unchanged.
 */
#include "platform/paths.h"

std::size_t fileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of(pathSeparators);
    if (separator != std::string::npos) return separator + 1;
#if defined(_WIN32)
    const char drive = path.size() >= 2 ? path[0] : '\0';
    // Reached only without a separator: "C:map.smp" splits after "C:", while "1:map.smp" stays
    // whole because a digit is no drive letter.
    if (path.size() >= 2 && path[1] == ':' && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')))
        return 2;
#endif
    return 0;
}

std::string folderPart(const std::string& path) {
    return path.substr(0, fileNameStart(path));
}

std::string fileNamePart(const std::string& path) {
    return path.substr(fileNameStart(path));
}

std::size_t systemPathLength(const std::string& path) {
#if defined(_WIN32)
    // Every character but a continuation byte begins one unit; one of four
    // bytes is two (a surrogate pair).
    std::size_t units = 0;
    for (unsigned char c : path) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
#else
    return path.size();
#endif
}
