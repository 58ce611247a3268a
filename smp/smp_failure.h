// How the engine tells of a failure: as a value, what failed, with which
// file and, where a call of the system failed, the system's error. The
// reader and writer hand each failure to the reporter of the context they
// run in (smp/smp_context.h) as it happens; every engine call that can fail
// returns an SMPResult, which carries the failure and says whether it was
// reported. What the user is told is the front end's business, made from
// SMPFailure in one place each: the plug-in's reporter tells the host's user
// with its fixed texts (host/host_reporter.h), the command-line tool prints
// the reason (tool/tool_context.h).
#ifndef TESSAWELD_SMP_SMP_FAILURE_H
#define TESSAWELD_SMP_SMP_FAILURE_H

#include <cstddef>
#include <cstdint>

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
    inputChanged,       // an input's size or modification time at its close differs from its open
    refused,            // the inputs cannot be merged or split: SMPFailure::refusal says why
    firstChanged,       // the first input, read once more, no longer agrees with its first read
};

enum class SMPOperation { reading, writing, merging };

// Why files cannot be merged or split. The checks look at vertexCount,
// mapCount and each map's mapType only.
enum class MergeRefusalKind {
    none,
    mapCount,         // `input` has another number of maps than input 0
    mapType,          // the maps at `position` differ in type
    tooManyVertices,  // the merged vertex count (of a split, part `input`'s) is past the format's bounds
    partsTooLarge,    // split: the parts' vertex counts add up to more than the merged file's
    partsDiffer,      // split: the templates' vertex counts do not add up to the merged file's
};
struct MergeRefusal {
    MergeRefusalKind kind = MergeRefusalKind::none;
    std::size_t input = 0;          // the input (0-based) that disagrees with input 0, or whose
                                    // vertex count takes the sum past the bound; for a split, the template
    int firstMapCount = 0;          // mapCount of input 0 (of a split, of the merged file)
    int otherMapCount = 0;          // mapCount of `input`
    int position = 0;               // 0-based map position of the first type difference
    std::int32_t firstType = 0;     // mapType of input 0 there
    std::int32_t otherType = 0;     // mapType of `input` there
    long long vertexSum = 0;        // the merged vertex count, or the parts' sum for a split
    explicit operator bool() const { return kind != MergeRefusalKind::none; }
};

struct SMPFailure {
    SMPFailureKind kind;
    // The file read, or the name written to (the output name with ".smp");
    // null where no file is concerned. Borrowed: handed to a reporter, for
    // the call only; in a result, a name the caller passed in, or one that
    // lives as long as the object that failed (an SMPOutput's name).
    const char* path;
    SMPOperation operation = SMPOperation::reading;
    // The system's error at the failing call (errno; GetLastError's code on
    // Windows), 0 where no call of the system failed: a file that ends
    // early, a count out of bounds, memory that ran out.
    int systemError = 0;
    // For refused: the kind, the counts, the map position and types.
    MergeRefusal refusal = {};
};

// What an engine call returns: done, or the failure that kept it from being
// done, and whether that failure has been handed to the context's reporter
// already (by the reader or writer, as it happened), so that a front end
// tells its user of each failure once.
class SMPResult {
public:
    SMPResult() = default;
    SMPResult(const SMPFailure& failure, bool reported) : failed_(true), reported_(reported), failure_(failure) {}
    explicit operator bool() const { return !failed_; }
    const SMPFailure& failure() const { return failure_; }
    bool reported() const { return reported_; }

private:
    bool failed_ = false;
    bool reported_ = false;
    SMPFailure failure_ = {SMPFailureKind::cannotWrite, nullptr};
};

// What failed, in the words every front end tells it: "cannot be opened",
// "the file ends before its values do" and so on; a front end gives the
// system's words instead where a call of the system failed. Empty for
// loadFailed, which adds nothing to the failure before it, for targetExists,
// whose words name how each front end replaces a file, for refused, whose
// sentence names the files (merge/merge_refusals.h), and for firstChanged,
// which only the plug-in tells, in its own words.
const char* failureDescription(SMPFailureKind kind);

#endif
