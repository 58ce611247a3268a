// tessaweld merge IN1 IN2 [IN3 ...] -o OUT [-f] [--sync] [--surface NAME]:
// the inputs' values map by map, one after the other, streamed.
#include <optional>
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "streamed/streamed_merge.h"
#include "smp/smp_layout.h"
#include "tool/lists.h"
#include "tool/names.h"
#include "merge/merge_refusals.h"
#include "tool/streaming.h"
#include "tool/tool_context.h"
#include "tool/tool.h"
#include "tool/verbosity.h"

namespace {

const char mergeUsage[] = "merge IN1 IN2 [IN3 ...] -o OUT [--inputs-from LIST] [-f] [--sync] [--surface NAME] [-q] [-v]";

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
    "--inputs-from LIST adds the names that the file LIST holds, one a line\n"
    "(empty lines aside), after those on the command line, for lists too long\n"
    "for a command line; LIST \"-\" is standard input.\n"
    "\n"
    "The merged file is written under OUT exactly as it is given, and its name\n"
    "is printed on standard output. OUT \"-\" writes the merged file to standard\n"
    "output, and an OUT that is a device or a FIFO is written to as it is;\n"
    "neither prints a name. An OUT that is a folder, or ends in a separator, is\n"
    "refused. OUT may be one of the inputs, with -f. Paths may be as long as\n"
    "the system allows. Interrupted before the merged file moves to its name,\n"
    "the merge leaves nothing; once it moves, the merge finishes.\n"
    "\n"
    "  -o, --output OUT      the name for the merged file (required)\n"
    "      --inputs-from LIST  more inputs, one name a line of the file LIST\n"
    "  -f, --force           replace a file that has that name already\n"
    "      --sync            flush the merged file to the disk before it takes\n"
    "                        its name, so that the save survives a power cut\n"
    "      --surface NAME    the surface file name of the merged file, at most\n"
    "                        255 bytes; without it, that of IN1\n"
    "  -q, --quiet           print nothing on standard output, and no note on\n"
    "                        standard error of what looks wrong\n"
    "  -v, --verbose         print the name, vertex count and map count of each\n"
    "                        input and of the output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when the merged file was written; 1 when the merge was\n"
    "refused or failed, with the reason on standard error and no file written,\n"
    "or when the file was written but its name could not be printed, which\n"
    "standard error then says; 2 for a wrong command line.\n";

// Settles everything that can be told from the command line and the lists, without opening the
// inputs. It leaves the full input list and the output name in the result, which runMerge uses as
// they are.
CommandCheck checkMerge(const ParsedArguments& arguments) {
    CommandCheck checked;
    std::string& problem = checked.usageProblem;
    // Returns a copy of checked with the problem set. An empty text means no problem, which the
    // last line relies on.
    const auto refuse = [&](const std::string& text) {
        problem = text;
        return checked;
    };
    checked.inputs = arguments.operands;
    if (arguments.has("inputs-from")) {
        const std::vector<std::string>& lists = arguments.options.at("inputs-from");
        for (const std::string& list : lists) {
            std::vector<std::string> lines;
            // A list that cannot be read sets failure, not usageProblem, since the command line
            // itself is well formed.
            if (!readLines(list, lines, checked.failure)) return checked;
            if (const std::size_t line = firstLineWithNul(lines))
                return refuse(listLineProblem(list, line, nulByteProblem));
            const std::vector<std::string> names = namesOf(lines);
            // The order of inputs is the order of the values in the merged file: first the
            // operands, then each list's names in the order the lists were given.
            checked.inputs.insert(checked.inputs.end(), names.begin(), names.end());
        }
    }
    const std::vector<std::string>& inputs = checked.inputs;
    // Counted only after the lists are added, so one operand and a list of one name are enough.
    if (inputs.size() < 2) return refuse("merge needs two input files or more");
    if (!arguments.has("output")) return refuse("merge needs the output name: -o OUT");
    checked.outputs = arguments.options.at("output");
    if (checked.outputs.size() > 1) return refuse("the output name is given more than once");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The number counts through the joined list: with two operands, the first name from a list
        // is input 3. The problem is assigned for each input, and the loop ends at the first that
        // is not empty.
        problem = pathProblem("the path of input " + std::to_string(i + 1), inputs[i]);
        if (!problem.empty()) return checked;
    }
    // The lists are added for this check alone, because a list read from "-" uses up standard
    // input just as an input "-" does: "merge - b.smp --inputs-from -" has to be refused. They
    // must not get into checked.inputs, or they would be merged.
    std::vector<std::string> all = inputs;
    if (arguments.has("inputs-from")) {
        const std::vector<std::string>& lists = arguments.options.at("inputs-from");
        all.insert(all.end(), lists.begin(), lists.end());
    }
    problem = standardInputTwice(all);
    if (!problem.empty()) return checked;
    if (arguments.has("surface")) {
        const std::vector<std::string>& surfaces = arguments.options.at("surface");
        if (surfaces.size() > 1) return refuse("the surface file name is given more than once");
        // A name of exactly maxTextLength bytes still passes.
        if (surfaces[0].size() > maxTextLength)
            return refuse("the surface file name has " + std::to_string(surfaces[0].size()) + " bytes, more than the " +
                      std::to_string(maxTextLength) + " an SMP file holds");
    }
    // When the outputs are in order the text is empty, and the check is returned without a
    // problem.
    return refuse(outputsProblem(checked.outputs));
}

