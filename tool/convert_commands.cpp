// tessaweld export IN.smp... -o OUT and tessaweld import IN -o OUT...: SMP
// files to and from GIFTI and CIFTI-2, thin over the engine's conversions
// (convert/conversion.h). A build without the libraries they need (expat and
// zlib) refuses both at once.
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/foreign_input.h"
#include "convert/structures.h"
#include "platform/signals.h"
#include "smp/smp_notes.h"
#include "tool/names.h"
#include "tool/tool.h"
#include "tool/tool_context.h"
#include "tool/verbosity.h"

namespace {

// Shown with usage errors, which get it through exportCommand. It marks --at, --structure,
// --encoding and --intent all as optional, but runExport ties them to the format: the first goes
// with CIFTI outputs, the last two with GIFTI ones, and the count of --structure depends on the
// inputs.
const char exportUsage[] =
    "export IN.smp [IN2.smp ...] -o OUT (.gii | .dscalar.nii) [--at N1] [--structure NAME]... "
    "[--encoding ascii|base64|gzip] [--intent NAME] [-f] [-q] [-v]";

// The rules told here are kept in runExport and the conversions it calls, so a change to an
// option's default, its limits or an exit status has to be made in both places.
const char exportHelp[] =
    "Writes SMP files as GIFTI or CIFTI-2, chosen by the output's name.\n"
    "\n"
    "OUT ending in .gii (.func.gii, .shape.gii): one GIFTI file of one input,\n"
    "one DataArray of 32-bit floats per map, in map order, named by the map's\n"
    "second text. OUT ending in .nii (.dscalar.nii): one CIFTI-2 dense-scalar\n"
    "file with one surface model per input, in order; or, with --at N1, of one\n"
    "merged input cut after N1 vertices. Either keeps the SMP header and every\n"
    "map field in metadata entries of its own, so that import gives back the\n"
    "SMP files byte for byte. OUT is written under the name given, complete or\n"
    "not at all.\n"
    "\n"
    "Without --structure, an input's structure is CortexLeft or CortexRight\n"
    "where its SMP surface file name names one hemisphere (a word lh, left, rh\n"
    "or right, in any case, between characters that are no letters or digits),\n"
    "which a line on standard error says; otherwise a GIFTI file has none, as a\n"
    "line says, and a CIFTI export is refused, as is --at without --structure.\n"
    "\n"
    "  -o, --output OUT      the file to write\n"
    "      --at N1           CIFTI: cut the one input after N1 vertices\n"
    "      --structure NAME  the structure (CortexLeft, CORTEX_LEFT, ...); for\n"
    "                        CIFTI once per surface model\n"
    "      --encoding ENC    GIFTI: gzip (GZipBase64Binary, the default), base64\n"
    "                        (Base64Binary) or ascii (ASCII)\n"
    "      --intent NAME     GIFTI: the arrays' intent, a NIfTI intent other than\n"
    "                        POINTSET, TRIANGLE or LABEL; NIFTI_INTENT_NONE by\n"
    "                        default\n"
    "  -f, --force           replace a file that has the output's name already\n"
    "  -q, --quiet           print nothing on standard output\n"
    "  -v, --verbose         print each input and output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when the output was written; 1 when the export was refused\n"
    "or failed, with the reason on standard error and nothing written; 2 for a\n"
    "wrong command line.\n";

// --like and --type stand side by side here, yet runImport refuses them together, since a template
// brings its own map types.
const char importUsage[] =
    "import IN -o OUT.smp [-o OUT2.smp ...] [--like TEMPLATE.smp] [--type N] [--label-keys] "
    "[--allow-external-anywhere] [-f] [-q] [-v]";

// The default map type told here is the starting value of type in runImport; the two must stay
// equal.
const char importHelp[] =
    "Writes a GIFTI or CIFTI-2 dense-scalar file as SMP files. Its content tells\n"
    "which it is, not its name; IN \"-\" is standard input, and a pipe is read\n"
    "as it comes.\n"
    "\n"
    "A GIFTI file gives one SMP file, one map per DataArray: per-vertex arrays of\n"
    "equal length, FLOAT32 as they are, values of any other numeric type rounded\n"
    "to the nearest 32-bit float (standard error tells how many changed). Labels\n"
    "are refused unless --label-keys, and external data files are read only from\n"
    "the GIFTI file's folder unless --allow-external-anywhere. A CIFTI-2\n"
    "dense-scalar file gives, with one -o, the merge of its surface models in\n"
    "file order, or, with one -o per surface model, one file each. The SMP fields\n"
    "come from the entries of an export of Tessaweld's, else from --like, else\n"
    "from the defaults: version 5, map type 1 (--type), the map's name as its\n"
    "second text. --like takes them from a template over the file's own entries:\n"
    "its header and, map by map, its map fields; it has the file's map count, or\n"
    "one map for every map. Every output is written under the name given, all of\n"
    "them or none.\n"
    "\n"
    "  -o, --output OUT      an SMP file to write\n"
    "      --like TEMPLATE   the SMP file whose fields the outputs take\n"
    "      --type N          the map type without a template, 1 by default\n"
    "      --label-keys      read labels as their keys, taken as values (their\n"
    "                        names and colours are lost); without it, labels\n"
    "                        are refused\n"
    "      --allow-external-anywhere\n"
    "                        GIFTI: read external data files named outside the\n"
    "                        GIFTI file's folder (an absolute name, or one with ..)\n"
    "  -f, --force           replace files that have the outputs' names already\n"
    "  -q, --quiet           print nothing on standard output, and no note on\n"
    "                        standard error of what looks wrong\n"
    "  -v, --verbose         print the input and each output on standard error\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when every output was written; 1 when the import was refused\n"
    "or failed, with the reason on standard error and nothing written; 2 for a\n"
    "wrong command line.\n";

#ifdef TESSAWELD_CONVERSIONS

// A conversion's failure, its file named as given, through the tool's one
// reporting path; a refusal that an option mends says which.
int reportFailure(const SMPResult& result) {
    // Callers must pass a failed result, as its failure is read without a check.
    const SMPFailure& failure = result.failure();
    // A failure may carry no path, and a std::string can't be built from a null pointer, so that
    // case becomes an empty name.
    const std::string file = failure.path ? failure.path : "";
    const std::string sentence = conversionMessage(failure.conversion);
    switch (failure.conversion.kind) {
    case ConversionFailureKind::sameStructure:
        // No file is named here, because the clash is between inputs and not in one of them.
        printError(sentence + ": give each input a structure of its own with --structure");
        break;
    case ConversionFailureKind::noStructure:
        printError(file + ": " + sentence + ": give the structures with --structure, once per surface model");
        break;
    case ConversionFailureKind::cutNeedsStructures:
        printError(file + ": " + sentence + ": give both with --structure NAME --structure NAME");
        break;
    // Kinds without a remedy of their own go to the tool's general printer, so a new
    // ConversionFailureKind is still reported before it gets a case here.
    default: printFailureOf(failure, file);
    }
    // Returned here so that a caller can report and leave in one statement, as in return
    // reportFailure(result).
    return exitFailure;
}

// How a refusal of an import's input is mended with the command's options;
// "" for one that no option mends.
std::string importRemedy(ConversionFailureKind kind) {
    // The text starts with a colon because runImport appends it straight to the reason, giving
    // "IN: reason: --label-keys takes their keys as values"; the empty string leaves the reason as
    // it is.
    if (kind == ConversionFailureKind::labels) return ": --label-keys takes their keys as values";
    if (kind == ConversionFailureKind::externalOutside)
        return ": --allow-external-anywhere reads it all the same";
    return "";
}

// What an import tells beside its outputs, on standard error unless quiet:
// how many values rounding to 32-bit floats changed, when any did.
void reportNotes(Verbosity verbosity, const std::string& input, const ImportNotes& notes) {
    const std::string note = roundingNote(notes);
    if (!note.empty() && !verbosity.quiet) printError(inputShownName(input) + ": " + note);
}

// Whether the number is a whole decimal number within the bounds; sets it.
bool readNumber(const std::string& text, long long low, long long high, long long& number) {
    // Ten characters at most keep strtoll from overflowing: the largest such number, 9999999999,
    // fits a long long. An empty text is refused here, as strtoll would turn it into 0.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if ((c < '0' || c > '9') && !(c == '-' && &c == &text[0] && text.size() > 1)) return false;
    // The checks above leave nothing for strtoll to stop at, so no end pointer is needed. The
    // number is set even when the bounds then refuse it, so callers use it only after true.
    number = std::strtoll(text.c_str(), nullptr, 10);
    return number >= low && number <= high;
}

// The inputs read whole in the tool's context, which reports a failure.
bool readInputs(const std::vector<std::string>& paths, const SMPContext& context, std::vector<SMPFile>& records,
                Verbosity verbosity) {
    // Sized once before the loop, so the pointers to records taken further down stay good; adding
    // to the vector later would leave them dangling.
    records.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The first file that can't be read ends the run, and the records after it stay unfilled;
        // callers drop them all on false.
        if (!readSMPFile(paths[i].c_str(), records[i], context)) return false;
        // The record only borrows the characters of the path, so the strings in paths must outlive
        // the records. runExport passes the operands of its arguments, which last for the whole
        // command.
        records[i].path = paths[i].c_str();
        reportFile(verbosity, "input", paths[i], records[i].vertexCount, records[i].mapCount);
    }
    // The two lists run in parallel: shown[i] is the name under which anything about read[i] is
    // told.
    std::vector<std::string> shown;
    std::vector<const SMPFile*> read;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        shown.push_back(inputShownName(paths[i]));
        read.push_back(&records[i]);
    }
    noteCutTexts(verbosity, shown, read);
    return true;
}

