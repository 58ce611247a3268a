// The rules of merging SMP files and of splitting a merged one, which every
// merge and split shares: which inputs can be merged or split, and which
// fields of which file an output is made of.
#ifndef TESSAWELD_MERGE_MERGE_RULES_H
#define TESSAWELD_MERGE_MERGE_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_file.h"

// Why files cannot be merged or split. The checks look at vertexCount,
// mapCount and each map's mapType only.
enum class MergeRefusalKind {
    none,
    mapCount,         // `input` has another number of maps than input 0
    mapType,          // the maps at `position` differ in type
    tooManyVertices,  // the merged vertex count is past the format's bound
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
