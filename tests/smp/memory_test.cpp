// The platform's pages and the value blocks made of them: a block behind
// room for another's values, the room filled by a block placed in it, the
// two joined into one, and resizes of every kind of block, at the edge sizes
// and grown twice.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/memory.h"
#include "smp/smp_values.h"

namespace {

const std::size_t mebibyte = std::size_t(1) << 20;

TEST(PlatformMemory, PagesAreZeroWritableAndAligned) {
    for (std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(4096),
                              std::size_t(4097), pagedFromBytes + 1, largePageBlockBytes - 1, largePageBlockBytes,
                              3 * mebibyte + 5}) {
        SCOPED_TRACE(bytes);
        auto* pages = static_cast<unsigned char*>(mapPages(bytes));
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages) % 4096, 0u);
        bool zero = true;
        for (std::size_t i = 0; i < bytes; ++i) zero = zero && pages[i] == 0;
        EXPECT_TRUE(zero);
        const std::size_t used = bytes ? bytes : 1;
        for (std::size_t i = 0; i < used; ++i) pages[i] = static_cast<unsigned char>(i * 7 + 1);
        bool kept = true;
        for (std::size_t i = 0; i < used; ++i) kept = kept && pages[i] == static_cast<unsigned char>(i * 7 + 1);
        EXPECT_TRUE(kept);
        unmapPages(pages, bytes);
    }
    EXPECT_EQ(mapPages(SIZE_MAX), nullptr);
    EXPECT_EQ(mapPages(SIZE_MAX - 4096), nullptr);
    unmapPages(nullptr, 0);
}

TEST(PlatformMemory, BlocksToBeFilledAreWritableResizableAndFreed) {
    for (std::size_t bytes : {std::size_t(1), std::size_t(4097), largePageBlockBytes, 3 * mebibyte + 5}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(allocateFilledBlock(bytes));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
        auto* grown = static_cast<unsigned char*>(std::realloc(block, 2 * bytes));
        ASSERT_NE(grown, nullptr);
        bool kept = true;
        for (std::size_t i = 0; i < bytes; ++i) kept = kept && grown[i] == static_cast<unsigned char>(i * 7 + 1);
        EXPECT_TRUE(kept);
        std::free(grown);
    }
}

// The value words of a block: word k of pattern p.
std::uint32_t word(unsigned pattern, std::size_t k) {
    return static_cast<std::uint32_t>(pattern) << 28 ^ static_cast<std::uint32_t>(k * 2654435761u);
}

void fill(std::uint32_t* values, std::size_t count, unsigned pattern) {
    for (std::size_t k = 0; k < count; ++k) values[k] = word(pattern, k);
}

// Whether values hold count words of pattern, from word first of it on.
bool holds(const std::uint32_t* values, std::size_t count, unsigned pattern, std::size_t first = 0) {
    for (std::size_t k = 0; k < count; ++k)
        if (values[k] != word(pattern, first + k)) return false;
    return true;
}

// The platform's allocator, counting what is live, in blocks and in pages.
long liveBlocks = 0;
long livePages = 0;
bool failNext = false;

void* countedAllocate(void*, std::size_t bytes) {
    void* block = failNext ? nullptr : std::malloc(bytes);
    liveBlocks += block != nullptr;
    return block;
}
void* countedResize(void*, void* block, std::size_t bytes) {
    return failNext ? nullptr : std::realloc(block, bytes);
}
void countedRelease(void*, void* block) {
    liveBlocks -= block != nullptr;
    std::free(block);
}
void* countedMap(void*, std::size_t bytes) {
    void* pages = failNext ? nullptr : mapPages(bytes);
    livePages += pages != nullptr;
    return pages;
}
void countedUnmap(void*, void* pages, std::size_t bytes) {
    livePages -= pages != nullptr;
    unmapPages(pages, bytes);
}

ValueBlockCalls counted() {
    ValueBlockCalls calls;
    calls.allocate = countedAllocate;
    calls.resize = countedResize;
    calls.release = countedRelease;
    calls.mapPages = countedMap;
    calls.unmapPages = countedUnmap;
    return calls;
}

