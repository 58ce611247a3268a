// The command-line tool: tessaweld COMMAND [ARGUMENT]..., its help and its
// version, and the way its commands report on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tool/tool.h"
#include "tool/verbosity.h"
#include "version.h"

namespace {

// Opens each line that printError sends to standard error, and stands in the synopses and the
// version line.
const char programName[] = "tessaweld";

// A command exists for the tool only through this list: findCommand and takesNextArgument search
// it, and the synopses follow its order.
const Command* const commands[] = {&mergeCommand, &splitCommand, &infoCommand, &exportCommand, &importCommand,
                                   &batchCommand, &viewCommand};

// Added to each command's options by optionsOf. Its long name is also the key that runCommand and
// runChecked look for.
const Option helpOption = {"help", 'h', false};

// Printed below the synopses. The commands are listed here by hand, so a new one needs its line
// here besides its entry in the list above.
const char generalHelp[] =
    "Merges SMP surface-map files as the Tessaweld plug-in does, without the\n"
    "host application and of any number of files, splits merged files back\n"
    "into their parts, shows what is inside SMP files, and converts them to\n"
    "and from GIFTI and CIFTI-2, and writes a page that shows their maps.\n"
    "\n"
    "Commands:\n"
    "  merge   merge SMP files: the maps of the first, with the values of all,\n"
    "          the first file's before the second's and so on\n"
    "  split   split a merged SMP file back into its parts\n"
    "  info    show the header and the maps of SMP files\n"
    "  export  write SMP files as GIFTI or CIFTI-2 (.gii, .dscalar.nii)\n"
    "  import  write a GIFTI or CIFTI-2 file as SMP files\n"
    "  batch   run the merges and splits that a file lists, several at once\n"
    "  view    write an HTML page that shows the maps, on a mesh if given\n"
    "\n"
    "  tessaweld COMMAND --help    help on one command\n"
    "  tessaweld help COMMAND      the same\n"
    "  tessaweld help, -h, --help  this help\n"
    "  tessaweld -V, --version     the version, the plug-in's\n"
    "\n"
    "Options may come before the command, and before, between and after the\n"
    "operands; \"--\" ends them.\n"
    "Every command takes -q (nothing on standard output) and -v (a line on\n"
    "standard error for each file read and written). The input \"-\" is\n"
    "standard input, the output \"-\" standard output.\n"
    "\n"
    "Exit status: 0 when every output was written; 1 when a command was refused\n"
    "or failed, with the reason on standard error; 2 for a wrong command line.\n";

// The first line starts with "Usage:" and the later ones with six blanks, the same width, so the
// program names stand in one column. The stream is standard output for help and standard error for
// a usage error.
void printSynopses(std::FILE* out) {
    const char* lead = "Usage:";
    for (const Command* command : commands) {
        std::fprintf(out, "%s %s %s\n", lead, programName, command->usage);
        lead = "      ";
    }
    std::fprintf(out, "%s %s help [COMMAND]\n", lead, programName);
    std::fprintf(out, "%s %s -h | --help | -V | --version\n", lead, programName);
}

// The status comes from finishOutput, so help that could not be written ends as a failure.
int printCommandHelp(const Command& command) {
    std::printf("Usage: %s %s\n\n%s", programName, command.usage, command.help);
    return finishOutput();
}

// Keeps number and order, so a position in the texts is also a position in the arguments. The
// marks for wildcards and quotes are left behind, which is why the typed arguments are passed
// along as well.
std::vector<std::string> textsOf(const std::vector<CommandArgument>& args) {
    std::vector<std::string> texts;
    for (const CommandArgument& argument : args) texts.push_back(argument.text);
    return texts;
}

// Each operand typed as a pattern of names in its place, replaced by the
// files it matches; one that matches none stays as it was typed. The values
// of options stay as they are, whatever they hold.
void expandPatterns(const std::vector<CommandArgument>& args, ParsedArguments& parsed) {
    std::vector<std::string> operands;
    std::vector<std::size_t> places;
    for (std::size_t k = 0; k < parsed.operands.size(); ++k) {
        // operandPlaces leads from operand k back to the argument it was typed as, which holds the
        // wildcard mark.
        const CommandArgument& typed = args[parsed.operandPlaces[k]];
        std::vector<std::string> names;
        // The mark on the argument decides, not its characters: without it, a name with '*' in it
        // is left alone.
        if (typed.wildcards) names = matchingFileNames(typed.text);
        if (names.empty()) names = {parsed.operands[k]};
        operands.insert(operands.end(), names.begin(), names.end());
        // The place is repeated for each file found, which keeps both lists equally long: a
        // pattern at place 3 that matches two files gives 3 and 3.
        places.insert(places.end(), names.size(), parsed.operandPlaces[k]);
    }
    parsed.operands = operands;
    parsed.operandPlaces = places;
}

// args is without the command's name. The steps go from parsing to help, patterns, check and run,
// and the first that objects decides the exit status.
int runCommand(const Command& command, const std::vector<CommandArgument>& args) {
    ParsedArguments parsed;
    std::string problem;
    if (!parseArguments(textsOf(args), optionsOf(command), parsed, problem)) return usageError(&command, problem);
    // Comes before the check, so "split --help" is answered although its operands are missing.
    if (parsed.has(helpOption.longName)) return printCommandHelp(command);
    expandPatterns(args, parsed);
    // Sees the names after expansion, so a pattern that matches two files counts as two merged
    // files for split and is refused.
    const CommandCheck checked = command.check(parsed);
    if (!checked.usageProblem.empty()) return usageError(&command, checked.usageProblem);
    // A failure is no fault of the command line: it is told without the usage lines, and ends with
    // exitFailure instead of exitUsage.
    if (!checked.failure.empty()) {
        printError(checked.failure);
        return exitFailure;
    }
    return command.run(parsed, checked);
}

int printGeneralHelp() {
    printSynopses(stdout);
    std::printf("\n%s", generalHelp);
    return finishOutput();
}

// rest is what followed the word help. Without a word it prints the general help, the same text as
// --help.
int runHelp(const std::vector<std::string>& rest) {
    if (rest.empty()) return printGeneralHelp();
    if (rest.size() != 1) return usageError(nullptr, "help takes one command");
    const Command* command = findCommand(rest[0]);
    if (!command) return usageError(nullptr, "unknown command '" + rest[0] + "'");
    return printCommandHelp(*command);
}

// Whether argument is an option that takes the next argument as its value
// in one of the commands ("-o", "--output", "-fo"; not "--output=OUT").
bool takesNextArgument(const std::string& argument) {
    for (const Command* command : commands)
        for (const Option& option : command->options) {
            // All commands' options are searched, because the command itself is still being looked
            // for.
            if (!option.takesValue) continue;
            if (argument == "--" + option.longName) return true;
            // In a group of short options the letter must be last and appear nowhere earlier.
            // "-fo" has its first 'o' at index 2, the end, so the value comes next; in "-oo" the
            // first is at 1, so the second 'o' is itself the value.
            if (argument.size() >= 2 && argument[1] != '-' && option.shortName != 0 &&
                argument.back() == option.shortName && argument.find(option.shortName) == argument.size() - 1)
                return true;
        }
    return false;
}

// Where the command is: the first argument that is neither an option nor
// the value of an option before it, so that options may come before the
// command too ("tessaweld -q merge ...").
std::size_t commandPlace(const std::vector<std::string>& args) {
    // For "-q -o out merge" the place goes 0, 1, 3. An option at the end whose value is absent
    // moves it one past the end, so callers must test with < and not compare with the size for
    // equality.
    std::size_t at = 0;
    while (at < args.size() && args[at].size() > 1 && args[at][0] == '-' && args[at] != "--") {
        // The version belongs to no command.
        if (args[at] == "--version" || args[at] == "-V") return args.size();
        at += takesNextArgument(args[at]) ? 2 : 1;
    }
    return at;
}

// Where printError sends the lines of the job that runs on this thread, if
// one does.
thread_local JobMessages* jobMessages = nullptr;

}  // namespace