// Works in three stages: the command line is checked in full before an input is read, the inputs
// are read and their structures settled, and then the output is written. A wrong option therefore
// costs no reading, and the notes and the result are printed only after the write succeeded.
int runExport(const ParsedArguments& arguments, const CommandCheck&) {
    const std::vector<std::string>& inputs = arguments.operands;
    const std::vector<std::string> outputs = arguments.valuesOf("output");
    const std::vector<std::string> structures = arguments.valuesOf("structure");
    const std::vector<std::string> at = arguments.valuesOf("at");
    if (inputs.empty()) return usageError(&exportCommand, "export needs an SMP file");
    // The reference to outputs[0] below depends on this check, which leaves exactly one output.
    if (outputs.size() != 1) return usageError(&exportCommand, "export needs one output name: -o OUT");
    const std::string& output = outputs[0];
    // Must come before the format is used: the branch below treats whatever is not GIFTI as CIFTI,
    // so a name that fits neither has to be turned away first.
    const std::string nameProblem = exportNameProblem(output, ExportFormat::none);
    if (!nameProblem.empty()) return usageError(&exportCommand, nameProblem);
    const ExportFormat format = exportFormatOf(output);
    if (at.size() > 1) return usageError(&exportCommand, "--at is given more than once");
    const Verbosity verbosity = verbosityOf(arguments);
    // An existing file of the output's name is replaced only under --force.
    const SMPContext context = toolContext(arguments.has("force") ? ReplacePolicy::replace : ReplacePolicy::replaceNothing);
    std::vector<SMPFile> records;
    // What is told of the structures not given, once the output is written.
    std::vector<std::string> notes;

    if (format == ExportFormat::gifti) {
        // Two inputs are refused here and not merged; only the CIFTI branch takes several, one
        // surface model each.
        if (inputs.size() != 1) return usageError(&exportCommand, "a GIFTI file holds one SMP file: give one input");
        if (!at.empty()) return usageError(&exportCommand, "--at is for CIFTI outputs (.dscalar.nii)");
        if (structures.size() > 1) return usageError(&exportCommand, "a GIFTI file has one structure");
        GiftiExportOptions options;
        const std::vector<std::string> encodings = arguments.valuesOf("encoding");
        const std::vector<std::string> intents = arguments.valuesOf("intent");
        if (encodings.size() > 1 || intents.size() > 1)
            return usageError(&exportCommand, "--encoding and --intent are given once");
        // On success the encoding is written straight into options; without --encoding the default
        // of GiftiExportOptions stands.
        if (!encodings.empty() && !giftiEncodingNamed(encodings[0], options.encoding))
            return usageError(&exportCommand, "--encoding takes ascii, base64 or gzip, not '" + encodings[0] + "'");
        if (!intents.empty()) {
            if (!niftiIntentNamed(intents[0]))
                return usageError(&exportCommand, "--intent takes a NIfTI intent name (NIFTI_INTENT_NONE, "
                                                  "NIFTI_INTENT_TTEST, ...), not '" + intents[0] + "'");
            // A name that passed the check above is a real NIfTI intent, but one may still be
            // refused for these arrays. That counts as a refused export and returns exitFailure,
            // where an unknown name is a usage error.
            const std::string refusal = intentRefusal(intents[0]);
            if (!refusal.empty()) {
                printError(refusal);
                return exitFailure;
            }
            options.intent = intents[0];
        }
        if (!readInputs(inputs, context, records, verbosity)) return exitFailure;
        // An empty string stands for no --structure, which leaves chooseStructure to look at the
        // record. The choice may come back with an empty name, and a GIFTI file is then written
        // without a structure.
        const StructureChoice choice = chooseStructure(records[0], structures.empty() ? "" : structures[0]);
        options.structure = choice.name;
        const std::string note = structureNote(records[0], choice);
        if (!note.empty())
            notes.push_back(inputs[0] + ": " + note + (choice.name.empty() ? "; --structure gives one" : ""));
        // Comes after the last check and directly before the step that writes, here as in the
        // CIFTI branch and in runImport.
        cleanUpOnSignals();
        const SMPResult result = exportGifti(records[0], output, options, context);
        if (!result) return reportFailure(result);
    } else {
        // Refused and not ignored, so that a user who asks for an encoding doesn't get a CIFTI
        // file that disregards it.
        if (arguments.has("encoding") || arguments.has("intent"))
            return usageError(&exportCommand, "--encoding and --intent are for GIFTI outputs (.gii)");
        if (!at.empty() && inputs.size() != 1)
            return usageError(&exportCommand, "--at cuts one merged file: give one input");
        const bool cut = !at.empty();
        // A cut turns one input into two surface models; otherwise there is one model per input.
        // Three inputs thus take no --structure or three, and one input with --at needs two.
        const std::size_t models = cut ? 2 : inputs.size();
        if (!structures.empty() && structures.size() != models)
            return usageError(&exportCommand, "give --structure once for each of the " + std::to_string(models) +
                                                  " surface models");
        long long first = 0;
        // Only the fixed range can be checked now, so --at 0 is a usage error here. Whether the
        // file has more vertices than that is known after reading, when cutSurfaces decides.
        if (cut && !readNumber(at[0], 1, maxVertexCount, first))
            return usageError(&exportCommand, "--at takes a vertex count from 1 on, not '" + at[0] + "'");
        std::vector<StructureChoice> chosen;
        if (cut && structures.empty()) {
            // Refused by the structures alone, before the file is read.
            SMPFile unread;
            unread.path = inputs[0].c_str();
            // Relies on ciftiStructures failing for a cut with no structures, as reportFailure
            // reads the failure of whatever it gets. The unread record supplies just the path that
            // the message names.
            return reportFailure(ciftiStructures({&unread}, true, structures, chosen));
        }
        if (!readInputs(inputs, context, records, verbosity)) return exitFailure;
        std::vector<const SMPFile*> read;
        for (const SMPFile& record : records) read.push_back(&record);
        // Fills chosen with one entry per surface model: in step with the records without a cut,
        // and two entries for the single record with one.
        const SMPResult named = ciftiStructures(read, cut, structures, chosen);
        if (!named) return reportFailure(named);
        for (std::size_t i = 0; i < records.size(); ++i) {
            // A cut has nothing to tell, since both of its structures were given on the command
            // line by the time this is reached.
            const std::string note = cut ? "" : structureNote(records[i], chosen[i]);
            if (!note.empty()) notes.push_back(inputs[i] + ": " + note);
        }
        std::vector<CiftiSurface> surfaces;
        if (!cut) {
            // Without a cut each surface spans its whole record, from vertex 0 over all its
            // vertices.
            for (std::size_t i = 0; i < records.size(); ++i)
                surfaces.push_back({&records[i], 0, records[i].vertexCount, chosen[i].name});
        } else {
            // Splits the one record into two surfaces: with 10 vertices and --at 4, the first
            // takes 4 and the second the other 6. The cast loses nothing that matters, as
            // readNumber has already held the number to maxVertexCount.
            const SMPResult cutDone =
                cutSurfaces(records[0], static_cast<std::int32_t>(first), chosen[0].name, chosen[1].name, surfaces);
            // Reported here and not through reportFailure, because the message quotes the --at
            // value as typed, which the failure doesn't carry; its count is the file's number of
            // vertices.
            if (!cutDone) {
                printError(inputs[0] + ": has " + std::to_string(cutDone.failure().conversion.count) +
                           " vertices, which --at " + at[0] + " leaves none of for the second surface");
                return exitFailure;
            }
        }
        cleanUpOnSignals();
        // The surfaces point into records and don't own them, so the records must stay in place
        // until this returns.
        const SMPResult result = exportCifti(surfaces, output, context);
        if (!result) return reportFailure(result);
    }
    // These are printed whatever the verbosity: --quiet silences standard output, and a structure
    // that was guessed or left out is still told.
    for (const std::string& note : notes) printError(note);
    reportFile(verbosity, "output", output, records[0].vertexCount, records[0].mapCount);
    printResult(verbosity, output);
    return finishWritten({output});
}

