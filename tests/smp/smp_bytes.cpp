/*
 * Lays out SMP files in memory from a description, and checks loaded records against that same
 * description. layOut writes the header and then each map by walking mapFields, noting where each
 * value block begins and ends; expectedMerge and expectRecord find the values through those
 * ranges. mapFields drives both the writing and the checking, so a change to it moves both sides
 * together. Filler bytes depend only on the map index and the field or byte number, so the checks
 * compute them again instead of storing them.
 */
#include "smp_bytes.h"

#include <algorithm>
#include <cstring>

// A count set on the map wins even when it is 0, so a header can claim vertices that have no bytes
// behind them. The sign is tested before the cast, which would turn -1 into a huge size.
std::size_t MapSpec::valuesFor(std::int32_t vertexCount) const {
    if (valueCount_) return *valueCount_;
    return vertexCount > 0 ? static_cast<std::size_t>(vertexCount) : 0;
}

FileSpec FileSpec::mapTypes(const std::vector<std::int32_t>& types) const {
    std::vector<MapSpec> maps;
    for (std::int32_t type : types) maps.push_back(MapSpec().type(type));
    // The local vector hides the setter of the same name, hence this->. Maps already in the
    // description are replaced, not added to.
    return this->maps(maps);
}

int FileSpec::layout() const {
    if (layout_) return *layout_;
    return version_ >= 5 ? 5 : version_ == 4 ? 4 : 3;
}

// The map record's fields after mapType, in file order (docs/smp-format.md,
// "Map record").
const std::vector<MapField> mapFields = {
    {2, 16, 3, true},   // typeThreeWords
    {3, 4, 3, false},   // word1
    {4, 1, 3, false},   // byte1
    {5, 4, 3, false},   // word2
    {6, 4, 3, false},   // word3
    {7, 4, 4, false},   // word4
    {8, 4, 3, false},   // word5
    {9, 4, 3, false},   // word6
    {10, 4, 5, false},  // word7
    {11, 4, 3, false},  // word8
    {12, 3, 3, false},  // triple1
    {13, 3, 3, false},  // triple2
    {14, 3, 4, false},  // triple3
    {15, 3, 4, false},  // triple4
    {16, 1, 3, false},  // byte2
    {text1Field, 0, 5, false},
    {18, 4, 3, false},  // word9
    {text2Field, 0, 3, false},
};

// Field numbers stay below 20, so a step of 20 per map keeps the fields of neighbouring maps
// apart: field 3 of map 1 gives 0x40 + 20 + 3 = 0x57. The sum wraps at 256, and field 12 of map 9
// comes out as 0, the same as an absent field.
unsigned char fillByte(std::size_t mapIndex, int fieldNumber) {
    return static_cast<unsigned char>(0x40 + mapIndex * 20 + static_cast<std::size_t>(fieldNumber));
}

// Neighbouring maps start 13 apart, at 0x80 and then 0x8D, so swapped blocks differ from their
// first byte. The bytes of one block repeat after 256.
unsigned char valueByte(std::size_t mapIndex, std::size_t byteNumber) {
    return static_cast<unsigned char>(0x80 + mapIndex * 13 + byteNumber);
}

