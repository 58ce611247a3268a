// The file calls of the SMP reader and writer. Every one of them goes through
// smpFileCalls, which is bound to the standard streams and the platform's
// file layer; a test can replace an entry to make a call fail.
#ifndef TESSAWELD_SMP_STDIO_H
#define TESSAWELD_SMP_STDIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"

struct SMPFileCalls {
    // Opens an input (mode "rb"). The plug-in's opens only a regular file,
    // without waiting on one that is not (see openRegularFile).
    std::FILE* (*open)(const char* path, const char* mode);
    // A new file in folder (a prefix ending in a separator, or empty) under a
    // fresh name, stored in name; null when none could be made.
    std::FILE* (*createTemporary)(const std::string& folder, std::string& name);
    int (*getByte)(std::FILE* file);
    std::size_t (*read)(void* to, std::size_t size, std::size_t count, std::FILE* file);
    std::size_t (*write)(const void* from, std::size_t size, std::size_t count, std::FILE* file);
    int (*close)(std::FILE* file);
    // Hands what the stream holds to the system, and with toDisk on to the
    // disk (see flushFile); true on success.
    bool (*flush)(std::FILE* file, bool toDisk);
    // The size in bytes of an open file, -1 when it is not known.
    std::int64_t (*size)(std::FILE* file);
    // What a save to name writes: the file a link there points to, whether
    // it exists and may be written. False when that cannot be told.
    bool (*findTarget)(const std::string& name, SaveTarget& target);
    // Gives the file from what belongs to the file to, which it is to
    // replace (see keepFileAttributes); true on success.
    bool (*keepAttributes)(const char* from, const char* to);
    // Moves the file from over the file to, in one step; true on success.
    bool (*moveOver)(const char* from, const char* to);
    // Moves the file from to the name to only when nothing has that name,
    // a link included (see moveToNewName).
    MoveResult (*moveToNewName)(const char* from, const char* to);
    // Flushes a folder's entries to the disk (see flushFolder).
    bool (*flushFolder)(const std::string& folder);
    int (*remove)(const char* path);
};

extern SMPFileCalls smpFileCalls;

// An open stream, closed through smpFileCalls when it goes away.
struct SMPFileCloser {
    void operator()(std::FILE* file) const { smpFileCalls.close(file); }
};
using SMPFileHandle = std::unique_ptr<std::FILE, SMPFileCloser>;

#endif
