// The build that links the GIFTI library into itself: it is there.
#include "convert/format_libraries.h"

bool giftiLibraryReady(std::string& why) {
    why.clear();
    return true;
}
