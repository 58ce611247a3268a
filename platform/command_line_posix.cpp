/*
 * Copies argv past the program name; argc 0 gives none.
 */
#include "platform/command_line.h"

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useUtf8Console() {}
