// Advice to the operating system about large blocks of memory. memory_posix.cpp
// and memory_windows.cpp hold the two versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_MEMORY_H
#define TESSAWELD_PLATFORM_MEMORY_H

#include <cstddef>

// Asks that the pages holding [block, block + bytes) be backed by huge pages
// where the system offers them, so that filling a fresh block costs far
// fewer page faults. Only advice: nothing happens where it is not supported,
// and no memory's contents change (the advice may reach the rest of the
// first and last page, which is harmless).
void adviseHugePages(void* block, std::size_t bytes);

#endif
