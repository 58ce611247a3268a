// The file operations the SMP writer and reader need beyond standard C++:
// opening and removing files by any name the host can hand over, opening a
// regular file for reading without waiting on anything else, making a new
// file exclusively, finding what a save to a name would replace, flushing a
// file to the disk, replacing one file by another in one step, and the
// 64-bit size of an open file. files_posix.cpp and files_windows.cpp implement the platform's part.
//
// Names are 8-bit texts in the system's code page, or, in a program that
// called useUtf8FileNames, in UTF-8. On Windows every one of these
// operations takes absolute and relative names of any length, also past the
// classic limit of the system's file calls.
#ifndef TESSAWELD_PLATFORM_FILES_H
#define TESSAWELD_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens the file name as std::fopen does, with the same modes.
std::FILE* openFile(const char* name, const char* mode);

// Opens the file name for binary reading, only when it is a regular file.
// Anything else (a FIFO, a device, a socket, a folder) is refused at once,
// null with errno EINVAL (EISDIR for a folder on POSIX systems): the name
// is opened without blocking, so that a FIFO without a writer cannot hold
// the call, and what it is is told from the open handle, so that nothing
// can be swapped in between the look and the open. A file opened reads as
// from std::fopen with "rb".
std::FILE* openRegularFile(const char* name);

// Removes the file name as std::remove does: 0 on success.
int removeFile(const char* name);

// Whether anything has this name: a file, a folder, a link (even one that
// points nowhere).
bool nameExists(const char* name);

// Creates a new, empty file named name, opened for binary writing. Fails
// (null, errno EEXIST) when anything has that name already, a symbolic link
// included: no existing file is ever opened or followed.
std::FILE* openNewFile(const char* name);

// A new file in folder (empty, or a prefix that ends in a separator) under a
// fresh name, which is stored in name; null when none could be made.
std::FILE* createTempFile(const std::string& folder, std::string& name);

// What a save to a name writes. A symbolic link at the name (and a chain of
// them) is followed: the save goes to the file the link points to, and the
// link stays.
struct SaveTarget {
    std::string file;       // the name of the file that receives the content
    bool exists = false;    // whether a file has that name now
    bool writable = false;  // when it exists: whether this process may write it and it
                            // is not read-only (no write permission bit, or on Windows
                            // the read-only attribute), also for root; when not,
                            // lastSystemError tells why
    // When it exists: whether it is a regular file, not a folder, a device,
    // a FIFO or a socket, which a save must never replace.
    bool regular = false;
};

// Finds the SaveTarget of name; false when that cannot be told (a loop of
// links).
bool findSaveTarget(const std::string& name, SaveTarget& target);

// Gives newFile what belongs to the file oldFile that it is to replace: its
// permission bits, and its owner and group where this process may set them;
// on Windows its attributes. True on success.
bool keepFileAttributes(const char* newFile, const char* oldFile);

// Moves source over target in one step, replacing a file that has the
// target name; on Windows that file's attributes stay, and a failure for a
// moment (the file open elsewhere without sharing, another save's swap of
// the same name) is tried again for about two seconds. True on success.
bool replaceFile(const char* source, const char* target);

enum class MoveResult { moved, targetExists, failed };

// Moves source to target in one step only when nothing has the target name.
// The move is made on the name itself: anything there, a symbolic link
// included (even one that points nowhere), makes it fail with targetExists,
// and no link is ever followed.
MoveResult moveToNewName(const char* source, const char* target);

// Flushes what the stream holds to the system, and with toDisk what the
// system holds of the file to the disk itself (fsync, FlushFileBuffers),
// so that it survives a power cut. True on success.
bool flushFile(std::FILE* file, bool toDisk);

// Flushes the entries of folder (empty, or a prefix that ends in a
// separator) to the disk, so that a file moved into it stays moved after a
// power cut. True on success, and where the system has no such flush (on
// Windows a file's move needs none, the file system keeps it in order).
bool flushFolder(const std::string& folder);

