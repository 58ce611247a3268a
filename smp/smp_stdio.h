// The file calls of the SMP reader and writer. Every one of them goes through
// the SMPFileCalls of the context they run in (smp/smp_context.h). Each entry
// starts as the real one, bound to the standard streams and the platform's
// file layer; a caller replaces the entries it wants otherwise (a test to make
// a call fail, the tool to refuse a replace). An entry is a callable object,
// so a caller's calls keep what they need (the streams they opened, the
// names they made) in an object of their own that the entries hold, never
// in globals: contexts made so can be used again, and many at once.
#ifndef TESSAWELD_SMP_STDIO_H
#define TESSAWELD_SMP_STDIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

// Moves the file from over the file to in one step, as replaceFile does.
MoveResult moveReplacing(const char* from, const char* to);

// Opens the input path for reading (mode "rb") only when it is a regular
// file, without waiting on one that is not (see openRegularFile).
std::FILE* openRegularInput(const char* path, const char* mode);

struct SMPFileCalls {
    // Opens an input (mode "rb"). The plug-in's opens only a regular file,
    // so that nothing keeps the host waiting; the tool reads pipes as well.
    std::function<std::FILE*(const char* path, const char* mode)> open = openRegularInput;
    // A new file in folder (a prefix ending in a separator, or empty) under a
    // fresh name, stored in name; null when none could be made.
    std::function<std::FILE*(const std::string& folder, std::string& name)> createTemporary = createTempFile;
    std::function<int(std::FILE* file)> getByte = std::fgetc;
    std::function<std::size_t(void* to, std::size_t size, std::size_t count, std::FILE* file)> read = std::fread;
    std::function<std::size_t(const void* from, std::size_t size, std::size_t count, std::FILE* file)> write =
        std::fwrite;
    // Non-zero when a read or write on file failed, as std::ferror: what
    // tells a failed read from the end of the file.
    std::function<int(std::FILE* file)> failed = std::ferror;
    std::function<int(std::FILE* file)> close = std::fclose;
    // Hands what the stream holds to the system, and with toDisk on to the
    // disk (see flushFile); true on success.
    std::function<bool(std::FILE* file, bool toDisk)> flush = flushFile;
    // The size in bytes of an open file, -1 when it is not known (a pipe, a
    // device): such a file is read to its end in pieces.
    std::function<std::int64_t(std::FILE* file)> size = openFileSize;
    // Moves the stream to a byte offset from the file's start (seekFile);
    // true on success.
    std::function<bool(std::FILE* file, std::int64_t offset)> seek = seekFile;
    // Reads bytes of a file from an offset on, leaving the stream's place
    // (readFileAt): the number read, -1 on failure.
    std::function<std::int64_t(std::FILE* file, std::int64_t offset, void* to, std::size_t count)> readAt =
        readFileAt;
    // The size and modification time of an open file (openFileStamp).
    std::function<bool(std::FILE* file, FileStamp& stamp)> stamp = openFileStamp;
    // What a save to name writes: the file a link there points to, whether
    // it exists and may be written. False when that cannot be told.
    std::function<bool(const std::string& name, SaveTarget& target)> findTarget = findSaveTarget;
    // Gives the file from what belongs to the file to, which it is to
    // replace (see keepFileAttributes); true on success.
    std::function<bool(const char* from, const char* to)> keepAttributes = keepFileAttributes;
    // Moves the finished file from to the file it replaces, to, in one step
    // (moveReplacing).
    std::function<MoveResult(const char* from, const char* to)> moveOver = moveReplacing;
    // Moves the finished file from to the name to, in one step, only when
    // nothing has that name, a link included (moveToNewName): the move of a
    // save that replaces nothing.
    std::function<MoveResult(const char* from, const char* to)> moveNoReplace = moveToNewName;
    // Flushes a folder's entries to the disk (see flushFolder).
    std::function<bool(const std::string& folder)> flushFolder = ::flushFolder;
    std::function<int(const char* path)> remove = removeFile;
    // The system's error of the call that failed last (lastSystemError).
    std::function<int()> lastError = lastSystemError;
};

// An open stream, closed with the close call it was opened under when it
// goes away.
struct SMPFileCloser {
    std::function<int(std::FILE* file)> close = std::fclose;
    void operator()(std::FILE* file) const { close(file); }
};
using SMPFileHandle = std::unique_ptr<std::FILE, SMPFileCloser>;

#endif
