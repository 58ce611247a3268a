#include "platform/signals.h"

// Windows has no signal that a file-size limit raises, and its interrupts
// come on a thread of their own while the file to remove is still open,
// which Windows does not let go: there is nothing to set up.
void cleanUpOnSignals() {}

bool removeOnSignal(const char*) {
    return true;
}

void keepOnSignal(const char*) {}

void reportOnSignal(const std::string&) {}
