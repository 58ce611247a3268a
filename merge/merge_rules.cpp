#include "merge/merge_rules.h"

// Every input is held against input 0, in input order: first its map count,
// then its maps' types; the vertex counts are summed over all inputs and
// checked last, so a difference of maps is told before a sum too large.
MergeRefusal checkMergeable(const std::vector<const SMPFile*>& inputs) {
    MergeRefusal refusal;
    if (inputs.empty()) return refusal;
    const SMPFile& first = *inputs[0];
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const SMPFile& other = *inputs[i];
        refusal.input = i;
        refusal.firstMapCount = first.mapCount;
        refusal.otherMapCount = other.mapCount;
        if (first.mapCount != other.mapCount) {
            refusal.kind = MergeRefusalKind::mapCount;
            return refusal;
        }
        for (int position = 0; position < first.mapCount; ++position) {
            const std::int32_t firstType = first.maps[static_cast<std::size_t>(position)].mapType;
            const std::int32_t otherType = other.maps[static_cast<std::size_t>(position)].mapType;
            if (firstType != otherType) {
                refusal.kind = MergeRefusalKind::mapType;
                refusal.position = position;
                refusal.firstType = firstType;
                refusal.otherType = otherType;
                return refusal;
            }
        }
    }
    // In 64 bits, so the counts cannot wrap around; a sum below zero can no
    // more be written than one above the top. Only the whole sum counts: a
    // negative count (a file without maps may hold one) may be made good by
    // the others.
    refusal = MergeRefusal();
    long long sum = 0;
    for (const SMPFile* input : inputs) sum += input->vertexCount;
    if (sum >= 0 && sum <= maxVertexCount) return refusal;
    refusal.kind = MergeRefusalKind::tooManyVertices;
    refusal.firstMapCount = refusal.otherMapCount = first.mapCount;
    refusal.vertexSum = sum;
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
