/*
 * Takes a command's outputs from the names typed to the exit status. Names are first resolved and
 * compared, then prepareOutputs refuses what cannot be written and opens the direct streams, all
 * before an input is read. The write then goes through writeOutputsInOnePass, or through
 * writeOutputs with inputs already opened and checked; both build one context for each output and
 * end in reportWritten. The OutputSet is the state they share: its names and direct streams are
 * parallel lists, and the plans and streamed outputs follow the same order.
 */
#include "tool/streaming.h"

#include <map>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "streamed/streamed_merge.h"
#include "tool/tool_context.h"

// The text returned begins with what, so callers pass a noun phrase that can open a sentence.
std::string pathProblem(const std::string& what, const std::string& path) {
    if (path.empty()) return what + " is empty";
    const std::size_t length = systemPathLength(path);
    // A path exactly at the limit passes.
    if (length > systemPathLimit)
        return what + " has " + std::to_string(length) + " " + systemPathUnits + ", more than the " +
               std::to_string(systemPathLimit) + " a path may have";
    return "";
}

std::string standardInputTwice(const std::vector<std::string>& inputs) {
    int count = 0;
    // The comparison adds 1 or 0. Only the spelling "-" counts here, not a device name that leads
    // to standard input.
    for (const std::string& input : inputs) count += input == standardStreamName;
    return count > 1 ? "standard input (\"-\") can be only one of the inputs" : "";
}

// Tells two kinds of trouble apart. The returned text is a wrong command line and ends the work at
// once, with names filled only in part; refusal is for a folder in the way, and the remaining
// names are still looked at.
std::string nameOutputs(const std::vector<std::string>& given, std::vector<OutputName>& names,
                        std::string& refusal) {
    // Must start empty, since the size of names serves below as the index of the output in hand.
    names.clear();
    refusal.clear();
    const bool several = given.size() > 1;
    int standardOutputs = 0;
    // Each file output's spelling and identity, with the output named so.
    std::map<std::string, std::size_t> spelt;
    // Both maps give the place in names of the output that came first, so that the message can
    // show the two names together.
    std::map<FileIdentity, std::size_t> identities;
    for (const std::string& name : given) {
        const std::string problem = pathProblem(several ? "an output name" : "the output name", name);
        if (!problem.empty()) return problem;
        OutputName output;
        std::string why;
        switch (resolveOutputName(name, output, why)) {
        case OutputProblem::none: break;
        case OutputProblem::noFileName:
        case OutputProblem::wildcard: return why;
        case OutputProblem::isFolder:
            // Keeps the first folder's sentence and goes on: a wrong command line found in a later
            // name takes precedence, and ends with status 2 instead of 1.
            if (refusal.empty()) refusal = why;
            break;
        }
        standardOutputs += output.kind == OutputKind::standardOutput;
        if (standardOutputs > 1) return "standard output (\"-\") can take only one of the outputs";
        // Told by what the names lead to, not by how they are spelt: a
        // second part saved to the first's file would leave one part only.
        if (output.kind == OutputKind::file) {
            // names.size() is the place this output gets when it is pushed below. emplace leaves
            // an existing entry alone, so a failed insertion means that the same spelling came
            // before.
            if (!spelt.emplace(output.written, names.size()).second) return output.shown + " is given for two outputs";
            // On a clash, same points to the earlier entry, whose value finds the earlier name.
            const auto [same, added] = identities.emplace(fileIdentity(output.written), names.size());
            if (!added)
                return names[same->second].shown + " and " + output.shown +
                       " are the same file: give each output a file of its own";
        }
        names.push_back(output);
    }
    return "";
}

// Drops the resolved names and the refusal, so a folder in the way is no problem of the command
// line here. prepareOutputs resolves the names again and refuses the folder with exit status 1.
std::string outputsProblem(const std::vector<std::string>& given) {
    std::vector<OutputName> names;
    std::string refusal;
    return nameOutputs(given, names, refusal);
}

// Goes from the wrong command line to the folder to the taken name, and opens streams last. Each
// failure prints its own message, so a caller only passes the status on.
std::optional<int> prepareOutputs(const Command& command, const ParsedArguments& arguments,
                                  const std::vector<std::string>& given, OutputSet& outputs) {
    outputs.force = arguments.has("force");
    outputs.sync = arguments.has("sync");
    std::string refusal;
    const std::string problem = nameOutputs(given, outputs.names, refusal);
    if (!problem.empty()) return usageError(&command, problem);
    if (!refusal.empty()) {
        printError(refusal);
        return exitFailure;
    }
    // Before anything is read: inputs that cannot be read do not come into it.
    for (const OutputName& output : outputs.names)
        if (output.kind == OutputKind::file && !outputs.force && nameExists(output.written.c_str())) {
            // All names are tested before the loop below opens anything, so a taken name is
            // refused with no device or FIFO opened.
            printError(nameTakenMessage(output.shown));
            return exitFailure;
        }
    for (const OutputName& output : outputs.names) {
        // Every name gets an entry, null for a file, so that direct[k] belongs to names[k]. The
        // deleter closes a stream if a later output is refused; it is not called for null.
        outputs.direct.emplace_back(nullptr, std::fclose);
        if (output.kind == OutputKind::file) continue;
        std::string refusal;
        outputs.direct.back().reset(openDirectOutput(output, refusal));
        if (!outputs.direct.back()) {
            printError(refusal);
            return exitFailure;
        }
    }
    return std::nullopt;
}

