#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>

void* allocateFilledBlock(std::size_t bytes) {
    if (bytes < largePageBlockBytes) return std::malloc(bytes);
    void* block = nullptr;
    if (posix_memalign(&block, largePageBlockBytes, bytes) != 0) return nullptr;
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void* mapPages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null.
    return pages == MAP_FAILED ? nullptr : pages;
}

void adviseLargePages(void* pages, std::size_t bytes) {
    if (pages && bytes >= largePageBlockBytes) madvise(pages, bytes, MADV_HUGEPAGE);
}

void unmapPages(void* pages, std::size_t bytes) {
    // munmap rejects length zero, so zero counts as one, as in mapPages.
    if (pages) munmap(pages, bytes ? bytes : 1);
}
