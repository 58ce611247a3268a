// The reader never allocates more than the file can fill: a small file that
// claims huge counts fails before memory is asked for them. The program
// replaces the global allocation functions to see the largest request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {
std::size_t largestRequest = 0;

void* allocate(std::size_t size) {
    if (size > largestRequest) largestRequest = size;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size); } catch (...) { return nullptr; }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

TEST(ReadSMPFile, ASmallFileWithHugeCountsAllocatesLittle) {
    struct Case { const char* name; SMPBytes file; };
    const Case cases[] = {
        {"the largest vertexCount, one map without values",
         SMPBytes().header(5, maxVertexCount, 1, "").map(5, 0, {1, "", ""}, 0)},
        {"the largest vertexCount, the file ends in the first map",
         SMPBytes().header(3, maxVertexCount, 1, "").fill(20, 0)},
        {"the largest mapCount, one map", SMPBytes().header(3, 1, 32767, "").map(3, 0, {1, "", ""}, 1)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        FakeHost host;
        largestRequest = 0;
        LoadedFile loaded(dir, row.file.bytes);
        EXPECT_EQ(loaded.record.version, failedLoadVersion);
        EXPECT_LT(largestRequest, std::size_t{1} << 20);
    }
}

}  // namespace
