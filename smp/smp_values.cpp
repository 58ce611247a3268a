#include "smp/smp_values.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "platform/memory.h"

ValueBlockCalls valueBlockCalls = {std::malloc, std::realloc, std::free};

namespace {

// Blocks from this size up are large enough for huge pages to pay.
const std::size_t hugePageBlockBytes = std::size_t{2} << 20;

// The bytes for count values; at least one, so that even an empty block is
// a block of its own and a resize never frees it.
std::size_t blockBytes(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) throw std::bad_alloc();
    return count ? count * sizeof(std::uint32_t) : 1;
}

std::uint32_t* adopted(void* block, std::size_t bytes) {
    if (!block) throw std::bad_alloc();
    if (bytes >= hugePageBlockBytes) adviseHugePages(block, bytes);
    return static_cast<std::uint32_t*>(block);
}

}  // namespace

ValueBlock newValueBlock(std::size_t count) {
    std::size_t bytes = blockBytes(count);
    return ValueBlock(adopted(valueBlockCalls.allocate(bytes), bytes));
}

void resizeValueBlock(ValueBlock& block, std::size_t count) {
    std::size_t bytes = blockBytes(count);
    std::uint32_t* resized = adopted(valueBlockCalls.resize(block.get(), bytes), bytes);
    (void)block.release();  // the old pointer is gone: realloc has taken it over
    block.reset(resized);
}