// Tries the merge in one pass first and falls back to opening all inputs, checking them and then
// writing. The outputs are prepared once, before either way, and shared by both.
int runMerge(const ParsedArguments& arguments, const CommandCheck& checked) {
    const std::vector<std::string>& inputs = checked.inputs;
    const std::vector<std::string>& given = checked.outputs;
    const bool surfaceGiven = arguments.has("surface");
    const std::string surface = surfaceGiven ? arguments.options.at("surface")[0] : "";

    OutputSet outputs;
    // The test asks whether there is a status, not what it is, so a status of 0 ends the run here
    // too.
    if (const std::optional<int> status = prepareOutputs(mergeCommand, arguments, given, outputs)) return *status;

    // In one pass where it can be; otherwise every check first.
    const OnePassPlans planned = [&](const std::vector<const SMPShape*>& shapes, std::vector<OutputPlan>& plans) {
        // False declines the one pass without a message. The checks below then come to the same
        // refusal and word it with the names of the files.
        if (checkMergeable(shapes)) return false;
        // One plan, since a merge has one output. It starts with IN1's header, so the surface name
        // must be replaced after mergePlan has made it.
        plans = {mergePlan(shapes)};
        if (surfaceGiven) plans[0].surfaceFileName = surface;
        return true;
    };
    if (const std::optional<int> status =
            writeOutputsInOnePass(inputs, planned, outputs, verbosityOf(arguments), [](const OnePassRead&) {}))
        return *status;

    // The context inputs are read in; a save's options play no part.
    const SMPContext reading = toolContext(ReplacePolicy::replaceNothing);
    std::vector<std::unique_ptr<SMPInput>> opened;
    // Nothing of the output has been written by this way yet, so a failed opening can simply end
    // the run.
    if (!openInputs(inputs, ValueReading::skipInFiles, reading, opened)) return exitFailure;
    // The shapes follow the order of opened, and so of inputs, which lets a refusal's positions be
    // matched with the names in shown.
    const std::vector<const SMPShape*> records = shapesOf(opened);
    const MergeRefusal refusal = checkMergeable(records);
    std::vector<std::string> shown;
    for (const std::string& input : inputs) shown.push_back(inputShownName(input));
    // Must come before mergePlan, which is meant for shapes that go together: the same map count,
    // matching types and a vertex total that fits.
    if (refusal) {
        printError(mergeRefusalText(refusal, shown));
        return exitFailure;
    }
    // Holds pointers to the records inside opened, so opened has to stay unchanged while they are
    // in use.
    std::vector<const SMPFile*> read;
    for (const auto& input : opened) read.push_back(&input->record());
    noteCutTexts(verbosityOf(arguments), shown, read);
    // Made anew from the records just opened; the plan built for the one pass is not carried over.
    // The surface name has to be set again for the same reason.
    OutputPlan plan = mergePlan(records);
    if (surfaceGiven) plan.surfaceFileName = surface;
    return writeOutputs({plan}, opened, inputs, outputs, verbosityOf(arguments));
}

}  // namespace

// Options marked true take a value and may be repeated as far as this table goes; checkMerge is
// what refuses a second output or surface name, while inputs-from may be given several times.
const Command mergeCommand = {
    "merge",
    mergeUsage,
    mergeHelp,
    {{"output", 'o', true},
     {"inputs-from", 0, true},
     {"force", 'f', false},
     {"sync", 0, false},
     {"surface", 0, true}},
    checkMerge,
    runMerge,
};
