// Value blocks: the per-map arrays of raw 4-byte values, made through the
// allocator of the context that reads them.
//
// A merge joins two loads' blocks into the merged one without copying a
// value, and without a page that its loads did not fault in anyway
// (merge/merge.cpp, smp/smp_context.h):
// - the second input's block of each map is laid out for what it will
//   become, the merged block: in pages of its own, behind room for the first
//   input's values (newValueBlockAfterRoom);
// - the first input's third read puts each map's values straight into that
//   room (roomBefore), faulting in its pages as it would fault in a block of
//   its own;
// - the room and the block behind it then are the merged block (joinRoom).
// This works alike on every system because it needs no more of one than
// pages that are backed only once written (platform/memory.h): the room
// costs nothing until the third read fills it, and nothing moves or grows.
// Whether a block is laid out so is decided by the merged block's size: from
// pagedFromBytes on. Below it the page that each block would round up to
// weighs more than the few pages saved, and the block comes from allocate.
//
// A load that keeps a whole file, as Python's does, lays its blocks out one
// after another in one mapping of the file's size (ValueArena): large pages
// then back the values of maps of any size, in a few faults where blocks of
// their own would take one for every 4 KiB of a map of less than 2 MiB.
#ifndef TESSAWELD_SMP_VALUES_H
#define TESSAWELD_SMP_VALUES_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/memory.h"

// The size of a merged block, in bytes, from which its parts lie in pages of
// their own. It keeps the rounding of each merged block to whole pages
// (less than one page of 4 KiB) within 6.25 % of its size.
const std::size_t pagedFromBytes = std::size_t{64} << 10;

// The allocator behind value blocks: a table of calls, each handed user as
// it was set, so that an allocator keeps its state in an object of its own
// (a count of the blocks, a failure to make) rather than in globals. Each
// entry starts as the platform's, which needs no user. Every block keeps
// the table, so what user points to must outlive the blocks made with it.
struct ValueBlockCalls {
    // Like malloc, realloc and free.
    void* (*allocate)(void* user, std::size_t bytes) = [](void*, std::size_t bytes) {
        return allocateFilledBlock(bytes);
    };
    void* (*resize)(void* user, void* block, std::size_t bytes) = [](void*, void* block, std::size_t bytes) {
        return std::realloc(block, bytes);
    };
    void (*release)(void* user, void* block) = [](void*, void* block) { std::free(block); };
    // Like mapPages and unmapPages (platform/memory.h).
    void* (*mapPages)(void* user, std::size_t bytes) = [](void*, std::size_t bytes) { return ::mapPages(bytes); };
    void (*unmapPages)(void* user, void* pages, std::size_t bytes) = [](void*, void* pages, std::size_t bytes) {
        ::unmapPages(pages, bytes);
    };
    void* user = nullptr;
};

// Pages of value blocks from calls.mapPages: a block behind room for
// another and the block placed in that room, or the blocks of one load.
// Every block that lies in them shares them, and they are unmapped when the
// last of those goes, whichever that is.
struct ValuePages {
    ValuePages(std::size_t bytes, const ValueBlockCalls& calls);  // throws std::bad_alloc
    ~ValuePages();
    ValuePages(const ValuePages&) = delete;
    ValuePages& operator=(const ValuePages&) = delete;
    char* start() const { return static_cast<char*>(pages); }

    ValueBlockCalls calls;
    std::size_t bytes;  // as given to mapPages
    void* pages;
};

// Releases a block with the allocator that made it, which it keeps.
struct ValueBlockRelease {
    ValueBlockCalls calls;
    // Null for a block of calls.allocate. Otherwise the pages the block lies
    // in, held until the block is released: all of them for the block
    // behind the room (which may be empty), the room for the block placed in
    // it, which then is roomBytes long, or a block of a ValueArena, which
    // has no room in front of it.
    mutable std::shared_ptr<const ValuePages> pages = nullptr;
    std::size_t roomBytes = 0;
    bool isRoom = false;
    bool inArena = false;
    void operator()(std::uint32_t* block) const;
};

// An owned block of values; never null once made, even for no values.
using ValueBlock = std::unique_ptr<std::uint32_t[], ValueBlockRelease>;

// A new block for count values from calls.allocate, its contents undefined.
// Throws std::bad_alloc when the memory cannot be had.
ValueBlock newValueBlock(std::size_t count, const ValueBlockCalls& calls = ValueBlockCalls());

// A new block for count values in pages of its own from calls.mapPages,
// behind room for roomCount values, its contents undefined. Throws std::bad_alloc
// when the memory cannot be had.
ValueBlock newValueBlockAfterRoom(std::size_t roomCount, std::size_t count, const ValueBlockCalls& calls);

// The room in front of block, as a block of count values that owns nothing,
// when that room holds exactly count values; otherwise an empty one.
ValueBlock roomBefore(const ValueBlock& block, std::size_t count);

// When front is the room in front of block, filled, makes front the one
// block of both: front's values followed by block's, owned by front, block
// left empty. Otherwise returns false and changes nothing.
bool joinRoom(ValueBlock& front, ValueBlock& block);

// Makes block hold count values, keeping the first of its values up to the
// smaller of the two sizes, like realloc; a block in pages, or in another's
// room, moves into one of calls.allocate. Throws std::bad_alloc, block
// unchanged, when the memory cannot be had.
void resizeValueBlock(ValueBlock& block, std::size_t count);

// The least size of a file whose packed load lays its blocks out in a
// ValueArena, unless the placement says otherwise: one large page. A smaller
// file would gain no large page, and each file held would hold a mapping of
// its own (of which a process may have only so many).
const std::size_t packedFromBytes = largePageBlockBytes;

// Pages of calls.mapPages for the value blocks of one load, laid out one
// after another as the load reads them, each at the start of a cache line,
// and from the start of a large page on when there are enough of them to
// hold one, advised to be backed by large pages (platform/memory.h).
// The pages are mapped when the first block is taken, and every block holds
// them: they go with the last block, whether or not the arena is gone. When
// they cannot be mapped (a file of a size far beyond its values), the arena
// gives no block, and the load makes blocks of their own.
class ValueArena {
public:
    // Pages of bytes, enough for every block of the load when bytes is what
    // is left of the file to read.
    ValueArena(std::size_t bytes, const ValueBlockCalls& calls) : bytes_(bytes), calls_(calls) {}

    // The next block for count values, its contents undefined; an empty one
    // when what is left of the pages cannot hold it or there are none.
    ValueBlock take(std::size_t count);

private:
    bool makePages();  // maps pages_ once; false when they cannot be had

    std::size_t bytes_;
    ValueBlockCalls calls_;
    std::shared_ptr<const ValuePages> pages_;
    std::size_t first_ = 0;  // the bytes of the pages in front of the first block
    std::size_t used_ = 0;
    bool unmapped_ = false;  // mapping the pages failed
};

#endif
