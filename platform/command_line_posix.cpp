/*
 * Wraps argv's words as arguments; the console needs no setup here.
 */
#include "platform/command_line.h"

std::vector<CommandArgument> commandArguments(int argc, char** argv) {
    std::vector<CommandArgument> arguments;
    // Skips argv[0], the program's name; argc 1 gives an empty list.
    for (int i = 1; i < argc; ++i) arguments.push_back({argv[i]});
    return arguments;
}

void useUtf8Console() {}
