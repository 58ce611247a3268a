#include "platform/memory.h"

#include <cstdlib>

void* allocateMovable(std::size_t bytes) {
    return std::malloc(bytes);
}

void releaseMovable(void* block) {
    std::free(block);
}

void* resizeMovable(void* block, std::size_t bytes, void* donor) {
    std::free(donor);
    return std::realloc(block, bytes);
}
