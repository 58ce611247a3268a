// Value blocks: the per-map arrays of raw 4-byte values. They come from the
// platform's movable blocks, through valueBlockCalls, so that a merge can grow
// a block in place with a resize: the values already in it stay where they
// are, a large block's pages are moved, not copied, and the pages it gains can
// be those of a block the merge releases anyway.
#ifndef TESSAWELD_SMP_VALUES_H
#define TESSAWELD_SMP_VALUES_H

#include <cstddef>
#include <cstdint>
#include <memory>

// The allocator behind every value block: like malloc, realloc and free. A
// test can replace the entries to count the blocks and make one fail.
struct ValueBlockCalls {
    void* (*allocate)(std::size_t bytes);
    // Like realloc, after releasing donor (a block of this allocator, or
    // null) in any case: null on failure, and then block is left as it was.
    // The part that block gains may be made of donor's pages.
    void* (*resize)(void* block, std::size_t bytes, void* donor);
    void (*release)(void* block);
};

extern ValueBlockCalls valueBlockCalls;

struct ValueBlockRelease {
    void operator()(std::uint32_t* block) const { valueBlockCalls.release(block); }
};

// An owned block of values; never null once made, even for no values.
using ValueBlock = std::unique_ptr<std::uint32_t[], ValueBlockRelease>;

// A new block for count values, its contents undefined. Throws
// std::bad_alloc when the memory cannot be had.
ValueBlock newValueBlock(std::size_t count);

// Makes block hold count values, keeping the first of its values up to the
// smaller of the two sizes, after releasing donor (may be empty) whatever
// happens. Where it can, the values that block gains go into donor's pages,
// already faulted in, rather than fresh ones, which cost the kernel a fault
// each. Throws std::bad_alloc, block unchanged, when the memory cannot be had.
void resizeValueBlock(ValueBlock& block, std::size_t count, ValueBlock donor);

#endif
