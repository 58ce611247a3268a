#include "platform/memory.h"

// Large pages on Windows need a privilege that ordinary users lack and memory
// reserved for them up front; blocks from malloc stay as they are.
void adviseHugePages(void*, std::size_t) {}
