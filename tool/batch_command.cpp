// tessaweld batch JOBS [-j N] [-k] [-f | --skip-existing] [--json]
// [--lines RANGE]: the commands of a list, one a line, run in this one
// process on threads of their own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "tool/json_text.h"
#include "tool/lists.h"
#include "tool/names.h"
#include "tool/streaming.h"
#include "tool/tool.h"
#include "tool/verbosity.h"

namespace {

const char batchUsage[] = "batch JOBS [-j N] [-k] [-f | --skip-existing] [--json] [--lines RANGE] [-q] [-v]";

const char batchHelp[] =
    "Runs the commands that the file JOBS lists, one a line, as the tool runs\n"
    "them on its own, in this one process, several at once. JOBS \"-\" is\n"
    "standard input. Each line is a command in the tool's own syntax, such as\n"
    "\"merge a.smp b.smp -o ab.smp\" or \"split ab.smp --like a.smp b.smp -o a2 -o\n"
    "b2\", without the program's name; words are parted by blanks, '...' and\n"
    "\"...\" quote as in a shell, with nothing expanded, and # begins a comment.\n"
    "A backslash keeps a blank, a quote or # after it in the word; any other\n"
    "backslash is itself. Each job does what its command does on its own: its\n"
    "checks, its temporary files, its refusals; only a command that writes\n"
    "files is a job, and no job may read the batch's standard input or write\n"
    "its standard output, by whatever name (\"-\", /dev/stdin, /dev/fd/1, a\n"
    "file standard output is redirected to). A NUL byte in a line refuses it.\n"
    "\n"
    "Before any job starts, every line is checked: a wrong command line, two\n"
    "jobs that write one file (by whatever names; a device such as /dev/null\n"
    "may be shared), or a job that reads what another writes, refuses the\n"
    "list with the line numbers, and nothing runs. Each job's messages go to\n"
    "standard error, led by its line number; on a terminal a line there shows\n"
    "how many jobs are done (and skipped). An interrupt removes every running\n"
    "job's temporary files and says which jobs were done; a job that is\n"
    "moving its outputs into place finishes that first.\n"
    "\n"
    "  -j, --jobs N          run N jobs at once (default: one per processor)\n"
    "  -k, --keep-going      go on with the other jobs after one failed; without\n"
    "                        it no job starts after a failure\n"
    "  -f, --force           every job replaces files that have its outputs'\n"
    "                        names, as -f does for its command\n"
    "      --skip-existing   skip a job whose outputs are all there already, for\n"
    "                        a rerun of a list that was cut short; a job with\n"
    "                        some of them there runs (and fails on those)\n"
    "      --json            one JSON line per job on standard output: its line,\n"
    "                        command, status (succeeded, failed, skipped, not\n"
    "                        run), outputs, seconds and the reason it failed\n"
    "      --lines RANGE     run only the jobs on the lines N, N-M or N- of JOBS\n"
    "                        (the whole list is checked all the same), for a\n"
    "                        share of the list on each machine of a cluster\n"
    "  -q, --quiet           as -q for each job\n"
    "  -v, --verbose         as -v for each job\n"
    "  -h, --help            show this help\n"
    "\n"
    "Exit status: 0 when every job succeeded or was skipped; 1 when one failed\n"
    "or the list could not be read; 2 for a wrong command line or a list with\n"
    "a wrong line.\n";

// The most jobs run at once.
const unsigned maxThreads = 256;

enum class JobStatus { notRun, succeeded, failed, skipped };

struct Job {
    std::size_t line = 0;
    std::string text;  // the line, less its comment and outer blanks
    const Command* command = nullptr;
    ParsedArguments arguments;
    CommandCheck checked;
    std::vector<std::string> outputs;  // the names written, for the report
    std::vector<bool> devices;         // for each output, whether it is a device

