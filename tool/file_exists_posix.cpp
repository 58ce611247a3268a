/*
 * Tells whether a name is taken; lstat counts even a dangling symbolic link.
 */
#include <sys/stat.h>

#include "tool/tool.h"

bool fileExists(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0;
}
