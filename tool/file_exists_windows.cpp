/*
 * Tells whether a name is taken, by a file or a directory, from its attributes.
 */
#include <windows.h>

#include "tool/tool.h"

bool fileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
