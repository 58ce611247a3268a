// How the system writes a path: the characters that separate its parts, the
// drive prefix that may open it ("C:", Windows only), the wildcards that no
// name may hold, and the longest path that the plug-in and the tool take.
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

// The wildcards of a Windows command line, which no Windows name may hold.
constexpr const char windowsWildcards[] = "*?";

// The wildcards that no name of this system may hold: on Windows its
// wildcards; elsewhere none, where a name may hold any character but '/'
// and the shell expands patterns before a program starts.
#if defined(_WIN32)
constexpr const char* nameWildcards = windowsWildcards;
#else
constexpr const char* nameWildcards = "";
#endif

// The longest path of the plug-in, in bytes: the host's file dialogs hand
// over no longer ones.
constexpr std::size_t maxPathLength = 511;

// The longest path that the system takes, as systemPathLength counts it:
// on Windows 32767 UTF-16 units (its long paths), elsewhere 4095 bytes.
#if defined(_WIN32)
constexpr std::size_t systemPathLimit = 32767;
constexpr const char systemPathUnits[] = "UTF-16 units";
#else
constexpr std::size_t systemPathLimit = 4095;
constexpr const char systemPathUnits[] = "bytes";
#endif

// The length of path (UTF-8 on Windows) as the system counts it.
std::size_t systemPathLength(const std::string& path);

// Where the file-name part of path begins: after its last separator, or
// after a drive prefix that no separator follows; 0 when it has neither.
std::size_t fileNameStart(const std::string& path);

// The folder part of path, through its last separator or its drive prefix
// ("" when it has neither): a prefix to which a file name can be added.
std::string folderPart(const std::string& path);

// The part of path after its folder part.
std::string fileNamePart(const std::string& path);

#endif
