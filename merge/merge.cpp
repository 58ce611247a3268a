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
// values followed by those of second, as raw words: the output is made
// wholly from the third read, and second gives only its values. Where the
// second load laid a map's block out behind room for the first file's
// values and the third read filled that room, the two already are the
// merged block (smp/smp_values.h); otherwise (small blocks, a file read in
// pieces) the third read's block grows and second's values are copied in
// behind its own. Each of second's blocks goes as soon as its map is done.
void mergeValues(SMPFile& output, SMPFile& second) {
    const std::size_t firstCount = static_cast<std::size_t>(output.vertexCount);
    const std::size_t secondCount = static_cast<std::size_t>(second.vertexCount);
    // The merged record is what the merge rules make of the two: the first
    // file's fields (here the third read's, kept as they are) with the
    // merged vertex count.
    const SMPShape shapes[] = {shapeOf(output), shapeOf(second)};
    output.vertexCount = mergePlan({&shapes[0], &shapes[1]}).vertexCount;
    for (std::size_t j = 0; j < output.maps.size(); ++j) {
        ValueBlock& own = output.maps[j].values;
        ValueBlock& theirs = second.maps[j].values;
        if (!joinRoom(own, theirs)) {
            resizeValueBlock(own, firstCount + secondCount);
            if (secondCount) std::memcpy(own.get() + firstCount, theirs.get(), secondCount * sizeof(std::uint32_t));
        }
        theirs.reset();
    }
}

// A load's failure, reported as it happened.
SMPResult notLoaded(const char* path) {
    return SMPResult({SMPFailureKind::loadFailed, path}, true);
}

SMPResult merge(const char* firstPath, const char* secondPath, const char* outputPath, const SMPContext& context) {
    SMPFile first = loadSMP(firstPath, context);
    // The second input's blocks are laid out for the merged blocks they
    // become, behind room for the first input's values.
    SMPFile second = loadSMP(secondPath, context.placing({loaded(first) && !first.maps.empty() ? &first : nullptr}));
    if (!loaded(first)) return notLoaded(firstPath);
    if (!loaded(second)) return notLoaded(secondPath);
    const SMPShape shapes[] = {shapeOf(first), shapeOf(second)};
    const MergeRefusal refusal = checkMergeable({&shapes[0], &shapes[1]});
    if (refusal) {
        SMPFailure failure{SMPFailureKind::refused, refusal.input == 0 ? firstPath : secondPath, SMPOperation::merging};
        failure.refusal = refusal;
        return SMPResult(failure, false);
    }

    // Of the first load only its shape is used from here on, so its values
    // go now. The output is the first input read once more, its values into
    // the rooms in front of the second's, used only when it still has the
    // shape that the checks passed.
    for (SMPMap& map : first.maps) map.values.reset();
    SMPFile output = loadSMP(firstPath, context.placing({nullptr, &second}));
    if (!loaded(output)) return notLoaded(firstPath);
    if (!sameShape(output, first))
        return SMPResult({SMPFailureKind::firstChanged, firstPath, SMPOperation::merging}, false);
    mergeValues(output, second);
    output.path = outputPath;
    return writeSMPFile(output, context);
}

}  // namespace

SMPResult mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath,
                        const SMPContext& context) {
    try {
        return merge(firstPath, secondPath, outputPath, context);
    } catch (...) {
        // Memory for the merged value blocks: the loads and the write catch their own.
        return SMPResult({SMPFailureKind::outOfMemory, nullptr, SMPOperation::merging}, false);
    }
}
