#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void adviseHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // madvise takes whole pages: the range is widened to every page that
    // holds a part of the block. Narrowing it instead would split the
    // allocator's mapping of a large block in two, and a mapping in two
    // parts can no longer be grown by moving its pages (mremap).
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || !block || !bytes) return;
    std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) / page * page;
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) / page * page;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
