/*
 * Looks up NIfTI datatypes in one table and turns stored values into little-endian 32-bit floats.
 * convertValues copies float32 bits as they are; for other types it assembles each value from its
 * bytes and passes it to convertValue or convertWhole, which round, store and count it. They share
 * the caller's ValueConversion, whose counts run on from call to call, so one object can cover
 * data that arrives in pieces.
 */
#include "convert/foreign_values.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "smp/smp_layout.h"

namespace {

// Every NIfTI datatype by its code: the numeric ones that a map can be
// read from with their size, the others (complex, RGB, 128-bit floats)
// with none.
const struct {
    // The code of an entry with a size must also be a NumericType value, as the lookups cast it to
    // one. Giving a size to another entry therefore needs an enumerator and a case in
    // convertValues as well.
    int code;
    const char* name;
    std::size_t size;
} types[] = {
    {0, "DT_NONE", 0},
    {1, "DT_BINARY", 0},
    {2, "NIFTI_TYPE_UINT8", 1},
    {4, "NIFTI_TYPE_INT16", 2},
    {8, "NIFTI_TYPE_INT32", 4},
    {16, "NIFTI_TYPE_FLOAT32", 4},
    {32, "NIFTI_TYPE_COMPLEX64", 0},
    {64, "NIFTI_TYPE_FLOAT64", 8},
    {128, "NIFTI_TYPE_RGB24", 0},
    {256, "NIFTI_TYPE_INT8", 1},
    {512, "NIFTI_TYPE_UINT16", 2},
    {768, "NIFTI_TYPE_UINT32", 4},
    {1024, "NIFTI_TYPE_INT64", 8},
    {1280, "NIFTI_TYPE_UINT64", 8},
    {1536, "NIFTI_TYPE_FLOAT128", 0},
    {1792, "NIFTI_TYPE_COMPLEX128", 0},
    {2048, "NIFTI_TYPE_COMPLEX256", 0},
    {2304, "NIFTI_TYPE_RGBA32", 0},
};

// The value of size bytes at from, in the byte order given, as an unsigned
// number of those bits.
std::uint64_t loadBits(const unsigned char* from, std::size_t size, bool bigEndian) {
    // Takes the most significant byte first, whichever end it is at, so the result does not depend
    // on the machine's byte order. Bytes 02 1C read as big-endian, or 1C 02 as little-endian, both
    // give 0x021C, which is 540. Bits above the value's size stay zero.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = bigEndian ? i : size - 1 - i;
        bits = bits << 8 | from[at];
    }
    return bits;
}

void storeFloat(float value, unsigned char* to) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    encodeLittleEndian(bits, to);
}

void count(ValueConversion& conversion, bool changed) {
    if (changed) ++conversion.rounded;
    ++conversion.converted;
}

// Returns false so that convertValue can pass it straight on. converted is not advanced, so it is
// the zero-based index of this value: after 5 good values, the one refused has index 5.
bool outOfRange(ValueConversion& conversion, double value) {
    conversion.outOfRange = true;
    conversion.firstOutOfRange = conversion.converted;
    conversion.outOfRangeValue = value;
    return false;
}

}  // namespace

// An entry without a size counts as not found: code 32 is in the table but gives none, and its
// name is still to be had from niftiDatatypeName.
NumericType numericTypeOfCode(long long code) {
    for (const auto& entry : types)
        if (entry.code == code && entry.size > 0) return static_cast<NumericType>(entry.code);
    return NumericType::none;
}

NumericType numericTypeNamed(const std::string& name) {
    for (const auto& entry : types)
        if (name == entry.name && entry.size > 0) return static_cast<NumericType>(entry.code);
    return NumericType::none;
}

// none has to be caught here, since its code 0 would give "DT_NONE" from the table.
const char* numericTypeName(NumericType type) {
    return type == NumericType::none ? "" : niftiDatatypeName(static_cast<long long>(type));
}

std::size_t numericTypeSize(NumericType type) {
    for (const auto& entry : types)
        if (entry.code == static_cast<int>(type)) return entry.size;
    return 0;
}

const char* niftiDatatypeName(long long code) {
    for (const auto& entry : types)
        if (entry.code == code) return entry.name;
    return "DT_UNKNOWN";
}

