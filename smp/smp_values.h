// Value blocks: the per-map arrays of raw 4-byte values. They come from the
// platform's movable blocks, through the allocator of the context that reads
// them, so that a merge can grow a block in place with a resize: the values
// already in it stay where they are, a large block's pages are moved, not
// copied, and the pages it gains can be those of a block the merge releases
// anyway.
#ifndef TESSAWELD_SMP_VALUES_H
#define TESSAWELD_SMP_VALUES_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/memory.h"

// The allocator behind value blocks: like malloc, realloc and free. Each
// entry starts as the platform's; a test can replace them to count the
// blocks and make one fail.
struct ValueBlockCalls {
    void* (*allocate)(std::size_t bytes) = allocateMovable;
    // Like realloc, after releasing donor (a block of this allocator, or
    // null) in any case: null on failure, and then block is left as it was.
    // The part that block gains may be made of donor's pages.
    void* (*resize)(void* block, std::size_t bytes, void* donor) = resizeMovable;
    void (*release)(void* block) = releaseMovable;
};

// Releases a block with the allocator that made it, which it keeps.
struct ValueBlockRelease {
    ValueBlockCalls calls;
    void operator()(std::uint32_t* block) const { calls.release(block); }
};

// An owned block of values; never null once made, even for no values.
using ValueBlock = std::unique_ptr<std::uint32_t[], ValueBlockRelease>;

// A new block for count values from calls, its contents undefined. Throws
// std::bad_alloc when the memory cannot be had.
ValueBlock newValueBlock(std::size_t count, const ValueBlockCalls& calls = ValueBlockCalls());

// Makes block hold count values, keeping the first of its values up to the
// smaller of the two sizes, after releasing donor (may be empty; from the
// same allocator) whatever happens. Where it can, the values that block
// gains go into donor's pages, already faulted in, rather than fresh ones,
// which cost the kernel a fault each. Throws std::bad_alloc, block
// unchanged, when the memory cannot be had.
void resizeValueBlock(ValueBlock& block, std::size_t count, ValueBlock donor);

#endif
