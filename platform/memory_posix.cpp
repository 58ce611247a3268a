#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void adviseHugePages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // madvise takes whole pages: the range is narrowed to the pages that lie
    // entirely inside the block.
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || !block) return;
    std::uintptr_t page = static_cast<std::uintptr_t>(pageSize);
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t end = start + bytes;
    std::uintptr_t first = (start + page - 1) / page * page;
    std::uintptr_t last = end / page * page;
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
