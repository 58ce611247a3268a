#include "smp/smp_values.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

const std::size_t wordBytes = sizeof(std::uint32_t);

// The bytes for count values; at least one, so that even an empty block is
// a block of its own and a resize never frees it.
std::size_t blockBytes(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / wordBytes) throw std::bad_alloc();
    return count ? count * wordBytes : 1;
}

std::uint32_t* adopted(void* block) {
    if (!block) throw std::bad_alloc();
    return static_cast<std::uint32_t*>(block);
}

char* bytesAt(void* pages) {
    return static_cast<char*>(pages);
}

}  // namespace

void ValueBlockRelease::operator()(std::uint32_t* block) const {
    if (!owner) return;
    if (pages) calls.unmapPages(calls.user, pages, pageBytes);
    else calls.release(calls.user, block);
}

ValueBlock newValueBlock(std::size_t count, const ValueBlockCalls& calls) {
    return ValueBlock(adopted(calls.allocate(calls.user, blockBytes(count))), ValueBlockRelease{calls});
}

ValueBlock newValueBlockAfterRoom(std::size_t roomCount, std::size_t count, const ValueBlockCalls& calls) {
    const std::size_t most = std::numeric_limits<std::size_t>::max() / wordBytes;
    if (count > most || roomCount > most - count) throw std::bad_alloc();
    const std::size_t bytes = blockBytes(roomCount + count);
    void* pages = adopted(calls.mapPages(calls.user, bytes));
    return ValueBlock(reinterpret_cast<std::uint32_t*>(bytesAt(pages) + roomCount * wordBytes),
                      ValueBlockRelease{calls, pages, bytes});
}

ValueBlock roomBefore(const ValueBlock& block, std::size_t count) {
    const ValueBlockRelease& release = block.get_deleter();
    if (!block || !release.pages || !release.owner) return ValueBlock();
    const char* start = reinterpret_cast<char*>(block.get());
    const std::size_t roomBytes = static_cast<std::size_t>(start - bytesAt(release.pages));
    if (roomBytes != count * wordBytes) return ValueBlock();
    return ValueBlock(static_cast<std::uint32_t*>(release.pages),
                      ValueBlockRelease{release.calls, release.pages, roomBytes, false});
}

bool joinRoom(ValueBlock& front, ValueBlock& block) {
    const ValueBlockRelease& room = front.get_deleter();
    const ValueBlockRelease& owner = block.get_deleter();
    if (!front || !block || room.owner || !owner.owner || !room.pages || room.pages != owner.pages ||
        bytesAt(room.pages) + room.pageBytes != reinterpret_cast<char*>(block.get()))
        return false;
    front.get_deleter() = owner;
    (void)block.release();  // its pages are front's now
    block.get_deleter() = ValueBlockRelease{owner.calls};
    return true;
}

void resizeValueBlock(ValueBlock& block, std::size_t count) {
    const std::size_t bytes = blockBytes(count);
    const ValueBlockRelease& release = block.get_deleter();
    if (!release.pages) {
        std::uint32_t* resized = adopted(release.calls.resize(release.calls.user, block.get(), bytes));
        (void)block.release();  // the old pointer is gone: the resize has taken it over
        block.reset(resized);
        return;
    }
    ValueBlock moved = newValueBlock(count, release.calls);
    const std::size_t held = static_cast<std::size_t>(bytesAt(release.pages) + release.pageBytes -
                                                      reinterpret_cast<char*>(block.get()));
    std::memcpy(moved.get(), block.get(), std::min(bytes, held));
    block = std::move(moved);
}