bool isWholeType(NumericType type) {
    return type != NumericType::none && type != NumericType::float32 && type != NumericType::float64;
}

// Nothing is stored for a value out of range. NaN is left out of the rounded count explicitly,
// because it compares unequal to itself and would otherwise look changed.
bool convertValue(NumericType type, double value, unsigned char* to, ValueConversion& conversion) {
    const float single = static_cast<float>(value);
    // A finite double too large for a float, such as 1e39, turns infinite in the cast and is
    // refused; a value that was infinite already passes through.
    if (std::isinf(single) && !std::isinf(value)) return outOfRange(conversion, value);
    storeFloat(single, to);
    // A float32 array's text names a float32 value, which it rounds to: only
    // the values of another type change.
    count(conversion, type != NumericType::float32 && !std::isnan(value) && static_cast<double>(single) != value);
    return true;
}

// Floats hold whole numbers exactly up to 2^24, so 16777217 is stored as 16777216 and counted as
// rounded.
bool convertWhole(long long value, unsigned char* to, ValueConversion& conversion) {
    const float single = static_cast<float>(value);
    storeFloat(single, to);
    // Every 64-bit integer is within float's range; its float is a whole
    // number, compared exactly in long double where it fits 64 bits.
    count(conversion, static_cast<long double>(single) != static_cast<long double>(value));
    return true;
}

// The unsigned overload is needed for uint64 values above 2^63 - 1, which a long long can't hold.
bool convertWhole(unsigned long long value, unsigned char* to, ValueConversion& conversion) {
    const float single = static_cast<float>(value);
    storeFloat(single, to);
    count(conversion, static_cast<long double>(single) != static_cast<long double>(value));
    return true;
}

bool convertValues(NumericType type, bool bigEndian, const unsigned char* from, std::size_t values,
                   unsigned char* to, ValueConversion& conversion) {
    // This is 0 for none, for which the loop below returns false at its first value, without
    // outOfRange set. A caller should therefore not take each false for a value out of range.
    const std::size_t size = numericTypeSize(type);
    if (type == NumericType::float32) {
        // The bits as they are: on a little-endian machine a copy.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (!bigEndian) {
            std::memcpy(to, from, 4 * values);
            conversion.converted += values;
            return true;
        }
#endif
        // The bytes are reordered as an integer and never pass through a float, which could alter
        // the bits of a NaN. No float32 value is counted as rounded.
        for (std::size_t k = 0; k < values; ++k, from += 4, to += 4)
            encodeLittleEndian(static_cast<std::uint32_t>(loadBits(from, 4, bigEndian)), to);
        conversion.converted += values;
        return true;
    }
    for (std::size_t k = 0; k < values; ++k, from += size, to += 4) {
        const std::uint64_t bits = loadBits(from, size, bigEndian);
        switch (type) {
        case NumericType::float64: {
            double value;
            std::memcpy(&value, &bits, sizeof value);
            // Stops at the first value out of range; the floats before it are already written to
            // the output and counted.
            if (!convertValue(type, value, to, conversion)) return false;
            break;
        }
        // The unsigned types need no further step, as loadBits leaves the upper bits zero.
        case NumericType::uint8:
        case NumericType::uint16:
        case NumericType::uint32:
        case NumericType::uint64: convertWhole(static_cast<unsigned long long>(bits), to, conversion); break;
        // Narrowing to the type's own width first brings the sign back: the byte 0xFF arrives as
        // 255 and becomes -1. Widened directly, each negative value would turn into a large
        // positive one. The 16-bit and 32-bit cases below do the same.
        case NumericType::int8: convertWhole(static_cast<long long>(static_cast<std::int8_t>(bits)), to, conversion); break;
        case NumericType::int16:
            convertWhole(static_cast<long long>(static_cast<std::int16_t>(bits)), to, conversion);
            break;
        case NumericType::int32:
            convertWhole(static_cast<long long>(static_cast<std::int32_t>(bits)), to, conversion);
            break;
        case NumericType::int64:
            convertWhole(static_cast<long long>(static_cast<std::int64_t>(bits)), to, conversion);
            break;
        case NumericType::float32:  // copied above
        case NumericType::none: return false;
        }
    }
    return true;
}
