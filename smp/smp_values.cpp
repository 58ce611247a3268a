#include "smp/smp_values.h"

#include <limits>
#include <new>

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

ValueBlock newValueBlock(std::size_t count, const ValueBlockCalls& calls) {
    return ValueBlock(adopted(calls.allocate(blockBytes(count))), ValueBlockRelease{calls});
}

void resizeValueBlock(ValueBlock& block, std::size_t count, ValueBlock donor) {
    std::size_t bytes = blockBytes(count);
    const ValueBlockCalls& calls = block.get_deleter().calls;
    std::uint32_t* resized = adopted(calls.resize(block.get(), bytes, donor.release()));
    (void)block.release();  // the old pointer is gone: the resize has taken it over
    block.reset(resized);
}
