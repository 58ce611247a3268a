// Memory for value blocks (smp/smp_values.h): pages straight from the system,
// for the blocks that a merge joins and those that a load lays out one after
// another, and blocks about to be filled whole. Both systems give such pages
// as address space whose pages are backed, zero-filled, only when first
// touched: an anonymous mapping on Linux, memory reserved and committed in one
// call of VirtualAlloc on Windows. So a block can be laid out ahead for what
// it will become, and the pages of its part not yet written cost nothing until
// a load writes them. memory_posix.cpp and memory_windows.cpp hold the two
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

// Like malloc, for a block that is about to be filled whole: the block is
// freed with free and resized with realloc. Where the system has large pages
// (Linux's transparent huge pages), a block of largePageBlockBytes or more
// starts at a multiple of that size and is advised to be backed by them, so
// that a read of hundreds of megabytes faults in a few hundred pages rather
// than tens of thousands, several times faster. A large page lies whole
// within the block or is not used at all, hence the alignment: a block from
// malloc, which starts just past a page boundary, had half its large pages.
void* allocateFilledBlock(std::size_t bytes);

// Advises the system to back bytes of pages from mapPages, from pages on,
// with large pages where it has them, as allocateFilledBlock does its
// blocks; pages at a multiple of largePageBlockBytes are backed so whole.
// Advice only: nothing changes for fewer than largePageBlockBytes.
void adviseLargePages(void* pages, std::size_t bytes);

const std::size_t largePageBlockBytes = std::size_t{2} << 20;

#endif
