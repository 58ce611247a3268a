// The merge of two SMP files: three loads, the checks, the merged value
// blocks, one write.
#include "merge/merge.h"

#include <cstring>

#include "smp/smp_file.h"

namespace {

bool loaded(const SMPFile& record) {
    return record.version != failedLoadVersion;
}

// Whether the output record, the first file read once more, still agrees
// with the first load on all that the checks passed and the copy relies on:
// the vertex count, the number of maps and every map's type.
bool sameShape(const SMPFile& output, const SMPFile& first) {
    if (output.vertexCount != first.vertexCount || output.mapCount != first.mapCount ||
        output.maps.size() != first.maps.size())
        return false;
    for (std::size_t i = 0; i < first.maps.size(); ++i)
        if (output.maps[i].mapType != first.maps[i].mapType) return false;
    return true;
}

// Gives every map of output the values of first followed by those of second,
// as raw words, one map at a time. The larger of the map's two input blocks
// is grown in place into the merged block, so its values are not copied
// again; the map's block in output (the third load's) is released as it
// grows, its pages taken for the grown part where they fit, and the smaller
// input block right after it. So no step holds more than the three loads'
// blocks did, and the merge faults in few fresh pages of its own.
void mergeValues(SMPFile& output, SMPFile& first, SMPFile& second) {
    const std::size_t firstCount = static_cast<std::size_t>(first.vertexCount);
    const std::size_t secondCount = static_cast<std::size_t>(second.vertexCount);
    const std::size_t wordBytes = sizeof(std::uint32_t);
    output.vertexCount = first.vertexCount + second.vertexCount;
    for (std::size_t j = 0; j < output.maps.size(); ++j) {
        // The third load's block goes as the merged block grows: its pages,
        // already faulted in, can become the grown part instead of fresh ones.
        ValueBlock third = std::move(output.maps[j].values);
        ValueBlock merged;
        if (firstCount >= secondCount) {
            merged = std::move(first.maps[j].values);
            resizeValueBlock(merged, firstCount + secondCount, std::move(third));
            if (secondCount)
                std::memcpy(merged.get() + firstCount, second.maps[j].values.get(), secondCount * wordBytes);
        } else {
            merged = std::move(second.maps[j].values);
            resizeValueBlock(merged, firstCount + secondCount, std::move(third));
            std::memmove(merged.get() + firstCount, merged.get(), secondCount * wordBytes);
            if (firstCount) std::memcpy(merged.get(), first.maps[j].values.get(), firstCount * wordBytes);
        }
        first.maps[j].values.reset();
        second.maps[j].values.reset();
        output.maps[j].values = std::move(merged);
    }
}

MergeOutcome merge(const char* firstPath, const char* secondPath, const char* outputPath,
                   const SMPContext& context) {
    SMPFile first = loadSMP(firstPath, context);
    SMPFile second = loadSMP(secondPath, context);
    if (!loaded(first)) return {MergeStatus::inputNotRead, firstPath};
    if (!loaded(second)) return {MergeStatus::inputNotRead, secondPath};
    const MergeRefusal refusal = checkMergeable({&first, &second});
    if (refusal) return {MergeStatus::refused, refusal.input == 0 ? firstPath : secondPath, refusal};

    // The output starts as a fresh copy of the first input: its header and
    // every map field but the values.
    SMPFile output = loadSMP(firstPath, context);
    if (!loaded(output)) return {MergeStatus::inputNotRead, firstPath};
    if (!sameShape(output, first)) return {MergeStatus::firstChanged, firstPath};
    mergeValues(output, first, second);
    output.path = outputPath;
    if (!writeSMPFile(output, context)) return {MergeStatus::notWritten, outputPath};
    return {MergeStatus::written, outputPath};
}

}  // namespace

MergeOutcome mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath,
                           const SMPContext& context) {
    try {
        return merge(firstPath, secondPath, outputPath, context);
    } catch (...) {
        // Memory for the merged value blocks: the loads and the write catch their own.
        return {MergeStatus::outOfMemory};
    }
}
