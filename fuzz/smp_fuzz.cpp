// libFuzzer target on the SMP reader. Each input is read as an in-memory
// file through the file-call table; a record that reads is written back to
// memory the same way, and must give the bytes it was read from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_stdio.h"

namespace {

const std::uint8_t* input = nullptr;
std::size_t inputSize = 0;
char* output = nullptr;
std::size_t outputSize = 0;

std::FILE* openInput(const char*, const char*) {
    return fmemopen(const_cast<std::uint8_t*>(input), inputSize, "rb");
}

std::int64_t sizeOfInput(std::FILE*) { return static_cast<std::int64_t>(inputSize); }

std::FILE* createOutput(const std::string&, std::string& name) {
    name = "output";
    return open_memstream(&output, &outputSize);
}

bool keepOutput(const char*, const char*) { return true; }

int removeNothing(const char*) { return 0; }

// A text of the longest length may have been cut on reading.
bool anyTextMayBeCut(const SMPFile& record) {
    if (record.surfaceFileName.size() == maxTextLength) return true;
    for (const SMPMap& map : record.maps)
        if (map.text1.size() == maxTextLength || map.text2.size() == maxTextLength) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    smpFileCalls.open = openInput;
    smpFileCalls.size = sizeOfInput;
    smpFileCalls.createTemporary = createOutput;
    smpFileCalls.moveOver = keepOutput;
    smpFileCalls.remove = removeNothing;
    input = data;
    inputSize = size;

    SMPFile record;
    if (!readSMPFile("input.smp", record)) return 0;
    record.path = "output.smp";
    if (!writeSMPFile(record)) std::abort();
    bool same = outputSize <= size && std::memcmp(output, data, outputSize) == 0;
    std::free(output);
    output = nullptr;
    if (!same && !anyTextMayBeCut(record)) std::abort();
    return 0;
}
