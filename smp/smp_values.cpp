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

}  // namespace

ValuePages::ValuePages(std::size_t bytes, const ValueBlockCalls& calls)
    : calls(calls), bytes(bytes), pages(adopted(calls.mapPages(calls.user, bytes))) {}

ValuePages::~ValuePages() {
    calls.unmapPages(calls.user, pages, bytes);
}

void ValueBlockRelease::operator()(std::uint32_t* block) const {
    if (pages) pages.reset();
    else calls.release(calls.user, block);
}

ValueBlock newValueBlock(std::size_t count, const ValueBlockCalls& calls) {
    return ValueBlock(adopted(calls.allocate(calls.user, blockBytes(count))), ValueBlockRelease{calls});
}

ValueBlock newValueBlockAfterRoom(std::size_t roomCount, std::size_t count, const ValueBlockCalls& calls) {
    const std::size_t most = std::numeric_limits<std::size_t>::max() / wordBytes;
    if (count > most || roomCount > most - count) throw std::bad_alloc();
    // Not make_shared: its tag is a unique symbol, which GCC gives a binding
    // that keeps the plug-in library loaded for good once the host unloads it.
    std::shared_ptr<const ValuePages> pages(new ValuePages(blockBytes(roomCount + count), calls));
    std::uint32_t* block = reinterpret_cast<std::uint32_t*>(pages->start() + roomCount * wordBytes);
    return ValueBlock(block, ValueBlockRelease{calls, std::move(pages)});
}

ValueBlock roomBefore(const ValueBlock& block, std::size_t count) {
    const ValueBlockRelease& release = block.get_deleter();
    if (!block || !release.pages || release.isRoom || release.inArena) return ValueBlock();
    const char* start = reinterpret_cast<char*>(block.get());
    const std::size_t roomBytes = static_cast<std::size_t>(start - release.pages->start());
    if (roomBytes != count * wordBytes) return ValueBlock();
    return ValueBlock(reinterpret_cast<std::uint32_t*>(release.pages->start()),
                      ValueBlockRelease{release.calls, release.pages, roomBytes, true});
}

bool joinRoom(ValueBlock& front, ValueBlock& block) {
    const ValueBlockRelease& room = front.get_deleter();
    const ValueBlockRelease& behind = block.get_deleter();
    if (!front || !block || !room.isRoom || behind.isRoom || !room.pages || room.pages != behind.pages ||
        room.pages->start() + room.roomBytes != reinterpret_cast<char*>(block.get()))
        return false;
    front.get_deleter() = behind;
    (void)block.release();  // it lies in front's pages now
    block.get_deleter() = ValueBlockRelease{behind.calls};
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
    const std::size_t held =
        release.isRoom ? release.roomBytes
                       : static_cast<std::size_t>(release.pages->start() + release.pages->bytes -
                                                  reinterpret_cast<char*>(block.get()));
    std::memcpy(moved.get(), block.get(), std::min(bytes, held));
    block = std::move(moved);
}

ValueBlock ValueArena::take(std::size_t count) {
    const std::size_t line = 64;
    const std::size_t start = (used_ + line - 1) / line * line;
    if (start > bytes_ || count > (bytes_ - start) / wordBytes) return ValueBlock();
    if (!pages_ && !makePages()) return ValueBlock();
    used_ = start + count * wordBytes;
    ValueBlockRelease release{calls_, pages_};
    release.inArena = true;
    return ValueBlock(reinterpret_cast<std::uint32_t*>(pages_->start() + first_ + start), std::move(release));
}

bool ValueArena::makePages() {
    if (unmapped_) return false;
    // Pages large enough for values of a large page or more take one large
    // page more, so that the blocks can start at a large page's start,
    // whatever page the system gives: one that is not whole in them is not
    // used at all. What lies in front of that start is never touched.
    const bool large = bytes_ >= largePageBlockBytes &&
                       bytes_ <= std::numeric_limits<std::size_t>::max() - largePageBlockBytes;
    try {
        // Not make_shared: see newValueBlockAfterRoom.
        pages_.reset(new ValuePages(large ? bytes_ + largePageBlockBytes : std::max<std::size_t>(bytes_, 1), calls_));
    } catch (const std::bad_alloc&) {
        unmapped_ = true;
        return false;
    }
    if (large) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pages_->start());
        first_ = (largePageBlockBytes - address % largePageBlockBytes) % largePageBlockBytes;
        adviseLargePages(pages_->start() + first_, bytes_);
    }
    return true;
}
