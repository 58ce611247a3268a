// How the SMP reader and writer report a failure: as a value, what failed,
// with which file and, where a call of the system failed, the system's error,
// handed to the reporter of the context they run in (smp/smp_context.h).
// What the user is told is the reporter's business: the plug-in's tells the
// host's user with its fixed texts, the command-line tool prints the reason.
#ifndef TESSAWELD_SMP_SMP_FAILURE_H
#define TESSAWELD_SMP_SMP_FAILURE_H

enum class SMPFailureKind {
    cannotOpen,         // the file to read could not be opened
    fileError,          // the file ended, or a read failed, before its header and maps were complete
    countOutOfBounds,   // a negative map count, or a vertex count no value block can have
    dataError,          // a value block could not be read in full
    outOfMemory,        // memory ran out (see SMPFailure::operation for where)
    loadFailed,         // loadSMP marked its record as failed, after one of the above
    versionIsMarker,    // read in full, but its own version field holds the failure marker
    cannotWrite,        // the output could not be made, written, closed or moved to its name
    targetNotWritable,  // a file at the output's name that this process may not write
    targetExists,       // a file took the output's name, and the context replaces none
};

enum class SMPOperation { reading, writing };

struct SMPFailure {
    SMPFailureKind kind;
    // The file read, or the name written to (the output name with ".smp");
    // borrowed for the call only.
    const char* path;
    SMPOperation operation = SMPOperation::reading;
    // The system's error at the failing call (errno; GetLastError's code on
    // Windows), 0 where no call of the system failed: a file that ends
    // early, a count out of bounds, memory that ran out.
    int systemError = 0;
};

// What failed, in the words every front end tells it: "cannot be opened",
// "the file ends before its values do" and so on; a front end gives the
// system's words instead where a call of the system failed. Empty for
// loadFailed, which adds nothing to the failure before it, and for
// targetExists, whose words name how each front end replaces a file.
const char* failureDescription(SMPFailureKind kind);

#endif