// Only the exact name matches, with no abbreviations or other case. Null when there is none, which
// callers turn into their own message.
const Command* findCommand(const std::string& name) {
    for (const Command* command : commands)
        if (name == command->name) return command;
    return nullptr;
}

// Works on a copy, so the command's own list stays as declared.
std::vector<Option> optionsOf(const Command& command) {
    std::vector<Option> options = command.options;
    options.insert(options.end(), {quietOption, verboseOption, helpOption});
    return options;
}

// For arguments that are parsed and checked already. It does not look at the problems in checked,
// so a caller must have dealt with them; help still goes before the run.
int runChecked(const Command& command, const ParsedArguments& arguments, const CommandCheck& checked) {
    return arguments.has(helpOption.longName) ? printCommandHelp(command) : command.run(arguments, checked);
}

// Line breaks become blanks, so each message stays one line, whatever a name or a reason in it
// holds.
void printError(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    // A job's lines are kept without the program's name in front, which only the direct print
    // adds.
    if (jobMessages) jobMessages->lines.push_back(line);
    else std::fprintf(stderr, "%s: %s\n", programName, line.c_str());
}

// Sends this thread's messages to the list given until the scope ends. The list is kept by
// address, so it must outlive the scope.
JobMessageScope::JobMessageScope(JobMessages& messages) : before_(jobMessages) {
    jobMessages = &messages;
}

