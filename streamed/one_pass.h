// A merge or a split in one pass: every input read once, front to back,
// its records checked as they pass while the outputs are written. Taken
// only where nothing can go wrong that the checked way (openInputs, the
// merge rules, writeStreamed) would tell of: every input a file that reads
// cleanly, no text longer than a file keeps, every check passed, every
// output begun and written. Anything else leaves nothing written and
// nothing told, for the caller to go the checked way, whose messages and
// their order stay the only ones.
#ifndef TESSAWELD_STREAMED_ONE_PASS_H
#define TESSAWELD_STREAMED_ONE_PASS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "smp/smp_context.h"
#include "smp/smp_failure.h"
#include "smp/smp_file.h"
#include "streamed/streamed_merge.h"

// Makes the plans for the inputs' shapes, false when the rules refuse
// them. Called once on the headers (each map's type taken as 0) and once
// more on every map's type, when all were read.
using OnePassPlans = std::function<bool(const std::vector<const SMPShape*>& shapes, std::vector<OutputPlan>& plans)>;

// What a pass that was taken read of each input.
struct OnePassRead {
    std::vector<SMPFile> headers;  // each input's header, no maps
    std::vector<OutputPlan> plans;
};

// Reads the inputs at paths in context and writes outputs as the plans
// say, then, once everything passed, calls beforeCommit and commits the
// outputs together. Nothing, with nothing written or told, when the pass
// was not taken; otherwise the outcome as writeStreamed gives it (an input
// that changed, reported; an output that could not be completed or moved,
// not reported).
std::optional<SMPResult> writeInOnePass(const std::vector<std::string>& paths, const SMPContext& context,
                                        const OnePassPlans& planned, const std::vector<StreamedOutput>& outputs,
                                        OnePassRead& read, const std::function<void()>& beforeCommit);

#endif
