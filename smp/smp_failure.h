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
#include <memory>
#include <string>
#include <type_traits>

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
    notConverted,       // a conversion (convert/conversion.h) refused its input or request:
                        // SMPFailure::conversion says why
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

// Why a conversion refused a file or a request; the sentences are in
// convert/conversion_messages.cpp (conversionMessage).
enum class ConversionFailureKind {
    none,
    notXml,            // a GIFTI input that is not XML at all (detail: the parser's words)
    notGifti,          // XML, but not GIFTI
    badGiftiData,      // GIFTI whose data cannot be decoded: a corrupt or truncated payload, a Dim0 that
                       // disagrees with the data, an external file missing or too short (detail, if known)
    notPerVertex,      // a DataArray that is no per-vertex map (detail: which and why)
    unequalLengths,    // DataArrays of different lengths (detail)
    unsupportedType,   // a data type that no per-vertex map can be read from (detail: which)
    valueOutOfRange,   // a finite value past the largest 32-bit float (detail: array, vertex, value)
    labels,            // labels, whose names and colours an SMP file cannot keep (detail: where)
    externalOutside,   // external data named outside the GIFTI file's folder (detail: the name)
    notNifti2,         // not a NIfTI-2 file (detail: what it is, if known)
    notForeign,        // neither GIFTI nor NIfTI-2 (detail: what it is)
    notCifti,          // NIfTI-2 without a CIFTI-2 dense-scalar matrix (detail, if known)
    badCifti,          // CIFTI whose matrix does not describe its data (detail)
    badFields,         // our own metadata entry, present but unreadable (detail: its key)
    templateMismatch,  // a template whose map count fits neither every map nor one (count: the
                       // template's maps, other: the file's)
    tooManyMaps,       // more maps than an SMP file holds (count: the maps)
    badArguments,      // a request that cannot be carried out (detail: the sentence)
    sameStructure,     // two surface models of one export for one structure (detail: its name)
    noStructure,       // an export's surface model whose structure is neither given nor named by its
                       // record's surface file name (detail: that name)
    cutNeedsStructures,  // one record cut into two surface models without their structures given
    cutLeavesNone,     // a cut into two surface models after `other` vertices of a record of
                       // `count` vertices, which leaves none for the second
    badMesh,           // a surface file that gives no mesh (detail: why)
    meshVertexCount,   // a mesh of `count` vertices for maps of `other` (detail: the mesh's name)
    meshesVertexCount, // two meshes of `count` vertices together for maps of `other` (detail: their names)
    outputCount,       // `other` outputs for a file of `count` surface models: neither one (their
                       // merge) nor one for each
};
struct ConversionFailure {
    ConversionFailureKind kind = ConversionFailureKind::none;
    // What the sentence adds: which array, which vertex, the parser's words,
    // a name the conversion made (a GIFTI file's external data file). Owned,
    // and shared by the copies of a failure, so it lives as long as the last
    // of them and a copy never allocates; null where there is nothing to add.
    std::shared_ptr<const std::string> detail;
    long long count = 0;  // the counts, as the kind says
    long long other = 0;
    explicit operator bool() const { return kind != ConversionFailureKind::none; }
};

struct SMPFailure {
    SMPFailureKind kind;
    // The file read, or the name written to (the output name with ".smp");
    // null where no file is concerned. Borrowed: handed to a reporter, for
    // the call only; in a result, a name the caller passed in (an argument,
    // a record's path), or one that lives as long as the object that failed
    // (an SMPOutput's name). A name the engine makes on the way, such as the
    // external data file of a GIFTI file, is never the path: a failure that
    // tells of it names it in its conversion's detail, which it owns.
    const char* path;
    SMPOperation operation = SMPOperation::reading;
    // The system's error at the failing call (errno; GetLastError's code on
    // Windows), 0 where no call of the system failed: a file that ends
    // early, a count out of bounds, memory that ran out.
    int systemError = 0;
    // For refused: the kind, the counts, the map position and types.
    MergeRefusal refusal = {};
    // For notConverted: the kind and what the sentence adds. Empty for every
    // other kind, so that a failure of the reader or the writer is copied
    // without allocating, and without throwing, wherever it goes.
    ConversionFailure conversion = {};
};
// Failures go by value, to the plug-in's reporter too, where nothing may
// throw.
static_assert(std::is_nothrow_copy_constructible<SMPFailure>::value, "a failure's copy must not throw");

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
// sentence names the files (merge/merge_refusals.h), for firstChanged,
// which only the plug-in tells, in its own words, and for notConverted,
// whose sentence is the conversion's (conversionMessage).
const char* failureDescription(SMPFailureKind kind);

#endif