// Converts in memory first and writes last: importForeign fills the records, and saveSMPFiles is
// reached only when that succeeded. The number of -o options is itself an input, as it decides
// between one merged file and one file per surface model.
int runImport(const ParsedArguments& arguments, const CommandCheck&) {
    const std::vector<std::string>& inputs = arguments.operands;
    const std::vector<std::string> outputs = arguments.valuesOf("output");
    const std::vector<std::string> like = arguments.valuesOf("like");
    const std::vector<std::string> types = arguments.valuesOf("type");
    if (inputs.size() != 1) return usageError(&importCommand, "import takes one GIFTI or CIFTI file");
    if (outputs.empty()) return usageError(&importCommand, "import needs an output name: -o OUT.smp");
    if (like.size() > 1 || types.size() > 1) return usageError(&importCommand, "--like and --type are given once");
    // Both would set the map types, so giving the two together is refused and neither silently
    // wins.
    if (!like.empty() && !types.empty())
        return usageError(&importCommand, "--type is for imports without a template: the template has the types");
    const Verbosity verbosity = verbosityOf(arguments);
    ImportFields fields;
    // Holds the default when --type is absent, as readNumber is then not called.
    long long type = 1;
    if (!types.empty() && !readNumber(types[0], -2147483647LL - 1, 2147483647LL, type))
        return usageError(&importCommand, "--type takes a whole number, not '" + types[0] + "'");
    fields.mapType = static_cast<std::int32_t>(type);
    const SMPContext context = toolContext(arguments.has("force") ? ReplacePolicy::replace : ReplacePolicy::replaceNothing);
    // Declared outside the block that reads it because fields.like keeps its address, which is
    // used during the import and again for the notes after it.
    SMPFile templateRecord;
    if (!like.empty()) {
        if (!readSMPFile(like[0].c_str(), templateRecord, context)) return exitFailure;
        fields.like = &templateRecord;
    }
    const std::string& input = inputs[0];
    ImportOptions options;
    // This copies fields, so the map type and the template must be set before this line; a later
    // change to fields would not reach the import.
    options.fields = fields;
    options.labelKeys = arguments.has("label-keys");
    options.externalAnywhere = arguments.has("allow-external-anywhere");
    // The input's content tells its format, whatever its name: a pipe and
    // standard input ("-") are read as they come.
    std::vector<SMPFile> records;
    ImportNotes notes;
    // On success there is one record per output, in the same order, which the saving and the loop
    // after it depend on. The variable is not const because the save reuses it.
    SMPResult result = importForeign(input, options, outputs.size(), context, records, notes);
    // Handled apart from other failures since the remedy depends on the format, which notes holds
    // even though the import failed. A CIFTI file of two surface models given three -o options is
    // told that it has 2.
    if (!result && result.failure().conversion.kind == ConversionFailureKind::outputCount) {
        if (notes.format == ForeignFormat::gifti)
            printError(inputShownName(input) + ": is a GIFTI file, which gives one SMP file: give one -o");
        else
            printError(inputShownName(input) + ": has " + std::to_string(result.failure().conversion.count) +
                       " surface models: give one -o for their merge, or one for each");
        return exitFailure;
    }
    // Notes describe a conversion that worked; after a refusal only the reason is printed.
    if (result) {
        reportNotes(verbosity, input, notes);
        printNote(verbosity, inputShownName(input), cutTextsNote(notes.cutTexts));
        if (fields.like) {
            noteCutTexts(verbosity, {inputShownName(like[0])}, {&templateRecord});
            // Its fields fit a file of any vertex count, but one of another
            // count is most likely not the file's template.
            for (const SMPFile& record : records)
                if (record.vertexCount != templateRecord.vertexCount) {
                    printNote(verbosity, inputShownName(like[0]),
                              templateVertexCountNote(templateRecord.vertexCount, record.vertexCount,
                                                      inputShownName(input)));
                    // One note is enough: with a template of 100 vertices and outputs of 60 and
                    // 40, only the 60 is mentioned.
                    break;
                }
        }
    }
    if (!result) {
        // A refusal of the input names it as the tool shows inputs ("-":
        // standard input).
        const SMPFailure& failure = result.failure();
        // The null check comes first because comparing a std::string with a null pointer is
        // undefined. The comparison is by text, so it holds wherever the path is stored; a failure
        // that names another file falls through to reportFailure, without an option to suggest.
        if (failure.path && input == failure.path) {
            printError(inputShownName(input) + ": " + failureReason(failure) + importRemedy(failure.conversion.kind));
            return exitFailure;
        }
        return reportFailure(result);
    }
    // When the models were split over several files no single vertex count describes the input, so
    // 0 is passed in its place. The map count is taken from the first record.
    reportFile(verbosity, "input", input, records.size() == 1 ? records[0].vertexCount : 0, records[0].mapCount);
    std::vector<const SMPFile*> saved;
    // Keeps the order of the records, so that saved[i] is written to outputs[i].
    for (const SMPFile& record : records) saved.push_back(&record);
    cleanUpOnSignals();
    // All files go into one call because they are to be written together or not at all; saving
    // them one by one would leave the earlier ones behind when a later one fails.
    result = saveSMPFiles(saved, outputs, context);
    if (!result) return reportFailure(result);
    // Runs after every file is saved, so a name on standard output means that the whole import is
    // in place.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        reportFile(verbosity, "output", outputs[i], records[i].vertexCount, records[i].mapCount);
        printResult(verbosity, outputs[i]);
    }
    return finishWritten(outputs);
}

