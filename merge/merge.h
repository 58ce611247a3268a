// The merge of two SMP files into one, as the plug-in's command does it once
// its dialogs have given the names: every map of the result carries the
// first file's values followed by the second's. The plug-in's merge command
// (plugin/merge_command.h) calls it in the plug-in's context; the
// benchmarks, the fuzz target and the tests in theirs. (The command-line
// tool merges streamed instead: streamed/streamed_merge.h.)
#ifndef TESSAWELD_MERGE_MERGE_H
#define TESSAWELD_MERGE_MERGE_H

#include "merge/merge_rules.h"
#include "smp/smp_context.h"

enum class MergeStatus {
    written,       // the merged file was written
    inputNotRead,  // a load failed (each failed load was reported)
    refused,       // the inputs cannot be merged: refusal says why
    firstChanged,  // the first input, read once more, no longer agrees with its first read
    outOfMemory,   // no memory for the merged value blocks
    notWritten,    // the write failed (and was reported)
};

struct MergeOutcome {
    MergeStatus status = MergeStatus::written;
    // The file concerned: for inputNotRead the first input that failed to
    // load, for refused the input that disagrees (refusal.input), for
    // firstChanged the first input, for written and notWritten the output
    // name as given; null for outOfMemory.
    const char* file = nullptr;
    MergeRefusal refusal;  // refused: the kind, the counts, the map position and types
    explicit operator bool() const { return status == MergeStatus::written; }
};

// Loads both inputs (each load's failure reported as it happens), checks
// that they can be merged, loads the first once more as the output record,
// and, only when that third read has the same vertex count, map count and
// map types as the first, gives each of its maps its own values followed by
// the second's, so that the output is made wholly from the third read, and
// writes it under outputPath with its extension replaced by ".smp".
// Everything runs in context; what the context's reporter does not hear of
// (a refusal, a changed first input, memory that ran out for the merge) the
// outcome tells. Throws nothing.
MergeOutcome mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath,
                           const SMPContext& context);

#endif
