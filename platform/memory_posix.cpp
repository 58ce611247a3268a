/*
 * Takes and returns memory as private anonymous mappings.
 */
#include "platform/memory.h"

#include <sys/mman.h>

void* mapPages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FAILED is not null.
    return pages == MAP_FAILED ? nullptr : pages;
}

void unmapPages(void* pages, std::size_t bytes) {
    // munmap rejects length zero, so zero counts as one, as in mapPages.
    if (pages) munmap(pages, bytes ? bytes : 1);
}
