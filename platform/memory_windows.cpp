#include "platform/memory.h"

#include <windows.h>

#include <cstdlib>

// Large pages need a privilege that programs are not given.
void* allocateFilledBlock(std::size_t bytes) {
    return std::malloc(bytes);
}

void adviseLargePages(void*, std::size_t) {}

void* mapPages(std::size_t bytes) {
    return VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// The whole reservation goes at once, whatever its size.
void unmapPages(void* pages, std::size_t) {
    if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}
