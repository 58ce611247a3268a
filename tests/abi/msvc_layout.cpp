// Compiled for the MSVC ABI only to dump the layouts the real host relies on.
#include "plugin/tessaweld.h"

int pluginObjectSize = sizeof(tessaweld);