#else

// A build without expat and zlib (the demo's, one where they were not
// found): refused at once.
int refuseHere(const char* command) {
    printError(std::string(command) +
               " is not in this tool, which was built without expat and zlib, on which it rests: "
               "build it with them (docs/building.md)");
    return exitFailure;
}

// Has the same signature as its counterpart above, so the command tables at the end serve both
// builds unchanged.
int runExport(const ParsedArguments&, const CommandCheck&) {
    return refuseHere("export");
}

int runImport(const ParsedArguments&, const CommandCheck&) {
    return refuseHere("import");
}

#endif

// The files a conversion reads and writes, as given; the rest of its command
// line is checked when it runs.
CommandCheck checkConversion(const ParsedArguments& arguments) {
    // Kept outside the conditional part, as it only sorts file names and needs neither library.
    // Both commands share it.
    CommandCheck checked;
    checked.inputs = arguments.operands;
    // Lists the options whose values are files to read; a new option of that kind belongs here, or
    // its file is missing from the inputs. Export has no --like, so for it the loop adds nothing.
    for (const char* option : {"like"})
        if (arguments.has(option))
            for (const std::string& input : arguments.options.at(option)) checked.inputs.push_back(input);
    // The has check guards at(), which would throw for an option that was not given.
    if (arguments.has("output")) checked.outputs = arguments.options.at("output");
    return checked;
}

}  // namespace

// Each option entry holds the long name, the short letter or 0 for none, and whether a value
// follows. The names must match the strings that runExport passes to has and valuesOf, since the
// compiler can't catch a mismatch.
const Command exportCommand = {
    "export",
    exportUsage,
    exportHelp,
    {{"output", 'o', true},
     {"at", 0, true},
     {"structure", 0, true},
     {"encoding", 0, true},
     {"intent", 0, true},
     {"force", 'f', false}},
    checkConversion,
    runExport,
};

// The "like" and "output" entries are also looked up by checkConversion, so renaming one means
// changing it there and in runImport.
const Command importCommand = {
    "import",
    importUsage,
    importHelp,
    {{"output", 'o', true},
     {"like", 0, true},
     {"type", 0, true},
     {"label-keys", 0, false},
     {"allow-external-anywhere", 0, false},
     {"force", 'f', false}},
    checkConversion,
    runImport,
};
