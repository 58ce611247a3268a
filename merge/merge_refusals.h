// The sentences in which the tool and the Python module refuse files that
// cannot be merged or split: the files, the two map counts, the first map
// position (1-based, as info counts) with its two types, the vertex counts.
#ifndef TESSAWELD_MERGE_MERGE_REFUSALS_H
#define TESSAWELD_MERGE_MERGE_REFUSALS_H

#include <string>
#include <vector>

#include "merge/merge_rules.h"

// A count of things: "1 map", "2 maps".
std::string counted(long long count, const std::string& what);

// A merge's refusal; inputs as the messages name them.
std::string mergeRefusalText(const MergeRefusal& refusal, const std::vector<std::string>& inputs);

// A split's refusal: merged, with its vertex count, and the templates (none
// for --at) as the messages name them.
std::string splitRefusalText(const MergeRefusal& refusal, const std::string& merged, long long mergedVertices,
                             const std::vector<std::string>& templates);

#endif
