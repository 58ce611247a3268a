// The rules of merging SMP files that every merge shares: which inputs can
// be merged at all.
#ifndef TESSAWELD_MERGE_MERGE_RULES_H
#define TESSAWELD_MERGE_MERGE_RULES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "smp/smp_file.h"

// Whether SMP files can be merged: equal map counts, equal map types position by position, and
// a merged vertex count within the format's bound. Looks at vertexCount, mapCount and each map's
// mapType only, so records read without their value blocks serve as well.
enum class MergeRefusalKind { none, mapCount, mapType, tooManyVertices };
struct MergeRefusal {
    MergeRefusalKind kind = MergeRefusalKind::none;
    std::size_t input = 0;          // the input (0-based) that disagrees with input 0, or whose
                                    // vertex count takes the sum past the bound
    int firstMapCount = 0;          // mapCount of input 0
    int otherMapCount = 0;          // mapCount of `input`
    int position = 0;               // 0-based map position of the first type difference
    std::int32_t firstType = 0;     // mapType of input 0 there
    std::int32_t otherType = 0;     // mapType of `input` there
    long long vertexSum = 0;        // the merged vertex count, for tooManyVertices
    explicit operator bool() const { return kind != MergeRefusalKind::none; }
};
MergeRefusal checkMergeable(const std::vector<const SMPFile*>& inputs);

#endif
