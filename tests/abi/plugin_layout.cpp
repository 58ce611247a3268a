// Compiled for a Windows target only to dump the layouts the real host relies
// on. Defining tessaweld's first operation that is not inline makes this the
// file where a compiler of the GNU ABI lays out and emits tessaweld's table.
#include "plugin/tessaweld.h"

bool tessaweld::execute() { return false; }

int pluginObjectSize = sizeof(tessaweld);