JobMessageScope::~JobMessageScope() {
    // Puts back what was set before and not null, so that scopes can nest. The pointer belongs to
    // the thread, so a scope must end on the thread it began on.
    jobMessages = before_;
}

// With a command only its own synopsis is shown; with null, those of all. Returns the status to
// end with, so callers can return the call itself.
int usageError(const Command* command, const std::string& problem) {
    printError(problem);
    if (command) std::fprintf(stderr, "Usage: %s %s\n", programName, command->usage);
    else printSynopses(stderr);
    // Reads "Try 'tessaweld split --help'" for split and "Try 'tessaweld --help'" without a
    // command. The temporary string lives until fprintf returns, so its c_str may be passed.
    std::fprintf(stderr, "Try '%s %s--help' for more information.\n", programName,
                 command ? (std::string(command->name) + " ").c_str() : "");
    return exitUsage;
}

int finishOutput() {
    // fflush tells of the bytes still buffered, ferror of a write that failed earlier. Both are
    // needed, as a flush with nothing left to write can succeed after a loss.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitSuccess;
    printError("the standard output could not be written");
    return exitFailure;
}

namespace {

// The refusal of an argument whose quotes a backslash kept open, with how to
// write what was meant; "" for any other.
std::string escapedQuoteProblem(const CommandArgument& argument) {
    // escapedQuote is a position in the text, and npos means that no quote was escaped.
    if (argument.escapedQuote == std::string::npos) return "";
    const std::string meant = argument.text.substr(0, argument.escapedQuote);
    // With C:\maps as the part meant, the message quotes "C:\maps\" and offers "C:\maps" or
    // "C:\maps\\" instead.
    return "the quotes of \"" + meant + "\\\" do not close, so the rest of the line became part of that argument "
           "(a backslash before a closing quote escapes it: write \"" + meant + "\" or \"" + meant + "\\\\\")";
}

// Finds the command among the arguments, refuses broken quotes, then runs the command or help.
// What names neither is judged by its first argument.
int runArguments(const std::vector<CommandArgument>& typed) {
    if (typed.empty()) return usageError(nullptr, "no command given");
    const std::vector<std::string> args = textsOf(typed);
    const std::size_t place = commandPlace(args);
    // place can lie at or past the end, so it is tested before it is used as an index. The pointer
    // stays null for an unknown word.
    const Command* command = place < args.size() ? findCommand(args[place]) : nullptr;
    for (const CommandArgument& argument : typed) {
        // Checked for all arguments before anything is acted on, because such a quote may have
        // swallowed the rest of the line, including the command.
        const std::string problem = escapedQuoteProblem(argument);
        if (!problem.empty()) return usageError(command, problem);
    }
    if (place < args.size()) {
        // The options before the command are the command's, as after it.
        std::vector<CommandArgument> rest(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(place));
        // Drops the command's name alone: "-q merge a.smp" becomes "-q a.smp". place is below the
        // size here, so the + 1 goes no further than the end.
        rest.insert(rest.end(), typed.begin() + static_cast<std::ptrdiff_t>(place) + 1, typed.end());
        if (command) return runCommand(*command, rest);
        // help counts only as the very first argument; after an option it is not run as the help
        // command.
        if (args[place] == "help" && place == 0) return runHelp(textsOf(rest));
    }
    // args is not empty, as an empty line was refused at the top.
    const std::string& first = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version" || first == "-V";
    if ((help || version) && !rest.empty()) return usageError(nullptr, first + " takes no arguments");
    if (help) return printGeneralHelp();
    if (version) {
        std::printf("%s %s\n", programName, tessaweldVersion);
        return finishOutput();
    }
    // A lone "-" is too short to be an option and is reported as an unknown command.
    if (first.size() > 1 && first[0] == '-') return usageError(nullptr, "unknown option '" + first + "'");
    return usageError(nullptr, "unknown command '" + first + "'");
}

// What a person who started the tool from Explorer reads first: its window
// is no place to type commands in.
const char ownConsoleIntroduction[] =
    "This is the command-line tool of Tessaweld. It merges, splits, shows and\n"
    "converts SMP surface-map files when it is run in a command window (cmd or\n"
    "PowerShell), as in\n"
    "  tessaweld merge left.smp right.smp -o both.smp\n"
    "SMP files dropped on it are shown as 'tessaweld info' shows them.\n";

// Kept apart from the introduction because askForKeyToClose prints it last, after the command's
// own output.
const char keyPrompt[] = "Press any key to close this window.\n";

}  // namespace

