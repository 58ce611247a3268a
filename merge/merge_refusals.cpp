/*
 * Turns a MergeRefusal from the checks in merge_rules.cpp into one English sentence, without
 * checking anything itself. The refusal holds only numbers, so the caller passes the names in the
 * order in which the shapes were checked, and refusal.input picks the name. A merge compares
 * inputs with input 0, a split compares templates with the merged file.
 */
#include "merge/merge_refusals.h"

#include "smp/smp_file.h"

namespace {

// "map P of FIRST has type A, of OTHER type B"
std::string typeDifference(const MergeRefusal& refusal, const std::string& first, const std::string& other) {
    // Positions count from 0 in the refusal, so position 0 is told as "map 1".
    return "map " + std::to_string(refusal.position + 1) + " of " + first + " has type " +
           std::to_string(refusal.firstType) + ", of " + other + " type " + std::to_string(refusal.otherType);
}

std::string joined(const std::vector<std::string>& names) {
    std::string result;
    for (const std::string& name : names) result += (result.empty() ? "" : ", ") + name;
    return result;
}

}  // namespace

std::string counted(long long count, const std::string& what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Throws std::out_of_range when inputs is empty or has no entry for refusal.input.
std::string mergeRefusalText(const MergeRefusal& refusal, const std::vector<std::string>& inputs) {
    const std::string& first = inputs.at(0);
    const std::string& other = inputs.at(refusal.input);
    switch (refusal.kind) {
    case MergeRefusalKind::mapCount:
        return first + " has " + counted(refusal.firstMapCount, "map") + ", " + other + " has " +
               std::to_string(refusal.otherMapCount) + ": files to merge need the same number of maps";
    case MergeRefusalKind::mapType:
        return typeDifference(refusal, first, other) + ": the maps at each position need the same type";
    default:
        break;
    }
    // The sum runs over all inputs, so all are named; it may also be below 0.
    return joined(inputs) + ": the merged file would have " + std::to_string(refusal.vertexSum) +
           " vertices, and an SMP file has from 0 to " + std::to_string(maxVertexCount);
}

std::string splitRefusalText(const MergeRefusal& refusal, const std::string& merged, long long mergedVertices,
                             const std::vector<std::string>& templates) {
    switch (refusal.kind) {
    case MergeRefusalKind::mapCount:
        return templates.at(refusal.input) + " has " + counted(refusal.otherMapCount, "map") + ", " + merged + " has " +
               std::to_string(refusal.firstMapCount) + ": each template needs the merged file's number of maps";
    case MergeRefusalKind::mapType:
        return typeDifference(refusal, merged, templates.at(refusal.input)) +
               ": each template's maps need the merged file's types";
    case MergeRefusalKind::partsDiffer:
        return "the vertex counts of " + joined(templates) + " add up to " + std::to_string(refusal.vertexSum) +
               ", but " + merged + " has " + std::to_string(mergedVertices) + " vertices";
    // Takes no name from templates, which may be empty here: with two counts given, the rest is
    // input 2, told as "part 3".
    case MergeRefusalKind::tooManyVertices:
        return "part " + std::to_string(refusal.input + 1) + " of " + merged + " would have " +
               std::to_string(refusal.vertexSum) + " vertices, and an SMP file has from 0 to " +
               std::to_string(maxVertexCount);
    default:
        break;
    }
    // Reached for partsTooLarge: counts 5 and 6 against 10 vertices give the sum 11.
    return "the parts' vertex counts add up to " + std::to_string(refusal.vertexSum) + ", more than the " +
           std::to_string(mergedVertices) + " vertices of " + merged;
}
