// Blocks of memory whose pages can be moved from one block to another. On
// Linux a large block owns whole mappings of its own, so that growing it moves
// its pages instead of copying them, and the pages of a block about to be
// released can become the grown part of another instead of fresh pages, which
// the kernel would otherwise have to fault in one by one. memory_posix.cpp and
// memory_windows.cpp hold the two versions (the latter plain malloc, realloc
// and free); the build picks one.
#ifndef TESSAWELD_PLATFORM_MEMORY_H
#define TESSAWELD_PLATFORM_MEMORY_H

#include <cstddef>

// Like malloc and free; these blocks are not those of the C allocator.
void* allocateMovable(std::size_t bytes);
void releaseMovable(void* block);

// Like realloc, after releasing donor (a block of allocateMovable, or null)
// in any case; where it can, the part that block gains is made of donor's
// pages, their contents undefined.
void* resizeMovable(void* block, std::size_t bytes, void* donor);

#endif
