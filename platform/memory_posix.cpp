#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every block starts after a header that tells how it was made and its size;
// the header keeps the block as aligned as malloc's.
struct alignas(16) Header {
    std::size_t bytes;
    bool mapped;
};

// From this size on a block owns a mapping of its own, as glibc's large
// blocks do, but always, whatever glibc's threshold has become.
const std::size_t mappedFrom = std::size_t(1) << 20;

Header* headerOf(void* block) {
    return static_cast<Header*>(block) - 1;
}

void* blockOf(Header* header) {
    return header + 1;
}

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// The length of the mapping that holds a block of bytes after its header.
std::size_t mappingLength(std::size_t bytes) {
    std::size_t page = pageSize();
    return (bytes + sizeof(Header) + page - 1) / page * page;
}

bool fits(std::size_t bytes) {
    return bytes <= SIZE_MAX - sizeof(Header) - pageSize();
}

void* made(void* memory, std::size_t bytes, bool mapped) {
    Header* header = static_cast<Header*>(memory);
    header->bytes = bytes;
    header->mapped = mapped;
    return blockOf(header);
}

void* newMapping(std::size_t bytes) {
    void* memory = mmap(nullptr, mappingLength(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : made(memory, bytes, true);
}

}  // namespace

void* allocateMovable(std::size_t bytes) {
    if (!fits(bytes)) return nullptr;
    if (bytes >= mappedFrom) return newMapping(bytes);
    void* memory = std::malloc(sizeof(Header) + bytes);
    return memory ? made(memory, bytes, false) : nullptr;
}

void releaseMovable(void* block) {
    if (!block) return;
    Header* header = headerOf(block);
    if (header->mapped) munmap(header, mappingLength(header->bytes));
    else std::free(header);
}

namespace {

// A resize that takes no pages from another block.
void* plainResize(void* block, std::size_t bytes) {
    if (!block) return allocateMovable(bytes);
    if (!fits(bytes)) return nullptr;
    Header* header = headerOf(block);
    if (header->mapped) {
        void* memory = mremap(header, mappingLength(header->bytes), mappingLength(bytes), MREMAP_MAYMOVE);
        return memory == MAP_FAILED ? nullptr : made(memory, bytes, true);
    }
    if (bytes < mappedFrom) {
        void* memory = std::realloc(header, sizeof(Header) + bytes);
        return memory ? made(memory, bytes, false) : nullptr;
    }
    // Grown past the threshold: into a mapping of its own.
    void* moved = newMapping(bytes);
    if (!moved) return nullptr;
    std::memcpy(moved, block, header->bytes);
    std::free(header);
    return moved;
}

}  // namespace

void* resizeMovable(void* block, std::size_t bytes, void* donor) {
    if (!block || !donor || !fits(bytes) || !headerOf(block)->mapped || !headerOf(donor)->mapped) {
        releaseMovable(donor);
        return plainResize(block, bytes);
    }
    Header* header = headerOf(block);
    Header* donorHeader = headerOf(donor);
    const std::size_t oldLength = mappingLength(header->bytes);
    const std::size_t newLength = mappingLength(bytes);
    const std::size_t donorLength = mappingLength(donorHeader->bytes);
    const std::size_t gained = newLength > oldLength ? newLength - oldLength : 0;
    if (gained == 0 || gained > donorLength) {
        releaseMovable(donor);
        return plainResize(block, bytes);
    }
    void* memory = mremap(header, oldLength, newLength, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) {
        releaseMovable(donor);
        return nullptr;
    }
    // The donor's first pages replace the fresh ones of the grown part; should
    // that fail, the fresh ones stay, as in a plain resize.
    char* grownPart = static_cast<char*>(memory) + oldLength;
    char* donorPages = reinterpret_cast<char*>(donorHeader);
    if (mremap(donorPages, gained, gained, MREMAP_MAYMOVE | MREMAP_FIXED, grownPart) == MAP_FAILED)
        munmap(donorPages, gained);
    if (donorLength > gained) munmap(donorPages + gained, donorLength - gained);
    return made(memory, bytes, true);
}
