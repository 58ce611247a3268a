#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::FILE* openNewFile(const char* name) {
    // O_EXCL with O_CREAT fails on any existing name and never follows a link.
    int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) {
        int error = errno;
        close(descriptor);
        unlink(name);
        errno = error;
    }
    return file;
}

bool replaceFile(const char* source, const char* target) {
    return std::rename(source, target) == 0;
}

std::int64_t openFileSize(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}