// Takes plain texts, so each argument has only its text set and its other fields keep their
// defaults.
int runTool(const std::vector<std::string>& args) {
    std::vector<CommandArgument> typed;
    for (const std::string& text : args) typed.push_back({text});
    return runArguments(typed);
}

// Without a console of its own the tool goes straight to runArguments. With one it must tell a
// command line from files dropped on it, and gives dropped files to info.
int runCommandLine(const std::vector<CommandArgument>& args, bool ownConsole) {
    if (!ownConsole) return runArguments(args);
    int code = exitSuccess;
    const std::vector<std::string> texts = textsOf(args);
    const std::size_t place = commandPlace(texts);
    // Options may precede the command here too, so the word is looked for with commandPlace and
    // not taken from the front.
    const bool command = place < texts.size() && (findCommand(texts[place]) || texts[place] == "help");
    // A leading option such as --version also marks a command line. What remains is no arguments
    // at all, or names to be shown.
    if (command || (!texts.empty() && texts[0].size() > 1 && texts[0][0] == '-')) {
        // A command line, from a shortcut: run as in a command window.
        code = runArguments(args);
    } else {
        std::printf("%s\n", ownConsoleIntroduction);
        if (args.empty()) {
            code = printGeneralHelp();
        } else {
            // The "--" ends the options, so that a dropped name beginning with '-' is still taken
            // as a file.
            std::vector<CommandArgument> info = {{infoCommand.name}, {"--"}};
            // The arguments go in as they came, with their marks, so that runArguments treats them
            // as it would on a typed line.
            info.insert(info.end(), args.begin(), args.end());
            code = runArguments(info);
        }
    }
    return code;
}

// Prints the prompt and does not wait for the key, which is left to the caller. The flush puts the
// text on the screen before such a wait.
void askForKeyToClose() {
    std::printf("\n%s", keyPrompt);
    std::fflush(stdout);
}
