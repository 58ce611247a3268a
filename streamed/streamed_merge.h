// Merges and splits of any number of files, streamed: every output written
// front to back from inputs read front to back, as their plans say
// (merge/merge_rules.h), with no value block held whole, and the outputs
// moved to their names only once every one is complete and every input was
// closed unchanged.
//
// A command opens its inputs with openInputs, checks their records with the
// merge rules, makes the plans, and hands them to writeStreamed.
#ifndef TESSAWELD_STREAMED_STREAMED_MERGE_H
#define TESSAWELD_STREAMED_STREAMED_MERGE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "smp/smp_context.h"
#include "smp/smp_failure.h"
#include "smp/smp_save.h"
#include "smp/smp_stream.h"

// Opens every input in turn in context, each failure reported through it
// as it comes: the first of them. Every input opened is in inputs. Past
// half the files the process may have open, each input is closed between
// its uses (SMPInput::closeBetweenUses), so any number can be merged.
SMPResult openInputs(const std::vector<std::string>& paths, ValueReading values, const SMPContext& context,
                     std::vector<std::unique_ptr<SMPInput>>& inputs);

// The shapes of inputs, from first on, for the merge rules.
std::vector<const SMPShape*> shapesOf(const std::vector<std::unique_ptr<SMPInput>>& inputs, std::size_t first = 0);

// One output of writeStreamed: the name it is saved under and the context
// whose file calls and save options save it; the context outlives the call.
struct StreamedOutput {
    std::string name;
    const SMPContext* context;
};

// Begins every output, writes outputs[k] as plans[k] says from inputs (each
// header, then map by map each output's map record and the values of its
// pieces, so each input is read in file order), closes every input, and
// only when each input is unchanged commits the outputs together
// (commitAll). An output not committed leaves nothing behind. All plans
// have the same number of maps, each input's too.
//
// The failure that kept the outputs from their names: an input that could
// not be read, or the first that changed (each reported through its
// input's context as it happened); or an output that could not be begun,
// written or moved, not reported, whose path is that output's name.
SMPResult writeStreamed(const std::vector<OutputPlan>& plans, std::vector<std::unique_ptr<SMPInput>>& inputs,
                        const std::vector<StreamedOutput>& outputs);

#endif
