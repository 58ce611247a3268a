#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

std::FILE* openNewFile(const char* name) {
    // _O_EXCL with _O_CREAT fails on any existing name; other programs may
    // still open the file.
    int descriptor = _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file) {
        int error = errno;
        _close(descriptor);
        _unlink(name);
        errno = error;
    }
    return file;
}

bool replaceFile(const char* source, const char* target) {
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING) != 0;
}

std::int64_t openFileSize(std::FILE* file) {
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}
