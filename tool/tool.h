// What the tool's commands share: exit codes, the command table entry, and
// the way problems are reported on standard error.
#ifndef TESSAWELD_TOOL_TOOL_H
#define TESSAWELD_TOOL_TOOL_H

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tool/arguments.h"

enum ExitCode { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

// What a command's command line says before any input is read: the files
// it reads and writes, or why it cannot run.
struct CommandCheck {
    std::string usageProblem;  // a wrong command line (exit status 2), or ""
    std::string failure;       // a file of the command line that could not be read (exit status 1), or ""
    std::vector<std::string> inputs;   // as given, and those of the input lists
    std::vector<std::string> outputs;  // as given; none for a command that writes no file

    bool ok() const { return usageProblem.empty() && failure.empty(); }
};

struct Command {
    const char* name;
    const char* usage;  // the synopsis after the program name
    const char* help;   // what --help prints after the synopsis
    std::vector<Option> options;
    // Checks the parsed command line without reading any input.
    CommandCheck (*check)(const ParsedArguments& arguments);
    // Runs the command on its parsed command line, which check passed;
    // returns the exit code.
    int (*run)(const ParsedArguments& arguments, const CommandCheck& checked);
};

extern const Command mergeCommand;
extern const Command splitCommand;
extern const Command infoCommand;
extern const Command exportCommand;
extern const Command importCommand;
extern const Command batchCommand;
extern const Command viewCommand;

// The command of that name, or null.
const Command* findCommand(const std::string& name);

// The options a command line of command is parsed against: its own, and
// -q, -v and -h that every command takes.
std::vector<Option> optionsOf(const Command& command);

// Runs command on its parsed command line, which check passed.
int runChecked(const Command& command, const ParsedArguments& arguments, const CommandCheck& checked);

// Runs the tool on its arguments, those after the program's name, in UTF-8:
// one command, its help or the version. Returns the exit code. Everything a
// command opens, makes and prints is its own, so the tool can run again in
// the same process, and on several threads at once.
int runTool(const std::vector<std::string>& args);

// Runs the tool on the arguments of its own command line (commandArguments)
// as runTool runs on texts, but that an operand typed as a pattern of names
// (a wildcard that no quote kept: Windows) stands for the files it matches,
// and that an argument whose quotes a backslash kept open is a wrong command
// line, told with how to write it. ownConsole says that the tool has a
// console window of its own (consoleIsOwn: started from Explorer), which
// closes as it ends: then it tells what it is and shows its help when it has
// no arguments, and shows, as info does, the files of arguments that are no
// command line (files dropped on it); a command line runs as ever.
int runCommandLine(const std::vector<CommandArgument>& args, bool ownConsole);

// Asks on standard output for the key (waitForKeyPress) after which a
// console window of the tool's own closes.
void askForKeyToClose();

// "tessaweld: TEXT" on standard error, as one line: a line break inside TEXT
// (the plug-in's two-line messages) becomes a blank. While a job of a batch
// runs on this thread, the line goes to the job's messages instead.
void printError(const std::string& text);

// The messages of one job of a batch, kept until the batch prints them
// together.
struct JobMessages {
    std::vector<std::string> lines;  // each without "tessaweld: "
};

// Sends what printError prints on this thread to messages until the object
// is gone.
class JobMessageScope {
public:
    explicit JobMessageScope(JobMessages& messages);
    ~JobMessageScope();
    JobMessageScope(const JobMessageScope&) = delete;
    JobMessageScope& operator=(const JobMessageScope&) = delete;

private:
    JobMessages* before_;
};

// A wrong command line: the problem, the command's synopsis (every synopsis
// when command is null) and where to find help, on standard error. Returns
// exitUsage.
int usageError(const Command* command, const std::string& problem);

// Flushes standard output: exitSuccess, or exitFailure with the problem
// reported when what was printed could not be written.
int finishOutput();

#endif
