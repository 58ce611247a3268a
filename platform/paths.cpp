#include "platform/paths.h"

std::size_t fileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of(pathSeparators);
    if (separator != std::string::npos) return separator + 1;
#if defined(_WIN32)
    const char drive = path.size() >= 2 ? path[0] : '\0';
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
