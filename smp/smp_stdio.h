// The file calls of the SMP reader and writer. Every one of them goes through
// the SMPFileCalls of the context they run in (smp/smp_context.h). Each entry
// starts as the real one, bound to the standard streams and the platform's
// file layer; a caller replaces the entries it wants otherwise (a test to make
// a call fail, the tool to refuse a replace).
#ifndef TESSAWELD_SMP_STDIO_H
#define TESSAWELD_SMP_STDIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    std::FILE* (*open)(const char* path, const char* mode) = openRegularInput;
    // A new file in folder (a prefix ending in a separator, or empty) under a
    // fresh name, stored in name; null when none could be made.
    std::FILE* (*createTemporary)(const std::string& folder, std::string& name) = createTempFile;
    int (*getByte)(std::FILE* file) = std::fgetc;
    std::size_t (*read)(void* to, std::size_t size, std::size_t count, std::FILE* file) = std::fread;
    std::size_t (*write)(const void* from, std::size_t size, std::size_t count, std::FILE* file) = std::fwrite;
    // Non-zero when a read or write on file failed, as std::ferror: what
    // tells a failed read from the end of the file.
    int (*failed)(std::FILE* file) = std::ferror;
    int (*close)(std::FILE* file) = std::fclose;
    // Hands what the stream holds to the system, and with toDisk on to the
    // disk (see flushFile); true on success.
    bool (*flush)(std::FILE* file, bool toDisk) = flushFile;
    // The size in bytes of an open file, -1 when it is not known (a pipe, a
    // device): such a file is read to its end in pieces.
    std::int64_t (*size)(std::FILE* file) = openFileSize;
    // Moves the stream to a byte offset from the file's start (seekFile);
    // true on success.
    bool (*seek)(std::FILE* file, std::int64_t offset) = seekFile;
    // Appends bytes of one file to another inside the system where it can
    // (copyFileRange).
    std::int64_t (*copyRange)(std::FILE* from, std::int64_t offset, std::FILE* to, std::int64_t bytes) =
        copyFileRange;
    // The size and modification time of an open file (openFileStamp).
    bool (*stamp)(std::FILE* file, FileStamp& stamp) = openFileStamp;
    // What a save to name writes: the file a link there points to, whether
    // it exists and may be written. False when that cannot be told.
    bool (*findTarget)(const std::string& name, SaveTarget& target) = findSaveTarget;
    // Gives the file from what belongs to the file to, which it is to
    // replace (see keepFileAttributes); true on success.
    bool (*keepAttributes)(const char* from, const char* to) = keepFileAttributes;
    // Moves the finished file from to the file it replaces, to, in one step
    // (moveReplacing).
    MoveResult (*moveOver)(const char* from, const char* to) = moveReplacing;
    // Moves the finished file from to the name to, in one step, only when
    // nothing has that name, a link included (moveToNewName): the move of a
    // save that replaces nothing.
    MoveResult (*moveNoReplace)(const char* from, const char* to) = moveToNewName;
    // Flushes a folder's entries to the disk (see flushFolder).
    bool (*flushFolder)(const std::string& folder) = ::flushFolder;
    int (*remove)(const char* path) = removeFile;
    // The system's error of the call that failed last (lastSystemError).
    int (*lastError)() = lastSystemError;
};

// An open stream, closed with the close call it was opened under when it
// goes away.
struct SMPFileCloser {
    int (*close)(std::FILE* file) = std::fclose;
    // Hands what the stream holds to the system, and with toDisk on to the
    // disk (see flushFile); true on success.
    bool (*flush)(std::FILE* file, bool toDisk) = flushFile;
    void operator()(std::FILE* file) const { close(file); }
};
using SMPFileHandle = std::unique_ptr<std::FILE, SMPFileCloser>;

#endif
