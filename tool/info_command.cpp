// tessaweld info FILE... [--json]: the header of each SMP file and, for each
// map, its type, texts and statistics of its values.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/conversion.h"
#include "convert/foreign_input.h"
#include "platform/utf8.h"
#include "smp/smp_file.h"
#include "smp/smp_statistics.h"
#include "tool/json_text.h"
#include "tool/names.h"
#include "tool/streaming.h"
#include "tool/tool.h"
#include "tool/tool_context.h"
#include "tool/verbosity.h"

namespace {

const char infoUsage[] = "info FILE... [--stats] [--json] [-q] [-v]";

// The exit statuses promised here are kept below: runInfo gives 1 once a file could not be read,
// and checkInfo finds the wrong command lines. Change this text together with the two print
// functions, since it states what they print.
const char infoHelp[] =
    "Prints, for each SMP file in turn, its name, its header (version, vertex\n"
    "count, map count, surface file name) and, for each map, its position (the\n"
    "first is 1), type, both texts, and statistics of its values read as 32-bit\n"
    "floats: the minimum, maximum and mean of the finite values and the number\n"
    "of values that are not finite. Without finite values, minimum, maximum and\n"
    "mean are none. The texts' bytes past ASCII are shown as \\xNN. FILE \"-\",\n"
    "given once, is standard input. A file that cannot be read is reported on\n"
    "standard error, and the files after it are still shown; a GIFTI or NIfTI\n"
    "file is named as such (import reads them).\n"
    "\n"
    "      --stats      add, for each map, its distribution in double precision:\n"
    "                   vertex count, NaN and infinity counts, and of the finite\n"
    "                   values minimum, maximum, mean, standard deviation (of\n"
    "                   the population), median and 2nd and 98th percentiles\n"
    "                   (linear between ranks, as numpy and wb_command)\n"
    "      --json       print each file as one JSON document on one line, with\n"
    "                   its name as given in \"path\": minimum, maximum and mean\n"
    "                   are null when there are none; the texts' 8-bit\n"
    "                   characters appear as the characters U+0000 to U+00FF,\n"
    "                   a name in UTF-8 as its characters; with --stats each map\n"
    "                   has them in \"statistics\" (null without finite values)\n"
    "  -q, --quiet      print nothing on standard output: only the exit status\n"
    "                   tells whether every file could be read\n"
    "  -v, --verbose    print the name, vertex count and map count of each file\n"
    "                   on standard error as well\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 when every file was read; 1 when one could not be, with the\n"
    "reason on standard error; 2 for a wrong command line.\n";

// The shortest text that reads back as the same number.
template <class Number>
std::string numberText(Number number) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code is not looked at.
    char text[64];
    // std::to_chars pays no heed to the locale, so the decimal mark is a point everywhere, which
    // JSON needs. It writes no terminating NUL, so the string is built up to end.ptr.
    std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
    return std::string(text, end.ptr);
}

// The distribution's line of plain info --stats.
void printDistribution(const ValueDistribution& values) {
    // Without finite values the numbers have no meaning, so the word none stands for each of them,
    // while the three counts are still printed.
    const auto number = [&](double value) { return values.finite ? numberText(value) : std::string("none"); };
    // Each temporary string lives until the printf call is over, so the pointers from c_str() hold
    // while they are read.
    std::printf("    vertices %zu, NaN %zu, infinite %zu, minimum %s, maximum %s, mean %s, standard deviation %s, "
                "median %s, 2nd percentile %s, 98th percentile %s\n",
                values.vertices, values.nan, values.infinite, number(values.minimum).c_str(),
                number(values.maximum).c_str(), number(values.mean).c_str(), number(values.standardDeviation).c_str(),
                number(values.median).c_str(), number(values.percentile2).c_str(),
                number(values.percentile98).c_str());
}

// Prints the header first, then one or two lines for each map and a further one with --stats. It
// expects a record that was loaded: runInfo turns failed loads away before the call.
void printText(const std::string& path, const SMPFile& record, bool stats) {
    std::printf("%s\n", inputShownName(path).c_str());
    // The casts make the argument fit %ld whatever integer type the field has. With false, quoted
    // gives bytes from 128 up as \x80 to \xff.
    std::printf("  version %d, vertex count %ld, map count %d, surface file %s\n", record.version,
                static_cast<long>(record.vertexCount), record.mapCount,
                quoted(record.surfaceFileName, false).c_str());
    for (std::size_t i = 0; i < record.maps.size(); ++i) {
        const SMPMap& map = record.maps[i];
        // The vertex count goes along with the map, since it is kept once in the record and not
        // taken from the map here.
        const ValueStatistics values = statistics(map, record.vertexCount);
        std::printf("  map %zu: type %ld, text1 %s, text2 %s\n", i + 1, static_cast<long>(map.mapType),
                    quoted(map.text1, false).c_str(), quoted(map.text2, false).c_str());
        // A map with the values 1, 2, 3 and NaN prints minimum 1, maximum 3, mean 2, not finite 1.
        // One with four NaN has no finite value and prints none three times, then not finite 4.
        if (values.finite)
            std::printf("    minimum %s, maximum %s, mean %s, not finite %zu\n",
                        numberText(values.minimum).c_str(), numberText(values.maximum).c_str(),
                        numberText(values.mean).c_str(), values.notFinite);
        else
            std::printf("    minimum none, maximum none, mean none, not finite %zu\n", values.notFinite);
        // The distribution is worked out only when it was asked for, as a second computation
        // beside the statistics above.
        if (stats) printDistribution(distribution(map, record.vertexCount));
    }
}


