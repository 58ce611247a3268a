#include "smp/smp_values.h"

#include <limits>
#include <new>

#include "platform/memory.h"

ValueBlockCalls valueBlockCalls = {allocateMovable, resizeMovable, releaseMovable};

namespace {

// The bytes for count values; at least one, so that even an empty block is
// a block of its own and a resize never frees it.
std::size_t blockBytes(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) throw std::bad_alloc();
    return count ? count * sizeof(std::uint32_t) : 1;
}

std::uint32_t* adopted(void* block) {
    if (!block) throw std::bad_alloc();
    return static_cast<std::uint32_t*>(block);
}

}  // namespace

ValueBlock newValueBlock(std::size_t count) {
    return ValueBlock(adopted(valueBlockCalls.allocate(blockBytes(count))));
}

void resizeValueBlock(ValueBlock& block, std::size_t count, ValueBlock donor) {
    std::size_t bytes = blockBytes(count);
    std::uint32_t* resized = adopted(valueBlockCalls.resize(block.get(), bytes, donor.release()));
    (void)block.release();  // the old pointer is gone: the resize has taken it over
    block.reset(resized);
}
