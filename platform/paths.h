// How the system writes a path: the characters that separate its parts, the
// drive prefix that may open it ("C:", Windows only), and the longest path
// that the plug-in and the tool take.
#ifndef TESSAWELD_PLATFORM_PATHS_H
#define TESSAWELD_PLATFORM_PATHS_H

#include <cstddef>
#include <string>

// The separators between a path's parts.
#if defined(_WIN32)
constexpr const char pathSeparators[] = "/\\";
#else
constexpr const char pathSeparators[] = "/";
#endif

// The longest path, in bytes: the host's file dialogs hand over no longer
// ones, and the tool takes no longer ones either.
constexpr std::size_t maxPathLength = 511;

// Where the file-name part of path begins: after its last separator, or
// after a drive prefix that no separator follows; 0 when it has neither.
std::size_t fileNameStart(const std::string& path);

// The folder part of path, through its last separator or its drive prefix
// ("" when it has neither): a prefix to which a file name can be added.
std::string folderPart(const std::string& path);

// The part of path after its folder part.
std::string fileNamePart(const std::string& path);

#endif
