// The build that links the formats' libraries into itself: they are there.
#include "convert/format_libraries.h"

bool giftiLibraryReady(std::string& why) {
    why.clear();
    return true;
}

bool nifti2LibraryReady(std::string& why) {
    why.clear();
    return true;
}
