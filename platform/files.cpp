/*
 * Makes a temporary file by trying random names until openNewFile creates one that nothing had.
 */
#include "platform/files.h"

#include <cerrno>
#include <random>

std::FILE* createTempFile(const std::string& folder, std::string& name) {
    std::random_device random;
    std::uniform_int_distribution<unsigned long long> anyNumber;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char fileName[64];
        std::snprintf(fileName, sizeof fileName, "tessaweld-%016llx.tmp", anyNumber(random));
        name = folder + fileName;
        std::FILE* file = openNewFile(name.c_str());
        // Only a taken name leads to another try; other errors return null at once.
        if (file || errno != EEXIST) return file;
    }
    return nullptr;
}
