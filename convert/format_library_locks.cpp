// The lock of the GIFTI library, for every build.
#include "convert/format_libraries.h"

std::mutex& giftiLibraryLock() {
    static std::mutex lock;
    return lock;
}
