/*
 * Starts child processes with their output sent to files in a TempDir, and turns those files into
 * results that tests can compare. The run functions wait for the child, then read the files before
 * the directory goes away. runHost adds a transcript file to this, which parseTranscript splits
 * into events; HostRun then filters these by lifecycle step.
 */
#include "support/run_host.h"

#include <stdexcept>

#include "platform/process.h"
#include "support/fake_host.h"

namespace {

// Standard error goes to errorPath, or with standard output when it is empty.
int spawnAndWait(const std::vector<std::string>& args, const std::string& outputPath,
                 const std::string& errorPath) {
    int status = -1;
    // A run that fails here throws, so a returned status comes from a run that runProcess reported
    // as successful.
    if (!runProcess(args, outputPath, errorPath, status)) throw std::runtime_error(processError());
    return status;
}

std::string readText(const std::string& path) {
    // A file the program never created reads as empty text, which for a transcript means no
    // events.
    if (!fileExists(path)) return "";
    const std::vector<unsigned char> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string unescaped(const std::string& field) {
    // Checked on the whole field first, because the loop below would turn \N into a plain N.
    if (field == "\\N") return nullText;
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char c = field[++i];
        // Other escaped characters stand for themselves, so a doubled backslash gives one.
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return text;
}

std::vector<HostEvent> parseTranscript(const std::string& text) {
    std::vector<HostEvent> events;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts as a line.
        if (end == std::string::npos) end = text.size();
        HostEvent event;
        size_t field = start;
        for (;;) {
            const size_t tab = text.find('\t', field);
            // The next tab may belong to a later line, or be npos, the largest value; both give
            // end.
            const size_t stop = tab < end ? tab : end;
            // Fields are cut before they are unescaped, so an escaped tab stays inside its text: a
            // line of call, ztLogText and a\tb gives three fields, the last with a real tab.
            event.push_back(unescaped(text.substr(field, stop - field)));
            if (stop == end) break;
            field = stop + 1;
        }
        events.push_back(event);
        start = end + 1;
    }
    return events;
}

}  // namespace

const char* const nullText = "\x01(null)";

ProgramRun runProgram(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("runProgram: no program");
    TempDir directory;
    const std::string outputPath = directory.file("output.txt");
    ProgramRun run;
    run.exitCode = spawnAndWait(args, outputPath, "");
    run.output = readText(outputPath);
    return run;
}

SplitRun runProgramSplit(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("runProgramSplit: no program");
    TempDir directory;
    const std::string outputPath = directory.file("output.txt");
    const std::string errorPath = directory.file("error.txt");
    SplitRun run;
    run.exitCode = spawnAndWait(args, outputPath, errorPath);
    run.output = readText(outputPath);
    run.error = readText(errorPath);
    return run;
}

HostRun runHost(const std::vector<std::string>& args) {
    TempDir directory;
    const std::string transcriptPath = directory.file("transcript.txt");
    std::vector<std::string> withTranscript = args;
    withTranscript.insert(withTranscript.end(), {"--transcript", transcriptPath});
    HostRun run;
    // Assigns only the ProgramRun part of run; the events follow from the transcript.
    static_cast<ProgramRun&>(run) = runProgram(withTranscript);
    run.events = parseTranscript(readText(transcriptPath));
    return run;
}

std::vector<HostEvent> HostRun::calls(const std::string& step) const {
    std::vector<HostEvent> found;
    // With an empty step collecting is on from the start. Otherwise a "begin" of that step turns
    // it on and its "end" off, so calls between two runs of the step are left out.
    bool inStep = step.empty();
    for (const HostEvent& event : events) {
        if (event.size() >= 2 && event[1] == step && (event[0] == "begin" || event[0] == "end"))
            inStep = event[0] == "begin";
        else if (inStep && event[0] == "call")
            found.emplace_back(event.begin() + 1, event.end());
    }
    return found;
}

std::vector<std::string> HostRun::results(const std::string& step) const {
    std::vector<std::string> found;
    // An "end" line without a third field gives an empty result, which keeps one entry for each
    // time the step ended.
    for (const HostEvent& event : events)
        if (event.size() >= 2 && event[0] == "end" && event[1] == step)
            found.push_back(event.size() >= 3 ? event[2] : "");
    return found;
}
