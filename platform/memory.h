// Pages of memory straight from the system, for the value blocks that a
// merge joins (smp/smp_values.h). Both systems give such pages as address
// space whose pages are backed, zero-filled, only when first touched: an
// anonymous mapping on Linux, memory reserved and committed in one call of
// VirtualAlloc on Windows. So a block can be laid out ahead for what it will
// become, and the pages of its part not yet written cost nothing until a
// load writes them. memory_posix.cpp and memory_windows.cpp hold the two
// versions; the build picks one.
#ifndef TESSAWELD_PLATFORM_MEMORY_H
#define TESSAWELD_PLATFORM_MEMORY_H

#include <cstddef>

// At least bytes (at least one) of readable and writable memory at the start
// of a page, zero until written; null when the system gives none.
void* mapPages(std::size_t bytes);

// Gives back pages from mapPages, with the bytes they were asked for; null
// does nothing.
void unmapPages(void* pages, std::size_t bytes);

// Advises the system to back the memory of a block that is about to be
// filled whole, from bytes at block on, with large pages where it has them
// (Linux's transparent huge pages): a read of hundreds of megabytes then
// faults in a few hundred pages rather than tens of thousands, several times
// faster. Advice only, for blocks from malloc: nothing changes for blocks
// of less than largePageBlockBytes or where the system gives no such pages.
void adviseLargePages(void* block, std::size_t bytes);

const std::size_t largePageBlockBytes = std::size_t{2} << 20;

#endif
