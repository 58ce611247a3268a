#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/paths.h"
#include "platform/utf8.h"

namespace {

// The longest full name that the classic file calls take: MAX_PATH less
// the room those calls keep for a file name of 8 and 3 characters in a
// folder. Past it the name goes in the \\?\ form.
const std::size_t classicLimit = MAX_PATH - 12;

bool namesInUtf8 = false;

// Generalized UTF-8 as the wide text it stands for, a code point past the
// 16-bit range as its surrogate pair and an encoded surrogate as itself;
// empty when the bytes are not such a text.
std::wstring wideFromUtf8(const char* name) {
    const std::string text(name);
    std::wstring wide;
    for (std::size_t at = 0; at < text.size();) {
        unsigned long point;
        if (!readCodePoint(text, at, point)) return std::wstring();
        if (point >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(point);
        }
    }
    return wide;
}

// name, from the ANSI code page, as a wide text; empty when it cannot be
// converted.
std::wstring wideFromCodePage(const char* name) {
    int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length) != length) return std::wstring();
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// name as a full wide name that every wide file call takes whatever its
// length; empty when it cannot be converted.
std::wstring wideName(const char* name) {
    const std::wstring wide = namesInUtf8 ? wideFromUtf8(name) : wideFromCodePage(name);
    if (wide.empty()) return wide;
    if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    DWORD written = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (written == 0 || written >= size) return std::wstring();
    full.resize(written);
    if (full.size() < classicLimit) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A mode of std::fopen, all of it ASCII, as a wide text.
std::wstring wideMode(const char* mode) {
    std::wstring wide;
    for (; *mode; ++mode) wide += static_cast<wchar_t>(static_cast<unsigned char>(*mode));
    return wide;
}

DWORD attributesOf(const std::wstring& name) {
    return name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
}

}  // namespace

std::FILE* openFile(const char* name, const char* mode) {
    const std::wstring wide = wideName(name);
    if (wide.empty()) {
        errno = ENOENT;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return _wfopen(wide.c_str(), wideMode(mode).c_str());
}

// A regular file is one that the system calls a disk file and that is no
// folder (a folder cannot be opened as a stream anyway).
std::FILE* openRegularFile(const char* name) {
    // Opening a named pipe or a device does not wait on Windows; what was
    // opened is told from the handle.
    std::FILE* file = openFile(name, "rb");
    if (!file) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK) return file;
    std::fclose(file);
    errno = EINVAL;
    return nullptr;
}

int removeFile(const char* name) {
    const std::wstring wide = wideName(name);
    return !wide.empty() && DeleteFileW(wide.c_str()) ? 0 : -1;
}

bool nameExists(const char* name) {
    return attributesOf(wideName(name)) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* openNewFile(const char* name) {
    const std::wstring wide = wideName(name);
    if (wide.empty()) {
        errno = ENOENT;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // CREATE_NEW fails on any existing name. Other programs may still open
    // the file, and it may be removed while open (a console event's handler
    // removes a temporary file so, signals_windows.cpp).
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                             ? EACCES
                                                                           : ENOENT;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(wide.c_str());
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file) {
        const int error = errno;
        _close(descriptor);
        DeleteFileW(wide.c_str());
        errno = error;
    }
    return file;
}

bool findSaveTarget(const std::string& name, SaveTarget& target) {
    target = SaveTarget();
    target.file = name;
    const std::wstring wide = wideName(name.c_str());
    const DWORD attributes = attributesOf(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    target.exists = true;
    target.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    if (!target.writable) SetLastError(ERROR_ACCESS_DENIED);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // Opened for no access at all, only to ask the handle what it is.
        const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        // One that cannot be opened even so is left to the save's own
        // steps, which fail on it as a plain write would.
        target.regular = true;
        if (handle != INVALID_HANDLE_VALUE) {
            target.regular = GetFileType(handle) == FILE_TYPE_DISK;
            CloseHandle(handle);
        }
    }
    return true;
}

// ReplaceFileW keeps the old file's attributes as well, with its security
// and its streams; they are given here too, so that they stay where that
// call moves them only in part.
bool keepFileAttributes(const char* newFile, const char* oldFile) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const std::wstring from = wideName(newFile);
    const DWORD attributes = attributesOf(wideName(oldFile));
    if (from.empty()) return false;
    // Gone meanwhile (another save's swap of the name): nothing to keep.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    const DWORD given = attributes & kept;
    return SetFileAttributesW(from.c_str(), given ? given : FILE_ATTRIBUTE_NORMAL) != 0;
}

