// SMP files laid out byte by byte for the tests, from the tests' own
// statement of the layout, so the reader and writer are checked against
// bytes they had no part in making.
//
// Every opaque byte of a map is fillByte(map index, field number), so each
// field can be told from its neighbours; every value byte is valueByte(map
// index, byte number).
#ifndef TESSAWELD_TESTS_SMP_BYTES_H
#define TESSAWELD_TESTS_SMP_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "smp/smp_file.h"
#include "smp/smp_stdio.h"
#include "support/fake_host.h"

struct MapSpec {
    MapSpec(std::int32_t type = 1, std::string text1 = "", std::string text2 = "")
        : type(type), text1(std::move(text1)), text2(std::move(text2)) {}
    std::int32_t type;
    std::string text1;  // written in layout 5 only
    std::string text2;
};

// One field of the map record between mapType and the value block: its
// number in the record, its width (0 for a text), the smallest layout that
// has it (3, 4 or 5) and whether only type-3 maps have it.
struct MapField {
    int number;
    std::size_t width;
    int fromLayout;
    bool typeThreeOnly;
};
extern const std::vector<MapField> mapFields;

unsigned char fillByte(std::size_t mapIndex, int fieldNumber);
unsigned char valueByte(std::size_t mapIndex, std::size_t byteNumber);

class SMPBytes {
public:
    // version, vertexCount and mapCount are written as 2, 4 and 2 bytes
    // little-endian, whatever their value (0xFFFF gives the bytes FF FF).
    SMPBytes& header(long version, long long vertexCount, long mapCount, const std::string& surfaceFileName);
    // One map record in layout 3, 4 or 5 with valueCount values.
    SMPBytes& map(int layout, std::size_t mapIndex, const MapSpec& shape, std::size_t valueCount);
    SMPBytes& text(const std::string& text);
    SMPBytes& fill(std::size_t count, unsigned char byte);

    std::vector<unsigned char> bytes;
    // [begin, end) of each value block, in file order.
    std::vector<std::pair<std::size_t, std::size_t>> valueBlocks;

private:
    SMPBytes& integer(unsigned long long value, std::size_t width);
};

// A whole file: the header with mapCount maps.size(), then every map with
// vertexCount values (none when it is negative).
struct FileSpec {
    std::int16_t version;
    int layout;  // the map record the version must get: 3, 4 or 5
    std::int32_t vertexCount;
    std::string surfaceFileName;
    std::vector<MapSpec> maps;
};
SMPBytes layOut(const FileSpec& shape);

// Checks every field of a record read from layOut(shape): present fields hold
// their bytes, absent ones are empty.
void expectRecord(const SMPFile& record, const FileSpec& shape, const SMPBytes& file);

// bytes written to a file in dir and loaded with loadSMP: the path the
// record refers to, the record, and what loading printed on standard output.
struct LoadedFile {
    LoadedFile(const TempDir& dir, const std::vector<unsigned char>& bytes);
    std::string path;
    SMPFile record;
    std::string printed;
};

// Keeps the file calls as they were made and puts them back when it goes
// away, for tests that replace entries.
struct StandardFileCalls {
    StandardFileCalls() : calls(smpFileCalls) {}
    ~StandardFileCalls() { smpFileCalls = calls; }
    StandardFileCalls(const StandardFileCalls&) = delete;
    StandardFileCalls& operator=(const StandardFileCalls&) = delete;
    const SMPFileCalls calls;
};

// What action printed on standard output while it ran.
template <class Action>
std::string printedBy(Action&& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

#endif