    JobStatus status = JobStatus::notRun;
    double seconds = 0;
    JobMessages messages;
};

std::string trimmed(const std::string& line) {
    // A blank line has to leave here, because the length below needs a first and a last character.
    // For "  ab " they are at 2 and 3, which gives 3 + 1 - 2 = 2 characters.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") + 1 - first);
}

// What the batch's own standard input and standard output are open on:
// a job may read neither, write neither, by whatever name.
struct OwnStreams {
    bool inputKnown = false, outputKnown = false;
    FileIdentity input, output;

    OwnStreams() {
        inputKnown = standardStreamIdentity(0, input);
        outputKnown = standardStreamIdentity(1, output);
    }
    bool isInput(const std::string& name) const {
        return namesStandardStream(name) || (inputKnown && fileIdentity(name) == input);
    }
    bool isOutput(const std::string& name) const {
        return namesStandardStream(name) || (outputKnown && fileIdentity(name) == output);
    }
};

std::string ownStreamProblem(const std::string& name, const char* stream) {
    return std::string("a job cannot read standard input or write standard output: ") + quotedName(name) +
           " is the batch's own standard " + stream;
}

// What refuses a job that reads the batch's standard input or writes its
// standard output, naming the name that does; "" when none does.
std::string ownStreamOf(const ParsedArguments& arguments, const CommandCheck& checked, const OwnStreams& own) {
    for (const std::string& operand : arguments.operands)
        if (own.isInput(operand)) return ownStreamProblem(operand, "input");
    for (const char* option : {"inputs-from", "like"}) {
        const auto found = arguments.options.find(option);
        if (found != arguments.options.end())
            for (const std::string& value : found->second)
                if (own.isInput(value)) return ownStreamProblem(value, "input");
    }
    for (const std::string& input : checked.inputs)
        if (own.isInput(input)) return ownStreamProblem(input, "input");
    const auto outputs = arguments.options.find("output");
    if (outputs != arguments.options.end())
        for (const std::string& value : outputs->second)
            if (own.isOutput(value)) return ownStreamProblem(value, "output");
    return "";
}

// The job of one line, or the problem that refuses it.
std::string readJob(const std::string& line, bool force, const OwnStreams& own, Job& job) {
    std::vector<std::string> words;
    std::string problem;
    std::size_t end = 0;
    if (!splitWords(line, words, problem, &end)) return problem;
    job.text = trimmed(line.substr(0, end));
    job.command = findCommand(words[0]);
    if (!job.command || job.command == &batchCommand)
        return job.command ? "a batch is no job of a batch" : "unknown command '" + words[0] + "'";
    const std::vector<std::string> args(words.begin() + 1, words.end());
    if (!parseArguments(args, optionsOf(*job.command), job.arguments, problem))
        return std::string(job.command->name) + ": " + problem;
    if (job.arguments.has("help")) return "a job cannot ask for help";
    // The batch's -f, for every job that writes files (the others are refused below).
    if (force)
        for (const Option& option : job.command->options)
            if (option.longName == "force") job.arguments.options["force"].push_back("");
    // Told before the check, which reads the lists of --inputs-from; then
    // the names those lists hold.
    std::string stream = ownStreamOf(job.arguments, CommandCheck(), own);
    if (stream.empty()) {
        job.checked = job.command->check(job.arguments);
        stream = ownStreamOf(ParsedArguments(), job.checked, own);
    }
    if (!stream.empty()) return stream;
    if (!job.checked.usageProblem.empty()) return std::string(job.command->name) + ": " + job.checked.usageProblem;
    if (!job.checked.failure.empty()) return "";
    if (job.checked.outputs.empty())
        return std::string(job.command->name) + " writes no file: a job is a command that writes files";
    std::vector<OutputName> names;
    std::string refusal;
    nameOutputs(job.checked.outputs, names, refusal);
    for (const OutputName& name : names) {
        job.outputs.push_back(name.written);
        job.devices.push_back(name.kind != OutputKind::file);
    }
    return "";
}

// A line of the list as read and checked: its job, the problem that
// refuses it ("" for none), or that it is blank or a comment.
struct LineRead {
    Job job;
    std::string problem;
    bool blank = false;
};

// Every line read and checked, on threads threads at once: a line's check
// looks at its files, and a list may have thousands of lines.
std::vector<LineRead> readEveryLine(const std::vector<std::string>& lines, bool force, const OwnStreams& own,
                                    unsigned threads) {
    std::vector<LineRead> read(lines.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < lines.size();) {
            LineRead& one = read[i];
            one.job.line = i + 1;
            std::vector<std::string> words;
            if (lines[i].find('\0') != std::string::npos) {
                one.problem = nulByteProblem;
                continue;
            }
            if (splitWords(lines[i], words, one.problem) && words.empty()) {
                one.blank = true;
                continue;
            }
            one.problem = readJob(lines[i], force, own, one.job);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < std::min<std::size_t>(threads, lines.size()); ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return read;
}

// The jobs of the list's lines, every one checked; false, with each
// problem reported as "LIST line N: problem", when any is wrong. Jobs run
// in no order, so no two may write one file and none may read a file that
// another writes.
bool readJobs(const std::string& listName, const std::vector<std::string>& lines, bool force, unsigned threads,
              std::vector<Job>& jobs) {
    bool wrong = false;
    const OwnStreams own;
    std::map<FileIdentity, std::size_t> writers;  // the line of the job that writes each file
    const auto refuse = [&](std::size_t line, const std::string& problem) {
        printError(listLineProblem(listName, line, problem));
        wrong = true;
    };
    for (LineRead& one : readEveryLine(lines, force, own, threads)) {
        if (one.blank) continue;
        Job& job = one.job;
        std::string& problem = one.problem;
        // A device (/dev/null) takes what any number of jobs write.
        for (std::size_t k = 0; problem.empty() && k < job.outputs.size(); ++k) {
            if (job.devices[k]) continue;
            const auto taken = writers.emplace(fileIdentity(job.outputs[k]), job.line);
            if (!taken.second)
                problem = job.outputs[k] + " is written by the job of line " + std::to_string(taken.first->second) +
                          " too";
        }
        if (!problem.empty()) {
            refuse(job.line, problem);
            continue;
        }
        jobs.push_back(std::move(job));
    }
    for (const Job& job : jobs)
        for (const std::string& input : job.checked.inputs) {
            const auto writer = writers.find(fileIdentity(input));
            if (writer != writers.end() && writer->second != job.line) {
                refuse(job.line, input + " is written by the job of line " + std::to_string(writer->second) +
                                     ": jobs run in no order, so give that one a list of its own, run first");
                break;
            }
        }
    return !wrong;
}

// Line numbers as runs of consecutive ones, each first to last, in order:
// a line added joins the runs it touches, so a list of many lines done
// nearly in order stays a few runs.
class LineRuns {
public:
    void add(std::size_t line) {
        auto next = runs_.lower_bound(line);
        const bool joinsNext = next != runs_.end() && next->first == line + 1;
        if (next != runs_.begin()) {
            const auto previous = std::prev(next);
            if (previous->second + 1 == line) {
                previous->second = joinsNext ? next->second : line;
                if (joinsNext) runs_.erase(next);
                return;
            }
        }
        const std::size_t last = joinsNext ? next->second : line;
        if (joinsNext) runs_.erase(next);
        runs_.emplace(line, last);
    }

    // "1-4, 6, 9-12"; "none" for no line.
    bool empty() const { return runs_.empty(); }

    std::string text() const {
        std::string text;
        for (const auto& [first, last] : runs_) {
            text += (text.empty() ? "" : ", ") + std::to_string(first);
            if (last > first) text += "-" + std::to_string(last);
        }
        return text.empty() ? "none" : text;
    }

private:
    std::map<std::size_t, std::size_t> runs_;  // first line to last
};

std::string clock(double seconds) {
    // Rounded before it is split into parts, so 59.6 seconds becomes 60 and shows as "1:00", not
    // "0:60". With hours, 3725 seconds shows as "1:02:05".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Picks the largest unit that the count reaches: 1572864 bytes is "1.5 MiB". Below one MiB the
// shift rounds down, so 1000 bytes shows as "0 KiB".
std::string byteCount(std::int64_t bytes) {
    char text[32];
    if (bytes >= (1LL << 30)) std::snprintf(text, sizeof text, "%.1f GiB", bytes / double(1LL << 30));
    else if (bytes >= (1LL << 20)) std::snprintf(text, sizeof text, "%.1f MiB", bytes / double(1LL << 20));
    else std::snprintf(text, sizeof text, "%lld KiB", static_cast<long long>(bytes >> 10));
    return text;
}

// The size of the file name has, 0 when it cannot be told.
std::int64_t sizeOfFile(const std::string& name) {
    // The unique_ptr closes the file on return and does not call fclose for a null pointer, so a
    // file that did not open simply counts as 0.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(name.c_str()), std::fclose);
    const std::int64_t size = file ? openFileSize(file.get()) : -1;
    return size > 0 ? size : 0;
}

// The jobs run, and what is reported of them as they end.
class Runner {
public:
    Runner(std::vector<Job*> jobs, bool keepGoing, bool skipExisting, bool json)
        : jobs_(std::move(jobs)), keepGoing_(keepGoing), skipExisting_(skipExisting), json_(json),
          progress_(errorIsTerminal()),
          start_(std::chrono::steady_clock::now()) {}

    void run(unsigned threads) {
        reportOnSignal(interruptedReport(done_));
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
        std::unique_lock<std::mutex> lock(reporting_);
        while (ended_ < jobs_.size()) {
            if (progress_) showProgress();
            ended_changed_.wait_for(lock, std::chrono::milliseconds(200));
        }
        if (progress_) std::fputs("\r\033[K", stderr);
        lock.unlock();
        for (std::thread& worker : workers) worker.join();
        for (Job* job : jobs_)
            if (job->status == JobStatus::notRun) {
                {
                    const SignalsHeld held;
                    report(*job);
                }
                endOnHeldSignal();
            }
    }

    // Reads failed_ without the lock, so it is meant for after run() has returned.
    int exitCode() const { return failed_ ? exitFailure : exitSuccess; }

    // The lines of the jobs skipped.
    LineRuns skipped() const {
        LineRuns lines;
        for (const Job* job : jobs_)
            if (job->status == JobStatus::skipped) lines.add(job->line);
        return lines;
    }

private:
    void work() {
        for (;;) {
            const std::size_t index = next_++;
            if (index >= jobs_.size()) return;
            Job& job = *jobs_[index];
            if (stopped_) {
                end(job);
                continue;
            }
            if (skipExisting_) {
                // Told of as it is found: outputs there are named done.
                bool skipped = false;
                {
                    const SignalsHeld held;
                    skipped = allOutputsThere(job);
                    if (skipped) {
                        job.status = JobStatus::skipped;
                        noteEnded(job, 0);
                    }
                }
                endOnHeldSignal();
                if (skipped) continue;
            }
            const auto begun = std::chrono::steady_clock::now();
            int code;
            {
                const JobMessageScope scope(job.messages);
                if (!job.checked.failure.empty()) {
                    printError(job.checked.failure);
                    code = exitFailure;
                } else {
                    code = runChecked(*job.command, job.arguments, job.checked);
                }
            }
            job.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            job.status = code == exitSuccess ? JobStatus::succeeded : JobStatus::failed;
            if (job.status == JobStatus::failed && !keepGoing_) stopped_ = true;
            std::int64_t bytes = 0;
            // Only the progress line shows the bytes written.
            if (job.status == JobStatus::succeeded && progress_)
                for (const std::string& output : job.outputs) bytes += sizeOfFile(output);
            end(job, bytes);
        }
    }

    // Whether every output of the job is a file that is there: a device
    // is written whatever it holds.
    static bool allOutputsThere(const Job& job) {
        if (job.outputs.empty() || !job.checked.failure.empty()) return false;
        for (std::size_t k = 0; k < job.outputs.size(); ++k)
            if (job.devices[k] || nameKindOf(job.outputs[k].c_str()) != NameKind::file) return false;
        return true;
    }

    // An interrupt that came once a job began to move its outputs into place
    // ends the batch here, once the job is told of as done (its line written
    // whole, wherever standard output goes, however long a full pipe takes):
    // the report that it writes names every job done by then.
    void end(Job& job, std::int64_t bytes = 0) {
        {
            const SignalsHeld held;
            noteEnded(job, bytes);
        }
        endOnHeldSignal();
    }

    void noteEnded(Job& job, std::int64_t bytes) {
        const std::lock_guard<std::mutex> lock(reporting_);
        if (progress_) std::fputs("\r\033[K", stderr);
        if (job.status != JobStatus::notRun) report(job);
        bytes_ += bytes;
        if (job.status == JobStatus::failed) ++failed_;
        if (job.status == JobStatus::skipped) ++skipped_;
        // A job skipped is done too: its outputs are there, whole.
        if (job.status == JobStatus::succeeded || job.status == JobStatus::skipped) {
            done_.add(job.line);
            reportOnSignal(interruptedReport(done_));
        }
        ++ended_;
        ended_changed_.notify_one();
    }

    // What an interrupt writes on standard error, over the progress line.
    std::string interruptedReport(const LineRuns& done) const {
        return std::string(progress_ ? "\r\033[K" : "") + "tessaweld: interrupted; the jobs of these lines were done: " +
               done.text() + "\n";
    }

    // A job's messages on standard error, and with --json its line.
    void report(const Job& job) {
        for (const std::string& message : job.messages.lines)
            std::fprintf(stderr, "tessaweld: line %zu: %s\n", job.line, message.c_str());
        if (!json_) return;
        std::string reason;
        if (job.status == JobStatus::failed)
            for (const std::string& message : job.messages.lines) reason += (reason.empty() ? "" : "; ") + message;
        if (job.status == JobStatus::notRun) reason = "an earlier job failed";
        std::string outputs;
        if (job.status == JobStatus::succeeded || job.status == JobStatus::skipped)
            for (const std::string& output : job.outputs) outputs += (outputs.empty() ? "" : ", ") + jsonName(output);
        const char* status = job.status == JobStatus::succeeded ? "succeeded"
                             : job.status == JobStatus::failed  ? "failed"
                             : job.status == JobStatus::skipped ? "skipped"
                                                                : "not run";
        std::printf("{\"line\": %zu, \"command\": %s, \"status\": \"%s\", \"outputs\": [%s], \"seconds\": %.3f, "
                    "\"reason\": %s}\n",
                    job.line, jsonName(job.text).c_str(), status, outputs.c_str(), job.seconds,
                    reason.empty() ? "null" : jsonName(reason).c_str());
        std::fflush(stdout);
    }

    void showProgress() {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::string line = std::to_string(ended_) + "/" + std::to_string(jobs_.size()) + " jobs done, " +
                           std::to_string(failed_) + " failed, ";
        if (skipExisting_) line += std::to_string(skipped_) + " skipped, ";
        line += byteCount(bytes_) + ", " + clock(elapsed);
        if (ended_ > 0 && ended_ < jobs_.size())
            line += ", about " + clock(elapsed / ended_ * (jobs_.size() - ended_)) + " to go";
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    }

    std::vector<Job*> jobs_;
    const bool keepGoing_;
    const bool skipExisting_;
    const bool json_;
    const bool progress_;
    const std::chrono::steady_clock::time_point start_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopped_{false};

    std::mutex reporting_;  // guards what follows, and standard error
    std::condition_variable ended_changed_;
    std::size_t ended_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    std::int64_t bytes_ = 0;
    LineRuns done_;
};

CommandCheck checkBatch(const ParsedArguments& arguments) {
    CommandCheck checked;
    const auto refuse = [&](const std::string& text) {
        checked.usageProblem = text;
        return checked;
    };
    if (arguments.operands.empty()) return refuse("batch needs the list of jobs");
    if (arguments.operands.size() > 1) return refuse("batch takes one list of jobs, not more");
    if (arguments.has("force") && arguments.has("skip-existing"))
        return refuse("-f replaces the outputs that --skip-existing keeps: give one of them, not both");
    for (const char* option : {"jobs", "lines"})
        if (arguments.has(option) && arguments.options.at(option).size() > 1)
            return refuse(std::string("--") + option + " is given more than once");
    if (arguments.has("jobs")) {
        const std::string& text = arguments.options.at("jobs")[0];
        const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
        const unsigned count = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
        if (count < 1 || count > maxThreads)
            return refuse("-j takes a number of jobs from 1 to " + std::to_string(maxThreads) + ": '" + text +
                          "' is none");
    }
    if (arguments.has("lines")) {
        LineRange range;
        std::string problem;
        if (!readLineRange(arguments.options.at("lines")[0], range, problem)) return refuse(problem);
    }
    checked.inputs = arguments.operands;
    return checked;
}

int runBatch(const ParsedArguments& arguments, const CommandCheck& checked) {
    const std::string& listName = checked.inputs[0];
    std::vector<std::string> lines;
    std::string failure;
    if (!readLines(listName, lines, failure)) {
        printError(failure);
        return exitFailure;
    }
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    if (arguments.has("jobs")) threads = static_cast<unsigned>(std::stoul(arguments.options.at("jobs")[0]));
    std::vector<Job> jobs;
    if (!readJobs(listName, lines, arguments.has("force"), threads, jobs)) {
        printError("the list of jobs has wrong lines; no job was run");
        return exitUsage;
    }
    LineRange range;
    std::string problem;
    if (arguments.has("lines")) readLineRange(arguments.options.at("lines")[0], range, problem);
    const bool json = arguments.has("json");
    std::vector<Job*> chosen;
    for (Job& job : jobs) {
        if (!range.holds(job.line)) continue;
        // What the batch's own -q, -v and --json ask of each job.
        if (arguments.has(quietOption.longName) || json) job.arguments.options[quietOption.longName].push_back("");
        if (arguments.has(verboseOption.longName)) job.arguments.options[verboseOption.longName].push_back("");
        chosen.push_back(&job);
    }
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, chosen.size())));

    // Every job's temporary files, whichever thread makes them, go on a
    // signal; and the list of the jobs done is told, none left out: a
    // signal after a job's moves waits until it is told of.
    cleanUpOnSignals();
    Runner runner(chosen, arguments.has("keep-going"), arguments.has("skip-existing"), json);
    endOnlyWhenAsked(true);
    runner.run(threads);
    endOnlyWhenAsked(false);
    reportOnSignal("");
    const LineRuns skipped = runner.skipped();
    if (!skipped.empty() && !arguments.has(quietOption.longName) && !json)
        printError("skipped, as their outputs were there already: the jobs of lines " + skipped.text());
    return runner.exitCode();
}

}  // namespace

const Command batchCommand = {
    "batch",
    batchUsage,
    batchHelp,
    {{"jobs", 'j', true},
     {"keep-going", 'k', false},
     {"force", 'f', false},
     {"skip-existing", 0, false},
     {"json", 0, false},
     {"lines", 0, true}},
    checkBatch,
    runBatch,
};
