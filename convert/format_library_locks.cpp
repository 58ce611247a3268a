// The locks of the formats' libraries, for every build.
#include "convert/format_libraries.h"

std::mutex& nifti2LibraryLock() {
    static std::mutex lock;
    return lock;
}
