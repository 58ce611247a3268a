// The merge command: two SMP files in, one out, every map carrying the first
// file's values followed by the second's.
#include <cstring>
#include <new>

#include "host/host_functions.h"
#include "host/messages.h"
#include "host/plugin_log.h"
#include "merge/merge.h"
#include "plugin/plugin_info.h"
#include "plugin/tessaweld.h"
#include "smp/smp_file.h"

namespace {

const char dialogFilter[] = "Surface Maps (*.smp)";

// Shows one host file dialog; an unbound dialog counts as cancelled.
int askForFile(ZtFileDialogFn dialog, const char* title, char* path) {
    return dialog ? dialog(title, "", dialogFilter, path) : 0;
}

bool loaded(const SMPFile& record) {
    return record.version != failedLoadVersion;
}

// The reason two loaded files cannot be merged, or null when they can.
const char* mergeRefusal(const SMPFile& first, const SMPFile& second) {
    if (first.mapCount != second.mapCount) return mapCountMessage;
    for (int i = 0; i < first.mapCount; ++i)
        if (first.maps[i].mapType != second.maps[i].mapType) return mapTypeMessage;
    // In 64 bits, so two counts cannot wrap around; a sum below zero can no
    // more be written than one above the top.
    const long long merged = static_cast<long long>(first.vertexCount) + second.vertexCount;
    if (merged < 0 || merged > maxVertexCount) return tooManyVerticesMessage;
    return nullptr;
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

}  // namespace

bool mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath) {
    SMPFile first = loadSMP(firstPath);
    SMPFile second = loadSMP(secondPath);
    if (!loaded(first) || !loaded(second)) return false;
    if (const char* refusal = mergeRefusal(first, second)) {
        showMessage(refusal);
        return false;
    }

    // The output is the first input read once more, used only when it still
    // has the shape that the checks passed.
    SMPFile output = loadSMP(firstPath);
    if (!loaded(output)) return false;
    if (!sameShape(output, first)) {
        showMessage(firstChangedMessage);
        return false;
    }
    mergeValues(output, first, second);
    output.path = outputPath;
    if (!writeSMPFile(output)) return false;

    writeLogLine(pluginName, ">  Merged SMP saved as ", output.path);
    return true;
}

namespace {

bool mergeCommand() {
    // Zeroed, so a host that reports success without writing a path hands
    // over an empty name rather than stale bytes.
    char firstPath[hostPathBufferSize] = {};
    char secondPath[hostPathBufferSize] = {};
    char outputPath[hostPathBufferSize] = {};

    // All three dialogs are shown, whatever the earlier ones returned.
    int chosen = askForFile(ztGetOpenFileName, "Select the first SMP file", firstPath);
    chosen += askForFile(ztGetOpenFileName, "Select the second SMP file", secondPath);
    chosen += askForFile(ztGetSaveFileName, "Choose a name for saving the merged SMP file", outputPath);
    if (chosen < 3) {
        showMessage(notSelectedMessage);
        return false;
    }

    return mergeSMPFiles(firstPath, secondPath, outputPath);
}

}  // namespace

bool tessaweld::execute() {
    try {
        return mergeCommand();
    } catch (const std::bad_alloc&) {
        showMessage(outOfMemoryMessage);
    } catch (...) {
    }
    return false;
}
