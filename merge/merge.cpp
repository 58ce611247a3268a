#include "plugin/tessaweld.h"

bool tessaweld::execute() {
    return false;
}
