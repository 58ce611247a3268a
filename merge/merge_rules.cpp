#include "merge/merge_rules.h"

#include <utility>

#include "smp/smp_layout.h"

namespace {

// Holds other (input number `input`) against first: its map count, then its
// maps' types. False, with refusal set, at the first difference.
bool sameMaps(const SMPShape& first, const SMPShape& other, std::size_t input, MergeRefusal& refusal) {
    refusal.input = input;
    refusal.firstMapCount = first.mapCount;
    refusal.otherMapCount = other.mapCount;
    if (first.mapCount != other.mapCount) {
        refusal.kind = MergeRefusalKind::mapCount;
        return false;
    }
    for (int position = 0; position < first.mapCount; ++position) {
        const std::int32_t firstType = first.mapTypes[static_cast<std::size_t>(position)];
        const std::int32_t otherType = other.mapTypes[static_cast<std::size_t>(position)];
        if (firstType != otherType) {
            refusal.kind = MergeRefusalKind::mapType;
            refusal.position = position;
            refusal.firstType = firstType;
            refusal.otherType = otherType;
            return false;
        }
    }
    return true;
}

// A refusal of a split for the sum of its parts' counts.
MergeRefusal partsRefusal(MergeRefusalKind kind, const SMPShape& merged, long long sum) {
    MergeRefusal refusal;
    refusal.kind = kind;
    refusal.firstMapCount = refusal.otherMapCount = merged.mapCount;
    refusal.vertexSum = sum;
    return refusal;
}

}  // namespace

// Every input is held against input 0, in input order: first its map count,
// then its maps' types; the vertex counts are summed over all inputs and
// checked last, so a difference of maps is told before a sum too large.
MergeRefusal checkMergeable(const std::vector<const SMPShape*>& inputs) {
    MergeRefusal refusal;
    if (inputs.empty()) return refusal;
    const SMPShape& first = *inputs[0];
    for (std::size_t i = 1; i < inputs.size(); ++i)
        if (!sameMaps(first, *inputs[i], i, refusal)) return refusal;
    // In 64 bits, so the counts cannot wrap around; a sum below zero can no
    // more be written than one above the top. Only the whole sum counts: a
    // negative count (a file without maps may hold one) may be made good by
    // the others.
    refusal = MergeRefusal();
    long long sum = 0;
    for (const SMPShape* input : inputs) sum += input->vertexCount;
    if (sum >= 0 && sum <= maxVertexCount) return refusal;
    refusal = partsRefusal(MergeRefusalKind::tooManyVertices, first, sum);
    // The input whose count takes the sum past the top, or the last one.
    refusal.input = inputs.size() - 1;
    long long partial = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        partial += inputs[i]->vertexCount;
        if (partial > maxVertexCount) {
            refusal.input = i;
            break;
        }
    }
    return refusal;
}

namespace {

// A split's part of a vertex count that no SMP file may have: refused as
// tooManyVertices, with the part (0-based) as input and its count as the sum.
MergeRefusal partOutOfBounds(const SMPShape& merged, std::size_t part, long long count) {
    MergeRefusal refusal = partsRefusal(MergeRefusalKind::tooManyVertices, merged, count);
    refusal.input = part;
    return refusal;
}

}  // namespace

// The last part takes the rest, which must be a count a file may have (a
// file without maps may hold any).
MergeRefusal checkSplittable(const SMPShape& merged, const std::vector<std::int32_t>& counts) {
    long long sum = 0;
    for (std::int32_t count : counts) sum += count;
    if (sum > merged.vertexCount) return partsRefusal(MergeRefusalKind::partsTooLarge, merged, sum);
    const long long rest = merged.vertexCount - sum;
    if (rest > maxVertexCount) return partOutOfBounds(merged, counts.size(), rest);
    return MergeRefusal();
}

// Each template is held against the merged file as a merge's input against
// its first; the vertex counts last, as in a merge.
MergeRefusal checkSplittableLike(const SMPShape& merged, const std::vector<const SMPShape*>& templates) {
    MergeRefusal refusal;
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (!sameMaps(merged, *templates[i], i, refusal)) return refusal;
    long long sum = 0;
    for (const SMPShape* part : templates) sum += part->vertexCount;
    if (sum != merged.vertexCount) return partsRefusal(MergeRefusalKind::partsDiffer, merged, sum);
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (!validVertexCount(templates[i]->vertexCount)) return partOutOfBounds(merged, i, templates[i]->vertexCount);
    return MergeRefusal();
}

OutputPlan mergePlan(const std::vector<const SMPShape*>& inputs) {
    OutputPlan plan{0, 0, inputs.at(0)->surfaceFileName, {}};
    long long sum = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::int32_t count = inputs[i]->vertexCount;
        sum += count;
        if (count > 0) plan.pieces.push_back({i, 0, static_cast<std::uint64_t>(count)});
    }
    plan.vertexCount = static_cast<std::int32_t>(sum);
    return plan;
}

namespace {

// Parts of these vertex counts, one after the other in merged's values,
// each with the fields of the input, and its shape, that fieldsOf gives for
// its number.
template <class Fields>
std::vector<OutputPlan> consecutiveParts(const std::vector<std::int32_t>& counts, Fields fieldsOf) {
    std::vector<OutputPlan> plans;
    std::uint64_t first = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const auto [input, fields] = fieldsOf(k);
        OutputPlan plan{input, counts[k], fields->surfaceFileName, {}};
        if (counts[k] > 0) {
            plan.pieces.push_back({0, first, static_cast<std::uint64_t>(counts[k])});
            first += static_cast<std::uint64_t>(counts[k]);
        }
        plans.push_back(plan);
    }
    return plans;
}

}  // namespace

std::vector<OutputPlan> splitPlan(const SMPShape& merged, const std::vector<std::int32_t>& counts) {
    std::vector<std::int32_t> all = counts;
    long long sum = 0;
    for (std::int32_t count : counts) sum += count;
    all.push_back(static_cast<std::int32_t>(merged.vertexCount - sum));
    return consecutiveParts(all, [&](std::size_t) { return std::make_pair(std::size_t{0}, &merged); });
}

std::vector<OutputPlan> splitPlanLike(const std::vector<const SMPShape*>& templates) {
    std::vector<std::int32_t> counts;
    for (const SMPShape* part : templates) counts.push_back(part->vertexCount);
    return consecutiveParts(counts, [&](std::size_t k) { return std::make_pair(k + 1, templates[k]); });
}