namespace {

// Each output's context, saved as outputs say.
std::vector<StreamedOutput> streamedOutputs(OutputSet& outputs, std::vector<std::unique_ptr<SMPContext>>& contexts) {
    // The result holds bare pointers to the contexts, so the caller must keep contexts alive as
    // long as it. Each context is allocated on its own and stays in place when the vector grows.
    std::vector<StreamedOutput> streamed;
    for (std::size_t k = 0; k < outputs.names.size(); ++k) {
        const OutputName& name = outputs.names[k];
        // A stream in direct[k] decides for writing straight to it; otherwise the file is saved
        // with the -f and --sync choices.
        contexts.push_back(std::make_unique<SMPContext>(
            outputs.direct[k] ? directOutputContext(outputs.direct[k].get(), name.shown)
                              : toolContext(outputs.force ? ReplacePolicy::replace : ReplacePolicy::replaceNothing,
                                            outputs.sync)));
        streamed.push_back({name.written, contexts.back().get()});
    }
    return streamed;
}

// What a written command prints: the exit status. records are the inputs'.
int reportWritten(const SMPResult& written, const std::vector<StreamedOutput>& streamed,
                  const std::vector<const SMPFile*>& records, const std::vector<OutputPlan>& plans,
                  const std::vector<std::string>& inputPaths, OutputSet& outputs, Verbosity verbosity) {
    // A failure carries the path written to, so the output is found by that path and the message
    // gives its shown name instead.
    if (!written) {
        // Inputs that failed or changed were told of as it happened.
        if (!written.reported())
            for (std::size_t k = 0; k < streamed.size(); ++k)
                if (written.failure().path == streamed[k].name.c_str())
                    printFailureOf(written.failure(), outputs.names[k].shown);
        return exitFailure;
    }

    // Needs records and inputPaths in the same order, one record for each path.
    for (std::size_t i = 0; i < records.size(); ++i)
        reportFile(verbosity, "input", inputShownName(inputPaths[i]), records[i]->vertexCount, records[i]->mapCount);
    // Names on standard output would run into a part written there.
    bool toStandardOutput = false;
    // A single output on standard output silences the names of all the others as well.
    for (const OutputName& name : outputs.names) toStandardOutput |= name.kind == OutputKind::standardOutput;
    std::vector<std::string> shown;
    for (std::size_t k = 0; k < plans.size(); ++k) {
        const OutputName& name = outputs.names[k];
        // fields is the index of the input whose map count the output is reported with; the vertex
        // count is the plan's own.
        reportFile(verbosity, "output", name.shown, plans[k].vertexCount, records[plans[k].fields]->mapCount);
        if (name.kind == OutputKind::file && !toStandardOutput) printResult(verbosity, name.shown);
        shown.push_back(name.shown);
    }
    // A direct output's close, the last word on whether every byte went out.
    for (std::size_t k = 0; k < outputs.direct.size(); ++k)
        if (outputs.direct[k] && std::fclose(outputs.direct[k].release()) != 0) {
            // release has given the stream up before fclose, so it is not closed a second time.
            // Buffered bytes may go out only at the close, which is why its result counts even
            // after a write that succeeded.
            printError(outputs.names[k].shown + ": the file could not be written to it in full");
            return exitFailure;
        }
    return finishWritten(shown);
}

}  // namespace

// For inputs already opened and checked. The plans must match the outputs one for one, in order.
int writeOutputs(const std::vector<OutputPlan>& plans, std::vector<std::unique_ptr<SMPInput>>& inputs,
                 const std::vector<std::string>& inputPaths, OutputSet& outputs, Verbosity verbosity) {
    cleanUpOnSignals();
    // A file that takes a name while the command runs stays, unless -f.
    std::vector<std::unique_ptr<SMPContext>> contexts;
    const std::vector<StreamedOutput> streamed = streamedOutputs(outputs, contexts);
    const SMPResult written = writeStreamed(plans, inputs, streamed);
    std::vector<const SMPFile*> records;
    // The records belong to the inputs and are read after writeStreamed, so the input objects have
    // to outlive the write even though they are closed by then.
    for (const auto& input : inputs) records.push_back(&input->record());
    return reportWritten(written, streamed, records, plans, inputPaths, outputs, verbosity);
}

// A caller that gets no value goes on to open its inputs with the same OutputSet, so every early
// return must leave that set unused.
std::optional<int> writeOutputsInOnePass(const std::vector<std::string>& inputPaths, const OnePassPlans& planned,
                                         OutputSet& outputs, Verbosity verbosity,
                                         const std::function<void(const OnePassRead&)>& notes) {
    // Only regular files: a pipe's bytes, once read, are gone for the
    // checked way.
    for (const std::string& path : inputPaths)
        if (path == standardStreamName || nameKindOf(path.c_str()) != NameKind::file) return std::nullopt;
    // Bytes sent to a direct output cannot be taken back, whereas a file takes its name only at
    // the end. One direct output is therefore enough to leave this way.
    for (const auto& direct : outputs.direct)
        if (direct) return std::nullopt;
    cleanUpOnSignals();
    const SMPContext reading = toolContext(ReplacePolicy::replaceNothing);
    std::vector<std::unique_ptr<SMPContext>> contexts;
    const std::vector<StreamedOutput> streamed = streamedOutputs(outputs, contexts);
    OnePassRead read;
    // The callback reads the same object that the pass fills, so read is declared before the call
    // and outlives it.
    const std::optional<SMPResult> written =
        writeInOnePass(inputPaths, reading, planned, streamed, read, [&] { notes(read); });
    if (!written) return std::nullopt;
    std::vector<const SMPFile*> records;
    for (const SMPFile& header : read.headers) records.push_back(&header);
    // The plans are those the pass left in read, and the records point into its headers, so read
    // must last until the report is done.
    return reportWritten(*written, streamed, records, read.plans, inputPaths, outputs, verbosity);
}