// The file as one JSON document on one line.
void printJson(const std::string& path, const SMPFile& record, bool stats) {
    // The path goes through jsonName, which reads UTF-8 as characters, but the surface name goes
    // through quoted, which takes each byte as one 8-bit character. Exchanging the two would
    // change what names and texts past ASCII read back as.
    std::printf("{\"path\": %s, \"version\": %d, \"vertexCount\": %ld, \"mapCount\": %d, "
                "\"surfaceFileName\": %s, \"maps\": [",
                jsonName(path).c_str(), record.version, static_cast<long>(record.vertexCount), record.mapCount,
                quoted(record.surfaceFileName, true).c_str());
    for (std::size_t i = 0; i < record.maps.size(); ++i) {
        const SMPMap& map = record.maps[i];
        const ValueStatistics values = statistics(map, record.vertexCount);
        // JSON has no NaN or infinity, so null stands where there is no finite value. The
        // parameter is auto so that each value is written in its own type: a float widened to
        // double would print more digits, 0.1 as 0.10000000149011612.
        const auto number = [&](auto value) { return values.finite ? numberText(value) : std::string("null"); };
        // The comma goes before every map but the first, so two maps give [{...}, {...}] and no
        // maps give []. The last %s takes the whole statistics member with its leading comma, or
        // nothing without --stats.
        std::printf("%s{\"position\": %zu, \"mapType\": %ld, \"text1\": %s, \"text2\": %s, "
                    "\"minimum\": %s, \"maximum\": %s, \"mean\": %s, \"notFinite\": %zu%s}",
                    i ? ", " : "", i + 1, static_cast<long>(map.mapType), quoted(map.text1, true).c_str(),
                    quoted(map.text2, true).c_str(), number(values.minimum).c_str(),
                    number(values.maximum).c_str(), number(values.mean).c_str(), values.notFinite,
                    stats ? (", \"statistics\": " + distributionJson(distribution(map, record.vertexCount))).c_str()
                          : "");
    }
    std::printf("]}\n");
}

// Fills inputs from the operands and leaves usageProblem empty when the command line is in order.
// Files are not opened here, so one that is missing is found by runInfo and does not keep the
// others from being shown.
CommandCheck checkInfo(const ParsedArguments& arguments) {
    CommandCheck checked;
    checked.inputs = arguments.operands;
    // Standard input can be read only once, so naming it twice is refused before any file is
    // shown.
    if (checked.inputs.empty()) checked.usageProblem = "info needs a file";
    else checked.usageProblem = standardInputTwice(checked.inputs);
    return checked;
}

// Takes the files one at a time: peek at the start, load, report, print. A failure sets the exit
// code and moves on to the next file, and no later success sets it back.
int runInfo(const ParsedArguments& arguments, const CommandCheck&) {
    const Verbosity verbosity = verbosityOf(arguments);
    int exitCode = exitSuccess;
    for (const std::string& path : arguments.operands) {
        // A GIFTI or NIfTI file is told as what it is, not as a broken SMP
        // file; the bytes looked at are read again by the load, a pipe's too.
        std::string start;
        // The context that comes back must be the one given to loadSMP below, because it carries
        // what was already taken from a pipe.
        const SMPContext context = peekedInputContext(path, foreignStartBytes, start);
        const std::string foreign = foreignKindOf(start, {"'tessaweld import'", "'tessaweld import'"});
        if (!foreign.empty()) {
            printError(inputShownName(path) + ": " + foreign);
            exitCode = exitFailure;
            continue;
        }
        const SMPFile record = loadSMP(path.c_str(), context);
        // The load has reported why.
        if (record.version == failedLoadVersion) {
            exitCode = exitFailure;
            continue;
        }
        // This stands before the quiet test, which skips only what goes to standard output.
        reportFile(verbosity, "input", inputShownName(path), record.vertexCount, record.mapCount);
        if (verbosity.quiet) continue;
        if (arguments.has("json")) printJson(path, record, arguments.has("stats"));
        else printText(path, record, arguments.has("stats"));
        // What is shown stays in order with what goes to standard error.
        std::fflush(stdout);
    }
    // Standard output is finished even after a failed file, since others may have been printed. A
    // file that could not be read decides the exit status; the output's own code counts only when
    // every file was read.
    const int outputCode = finishOutput();
    return exitCode != exitSuccess ? exitCode : outputCode;
}

}  // namespace

// Each option has its long name, its letter (0 for none) and whether it takes a value. The quiet
// and verbose options are not listed here; runInfo gets them through verbosityOf.
const Command infoCommand = {
    "info",
    infoUsage,
    infoHelp,
    {{"json", 0, false}, {"stats", 0, false}},
    checkInfo,
    runInfo,
};
