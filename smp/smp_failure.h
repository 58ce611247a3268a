// How the SMP reader and writer report a failure: as a value, what failed
// and with which file, handed to one reporter. The plug-in's reporter tells
// the host's user with the texts of host/messages.h, each on its channel; a
// program that runs the plug-in's code without the host (the command-line
// tool) binds its own.
#ifndef TESSAWELD_SMP_SMP_FAILURE_H
#define TESSAWELD_SMP_SMP_FAILURE_H

#include <cstddef>

enum class SMPFailureKind {
    cannotOpen,         // the file to read could not be opened
    fileError,          // it ended early, held a count out of bounds, or memory ran out
    dataError,          // a value block could not be read in full
    loadFailed,         // loadSMP marked its record as failed, after one of the three above
    versionIsMarker,    // read in full, but its own version field holds the failure marker
    cannotWrite,        // the output could not be made, written, closed or moved to its name
    targetNotWritable,  // at the output's name: a file this process may not write, or no regular file
    nameTaken,          // something has the output's name, and the save may replace nothing
};

struct SMPFailure {
    SMPFailureKind kind;
    // The file read, or the name written to (the output name with ".smp");
    // borrowed for the call only.
    const char* path;
};

// Called once for each failure, where the reader or writer gives up, after
// the file is closed and outside their guards: what a reporter throws
// reaches their caller. Bound to reportToHost.
extern void (*reportSMPFailure)(const SMPFailure& failure);

// The plug-in's reporter: the texts of smpFailureTexts, in order, each on
// its channel (message box, host log or standard output).
void reportToHost(const SMPFailure& failure);

// The texts that tell the host's user of a failure of this kind, in the
// order they go out. A file whose version field holds the marker gets none:
// to the plug-in it cannot be told from a failed load.
struct SMPFailureTexts {
    const char* texts[2];
    std::size_t count;
    const char* const* begin() const { return texts; }
    const char* const* end() const { return texts + count; }
};
SMPFailureTexts smpFailureTexts(SMPFailureKind kind);

#endif
