// tessaweld view IN.smp... -o PAGE.html [--mesh SURFACE.surf.gii]... [--map N]...:
// a page that shows the maps, thin over the engine's view (view/view_page.h).
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "tool/tool.h"
#include "tool/tool_context.h"
#include "tool/verbosity.h"
#ifdef TESSAWELD_VIEW
#include "convert/conversion.h"
#include "convert/surface_mesh.h"
#include "view/view_page.h"
#endif

namespace {

const char viewUsage[] =
    "view IN.smp [IN2.smp ...] -o PAGE.html [--mesh SURFACE.surf.gii]... [--map N]... [-f] [-q] [-v]";

// The 32 MiB in this text is viewValueBudget of view/view_page.h, and the rule that maps count
// from 1 is kept by the --map check in runView; a change to either must be made here too.
const char viewHelp[] =
    "Writes one HTML page that shows the maps of the SMP files: for each map its\n"
    "name, type, statistics (as info --stats) and a histogram of its finite\n"
    "values. With a mesh, a GIFTI surface of as many vertices as the maps have\n"
    "values, the page shows the maps on the surface in 3-D (niivue), with a map\n"
    "picker, a colour map, a range and a colour bar; with two meshes, a merged\n"
    "file's first values go on the first mesh and the rest on the second, both\n"
    "shown at once. A mesh of another vertex count (or two whose counts do not\n"
    "add up) is refused, and nothing is written. The page is one file, viewer\n"
    "included, and opens from disk with no network. It carries the maps whose\n"
    "values fit 32 MiB, in order; the others are listed, and --map chooses.\n"
    "\n"
    "  -o, --output PAGE     the page to write\n"
    "      --mesh SURFACE    a GIFTI surface (.surf.gii), once or twice\n"
    "      --map N           show map N (from 1, as info counts), once per map;\n"
    "                        every map by default\n"
    "  -f, --force           replace a file that has the page's name already\n"
    "  -q, --quiet           print nothing on standard output\n"
    "  -v, --verbose         print each input and the output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when the page was written; 1 when it was refused or failed,\n"
    "with the reason on standard error and nothing written; 2 for a wrong\n"
    "command line.\n";

#ifdef TESSAWELD_VIEW

// Checks the command line before it opens a file, then reads every SMP file and mesh before the
// page is begun, so a bad input ends the command with no output started. The request holds only
// pointers to the records and meshes, which therefore have to live until writeViewPage returns.
int runView(const ParsedArguments& arguments, const CommandCheck&) {
    const std::vector<std::string>& inputs = arguments.operands;
    const std::vector<std::string> outputs = arguments.valuesOf("output");
    const std::vector<std::string> meshNames = arguments.valuesOf("mesh");
    const std::vector<std::string> mapTexts = arguments.valuesOf("map");
    if (inputs.empty()) return usageError(&viewCommand, "view needs an SMP file");
    if (outputs.size() != 1) return usageError(&viewCommand, "view needs one output name: -o PAGE.html");
    if (meshNames.size() > 2)
        return usageError(&viewCommand, "a page shows one mesh, or two (two hemispheres): give --mesh once or twice");
    std::vector<int> maps;
    for (const std::string& text : mapTexts) {
        char* end = nullptr;
        // strtol stops at the first character that is no digit, so "3x" leaves end at the x and is
        // refused, while "3" is stored as position 2. A number too large for long comes back as
        // the largest long and fails the upper bound, which also keeps the cast to int in range.
        const long position = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || position < 1 || position > 32767)
            return usageError(&viewCommand, "--map takes a map's position from 1 on, not '" + text + "'");
        maps.push_back(static_cast<int>(position - 1));
    }
    const Verbosity verbosity = verbosityOf(arguments);
    const SMPContext context =
        toolContext(arguments.has("force") ? ReplacePolicy::replace : ReplacePolicy::replaceNothing);
    // Sized once, before the loop: request.files keeps the address of each element, and a vector
    // that grew would move them.
    std::vector<SMPFile> records(inputs.size());
    ViewRequest request;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!readSMPFile(inputs[i].c_str(), records[i], context)) return exitFailure;
        records[i].path = inputs[i].c_str();
        reportFile(verbosity, "input", inputs[i], records[i].vertexCount, records[i].mapCount);
        // pageData indexes a file's maps with these positions without a check of its own, so each
        // must be inside every file. With --map 5 the position is 4, and a file of 4 maps is
        // refused because 4 >= 4.
        for (int position : maps)
            if (position >= records[i].mapCount) {
                printError(inputs[i] + ": has " + std::to_string(records[i].mapCount) + " maps: --map " +
                           std::to_string(position + 1) + " is past them");
                return exitFailure;
            }
        request.files.push_back(&records[i]);
        request.fileNames.push_back(inputs[i]);
    }
    // Full size from the start for the same reason as the records: the request points into it.
    std::vector<SurfaceMesh> meshes(meshNames.size());
    for (std::size_t i = 0; i < meshNames.size(); ++i) {
        const SMPResult read = readSurfaceMesh(meshNames[i], context, meshes[i]);
        if (!read) {
            printFailureOf(read.failure(), meshNames[i]);
            return exitFailure;
        }
        request.meshes.push_back(&meshes[i]);
        request.meshNames.push_back(meshNames[i]);
    }
    request.maps = maps;
    cleanUpOnSignals();
    const SMPResult written = writeViewPage(request, outputs[0], context);
    if (!written) {
        const SMPFailure& failure = written.failure();
        // The failure's own path is shown because a mesh that does not fit is reported against an
        // input, not against the page. The path can be null, as in a refusal of the arguments, and
        // a std::string must not be made from null.
        printFailureOf(failure, failure.path ? failure.path : "");
        return exitFailure;
    }
    // There is a records[0] because an empty list of operands was refused at the start.
    reportFile(verbosity, "output", outputs[0], records[0].vertexCount, records[0].mapCount);
    printResult(verbosity, outputs[0]);
    // The page is already in place here, so a failed standard output changes the exit status but
    // not the page.
    return finishWritten({outputs[0]});
}

#else

// Stands in for the real command when TESSAWELD_VIEW is not defined, so that viewCommand keeps its
// name, options and help in either build. It looks at no argument and always fails.
int runView(const ParsedArguments&, const CommandCheck&) {
    printError("view is not in this tool, which was built without the viewer's bundle (npm) or without expat "
               "and zlib: build it with them (docs/building.md)");
    return exitFailure;
}

#endif

// Only gathers names by role, with the meshes as inputs beside the SMP files. A missing or
// repeated -o passes through here as it is, and runView refuses it.
CommandCheck checkView(const ParsedArguments& arguments) {
    CommandCheck checked;
    checked.inputs = arguments.operands;
    for (const std::string& mesh : arguments.valuesOf("mesh")) checked.inputs.push_back(mesh);
    checked.outputs = arguments.valuesOf("output");
    return checked;
}

}  // namespace

// The long names here must match the strings that runView and checkView ask for. The last field is
// true for options read with valuesOf and false for a flag read with has; 0 stands where there is
// no short letter. The names for -q and -v come from quietOption and verboseOption instead.
const Command viewCommand = {
    "view",
    viewUsage,
    viewHelp,
    {{"output", 'o', true}, {"mesh", 0, true}, {"map", 0, true}, {"force", 'f', false}},
    checkView,
    runView,
};
