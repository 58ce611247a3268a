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

// Gives every map of output, the first file as read the third time, its own
// values followed by those of second, as raw words, one map at a time: the
// output is made wholly from the third read, and second gives only its
// values. The first load's blocks take no part but as donors: each is
// released into the resize that grows the map's merged block, whose grown
// part may be made of its pages. The larger of the two blocks that hold the
// merged values is grown in place, so its values are not copied again, and
// the other goes right after. So no step holds more than the three loads'
// blocks did, and the merge faults in few fresh pages of its own.
void mergeValues(SMPFile& output, SMPFile& first, SMPFile& second) {
    const std::size_t firstCount = static_cast<std::size_t>(output.vertexCount);
    const std::size_t secondCount = static_cast<std::size_t>(second.vertexCount);
    const std::size_t wordBytes = sizeof(std::uint32_t);
    output.vertexCount += second.vertexCount;
    for (std::size_t j = 0; j < output.maps.size(); ++j) {
        ValueBlock& own = output.maps[j].values;
        ValueBlock merged;
        if (firstCount >= secondCount) {
            merged = std::move(own);
            resizeValueBlock(merged, firstCount + secondCount, std::move(first.maps[j].values));
            if (secondCount)
                std::memcpy(merged.get() + firstCount, second.maps[j].values.get(), secondCount * wordBytes);
        } else {
            merged = std::move(second.maps[j].values);
            resizeValueBlock(merged, firstCount + secondCount, std::move(first.maps[j].values));
            std::memmove(merged.get() + firstCount, merged.get(), secondCount * wordBytes);
            if (firstCount) std::memcpy(merged.get(), own.get(), firstCount * wordBytes);
        }
        second.maps[j].values.reset();
        own = std::move(merged);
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

    // The output is the first input read once more, used only when it still
    // has the shape that the checks passed.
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
