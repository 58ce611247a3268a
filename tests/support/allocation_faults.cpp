#include "support/allocation_faults.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

#include "platform/memory.h"
#include "smp/smp_values.h"
#include "support/fake_host.h"

namespace allocationFaults {

void (*onFailure)() = nullptr;

namespace {

bool counting = false;
long numbered = 0;
std::size_t largest = 0;
long chosen = 0;
bool reached = false;
std::size_t failedSize = 0;

// The numbered allocations not freed yet, with their sizes. A run of the
// plug-in keeps far fewer at once; one that keeps more is reported as a leak.
const std::size_t liveCapacity = 4096;
struct LiveBlock {
    void* block;
    std::size_t size;
};
LiveBlock liveBlocks[liveCapacity];
std::size_t liveCount = 0;
bool overflowed = false;
std::size_t bytesLive = 0;
std::size_t bytesPeak = 0;

void remember(void* block, std::size_t size) {
    if (liveCount == liveCapacity) {
        overflowed = true;
        return;
    }
    liveBlocks[liveCount++] = {block, size};
    bytesLive += size;
    if (bytesLive > bytesPeak) bytesPeak = bytesLive;
}

// Whether block was remembered; its size goes to size.
bool forget(void* block, std::size_t* size = nullptr) {
    for (std::size_t i = liveCount; i-- > 0;) {
        if (liveBlocks[i].block == block) {
            bytesLive -= liveBlocks[i].size;
            if (size) *size = liveBlocks[i].size;
            liveBlocks[i] = liveBlocks[--liveCount];
            return true;
        }
    }
    return false;
}

// The platform's allocation of over-aligned blocks, which have a free of
// their own on Windows.
void* alignedMalloc(std::size_t size, std::size_t alignment) {
#ifdef _WIN32
    return _aligned_malloc(size ? size : 1, alignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, alignment, size ? size : 1) == 0 ? block : nullptr;
#endif
}

void alignedFree(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

// Whether an allocation of size made now is numbered (counting is on and
// the fake host is not running), and numbers it.
bool numberNow(std::size_t size) {
    bool numberIt = counting && !insideFakeHost();
    if (numberIt && size > largest) largest = size;
    if (numberIt) ++numbered;
    return numberIt;
}

// Whether a numbered allocation of size is the one chosen to fail; then it
// fails now.
bool failsNow(std::size_t size) {
    if (numbered != chosen) return false;
    reached = true;
    failedSize = size;
    if (onFailure) onFailure();
    return true;
}

// Null when this is the allocation chosen to fail; otherwise what make()
// gives, remembered with size when numbered.
template <class Make>
void* tracked(std::size_t size, Make make) {
    bool numberIt = numberNow(size);
    if (numberIt && failsNow(size)) return nullptr;
    void* block = make();
    if (block && numberIt) remember(block, size);
    return block;
}

// alignment 0: an ordinary block from malloc.
void* allocate(std::size_t size, std::size_t alignment) {
    return tracked(size, [&] { return alignment ? alignedMalloc(size, alignment) : std::malloc(size ? size : 1); });
}

// realloc, numbered like an allocation. The old block's bytes are counted
// as freed when the new size is counted, as a resize in place or a move of
// pages holds them; a block whose resize fails stays as it was.
void* resize(void* block, std::size_t size) {
    if (!block) return allocate(size, 0);
    bool numberIt = numberNow(size);
    if (numberIt && failsNow(size)) return nullptr;
    std::size_t oldSize = 0;
    bool remembered = forget(block, &oldSize);
    void* resized = std::realloc(block, size ? size : 1);
    if (!resized) {
        if (remembered) remember(block, oldSize);
        return nullptr;
    }
    if (numberIt) remember(resized, size);
    return resized;
}

void release(void* block, std::size_t alignment) noexcept {
    if (!block) return;
    forget(block);
    if (alignment) alignedFree(block);
    else std::free(block);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* block = allocate(size, alignment)) return block;
    throw std::bad_alloc();
}

}  // namespace

void startCounting(long failAt) {
    numbered = 0;
    bytesLive = 0;
    bytesPeak = 0;
    largest = 0;
    chosen = failAt;
    reached = false;
    failedSize = 0;
    liveCount = 0;
    overflowed = false;
    counting = true;
}

void stopCounting() {
    counting = false;
}

long counted() {
    return numbered;
}

std::size_t largestRequest() {
    return largest;
}

bool failed() {
    return reached;
}

std::size_t failedRequest() {
    return reached ? failedSize : 0;
}

std::size_t live() {
    return overflowed ? liveCapacity + 1 : liveCount;
}

std::size_t liveBytes() {
    return bytesLive;
}

std::size_t peakLiveBytes() {
    return bytesPeak;
}

}  // namespace allocationFaults

namespace {

void* allocateValues(void*, std::size_t size) { return allocationFaults::allocate(size, 0); }
void* resizeValues(void*, void* block, std::size_t size) { return allocationFaults::resize(block, size); }
void releaseValues(void*, void* block) { allocationFaults::release(block, 0); }

// The platform's pages, numbered and weighed as an allocation of the size
// asked for.
void* mapValuePages(void*, std::size_t size) {
    return allocationFaults::tracked(size, [&] { return mapPages(size); });
}

void unmapValuePages(void*, void* pages, std::size_t size) {
    allocationFaults::forget(pages);
    unmapPages(pages, size);
}

}  // namespace

// The value blocks come from the C allocator and the platform's pages, not
// from operator new; they are numbered and counted all the same.
ValueBlockCalls allocationFaults::valueBlockCalls() {
    ValueBlockCalls calls;
    calls.allocate = allocateValues;
    calls.resize = resizeValues;
    calls.release = releaseValues;
    calls.mapPages = mapValuePages;
    calls.unmapPages = unmapValuePages;
    return calls;
}

using allocationFaults::allocate;
using allocationFaults::allocateOrThrow;
using allocationFaults::release;

namespace {
std::size_t bytes(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, bytes(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, bytes(alignment));
}

void operator delete(void* block) noexcept { release(block, 0); }
void operator delete[](void* block) noexcept { release(block, 0); }
void operator delete(void* block, std::size_t) noexcept { release(block, 0); }
void operator delete[](void* block, std::size_t) noexcept { release(block, 0); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block, 0); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block, 0); }
void operator delete(void* block, std::align_val_t alignment) noexcept { release(block, bytes(alignment)); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { release(block, bytes(alignment)); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
    release(block, bytes(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
    release(block, bytes(alignment));
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release(block, bytes(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release(block, bytes(alignment));
}
