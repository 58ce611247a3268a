// The rules of merging SMP files and of splitting a merged one, which every
// merge and split shares: which inputs can be merged or split, and which
// fields of which file an output is made of.
#ifndef TESSAWELD_MERGE_MERGE_RULES_H
#define TESSAWELD_MERGE_MERGE_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_file.h"

// A refusal (MergeRefusal, smp/smp_failure.h) says which inputs disagree and
// how.

// Whether SMP files can be merged: equal map counts, equal map types position
// by position, and a merged vertex count within the format's bound.
MergeRefusal checkMergeable(const std::vector<const SMPShape*>& inputs);

// Whether merged can be cut into parts of these vertex counts, the last
// part taking the rest: the counts may add up to merged's at most.
MergeRefusal checkSplittable(const SMPShape& merged, const std::vector<std::int32_t>& counts);

// Whether merged can be cut into parts like the templates: each with
// merged's map count and map types, their vertex counts adding up to
// merged's.
MergeRefusal checkSplittableLike(const SMPShape& merged, const std::vector<const SMPShape*>& templates);

// The values of one output's map: count values of the input's map at the
// same position, from value first on.
struct ValuePiece {
    std::size_t input;
    std::uint64_t first;
    std::uint64_t count;
};

// What one output of a merge or a split is made of: the header and every
// map record of the input numbered fields, values aside, with the vertex
// count vertexCount and the surface file name surfaceFileName (the fields'
// own unless a merge sets another); each map's values are the pieces, in
// order, of that map of the inputs.
struct OutputPlan {
    std::size_t fields;
    std::int32_t vertexCount;
    std::string surfaceFileName;
    std::vector<ValuePiece> pieces;
};

// The merge of inputs that checkMergeable passed: input 0's fields, the sum
// of the vertex counts, each map's values those of every input in turn.
OutputPlan mergePlan(const std::vector<const SMPShape*>& inputs);

// The split of merged (input 0) that checkSplittable passed: each part
// merged's fields with its own vertex count, the last the rest.
std::vector<OutputPlan> splitPlan(const SMPShape& merged, const std::vector<std::int32_t>& counts);

// The split of merged (input 0) that checkSplittableLike passed: each part
// its template's fields (template k is input k + 1) and vertex count.
std::vector<OutputPlan> splitPlanLike(const std::vector<const SMPShape*>& templates);

#endif
