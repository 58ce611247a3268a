// The arguments of a program's command line. command_line_posix.cpp and
// command_line_windows.cpp hold the two versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_COMMAND_LINE_H
#define TESSAWELD_PLATFORM_COMMAND_LINE_H

#include <string>
#include <vector>

// The arguments after the program's own name. On Windows they are taken
// from the wide command line and given in generalized UTF-8, the form of
// names after useUtf8FileNames (platform/files.h), so that no character is
// lost to the code page, with the wildcards of unquoted arguments expanded
// as the C runtime expands them ("*.smp" becomes the names it matches);
// elsewhere they are argv as it is, expanded by the shell.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Makes what the program writes to a console read as UTF-8 there, until it
// ends. Nothing changes where there is no console, or on systems whose
// terminals take the program's bytes as they are.
void useUtf8Console();

#endif
