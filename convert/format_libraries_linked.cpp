// The build that links the formats' libraries into itself: it is there.
#include "convert/format_libraries.h"

bool nifti2LibraryReady(std::string& why) {
    why.clear();
    return true;
}
