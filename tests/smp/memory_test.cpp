// The platform's movable blocks under the value blocks: sizes on both sides
// of the size from which a block owns pages of its own, grown plain and with
// a donor's pages.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"

namespace {

const std::size_t mebibyte = std::size_t(1) << 20;

// A block of bytes filled with a pattern that starts from seed.
void* patterned(std::size_t bytes, unsigned seed) {
    auto* block = static_cast<unsigned char*>(allocateMovable(bytes));
    if (block)
        for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(seed + i * 7);
    return block;
}

bool keepsPattern(const void* block, std::size_t bytes, unsigned seed) {
    const auto* values = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < bytes; ++i)
        if (values[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    return true;
}

struct Growth {
    std::size_t from, to, donor;  // bytes; donor 0: none
};

TEST(PlatformMemory, GrowthKeepsTheValuesAndGivesWritableBytes) {
    const Growth growths[] = {
        {100, 300, 0},                                      // small, plain
        {100, 300, 100},                                    // small, small donor
        {1000, 3 * mebibyte + 5, 0},                        // into a mapping of its own
        {2 * mebibyte + 3, 4 * mebibyte + 1, 0},            // a mapping, plain
        {2 * mebibyte + 3, 4 * mebibyte + 1, 2 * mebibyte + 3},  // the donor's pages fit
        {2 * mebibyte + 3, 4 * mebibyte, 2 * mebibyte + 4096},   // the donor larger than needed
        {2 * mebibyte + 3, 9 * mebibyte, 2 * mebibyte + 3},  // the donor too small: fresh pages
        {2 * mebibyte + 3, 4 * mebibyte, 100},              // a small donor
        {2 * mebibyte, mebibyte, 2 * mebibyte},             // shrinking, the donor only released
    };
    for (const Growth& growth : growths) {
        SCOPED_TRACE(testing::Message() << growth.from << " to " << growth.to << " bytes, donor " << growth.donor);
        void* block = patterned(growth.from, 1);
        ASSERT_NE(block, nullptr);
        void* donor = growth.donor ? patterned(growth.donor, 2) : nullptr;
        void* grown = resizeMovable(block, growth.to, donor);
        ASSERT_NE(grown, nullptr);
        const std::size_t kept = growth.from < growth.to ? growth.from : growth.to;
        EXPECT_TRUE(keepsPattern(grown, kept, 1));
        if (growth.to > kept) std::memset(static_cast<char*>(grown) + kept, 0x5a, growth.to - kept);
        EXPECT_EQ(static_cast<unsigned char*>(grown)[growth.to - 1], growth.to > kept ? 0x5a : static_cast<unsigned char>(1 + (growth.to - 1) * 7));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown) % alignof(std::max_align_t), 0u);
        releaseMovable(grown);
    }
}

TEST(PlatformMemory, AFailedGrowthLeavesTheBlockAndReleasesTheDonor) {
    void* block = patterned(2 * mebibyte, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(resizeMovable(block, SIZE_MAX - 16, patterned(2 * mebibyte, 4)), nullptr);
    EXPECT_EQ(resizeMovable(block, SIZE_MAX, nullptr), nullptr);
    EXPECT_EQ(allocateMovable(SIZE_MAX), nullptr);
    EXPECT_TRUE(keepsPattern(block, 2 * mebibyte, 3));
    releaseMovable(block);
    releaseMovable(nullptr);
}

}  // namespace
