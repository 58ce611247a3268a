// Fuzz target on the SMP reader. Each input is read as a file through the file
// calls of the target's own context; a record that reads is written back the
// same way, and must give the bytes it was read from. Read once more with its
// value blocks laid out in one mapping, it must read or fail alike and write
// the same bytes. Every file call of the context works in memory, so no file of
// the folder it runs in is looked at, and the target runs alike on every
// system: under libFuzzer (smp_fuzz) and under the plain driver that replays
// the corpus in every build (smp_fuzz_replay).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/memory_calls.h"
#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

// The one input and the one output. The file calls hand them around as the
// FILE pointers the context's calls take; no standard stream is ever made of them.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::vector<unsigned char> written;
};

MemoryFile input;
MemoryFile output;

std::FILE* asFile(MemoryFile& file) { return reinterpret_cast<std::FILE*>(&file); }

MemoryFile& inMemory(std::FILE* file) { return *reinterpret_cast<MemoryFile*>(file); }

std::FILE* openInput(const char*, const char*) {
    input.at = 0;
    return asFile(input);
}

std::FILE* createOutput(const std::string&, std::string& name) {
    name = "output";
    output.written.clear();
    return asFile(output);
}

int getByte(std::FILE* file) {
    MemoryFile& from = inMemory(file);
    return from.at < from.size ? from.data[from.at++] : EOF;
}

std::size_t readBytes(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    MemoryFile& from = inMemory(file);
    if (size == 0) return 0;
    std::size_t items = std::min(count, (from.size - from.at) / size);
    if (items > 0) std::memcpy(to, from.data + from.at, items * size);
    from.at += items * size;
    return items;
}

std::size_t writeBytes(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    const auto* bytes = static_cast<const unsigned char*>(from);
    std::vector<unsigned char>& to = inMemory(file).written;
    to.insert(to.end(), bytes, bytes + size * count);
    return count;
}

std::int64_t sizeOf(std::FILE* file) {
    const MemoryFile& of = inMemory(file);
    return static_cast<std::int64_t>(&of == &output ? of.written.size() : of.size);
}

MoveResult keepOutput(const char*, const char*) { return MoveResult::moved; }

// A text of the longest length may have been cut on reading.
bool anyTextMayBeCut(const SMPFile& record) {
    if (record.surfaceFileName.size() == maxTextLength) return true;
    for (const SMPMap& map : record.maps)
        if (map.text1.size() == maxTextLength || map.text2.size() == maxTextLength) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SMPContext context(
        ignoreFailure, inMemoryCalls(openInput, createOutput, getByte, readBytes, writeBytes, sizeOf, keepOutput));
    static const SMPContext packed = context.placing([] {
        ValuePlacement placement;
        placement.packed = true;
        placement.packedFrom = 0;  // the inputs are small
        return placement;
    }());
    input.data = data;
    input.size = size;

    SMPFile record;
    const bool read = static_cast<bool>(readSMPFile("input.smp", record, context));
    SMPFile packedRecord;
    if (static_cast<bool>(readSMPFile("input.smp", packedRecord, packed)) != read) std::abort();
    if (!read) return 0;
    record.path = "output.smp";
    // A file without maps may be read with any vertex count, but a count
    // out of bounds is never written.
    const bool writable = record.vertexCount >= 0 && record.vertexCount <= maxVertexCount;
    if (static_cast<bool>(writeSMPFile(record, context)) != writable) std::abort();
    if (!writable) return 0;
    const std::vector<unsigned char> written = output.written;
    bool same = written.size() <= size && std::equal(written.begin(), written.end(), data);
    if (!same && !anyTextMayBeCut(record)) std::abort();
    packedRecord.path = "output.smp";
    if (!writeSMPFile(packedRecord, context) || output.written != written) std::abort();
    return 0;
}