namespace {

// Whether a replace failed for a moment only: another program has the file
// open without sharing it (a virus scanner, an indexer), or another save to
// the same name is in the middle of its own swap, so that the file is denied
// or not there for an instant.
bool transientFailure(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// attempt until it succeeds or fails otherwise than for a moment, for about
// two seconds in all; the failure keeps its error.
template <class Attempt>
bool retried(Attempt attempt) {
    const DWORD limit = 2000;
    DWORD waited = 0;
    DWORD pause = 1;
    for (;;) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!transientFailure(error) || waited >= limit) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        waited += pause;
        pause = pause < 64 ? pause * 2 : 64;
    }
}

bool replaceOnce(const std::wstring& from, const std::wstring& to) {
    const DWORD attributes = attributesOf(to);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // The replaced file's attributes, security and streams stay.
        if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
        // Only where the old file is gone already may the plain move follow.
        if (GetLastError() != ERROR_UNABLE_TO_MOVE_REPLACEMENT) return false;
    }
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

// A failure for a moment is tried again: see retried.
bool replaceFile(const char* source, const char* target) {
    const std::wstring from = wideName(source);
    const std::wstring to = wideName(target);
    if (from.empty() || to.empty()) return false;
    return retried([&] { return replaceOnce(from, to); });
}

MoveResult moveToNewName(const char* source, const char* target) {
    const std::wstring from = wideName(source);
    const std::wstring to = wideName(target);
    if (from.empty() || to.empty()) return MoveResult::failed;
    DWORD error = 0;
    const bool moved = retried([&] {
        if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
        error = GetLastError();
        // A name taken is no moment's failure.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) SetLastError(ERROR_FILE_EXISTS);
        return false;
    });
    if (moved) return MoveResult::moved;
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::targetExists
                                                                        : MoveResult::failed;
}

bool flushFile(std::FILE* file, bool toDisk) {
    if (std::fflush(file) != 0) return false;
    if (!toDisk) return true;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool flushFolder(const std::string&) {
    return true;
}

// From the system's own record of the file, not the C library's. The size
// of a pipe or a device says nothing of what it will give.
std::int64_t openFileSize(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool seekFile(std::FILE* file, std::int64_t offset) {
    return _fseeki64(file, offset, SEEK_SET) == 0;
}

bool openFileStamp(std::FILE* file, FileStamp& stamp) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) return false;
    stamp.size = static_cast<std::int64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    stamp.modified = static_cast<std::int64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
                     information.ftLastWriteTime.dwLowDateTime;
    return true;
}

void useUtf8FileNames() {
    namesInUtf8 = true;
}

std::vector<std::string> matchingFileNames(const std::string& pattern) {
    std::vector<std::string> names;
    const std::wstring wide = wideName(pattern.c_str());
    WIN32_FIND_DATAW found;
    HANDLE search = wide.empty() ? INVALID_HANDLE_VALUE
                                 : FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                    nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    std::vector<std::wstring> matched;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) matched.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // As the file system compares names, case aside; names that differ in
    // case alone (a folder that tells case) by their units.
    std::sort(matched.begin(), matched.end(), [](const std::wstring& a, const std::wstring& b) {
        const int order = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
        return order == CSTR_EQUAL ? a < b : order == CSTR_LESS_THAN;
    });
    const std::string folder = folderPart(pattern);
    for (const std::wstring& name : matched) names.push_back(folder + utf8FromWide(name.c_str()));
    return names;
}

