// The merge command: two SMP files in, one out, every map carrying the first
// file's values followed by the second's.
#include "plugin/merge_command.h"

#include <new>

#include "host/host_functions.h"
#include "host/host_reporter.h"
#include "host/plugin_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "plugin/plugin_info.h"
#include "plugin/tessaweld.h"
#include "smp/smp_file.h"

namespace {

const char dialogFilter[] = "Surface Maps (*.smp)";

// The host's dialogs fill buffers of a path and its terminating zero.
static_assert(hostPathBufferSize == maxPathLength + 1, "the host's path buffers hold the longest path");

// Shows one host file dialog; an unbound dialog counts as cancelled.
int askForFile(ZtFileDialogFn dialog, const char* title, char* path) {
    return dialog ? dialog(title, "", dialogFilter, path) : 0;
}

// Whether the save dialog confirmed the file that the merge writes: the
// name written (the dialog's with ".smp" in place of its extension) leads to
// the file the dialog's name leads to, whatever its spelling ("LEFT.SMP" and
// "left.smp" on Windows). Only then may the save replace a file of that
// name: the dialog asked about replacing that one.
bool confirmedBySaveDialog(const char* chosen) {
    const std::string written = smpFileName(chosen);
    return written == chosen || fileIdentity(written) == fileIdentity(chosen);
}

bool mergeCommand(const SMPContext& context) {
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
        sendToHost(Message::notSelected);
        return false;
    }

    // A file of the name written that the dialog did not confirm is kept:
    // the save then replaces nothing, also what takes the name while the
    // merge runs, and its failure names that file.
    SaveOptions save = context.save;
    save.replaceExisting = confirmedBySaveDialog(outputPath);
    const SMPContext saving(context.report, context.files, context.values, save);
    const SMPResult merged = mergeSMPFiles(firstPath, secondPath, outputPath, saving);
    if (merged) {
        writeLogLine(pluginName, ">  Merged SMP saved as ", outputPath);
        return true;
    }
    // Failed loads and a failed write have been told as they came.
    if (!merged.reported()) reportToHost(merged.failure());
    return false;
}

}  // namespace

bool runMergeCommand(const SMPContext& context) {
    try {
        return mergeCommand(context);
    } catch (const std::bad_alloc&) {
        sendToHost(Message::outOfMemory);
    } catch (...) {
    }
    return false;
}

bool tessaweld::execute() {
    return runMergeCommand(pluginContext());
}
