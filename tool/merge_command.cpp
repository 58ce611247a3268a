// tessaweld merge IN1 IN2 [IN3 ...] -o OUT [-f] [--sync] [--surface NAME]:
// the inputs' values map by map, one after the other, streamed.
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "streamed/streamed_merge.h"
#include "smp/smp_layout.h"
#include "tool/names.h"
#include "merge/merge_refusals.h"
#include "tool/streaming.h"
#include "tool/tool_context.h"
#include "tool/tool.h"
#include "tool/verbosity.h"

namespace {

const char mergeUsage[] = "merge IN1 IN2 [IN3 ...] -o OUT [-f] [--sync] [--surface NAME] [-q] [-v]";

const char mergeHelp[] =
    "Merges SMP files as the Tessaweld plug-in merges two: the result has the\n"
    "header and the maps of IN1, and every map carries the values of IN1, then\n"
    "those of IN2, and so on, bit for bit. All files must have the same number\n"
    "of maps, the maps at each position the same type, and their vertex\n"
    "counts may add up to no more than an SMP file can hold. Every check is\n"
    "made before anything is written. One input may be \"-\", standard input,\n"
    "which is read whole into memory; files are read as they are copied, in\n"
    "little memory whatever their size. An input that changes while it is\n"
    "read is refused.\n"
    "\n"
    "The merged file is written under OUT with \".smp\" in place of another\n"
    "extension (OUT itself when it ends in \".smp\"), and its name is printed on\n"
    "standard output. OUT \"-\" writes the merged file to standard output, and\n"
    "an OUT that is a device or a FIFO is written to as it is; neither prints\n"
    "a name. An OUT that is a folder, or ends in a separator, is refused. OUT\n"
    "may be one of the inputs, with -f. Paths have at most 511 bytes.\n"
    "\n"
    "  -o, --output OUT      the name for the merged file (required)\n"
    "  -f, --force           replace a file that has that name already\n"
    "      --sync            flush the merged file to the disk before it takes\n"
    "                        its name, so that the save survives a power cut\n"
    "      --surface NAME    the surface file name of the merged file, at most\n"
    "                        255 bytes; without it, that of IN1\n"
    "  -q, --quiet           print nothing on standard output\n"
    "  -v, --verbose         print the name, vertex count and map count of each\n"
    "                        input and of the output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when the merged file was written; 1 when the merge was\n"
    "refused or failed, with the reason on standard error and no file written,\n"
    "or when the file was written but its name could not be printed, which\n"
    "standard error then says; 2 for a wrong command line.\n";

int runMerge(const ParsedArguments& arguments) {
    const std::vector<std::string>& inputs = arguments.operands;
    if (inputs.size() < 2) return usageError(&mergeCommand, "merge needs two input files or more");
    if (!arguments.has("output")) return usageError(&mergeCommand, "merge needs the output name: -o OUT");
    const std::vector<std::string>& given = arguments.options.at("output");
    if (given.size() > 1) return usageError(&mergeCommand, "the output name is given more than once");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string problem = pathProblem("the path of input " + std::to_string(i + 1), inputs[i]);
        if (!problem.empty()) return usageError(&mergeCommand, problem);
    }
    const std::string twice = standardInputTwice(inputs);
    if (!twice.empty()) return usageError(&mergeCommand, twice);
    const bool surfaceGiven = arguments.has("surface");
    if (surfaceGiven && arguments.options.at("surface").size() > 1)
        return usageError(&mergeCommand, "the surface file name is given more than once");
    const std::string surface = surfaceGiven ? arguments.options.at("surface")[0] : "";
    if (surface.size() > maxTextLength)
        return usageError(&mergeCommand, "the surface file name has " + std::to_string(surface.size()) +
                                             " bytes, more than the " + std::to_string(maxTextLength) +
                                             " an SMP file holds");

    OutputSet outputs;
    const int prepared = prepareOutputs(mergeCommand, arguments, given, outputs);
    if (prepared >= 0) return prepared;

    // The context inputs are read in; a save's options play no part.
    const SMPContext reading = toolContext(ReplacePolicy::replaceNothing);
    std::vector<std::unique_ptr<SMPInput>> opened;
    if (!openInputs(inputs, ValueReading::skipInFiles, reading, opened)) return exitFailure;
    const std::vector<const SMPFile*> records = recordsOf(opened);
    const MergeRefusal refusal = checkMergeable(records);
    if (refusal) {
        std::vector<std::string> shown;
        for (const std::string& input : inputs) shown.push_back(inputShownName(input));
        printError(mergeRefusalText(refusal, shown));
        return exitFailure;
    }
    OutputPlan plan = mergePlan(records);
    if (surfaceGiven) plan.surfaceFileName = surface;
    return writeOutputs({plan}, opened, inputs, outputs, verbosityOf(arguments));
}

}  // namespace

const Command mergeCommand = {
    "merge",
    mergeUsage,
    mergeHelp,
    {{"output", 'o', true}, {"force", 'f', false}, {"sync", 0, false}, {"surface", 0, true}},
    runMerge,
};
