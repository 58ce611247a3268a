// tessaweld merge FIRST SECOND -o OUT [-f] [--sync]: the plug-in's own merge,
// mergeSMPFiles, in the tool's context.
#include <cstdio>
#include <string>

#include "host/host_function_list.h"
#include "merge/merge.h"
#include "merge/merge_command.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_file.h"
#include "tool/tool.h"
#include "tool/tool_context.h"

namespace {

const char mergeUsage[] = "merge FIRST SECOND -o OUT [-f] [--sync]";

const char mergeHelp[] =
    "Merges two SMP files as the Tessaweld plug-in does in the host: the result\n"
    "has the header and the maps of FIRST, and every map carries the values of\n"
    "FIRST followed by those of SECOND. Both files must have the same number of\n"
    "maps, and the maps at each position the same type.\n"
    "\n"
    "The merged file is written under OUT with \".smp\" in place of another\n"
    "extension (OUT itself when it ends in \".smp\"), and its name is printed on\n"
    "standard output. Paths have at most 511 characters.\n"
    "\n"
    "  -o, --output OUT  the name for the merged file (required)\n"
    "  -f, --force       replace a file that has that name already\n"
    "      --sync        flush the merged file to the disk before it takes its\n"
    "                    name, so that the save survives a power cut\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 when the merged file was written; 1 when the merge was\n"
    "refused or failed, with the reason on standard error and no file written;\n"
    "2 for a wrong command line.\n";

// The plug-in's dialog buffers hold a path and its terminating zero; the
// tool takes no longer paths than the plug-in could be given.
const std::size_t maxPathLength = hostPathBufferSize - 1;

// Why this operand cannot be merged as the plug-in would, or "" when it can.
std::string pathProblem(const std::string& what, const std::string& path) {
    if (path.empty()) return what + " is empty";
    if (path.size() > maxPathLength)
        return what + " has " + std::to_string(path.size()) + " characters, more than the " +
               std::to_string(maxPathLength) + " a path may have";
    return "";
}

int runMerge(const ParsedArguments& arguments) {
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.size() != 2)
        return usageError(&mergeCommand, operands.size() < 2 ? "merge needs two input files"
                                                             : "merge takes two input files, no more");
    if (!arguments.has("output")) return usageError(&mergeCommand, "merge needs the output name: -o OUT");
    const std::vector<std::string>& outputs = arguments.options.at("output");
    if (outputs.size() > 1) return usageError(&mergeCommand, "the output name is given more than once");
    const std::string& first = operands[0];
    const std::string& second = operands[1];
    const std::string& output = outputs[0];
    for (const std::string& problem : {pathProblem("the first input's path", first),
                                       pathProblem("the second input's path", second),
                                       pathProblem("the output name", output)})
        if (!problem.empty()) return usageError(&mergeCommand, problem);

    // The name the writer will use, checked before anything is read.
    const std::string written = replaceExtension(output.c_str(), ".smp");
    const bool force = arguments.has("force");
    if (!force && nameExists(written.c_str())) {
        printError(nameTakenMessage(written));
        return exitFailure;
    }
    cleanUpOnSignals();

    // A file that takes the name while the merge runs stays as well.
    const SMPContext context =
        toolContext(force ? ReplacePolicy::replace : ReplacePolicy::replaceNothing, arguments.has("sync"));
    const MergeOutcome outcome = mergeSMPFiles(first.c_str(), second.c_str(), output.c_str(), context);
    switch (outcome.status) {
    case MergeStatus::written:
        std::printf("%s\n", written.c_str());
        return finishOutput();
    case MergeStatus::refused:
        printError(messageText(refusalMessage(outcome.refusal.kind)));
        break;
    case MergeStatus::firstChanged:
        printError(first + ": the file changed while it was being merged");
        break;
    case MergeStatus::outOfMemory:
        printError("not enough memory to merge " + first + " and " + second);
        break;
    case MergeStatus::inputNotRead:
    case MergeStatus::notWritten:
        // Reported as it came.
        break;
    }
    return exitFailure;
}

}  // namespace

const Command mergeCommand = {
    "merge",
    mergeUsage,
    mergeHelp,
    {{"output", 'o', true}, {"force", 'f', false}, {"sync", 0, false}},
    runMerge,
};
