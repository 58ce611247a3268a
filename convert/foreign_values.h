// The numeric types that GIFTI and NIfTI files store, by their NIfTI codes
// and names, and their values turned into the 32-bit floats of an SMP map.
// A FLOAT32 value keeps its bits, NaN payloads and the sign of zero
// included; any other type is rounded to the nearest float, ties to even,
// as numpy's astype(float32) rounds, and what rounding changed is counted.
// A finite value past the largest float is refused by the caller, which
// knows the array and the vertex.
#ifndef TESSAWELD_CONVERT_FOREIGN_VALUES_H
#define TESSAWELD_CONVERT_FOREIGN_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>

enum class NumericType {
    none = 0,
    uint8 = 2,
    int16 = 4,
    int32 = 8,
    float32 = 16,
    float64 = 64,
    int8 = 256,
    uint16 = 512,
    uint32 = 768,
    int64 = 1024,
    uint64 = 1280,
};

// The type of a NIfTI datatype code, or none for a code that no per-vertex
// map can be read from (complex, RGB, 128-bit floats, unknown codes).
NumericType numericTypeOfCode(long long code);

// The type named "NIFTI_TYPE_FLOAT32" and so on; none for another name.
NumericType numericTypeNamed(const std::string& name);

// "NIFTI_TYPE_FLOAT32" and so on; "" for none.
const char* numericTypeName(NumericType type);

// The name of any NIfTI datatype code, as the NIfTI libraries give it:
// "NIFTI_TYPE_FLOAT32", "NIFTI_TYPE_COMPLEX64", "DT_BINARY", "DT_NONE", or
// "DT_UNKNOWN" for a code that is none.
const char* niftiDatatypeName(long long code);

// The bytes of one value; 0 for none.
std::size_t numericTypeSize(NumericType type);

// What turning values into floats met so far: how many changed in the
// rounding, and the first that no float can hold (past the finite range).
struct ValueConversion {
    std::uint64_t rounded = 0;
    bool outOfRange = false;
    std::uint64_t firstOutOfRange = 0;  // its index among all values converted
    std::uint64_t converted = 0;        // the values converted so far
    double outOfRangeValue = 0;
};

// Converts count values of type, each in numericTypeSize(type) bytes of
// from in the byte order given, to floats written as their little-endian
// bits to to (4 bytes each). Counts into conversion; stops at the first
// value out of range, with conversion.outOfRange set, and returns false.
bool convertValues(NumericType type, bool bigEndian, const unsigned char* from, std::size_t count,
                   unsigned char* to, ValueConversion& conversion);

// The same for values already read as doubles (the ASCII encoding of a
// floating-point type) or as whole numbers (of an integer type).
bool convertValue(NumericType type, double value, unsigned char* to, ValueConversion& conversion);
bool convertWhole(long long value, unsigned char* to, ValueConversion& conversion);
bool convertWhole(unsigned long long value, unsigned char* to, ValueConversion& conversion);

// Whether type is one of the whole-number types.
bool isWholeType(NumericType type);

#endif
