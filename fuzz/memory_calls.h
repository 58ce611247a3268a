// The file calls of a fuzz target's context, all in memory: a target gives
// its own opens, reads, writes, sizes and final move, and every other call
// (closing, flushing, finding and keeping the target, removing, the
// system's error) does nothing and succeeds. So no file of the folder a
// target runs in is ever looked at, and it runs alike on every system.
#ifndef TESSAWELD_FUZZ_MEMORY_CALLS_H
#define TESSAWELD_FUZZ_MEMORY_CALLS_H

#include "smp/smp_context.h"

SMPFileCalls inMemoryCalls(std::FILE* (*open)(const char* path, const char* mode),
                           std::FILE* (*createTemporary)(const std::string& folder, std::string& name),
                           int (*getByte)(std::FILE* file),
                           std::size_t (*read)(void* to, std::size_t size, std::size_t count, std::FILE* file),
                           std::size_t (*write)(const void* from, std::size_t size, std::size_t count,
                                                std::FILE* file),
                           std::int64_t (*size)(std::FILE* file), MoveResult (*move)(const char* from, const char* to));

// A reporter that drops every failure: a target judges by results.
void ignoreFailure(const SMPFailure& failure);

#endif