// The size of an open file in bytes, as the system reports it from the
// handle; -1 when it cannot be told, and for anything but a regular file (a
// pipe, a device), whose size says nothing.
std::int64_t openFileSize(std::FILE* file);

// Moves the stream to byte offset from the start of the file, in 64 bits on
// every system. True on success.
bool seekFile(std::FILE* file, std::int64_t offset);

// Reads up to count bytes of file from offset on into to, without moving
// the stream's place or using its buffer (pread): the number read, fewer
// only where the file ends first, -1 on failure with the system's error
// set. On Windows the system's place in the file moves, so the stream must
// be sought in before it is read from again.
std::int64_t readFileAt(std::FILE* file, std::int64_t offset, void* to, std::size_t count);

// What tells a file that was changed: its size and the time it was last
// written, as the system reports them from the handle.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = 0;  // in the system's own units
    bool operator==(const FileStamp& other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of an open file; false when it cannot be told.
bool openFileStamp(std::FILE* file, FileStamp& stamp);

// From now on names are UTF-8 texts rather than texts in the system's code
// page. On Windows they are read as generalized UTF-8, which also carries
// the unpaired surrogates that Windows allows in names, so every name the
// system has reaches its file; elsewhere names are bytes and nothing
// changes. For a program whose names come from the wide command line
// (commandArguments, platform/command_line.h), called once at its start; a library loaded by a host
// never calls it and keeps the host's code page.
void useUtf8FileNames();

// The files whose names match pattern, a name whose last part holds
// wildcards ('*' any run of characters, '?' any one), as a Windows program
// expands one of its command line: each with the folder part of pattern as
// it is written there, in the order of their last parts regardless of case.
// Folders are left out; empty when nothing matches, or a wildcard stands in
// the folder part. On other systems, whose shells expand patterns before a
// program sees them, the same through glob(3), by the system's rules.
std::vector<std::string> matchingFileNames(const std::string& pattern);

// What a name leads to, symbolic links followed.
enum class NameKind {
    none,     // nothing, or nothing that can be looked at
    file,     // a regular file
    folder,   // a folder (on Windows also a drive's root)
    device,   // anything else: a device, a FIFO, a socket
};
NameKind nameKindOf(const char* name);

// Opens a device or FIFO that has the name for binary writing, as it is:
// nothing is created or truncated. Null when the name leads to no such
// thing (errno EEXIST for a regular file or a folder, checked from the open
// handle) or it cannot be opened.
std::FILE* openDeviceForWriting(const char* name);

// A new stream on the program's standard output, for binary writing: its
// close tells whether everything written reached the system, and leaves
// standard output itself open. Null when none can be made.
std::FILE* openStandardOutputForWriting();

// A new stream on the program's standard input, for binary reading; its
// close leaves standard input itself open. Null when none can be made.
std::FILE* openStandardInputForReading();

// Raises this process's limit on the files it may have open at once as far
// as the system lets it, and returns how many that is.
std::size_t raiseOpenFilesLimit();

// How many files this process may have open at once.
std::size_t openFilesAllowed();

// What tells apart the files that names lead to, whatever their spelling:
// for a name that something has, that thing (symbolic links followed; the
// same for every hard link of a file); for a name that nothing has yet, the
// folder that would hold it and its last part (on Windows in upper case, as
// the file system there tells no case). A symbolic link that leads to
// nothing yet is the name it leads to, as findSaveTarget follows it (Linux;
// a save on Windows replaces the link). Names whose folder is not there
// either are told apart by their spelling.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::string name;  // the last part of a name that nothing has, or the whole name as given
    bool operator<(const FileIdentity& other) const {
        if (volume != other.volume) return volume < other.volume;
        if (file != other.file) return file < other.file;
        return name < other.name;
    }
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && file == other.file && name == other.name;
    }
};
FileIdentity fileIdentity(const std::string& name);

// The identity of what the program's standard input (stream 0) or standard
// output (stream 1) is open on, as fileIdentity gives it for a name that
// leads there; false when the stream is closed or that cannot be told (on
// Windows a console).
bool standardStreamIdentity(int stream, FileIdentity& identity);

#endif