NameKind nameKindOf(const char* name) {
    const std::wstring wide = wideName(name);
    if (wide.empty()) return NameKind::none;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? NameKind::folder : NameKind::file;
    // Devices such as NUL and CON, and named pipes, have no attributes: what
    // they are shows from a handle.
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return NameKind::none;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? NameKind::device : NameKind::none;
}

std::FILE* openDeviceForWriting(const char* name) {
    const std::wstring wide = wideName(name);
    if (wide.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        CloseHandle(handle);
        errno = EEXIST;
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file) _close(descriptor);
    return file;
}

namespace {

std::FILE* openStandardStream(std::FILE* stream, const char* mode) {
    const int copy = _dup(_fileno(stream));
    if (copy < 0) return nullptr;
    _setmode(copy, _O_BINARY);
    std::FILE* file = _fdopen(copy, mode);
    if (!file) _close(copy);
    return file;
}

}  // namespace

std::FILE* openStandardOutputForWriting() {
    std::fflush(stdout);
    return openStandardStream(stdout, "wb");
}

std::FILE* openStandardInputForReading() {
    return openStandardStream(stdin, "rb");
}

namespace {

// The identity of what an open handle leads to; false when the system
// cannot tell it (a console, a pipe on some systems).
bool identityOfHandle(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.file = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return true;
}

// name in upper case, letter by letter, by the system's own table, as the
// file system tells names apart regardless of case; name as it is when that
// fails. Through kernel32, so that the library needs no other system DLL.
std::wstring upperCase(const std::wstring& name) {
    if (name.empty()) return name;
    std::wstring upper(name.size(), L'\0');
    const int length = static_cast<int>(name.size());
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), length, &upper[0], length) != length)
        return name;
    return upper;
}

bool identityOf(const std::wstring& name, FileIdentity& identity) {
    if (name.empty()) return false;
    // Backup semantics: a folder opens too.
    HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool told = identityOfHandle(handle, identity);
    CloseHandle(handle);
    return told;
}

}  // namespace

FileIdentity fileIdentity(const std::string& name) {
    FileIdentity identity;
    const std::wstring wide = wideName(name.c_str());
    if (identityOf(wide, identity)) return identity;
    const std::size_t separator = wide.find_last_of(L"\\/");
    if (separator != std::wstring::npos && identityOf(wide.substr(0, separator + 1), identity)) {
        const std::wstring last = upperCase(wide.substr(separator + 1));
        const int length = WideCharToMultiByte(CP_UTF8, 0, last.c_str(), static_cast<int>(last.size()), nullptr, 0,
                                               nullptr, nullptr);
        identity.name.assign(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        if (length > 0)
            WideCharToMultiByte(CP_UTF8, 0, last.c_str(), static_cast<int>(last.size()), &identity.name[0], length,
                                nullptr, nullptr);
        return identity;
    }
    identity = FileIdentity();
    identity.name = name;
    return identity;
}

bool standardStreamIdentity(int stream, FileIdentity& identity) {
    const HANDLE handle = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    identity = FileIdentity();
    return identityOfHandle(handle, identity);
}

std::size_t raiseOpenFilesLimit() {
    // The C runtime's streams: 512 at the start, 2048 at most.
    _setmaxstdio(2048);
    return openFilesAllowed();
}

std::size_t openFilesAllowed() {
    const int allowed = _getmaxstdio();
    return allowed > 0 ? static_cast<std::size_t>(allowed) : 512;
}

std::int64_t readFileAt(std::FILE* file, std::int64_t offset, void* to, std::size_t count) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED place = {};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, static_cast<char*>(to) + done, piece, &got, &place)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}