TEST(ValueBlocks, ABlockBehindRoomJoinsTheBlockPlacedInItsRoom) {
    struct Sizes {
        std::size_t room, count;
    };
    const std::size_t pagedValues = pagedFromBytes / 4;
    const Sizes sizes[] = {
        {0, 0}, {0, 1}, {1, 0}, {3, 5}, {1023, 1}, {1024, 1024},
        {pagedValues / 2, pagedValues / 2},   // one page-rounded merged block of exactly the threshold
        {163842, 163842}, {5, 300000}, {300000, 7},
    };
    for (const Sizes& size : sizes) {
        SCOPED_TRACE(testing::Message() << "room " << size.room << ", " << size.count << " values");
        {
            ValueBlock block = newValueBlockAfterRoom(size.room, size.count, counted());
            ASSERT_TRUE(block);
            EXPECT_EQ(livePages, 1);
            fill(block.get(), size.count, 2);
            EXPECT_FALSE(roomBefore(block, size.room + 1)) << "a room of another size";
            ValueBlock front = roomBefore(block, size.room);
            ASSERT_TRUE(front);
            EXPECT_EQ(front.get() + size.room, block.get());
            EXPECT_FALSE(roomBefore(front, 0)) << "a room in front of a room";
            fill(front.get(), size.room, 1);
            EXPECT_FALSE(joinRoom(block, front)) << "joined the wrong way round";
            EXPECT_FALSE(joinRoom(block, block)) << "joined with itself";
            ASSERT_TRUE(joinRoom(front, block));
            EXPECT_FALSE(block);
            EXPECT_EQ(livePages, 1);
            const std::size_t merged = size.room + size.count;
            EXPECT_TRUE(holds(front.get(), size.room, 1));
            EXPECT_TRUE(holds(front.get() + size.room, size.count, 2));

            // Grown twice, then shrunk: each time into a block that keeps the values.
            resizeValueBlock(front, merged + 1000);
            EXPECT_EQ(livePages, 0);
            EXPECT_EQ(liveBlocks, 1);
            fill(front.get() + merged, 1000, 3);
            resizeValueBlock(front, 2 * merged + 3 * mebibyte);
            EXPECT_TRUE(holds(front.get(), size.room, 1));
            EXPECT_TRUE(holds(front.get() + size.room, size.count, 2));
            EXPECT_TRUE(holds(front.get() + merged, 1000, 3));
            resizeValueBlock(front, size.room);
            EXPECT_TRUE(holds(front.get(), size.room, 1));
        }
        EXPECT_EQ(livePages, 0);
        EXPECT_EQ(liveBlocks, 0);
    }
}

// The block placed in a room keeps the pages: the block behind it may go
// first, as may the record that held it, in any order.
TEST(ValueBlocks, TheBlockInARoomKeepsItsPagesWhenTheBlockBehindItGoesFirst) {
    for (bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "joined, then the emptied block goes" : "the block behind goes first");
        ValueBlock front;
        {
            ValueBlock block = newValueBlockAfterRoom(40000, 30000, counted());
            fill(block.get(), 30000, 2);
            front = roomBefore(block, 40000);
            fill(front.get(), 40000, 1);
            if (joined) {
                ASSERT_TRUE(joinRoom(front, block));
            }
        }
        EXPECT_EQ(livePages, 1);
        EXPECT_TRUE(holds(front.get(), 40000, 1));
        if (joined) {
            EXPECT_TRUE(holds(front.get() + 40000, 30000, 2));
        }
        front.reset();
        EXPECT_EQ(livePages, 0);
    }
}

TEST(ValueBlocks, ABlockThatLeavesItsRoomOrIsResizedKeepsItsValuesAndTheRoomsOwner) {
    ValueBlock block = newValueBlockAfterRoom(40000, 30000, counted());
    fill(block.get(), 30000, 2);
    {
        ValueBlock front = roomBefore(block, 40000);
        fill(front.get(), 40000, 1);
        resizeValueBlock(front, 40001);  // out of the room, which stays the block's
        EXPECT_EQ(front.get_deleter().pages, nullptr);
        EXPECT_TRUE(holds(front.get(), 40000, 1));
        EXPECT_EQ(livePages, 1);
        EXPECT_FALSE(joinRoom(front, block));
    }
    EXPECT_EQ(liveBlocks, 0);
    resizeValueBlock(block, 20000);  // a block behind room, shrunk
    EXPECT_TRUE(holds(block.get(), 20000, 2));
    EXPECT_EQ(livePages, 0);
    EXPECT_FALSE(roomBefore(block, 0)) << "a plain block has no room";
    // A plain block grown twice.
    resizeValueBlock(block, 500000);
    resizeValueBlock(block, 2 * mebibyte);
    EXPECT_TRUE(holds(block.get(), 20000, 2));
    block.reset();
    EXPECT_EQ(liveBlocks, 0);
}

