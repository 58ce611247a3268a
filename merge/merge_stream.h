// Merges and splits streamed: every output written front to back from
// inputs read front to back, as their plans say (merge/merge_rules.h), with
// no value block held whole.
#ifndef TESSAWELD_MERGE_MERGE_STREAM_H
#define TESSAWELD_MERGE_MERGE_STREAM_H

#include <vector>

#include "merge/merge_rules.h"
#include "smp/smp_save.h"
#include "smp/smp_stream.h"

enum class StreamResult {
    written,       // every output has all its bytes (none is committed yet)
    inputFailed,   // an input could not be read (and this was reported)
    outputFailed,  // an output failed: its failure() says why
};

// Writes outputs[k] as plans[k] says from inputs, whose records the plans
// refer to: each header, then map by map each output's map record and the
// values of its pieces, so each input is read in file order. Every output
// has begun; all plans have the same number of maps, each input's too.
StreamResult writePlanned(const std::vector<SMPInput*>& inputs, const std::vector<OutputPlan>& plans,
                          const std::vector<SMPOutput*>& outputs);

#endif
