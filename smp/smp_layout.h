// The layout of an SMP file, written once for reading and writing alike.
//
// walkHeader and walkMap visit the fields in file order, skip those that the
// version or the map's type leaves out, and hand every other one to an io
// object: the reader's io fills the field from the file, the writer's io
// writes it. So a record that was read is written with exactly the fields,
// order and widths it was read with.
//
// An io offers:
//   integer(field)             a little-endian signed 16- or 32-bit integer
//   raw(field)                 opaque bytes (a byte or an array of bytes), as they are
//   text(field)                a text ended by one zero byte
//   values(map, vertexCount)   the map's block of vertexCount 4-byte values
//   ok()                       false once a step failed; every later step then
//                              does nothing
#ifndef TESSAWELD_SMP_LAYOUT_H
#define TESSAWELD_SMP_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "smp/smp_file.h"

// A text read from a file keeps at most this many characters: the 256-byte
// buffer the format was made for, less its zero byte.
const std::size_t maxTextLength = 255;

// The map type that carries the four typeThreeWords.
const std::int32_t typeThreeMapType = 3;

// Whether a value block of count values can exist.
inline bool validVertexCount(std::int32_t count) {
    return count >= 0 && count <= maxVertexCount;
}

template <class Io, class Record>
void walkHeader(Io& io, Record& record) {
    io.integer(record.version);
    io.integer(record.vertexCount);
    io.integer(record.mapCount);
    io.text(record.surfaceFileName);
}

// One map record. The version is compared as a signed number: 0, negative
// versions and 1 to 3 have the smallest record, 4 adds word4, triple3 and
// triple4, and every version from 5 up adds word7 and text1 as well. The type
// test uses the mapType read (or written) just before it.
template <class Io, class Map>
void walkMap(Io& io, std::int16_t version, std::int32_t vertexCount, Map& map) {
    io.integer(map.mapType);
    if (map.mapType == typeThreeMapType) io.raw(map.typeThreeWords);
    io.raw(map.word1);
    io.raw(map.byte1);
    io.raw(map.word2);
    io.raw(map.word3);
    if (version >= 4) io.raw(map.word4);
    io.raw(map.word5);
    io.raw(map.word6);
    if (version >= 5) io.raw(map.word7);
    io.raw(map.word8);
    io.raw(map.triple1);
    io.raw(map.triple2);
    if (version >= 4) {
        io.raw(map.triple3);
        io.raw(map.triple4);
    }
    io.raw(map.byte2);
    if (version >= 5) io.text(map.text1);
    io.raw(map.word9);
    io.text(map.text2);
    io.values(map, vertexCount);
}

// Opaque fields are bytes or arrays of bytes, copied as they stand.
template <class T>
constexpr bool isOpaqueField =
    std::is_same<std::remove_cv_t<std::remove_all_extents_t<T>>, unsigned char>::value;

template <class T>
T decodeLittleEndian(const unsigned char* bytes) {
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<Unsigned>(value << 8 | bytes[i]);
    return static_cast<T>(value);  // two's complement
}

template <class T>
void encodeLittleEndian(T value, unsigned char* bytes) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

#endif
