// tessaweld merge FIRST SECOND -o OUT [-f] [--sync]: the plug-in's own merge,
// mergeSMPFiles, in the tool's context.
#include <cstdio>
#include <memory>
#include <string>

#include "host/host_function_list.h"
#include "merge/merge.h"
#include "merge/merge_command.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_file.h"
#include "tool/names.h"
#include "tool/tool.h"
#include "tool/tool_context.h"
#include "tool/verbosity.h"

namespace {

const char mergeUsage[] = "merge FIRST SECOND -o OUT [-f] [--sync] [-q] [-v]";

const char mergeHelp[] =
    "Merges two SMP files as the Tessaweld plug-in does in the host: the result\n"
    "has the header and the maps of FIRST, and every map carries the values of\n"
    "FIRST followed by those of SECOND. Both files must have the same number of\n"
    "maps, and the maps at each position the same type. SECOND may be \"-\",\n"
    "standard input; FIRST is read twice and cannot be.\n"
    "\n"
    "The merged file is written under OUT with \".smp\" in place of another\n"
    "extension (OUT itself when it ends in \".smp\"), and its name is printed on\n"
    "standard output. OUT \"-\" writes the merged file to standard output, and\n"
    "an OUT that is a device or a FIFO is written to as it is; neither prints\n"
    "a name. An OUT that is a folder, or ends in a separator, is refused. Paths\n"
    "have at most 511 bytes.\n"
    "\n"
    "  -o, --output OUT  the name for the merged file (required)\n"
    "  -f, --force       replace a file that has that name already\n"
    "      --sync        flush the merged file to the disk before it takes its\n"
    "                    name, so that the save survives a power cut\n"
    "  -q, --quiet       print nothing on standard output\n"
    "  -v, --verbose     print the name, vertex count and map count of each\n"
    "                    input and of the output on standard error\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 when the merged file was written; 1 when the merge was\n"
    "refused or failed, with the reason on standard error and no file written,\n"
    "or when the file was written but its name could not be printed, which\n"
    "standard error then says; 2 for a wrong command line.\n";

// The plug-in's dialog buffers hold a path and its terminating zero; the
// tool takes no longer paths than the plug-in could be given.
const std::size_t maxPathLength = hostPathBufferSize - 1;

// Why this operand cannot be merged as the plug-in would, or "" when it can.
std::string pathProblem(const std::string& what, const std::string& path) {
    if (path.empty()) return what + " is empty";
    if (path.size() > maxPathLength)
        return what + " has " + std::to_string(path.size()) + " bytes, more than the " +
               std::to_string(maxPathLength) + " a path may have";
    return "";
}

// The -v lines of a merge that wrote its output: both inputs, as the first
// two loads read them, and the output.
void reportMerge(Verbosity verbosity, const std::string& first, const std::string& second,
                 const OutputName& output) {
    const std::vector<HeadCounts> read = headsRead();
    HeadCounts written;
    if (read.size() < 2 || !headWritten(written)) return;
    reportFile(verbosity, "input", inputShownName(first), read[0].vertexCount, read[0].mapCount);
    reportFile(verbosity, "input", inputShownName(second), read[1].vertexCount, read[1].mapCount);
    reportFile(verbosity, "output", output.shown, written.vertexCount, written.mapCount);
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
    for (const std::string& problem : {pathProblem("the first input's path", first),
                                       pathProblem("the second input's path", second),
                                       pathProblem("the output name", outputs[0])})
        if (!problem.empty()) return usageError(&mergeCommand, problem);
    if (first == standardStreamName)
        return usageError(&mergeCommand, "the first input is read twice and cannot be standard input");
    const Verbosity verbosity = verbosityOf(arguments);

    // The name the writer will use, checked before anything is read.
    OutputName output;
    std::string refusal;
    switch (resolveOutputName(outputs[0], output, refusal)) {
    case OutputProblem::none: break;
    case OutputProblem::noFileName: return usageError(&mergeCommand, refusal);
    case OutputProblem::isFolder: printError(refusal); return exitFailure;
    }
    const bool force = arguments.has("force");
    if (output.kind == OutputKind::file && !force && nameExists(output.written.c_str())) {
        printError(nameTakenMessage(output.written));
        return exitFailure;
    }
    // Closed once the merge is done, whether or not the writer wrote to it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> direct(nullptr, std::fclose);
    if (output.kind != OutputKind::file) {
        direct.reset(openDirectOutput(output, refusal));
        if (!direct) {
            printError(refusal);
            return exitFailure;
        }
    }
    cleanUpOnSignals();

    // A file that takes the name while the merge runs stays as well.
    const SMPContext context =
        direct ? directOutputContext(direct.get(), output.shown)
               : toolContext(force ? ReplacePolicy::replace : ReplacePolicy::replaceNothing, arguments.has("sync"));
    const MergeOutcome outcome = mergeSMPFiles(first.c_str(), second.c_str(), output.given.c_str(), context);
    switch (outcome.status) {
    case MergeStatus::written:
        reportMerge(verbosity, first, second, output);
        if (output.kind == OutputKind::file) printResult(verbosity, output.written);
        // Its close, the last word on whether every byte went out.
        if (direct && std::fclose(direct.release()) != 0) {
            printError(output.shown + ": the merged file could not be written to it in full");
            return exitFailure;
        }
        return finishWritten({output.shown});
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
