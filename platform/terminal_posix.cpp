/*
 * Asks isatty about each standard stream; no console is ever the program's own here, so
 * waitForKeyPress returns at once.
 */
#include "platform/terminal.h"

#include <unistd.h>

bool inputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool outputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool errorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool consoleIsOwn() {
    return false;
}

void waitForKeyPress() {}
