// tessaweld split MERGED -o OUT1 -o OUT2 [-o OUT3 ...] (--at N1[,N2...] |
// --like T1 T2 [T3 ...]): every map's values cut into consecutive parts, one
// part per output, streamed.
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "streamed/streamed_merge.h"
#include "tool/names.h"
#include "merge/merge_refusals.h"
#include "smp/smp_notes.h"
#include "tool/streaming.h"
#include "tool/tool_context.h"
#include "tool/tool.h"
#include "tool/verbosity.h"

namespace {

// Printed after "Usage: tessaweld " by the help and by a usage error, so it begins with the
// command's name and has no line break at its end.
const char splitUsage[] =
    "split MERGED -o OUT1 -o OUT2 [-o OUT3 ...] (--at N1[,N2...] | --like T1 T2 [T3 ...]) [-f] [--sync] [-q] [-v]";

// Goes out after the synopsis and a blank line, through a plain "%s": the line breaks and the
// columns are those typed here.
const char splitHelp[] =
    "Splits a merged SMP file back into its parts: every map's values are cut\n"
    "into consecutive parts, one part per output, in the order of the -o\n"
    "options. The values go bit for bit; every check is made before anything\n"
    "is written. MERGED or one template may be \"-\", standard input, which is\n"
    "read whole into memory; files are read as they are copied, in little\n"
    "memory whatever their size. An input that changes while it is read is\n"
    "refused.\n"
    "\n"
    "With --at, the vertex counts of all parts but the last, which takes the\n"
    "rest; every part has the header and the map fields of MERGED, with its\n"
    "own vertex count. With --like, one template per output: every part takes\n"
    "its vertex count, header and map fields from its template. Each template\n"
    "must have the map count and the map types of MERGED, and their vertex\n"
    "counts must add up to that of MERGED. So a file merged from A and B and\n"
    "split --like A B gives back A and B, byte for byte, when their texts keep\n"
    "within 255 characters and nothing follows their last map.\n"
    "\n"
    "Each output is written as merge writes OUT: under the name given, which\n"
    "is printed on standard output; \"-\" (for one output) is standard output,\n"
    "and then no name is printed; a device or a FIFO is written to as it is.\n"
    "Two outputs that are the same file, however named, are refused. No output\n"
    "is moved to its name before every one is complete, and once the first\n"
    "moves, an interrupt waits until the last has: every part is new, or none.\n"
    "Paths may be as long as the system allows.\n"
    "\n"
    "  -o, --output OUT      the name for the next part (two or more)\n"
    "      --at COUNTS       the vertex counts of all parts but the last, as\n"
    "                        N1[,N2...]\n"
    "      --like T1 T2      one template file per part, in order: all the\n"
    "                        files that follow up to the next option\n"
    "  -f, --force           replace files that have the outputs' names already\n"
    "      --sync            flush each part to the disk before it takes its\n"
    "                        name, so that the save survives a power cut\n"
    "  -q, --quiet           print nothing on standard output, and no note on\n"
    "                        standard error of what looks wrong\n"
    "  -v, --verbose         print the name, vertex count and map count of each\n"
    "                        input and each output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when every part was written; 1 when the split was refused\n"
    "or failed, with the reason on standard error and no file written, or\n"
    "when the files were written but their names could not be printed, which\n"
    "standard error then says; 2 for a wrong command line.\n";

// The counts of --at: decimal numbers from 0 to the largest vertex count,
// separated by commas. False, with problem set, for anything else.
bool readCounts(const std::string& text, std::vector<std::int32_t>& counts, std::string& problem) {
    // Start of the item being read. Counts are appended as they are found, so after a refusal the
    // vector still holds the items before the bad one.
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // At most nine digits, so 999999999 is the largest number converted and a 32-bit long
        // holds it. An empty item fails here too, which refuses "", "10," and "10,,20".
        bool digits = !item.empty() && item.size() <= 9;
        // strtol alone would take a sign or leading blanks; with this test "+5" and " 5" are
        // refused.
        for (char c : item) digits = digits && c >= '0' && c <= '9';
        // -1 stands for an item that is no number, so that one range test refuses bad spelling and
        // bad size alike.
        const long value = digits ? std::strtol(item.c_str(), nullptr, 10) : -1;
        if (value < 0 || value > maxVertexCount) {
            problem = "--at takes vertex counts from 0 to " + std::to_string(maxVertexCount) +
                      ", separated by commas: '" + item + "' is none";
            return false;
        }
        // The cast loses nothing: the value has passed the range test and has nine digits at most.
        counts.push_back(static_cast<std::int32_t>(value));
        // For "10,20" the first round finds the comma at 2 and takes "10"; the second starts at 3,
        // finds none, takes "20" and ends here.
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// Judges the command line alone and reads no input. It also leaves the lists that runSplit works
// from: outputs in the order of -o, and inputs with the merged file at 0 and the templates after
// it in the order of the outputs.
CommandCheck checkSplit(const ParsedArguments& arguments) {
    CommandCheck checked;
    // Returns a copy of checked with whatever inputs and outputs are filled in by then. An empty
    // text means no problem, so the last return of the function goes through here as well.
    const auto refuse = [&](const std::string& text) {
        checked.usageProblem = text;
        return checked;
    };
    const std::vector<std::string>& operands = arguments.operands;
    if (operands.empty()) return refuse("split needs the merged file");
    if (operands.size() > 1) return refuse("split takes one merged file, not more");
    // The test comes first because at() throws for a key that is not in the map.
    checked.outputs = arguments.has("output") ? arguments.options.at("output") : std::vector<std::string>();
    const std::vector<std::string>& given = checked.outputs;
    if (given.size() < 2) return refuse("split needs two output names or more: -o OUT1 -o OUT2");
    const bool at = arguments.has("at");
    const bool like = arguments.has("like");
    // Equal flags mean both or neither, and the value of one of them tells which sentence fits.
    if (at == like) return refuse(at ? "split takes --at or --like, not both" : "split needs --at or --like");
    std::vector<std::string>& inputs = checked.inputs;
    inputs = {operands[0]};
    if (at) {
        const std::vector<std::string>& values = arguments.options.at("at");
        if (values.size() > 1) return refuse("--at is given more than once");
        std::vector<std::int32_t> counts;
        std::string problem;
        // The numbers are used here only to be counted; runSplit reads the same text again for
        // their values.
        if (!readCounts(values[0], counts, problem)) return refuse(problem);
        // The last output takes what is left, so it has no count: "--at 10,20" goes with three
        // outputs.
        if (counts.size() + 1 != given.size())
            return refuse("--at gives " + counted(counts.size(), "vertex count") + " for " +
                          counted(given.size(), "output") + ": give one for each output but the last");
    } else {
        const std::vector<std::string>& templates = arguments.options.at("like");
        if (templates.size() != given.size())
            return refuse("--like gives " + counted(templates.size(), "template") + " for " +
                          counted(given.size(), "output") + ": give one for each output");
        // Template i lands at index i, with the merged file at 0, and belongs to output i - 1.
        inputs.insert(inputs.end(), templates.begin(), templates.end());
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The index serves as the template's number in the message, counted from 1, because the
        // merged file holds index 0.
        const std::string problem =
            pathProblem(i == 0 ? std::string("the merged file's path") : "the path of template " + std::to_string(i),
                        inputs[i]);
        if (!problem.empty()) return refuse(problem);
    }
    const std::string twice = standardInputTwice(inputs);
    // Outputs are looked at only when standard input is not named twice, so one problem is told at
    // a time. When both texts are empty, the command line is accepted.
    return refuse(twice.empty() ? outputsProblem(given) : twice);
}

// Tries the single pass first and returns its exit status if it was taken. Otherwise it opens
// every input, checks, prints the refusal or the notes, and hands the plan to writeOutputs. The
// outputs are prepared once and serve either way.
int runSplit(const ParsedArguments& arguments, const CommandCheck& checked) {
    const std::vector<std::string>& inputs = checked.inputs;
    const std::vector<std::string>& given = checked.outputs;
    const bool at = arguments.has("at");
    std::vector<std::int32_t> counts;
    std::string problem;
    // The result is not looked at, because checkSplit has accepted this same text. With --like,
    // counts stays empty and is not used.
    if (at) readCounts(arguments.options.at("at")[0], counts, problem);

    OutputSet outputs;
    // Comes before any input is opened, so a taken name or a folder is refused without reading. A
    // value here means that the message is printed and the command is over.
    if (const std::optional<int> status = prepareOutputs(splitCommand, arguments, given, outputs)) return *status;

    const Verbosity verbosity = verbosityOf(arguments);
    std::vector<std::string> shown;
    // Holds the templates' names only, without the merged file's, so that shown[k] goes with
    // template k in the notes and in the refusal.
    for (std::size_t i = 1; i < inputs.size(); ++i) shown.push_back(inputShownName(inputs[i]));
    // In one pass where it can be; otherwise every check first.
    const OnePassPlans planned = [&](const std::vector<const SMPShape*>& shapes, std::vector<OutputPlan>& plans) {
        const SMPShape& merged = *shapes[0];
        const std::vector<const SMPShape*> templates(shapes.begin() + 1, shapes.end());
        // Either check gives something that tests true when it refuses. The planner then returns
        // false and prints nothing; the same check further down is the one whose refusal is put
        // into words.
        if (at ? checkSplittable(merged, counts) : checkSplittableLike(merged, templates)) return false;
        plans = at ? splitPlan(merged, counts) : splitPlanLike(templates);
        return true;
    };
    // Takes shown by reference and needs it still without the merged file's name, so it has to run
    // before that name is put in front below.
    const auto notes = [&](const OnePassRead& read) {
        std::vector<std::string> surfaces;
        // Header 0 is the merged file's. With --at there is no other, so the surfaces and shown
        // are both empty.
        for (std::size_t i = 1; i < read.headers.size(); ++i) surfaces.push_back(read.headers[i].surfaceFileName);
        printNote(verbosity, inputShownName(inputs[0]),
                  splitLikeNote(read.headers[0].surfaceFileName, surfaces, shown));
    };
    // No value means that nothing was written or printed, so the work starts afresh below with the
    // same outputs.
    if (const std::optional<int> status = writeOutputsInOnePass(inputs, planned, outputs, verbosity, notes))
        return *status;

    // The context inputs are read in; a save's options play no part. The
    // merged file's values are copied; of the templates only their header
    // and map records are read. Every input is opened, so that each failure
    // is told.
    const SMPContext reading = toolContext(ReplacePolicy::replaceNothing);
    std::vector<std::unique_ptr<SMPInput>> opened;
    // Both calls append to opened, the merged file first. The index 0 and the shapesOf(opened, 1)
    // below rest on that order.
    const SMPResult mergedOpened = openInputs({inputs[0]}, ValueReading::skipInFiles, reading, opened);
    const std::vector<std::string> templatePaths(inputs.begin() + 1, inputs.end());
    const SMPResult templatesOpened = openInputs(templatePaths, ValueReading::skip, reading, opened);
    // Tested only after both calls, and before opened is indexed: after a failure its positions
    // could not be relied on.
    if (!mergedOpened || !templatesOpened) return exitFailure;
    // A reference into an input that opened owns, as the template pointers are, so opened must
    // stay as it is until the plan is made.
    const SMPShape& merged = opened[0]->shape();
    const std::vector<const SMPShape*> templates = shapesOf(opened, 1);
    const MergeRefusal refusal = at ? checkSplittable(merged, counts) : checkSplittableLike(merged, templates);
    if (refusal) {
        // shown still holds the templates alone here; the merged file's name is passed apart from
        // them.
        printError(splitRefusalText(refusal, inputShownName(inputs[0]), merged.vertexCount, shown));
        return exitFailure;
    }
    // A merged file split like templates in another order than the merge's
    // passes every check, and cuts at the wrong vertex: its surface name
    // tells.
    std::vector<std::string> surfaces;
    for (const SMPShape* shape : templates) surfaces.push_back(shape->surfaceFileName);
    printNote(verbosity, inputShownName(inputs[0]), splitLikeNote(merged.surfaceFileName, surfaces, shown));
    // From here on shown covers every input, to match the records collected next, which include
    // the merged file's at index 0.
    shown.insert(shown.begin(), inputShownName(inputs[0]));
    std::vector<const SMPFile*> read;
    for (const auto& input : opened) read.push_back(&input->record());
    noteCutTexts(verbosity, shown, read);
    // The plan is built as an argument, from shapes that the inputs own, and so is complete before
    // writeOutputs closes them.
    return writeOutputs(at ? splitPlan(merged, counts) : splitPlanLike(templates), opened, inputs, outputs,
                        verbosity);
}

}  // namespace

// What the tool's command list points to. In an option, 0 means no short letter, the first flag
// that a value follows, and the second, set for --like alone, that several may. The options -q, -v
// and --help are not listed because optionsOf adds them to every command.
const Command splitCommand = {
    "split",
    splitUsage,
    splitHelp,
    {{"output", 'o', true},
     {"at", 0, true},
     {"like", 0, true, true},
     {"force", 'f', false},
     {"sync", 0, false}},
    checkSplit,
    runSplit,
};