// Bits above the width are dropped, and 32767 in 2 bytes gives FF 7F. The width must not exceed 8,
// since shifting a 64-bit value by 64 is undefined.
void SMPBytes::integer(unsigned long long value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void SMPBytes::header(long version, long long vertexCount, long mapCount, const std::string& surfaceFileName) {
    integer(static_cast<unsigned long long>(version), 2);
    integer(static_cast<unsigned long long>(vertexCount), 4);
    integer(static_cast<unsigned long long>(mapCount), 2);
    text(surfaceFileName);
}

void SMPBytes::map(int layout, std::size_t mapIndex, const MapSpec& shape, std::size_t valueCount) {
    integer(static_cast<unsigned long long>(static_cast<long long>(shape.type())), 4);
    for (const MapField& field : mapFields) {
        // A type-1 map in layout 3 skips typeThreeWords, word4, word7, triple3, triple4 and text1,
        // which leaves 40 bytes with mapType, and then text2.
        if (layout < field.fromLayout || (field.typeThreeOnly && shape.type() != 3)) continue;
        if (field.number == text1Field) text(shape.text1());
        else if (field.number == text2Field) text(shape.text2());
        else fill(field.width, fillByte(mapIndex, field.number));
    }
    // Taken before the values are added, so a map without values still gets a range, with equal
    // ends, and valueBlocks keeps one entry per map.
    std::size_t begin = bytes.size();
    for (std::size_t i = 0; i < valueCount * 4; ++i) bytes.push_back(valueByte(mapIndex, i));
    valueBlocks.emplace_back(begin, bytes.size());
}

void SMPBytes::text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

SMPBytes& SMPBytes::fill(std::size_t count, unsigned char byte) {
    bytes.insert(bytes.end(), count, byte);
    return *this;
}

SMPBytes layOut(const FileSpec& shape) {
    SMPBytes file;
    file.shape = shape;
    file.header(shape.version(), shape.vertexCount(), shape.mapCount(), shape.surfaceFileName());
    for (std::size_t index = 0; index < shape.maps().size(); ++index) {
        const MapSpec& map = shape.maps()[index];
        file.map(shape.layout(), index, map, map.valuesFor(shape.vertexCount()));
    }
    return file;
}

SMPBytes expectedMerge(const SMPBytes& first, const SMPBytes& second) {
    // The blocks hold filler values until the loop below overwrites them. With 2 and 3 vertices
    // each merged block is 20 bytes, 8 from first and 12 from second. A valueCount set on one of
    // first's maps carries over and would fix the size of its block.
    SMPBytes merged = layOut(first.shape.vertexCount(first.shape.vertexCount() + second.shape.vertexCount()));
    if (first.valueBlocks.size() != merged.valueBlocks.size() ||
        second.valueBlocks.size() != merged.valueBlocks.size()) {
        ADD_FAILURE() << "the files to merge do not hold the same number of maps";
        return merged;
    }
    for (std::size_t m = 0; m < merged.valueBlocks.size(); ++m) {
        std::vector<unsigned char> values;
        for (const SMPBytes* input : {&first, &second}) {
            const auto [begin, end] = input->valueBlocks[m];
            values.insert(values.end(), input->bytes.begin() + static_cast<long>(begin),
                          input->bytes.begin() + static_cast<long>(end));
        }
        const auto [begin, end] = merged.valueBlocks[m];
        // The copy below has no bound of its own: too many values would run into the next map's
        // record or past the end.
        if (values.size() != end - begin) {
            ADD_FAILURE() << "map " << m << ": a value block of the files to merge is not full";
            continue;
        }
        std::copy(values.begin(), values.end(), merged.bytes.begin() + static_cast<long>(begin));
    }
    return merged;
}

namespace {

// A field added to mapFields needs a case here; without one the check fails, and the null result
// makes expectMap pass over its bytes. The caller reads on from the returned byte for the field's
// whole width.
const unsigned char* opaqueField(const SMPMap& map, int number) {
    switch (number) {
    case 2: return &map.typeThreeWords[0][0];
    case 3: return map.word1;
    case 4: return &map.byte1;
    case 5: return map.word2;
    case 6: return map.word3;
    case 7: return map.word4;
    case 8: return map.word5;
    case 9: return map.word6;
    case 10: return map.word7;
    case 11: return map.word8;
    case 12: return map.triple1;
    case 13: return map.triple2;
    case 14: return map.triple3;
    case 15: return map.triple4;
    case 16: return &map.byte2;
    case 18: return map.word9;
    }
    ADD_FAILURE() << "no opaque field " << number;
    return nullptr;
}

void expectMap(const SMPMap& map, std::size_t index, const MapSpec& shape, int layout,
               const std::pair<std::size_t, std::size_t>& valueBlock, const SMPBytes& file) {
    SCOPED_TRACE("map " + std::to_string(index));
    EXPECT_EQ(map.mapType, shape.type());
    for (const MapField& field : mapFields) {
        // The opposite of the skip condition in SMPBytes::map; the two must agree, or a field that
        // was written would be expected to be empty.
        bool present = layout >= field.fromLayout && (!field.typeThreeOnly || shape.type() == 3);
        if (field.number == text1Field) {
            EXPECT_EQ(map.text1, present ? shape.text1() : "");
        } else if (field.number == text2Field) {
            EXPECT_EQ(map.text2, shape.text2());
        } else if (const unsigned char* bytes = opaqueField(map, field.number)) {
            unsigned char expected = present ? fillByte(index, field.number) : 0;
            for (std::size_t i = 0; i < field.width; ++i)
                EXPECT_EQ(bytes[i], expected) << "field " << field.number << " byte " << i;
        }
    }
    std::size_t blockSize = valueBlock.second - valueBlock.first;
    ASSERT_NE(map.values, nullptr);
    // An empty block at the end of the file begins at bytes.size(), which must not be used as an
    // index.
    if (blockSize > 0) {
        EXPECT_EQ(std::memcmp(map.values.get(), &file.bytes[valueBlock.first], blockSize), 0) << "values";
    }
}

}  // namespace

void expectRecord(const SMPFile& record, const FileSpec& shape, const SMPBytes& file) {
    EXPECT_EQ(record.version, shape.version());
    EXPECT_EQ(record.vertexCount, shape.vertexCount());
    EXPECT_EQ(record.mapCount, static_cast<std::int16_t>(shape.maps().size()));
    EXPECT_EQ(record.surfaceFileName, shape.surfaceFileName());
    // Ends the check on a mismatch, since the loop indexes record.maps by the number of maps in
    // the shape.
    ASSERT_EQ(record.maps.size(), shape.maps().size());
    for (std::size_t index = 0; index < shape.maps().size(); ++index)
        expectMap(record.maps[index], index, shape.maps()[index], shape.layout(), file.valueBlocks[index], file);
}

// The path is a member, not a local, so the characters given to loadSMP live as long as the record
// does.
LoadedFile::LoadedFile(const TempDir& dir, const std::vector<unsigned char>& bytes, const SMPContext& context)
    : path(dir.file("in.smp")) {
    writeBytes(path, bytes);
    printed = printedBy([&] { record = loadSMP(path.c_str(), context); });
}
