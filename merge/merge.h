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

// Loads both inputs (each load's failure reported as it happens), checks
// that they can be merged, loads the first once more as the output record,
// and, only when that third read has the same vertex count, map count and
// map types as the first, gives each of its maps its own values followed by
// the second's, so that the output is made wholly from the third read, and
// writes it under outputPath with its extension replaced by ".smp".
// Everything runs in context. The failure, when there is one: a load's
// (loadFailed, naming the first input that failed to load) or the write's,
// each reported as it happened; or, which the context's reporter has not
// heard of, a refusal (refused, naming the input that disagrees, with the
// refusal), a changed first input (firstChanged) or memory that ran out for
// the merged blocks (outOfMemory, in merging). Throws nothing.
SMPResult mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath,
                        const SMPContext& context);

#endif