// An arena's blocks follow each other, each on a cache line of its own,
// until the pages are full; each keeps the pages, which go with the last of
// them, and none of them has room in front of it for a merge to fill.
TEST(ValueBlocks, AnArenaLaysOutBlocksInOneMappingThatTheLastBlockGivesBack) {
    const std::size_t counts[] = {10, 0, 1, 100};
    std::vector<ValueBlock> blocks;
    {
        ValueArena arena(1000, counted());
        EXPECT_EQ(livePages, 0) << "mapped before a block was taken";
        for (std::size_t count : counts) {
            blocks.push_back(arena.take(count));
            ASSERT_TRUE(blocks.back()) << count;
            fill(blocks.back().get(), count, static_cast<unsigned>(blocks.size()));
        }
        EXPECT_EQ(livePages, 1);
        const auto at = [&](std::size_t k) { return reinterpret_cast<std::uintptr_t>(blocks[k].get()); };
        EXPECT_EQ(at(0) % 4096, 0u);
        EXPECT_EQ(at(1), at(0) + 64) << "10 values round up to one line";
        EXPECT_EQ(at(2), at(1)) << "no values take no line";
        EXPECT_EQ(at(3), at(2) + 64);
        // The next line starts at byte 576, which leaves 424 bytes.
        EXPECT_FALSE(arena.take(107)) << "past what is left of the pages";
        ValueBlock last = arena.take(106);
        ASSERT_TRUE(last) << "exactly what is left";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(last.get()), at(0) + 576);
        EXPECT_FALSE(arena.take(1)) << "the pages are full";
        for (const ValueBlock& block : blocks) EXPECT_FALSE(roomBefore(block, 0)) << "an arena's block has no room";
    }
    EXPECT_EQ(livePages, 1) << "the blocks keep the pages once the arena is gone";
    for (std::size_t k = 0; k < blocks.size(); ++k)
        EXPECT_TRUE(holds(blocks[k].get(), counts[k], static_cast<unsigned>(k + 1))) << k;
    resizeValueBlock(blocks[3], 200);  // out of the arena, values kept
    EXPECT_EQ(blocks[3].get_deleter().pages, nullptr);
    EXPECT_TRUE(holds(blocks[3].get(), 100, 4));
    EXPECT_TRUE(holds(blocks[0].get(), 10, 1));
    blocks.erase(blocks.begin());
    EXPECT_EQ(livePages, 1);
    blocks.clear();
    EXPECT_EQ(livePages, 0);
    EXPECT_EQ(liveBlocks, 0);
}

// Pages that can hold a large page hold its blocks from a large page's
// start on, all of their bytes within the pages.
TEST(ValueBlocks, AnArenaOfALargePageOrMoreStartsAtALargePage) {
    for (std::size_t bytes : {largePageBlockBytes, 3 * mebibyte + 5}) {
        SCOPED_TRACE(bytes);
        ValueArena arena(bytes, counted());
        ValueBlock block = arena.take(bytes / 4);
        ASSERT_TRUE(block);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % largePageBlockBytes, 0u);
        fill(block.get(), bytes / 4, 5);
        EXPECT_TRUE(holds(block.get(), bytes / 4, 5));
        EXPECT_FALSE(arena.take(1));
    }
    EXPECT_EQ(livePages, 0);
}

TEST(ValueBlocks, AnArenaWhosePagesCannotBeHadGivesNoBlock) {
    failNext = true;
    ValueArena arena(1000, counted());
    EXPECT_FALSE(arena.take(10));
    failNext = false;
    EXPECT_FALSE(arena.take(10)) << "tried again";
    EXPECT_EQ(livePages, 0);
    EXPECT_FALSE(ValueArena(SIZE_MAX - 4096, ValueBlockCalls()).take(1));
}

TEST(ValueBlocks, MemoryThatCannotBeHadThrowsAndLeavesTheBlock) {
    ValueBlock plain = newValueBlock(100, counted());
    fill(plain.get(), 100, 1);
    ValueBlock paged = newValueBlockAfterRoom(10, 100, counted());
    fill(paged.get(), 100, 2);
    failNext = true;
    EXPECT_THROW(newValueBlock(1, counted()), std::bad_alloc);
    EXPECT_THROW(newValueBlockAfterRoom(1, 1, counted()), std::bad_alloc);
    EXPECT_THROW(resizeValueBlock(plain, 1000), std::bad_alloc);
    EXPECT_THROW(resizeValueBlock(paged, 1000), std::bad_alloc);
    failNext = false;
    EXPECT_THROW(newValueBlock(SIZE_MAX / 2, counted()), std::bad_alloc);
    EXPECT_THROW(newValueBlockAfterRoom(SIZE_MAX / 8, SIZE_MAX / 8, counted()), std::bad_alloc);
    EXPECT_THROW(newValueBlockAfterRoom(1, SIZE_MAX / 4, counted()), std::bad_alloc);
    EXPECT_TRUE(holds(plain.get(), 100, 1));
    EXPECT_TRUE(holds(paged.get(), 100, 2));
    plain.reset();
    paged.reset();
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_EQ(livePages, 0);
}

}  // namespace
