#include "platform/files.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <glob.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

std::FILE* openFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

std::FILE* openRegularFile(const char* name) {
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting.
    // O_NOCTTY: a terminal opened here never becomes this process's own.
    int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    int error = 0;
    if (fstat(descriptor, &status) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        // A folder is told as one, as a read of it would tell it.
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    } else {
        // Reads of a regular file never wait anyway; the flag goes, so that
        // the stream reads as any other.
        int flags = fcntl(descriptor, F_GETFL);
        if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
    }
    std::FILE* file = error ? nullptr : fdopen(descriptor, "rb");
    if (!file) {
        if (!error) error = errno;
        close(descriptor);
        errno = error;
    }
    return file;
}

int removeFile(const char* name) {
    return std::remove(name);
}

bool nameExists(const char* name) {
    struct stat status;
    return lstat(name, &status) == 0;
}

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

namespace {

// The text of the link at name; false when it cannot be read.
bool readLink(const std::string& name, std::string& text) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink(name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool findSaveTarget(const std::string& name, SaveTarget& target) {
    // As many links as the system itself follows in one name.
    const int maxLinks = 40;
    target = SaveTarget();
    target.file = name;
    for (int links = 0; links <= maxLinks; ++links) {
        struct stat status;
        // A name that cannot be looked at is left to the creation of the
        // temporary file beside it, which then fails as a plain write would.
        if (lstat(target.file.c_str(), &status) != 0) return true;
        if (!S_ISLNK(status.st_mode)) {
            target.exists = true;
            target.regular = S_ISREG(status.st_mode);
            // With the effective ids, as open itself decides: nobody may
            // write on a read-only file system or into an immutable file.
            // A file without any write permission bit is read-only for root
            // too, who could write it but is not to replace it.
            target.writable = faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) == 0;
            if (target.writable && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
                target.writable = false;
                errno = EACCES;
            }
            return true;
        }
        std::string text;
        if (!readLink(target.file, text)) return true;
        if (text.empty() || text[0] != '/') {
            // Relative to the folder that holds the link.
            text = folderPart(target.file) + text;
        }
        target.file = text;
    }
    errno = ELOOP;
    return false;
}

bool keepFileAttributes(const char* newFile, const char* oldFile) {
    struct stat old;
    if (stat(oldFile, &old) != 0) return false;
    // Owner and group first: changing them may clear the set-id bits, which
    // the permission bits then put back. A process that may not give the
    // file the old owner or group leaves it its own.
    if (chown(newFile, old.st_uid, old.st_gid) != 0 &&
        chown(newFile, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither: the new file keeps this process's owner and group.
    }
    return chmod(newFile, old.st_mode & 07777) == 0;
}

bool replaceFile(const char* source, const char* target) {
    return std::rename(source, target) == 0;
}

MoveResult moveToNewName(const char* source, const char* target) {
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return MoveResult::moved;
    if (errno == EEXIST) return MoveResult::targetExists;
    if (errno != EINVAL && errno != ENOSYS) return MoveResult::failed;
    // A file system without the no-replace rename: a new link fails on an
    // existing name as well; the old name then goes.
    if (link(source, target) != 0) return errno == EEXIST ? MoveResult::targetExists : MoveResult::failed;
    unlink(source);
    return MoveResult::moved;
}

bool flushFile(std::FILE* file, bool toDisk) {
    if (std::fflush(file) != 0) return false;
    return !toDisk || fsync(fileno(file)) == 0;
}

bool flushFolder(const std::string& folder) {
    int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // A file system that cannot flush a folder (EINVAL) keeps its entries
    // in order on its own.
    bool flushed = fsync(descriptor) == 0 || errno == EINVAL;
    close(descriptor);
    return flushed;
}

std::int64_t openFileSize(std::FILE* file) {
    struct stat status;
    // The size of a pipe or a device says nothing of what it will give.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool seekFile(std::FILE* file, std::int64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool openFileStamp(std::FILE* file, FileStamp& stamp) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return false;
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

void useUtf8FileNames() {}

std::vector<std::string> matchingFileNames(const std::string& pattern) {
    std::vector<std::string> names;
    glob_t found;
    if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            if (nameKindOf(found.gl_pathv[i]) != NameKind::folder) names.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = strcasecmp(fileNamePart(a).c_str(), fileNamePart(b).c_str());
        return order == 0 ? a < b : order < 0;
    });
    return names;
}

NameKind nameKindOf(const char* name) {
    struct stat status;
    if (stat(name, &status) != 0) return NameKind::none;
    if (S_ISREG(status.st_mode)) return NameKind::file;
    return S_ISDIR(status.st_mode) ? NameKind::folder : NameKind::device;
}

std::FILE* openDeviceForWriting(const char* name) {
    // A FIFO opened so waits for its reader, as a shell's redirection does.
    const int descriptor = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        close(descriptor);
        errno = EEXIST;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (!file) close(descriptor);
    return file;
}

namespace {

std::FILE* openStandardStream(int descriptor, const char* mode) {
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    std::FILE* file = fdopen(copy, mode);
    if (!file) close(copy);
    return file;
}

}  // namespace

std::FILE* openStandardOutputForWriting() {
    std::fflush(stdout);
    return openStandardStream(STDOUT_FILENO, "wb");
}

std::FILE* openStandardInputForReading() {
    return openStandardStream(STDIN_FILENO, "rb");
}

namespace {

bool identityOf(const char* name, FileIdentity& identity) {
    struct stat status;
    if (stat(name, &status) != 0) return false;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

}  // namespace

FileIdentity fileIdentity(const std::string& name) {
    FileIdentity identity;
    if (identityOf(name.c_str(), identity)) return identity;
    // A link that leads to nothing yet stands for the name it leads to,
    // which a save through it makes; a loop of links, for itself.
    SaveTarget target;
    const std::string file = findSaveTarget(name, target) ? target.file : name;
    const std::size_t separator = file.find_last_of('/');
    const std::string folder = separator == std::string::npos ? "." : file.substr(0, separator + 1);
    if (identityOf(folder.c_str(), identity)) {
        identity.name = separator == std::string::npos ? file : file.substr(separator + 1);
        return identity;
    }
    identity = FileIdentity();
    identity.name = file;
    return identity;
}

bool standardStreamIdentity(int stream, FileIdentity& identity) {
    struct stat status;
    if (fstat(stream == 0 ? STDIN_FILENO : STDOUT_FILENO, &status) != 0) return false;
    identity = FileIdentity();
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

std::size_t raiseOpenFilesLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return openFilesAllowed();
}

std::size_t openFilesAllowed() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::int64_t readFileAt(std::FILE* file, std::int64_t offset, void* to, std::size_t count) {
    const int descriptor = fileno(file);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor, static_cast<char*>(to) + done, count - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}
