// The arguments of a program's command line. command_line.cpp holds what
// every system shares, command_line_posix.cpp and command_line_windows.cpp
// the rest; the build picks one.
#ifndef TESSAWELD_PLATFORM_COMMAND_LINE_H
#define TESSAWELD_PLATFORM_COMMAND_LINE_H

#include <string>
#include <vector>

// One argument of the command line, and what the way it was typed tells.
struct CommandArgument {
    std::string text;
    // It holds a '*' or a '?' and no quote kept any of them: a pattern of
    // names that the program may expand (Windows, where no shell does; the
    // shell has expanded such patterns elsewhere, and this stays false).
    bool wildcards = false;
    // Where in text stands a quote that a backslash made literal inside
    // quotes, right before a blank or the line's end, when those quotes
    // were still open where the line ended: the quote that was meant to
    // close them ("C:\dir\" -f gives one argument, C:\dir" -f). npos when
    // there is none.
    std::size_t escapedQuote = std::string::npos;
};

// The arguments after the program's own name. On Windows they are read from
// the wide command line as it was typed (splitWindowsCommandLine), in
// generalized UTF-8, the form of names after useUtf8FileNames
// (platform/files.h), so that no character is lost to the code page; no
// wildcard is expanded there, the program expands those it takes as names.
// Elsewhere they are argv as it is, expanded by the shell.
std::vector<CommandArgument> commandArguments(int argc, char** argv);

// A Windows command line (in UTF-8) read into arguments by the rules of the
// C runtime and of CommandLineToArgvW, the program's name first: blanks part
// the arguments but inside quotes; 2n backslashes before a quote are n
// backslashes and the quote opens or closes the quotes, 2n+1 backslashes
// before one are n and a literal quote; two quotes inside quotes are one
// literal quote; other backslashes are themselves. The program's name runs
// to the first blank outside quotes, its backslashes as they are. Here on
// every system, for its tests.
std::vector<CommandArgument> splitWindowsCommandLine(const std::string& line);

// Makes what the program writes to a console read as UTF-8 there, until it
// ends. Nothing changes where there is no console, or on systems whose
// terminals take the program's bytes as they are.
void useUtf8Console();

#endif
