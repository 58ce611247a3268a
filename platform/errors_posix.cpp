/*
 * Reads errno, so ask before another call can overwrite it.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

int lastSystemError() {
    return errno;
}

std::string systemErrorText(int error) {
    return std::strerror(error);
}
