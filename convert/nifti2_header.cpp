/*
 * Converts a NIfTI-2 header between its 540 file bytes and a Nifti2Header. One walk over the
 * fields serves both directions: Transfer holds the byte buffer, whether to swap and which way to
 * copy, and walk hands it each member with its file offset. Callers find the byte order with
 * nifti2ByteOrder first and pass it to the decoding functions; encoding is little-endian on every
 * machine.
 */
#include "convert/nifti2_header.h"

#include <cstring>

namespace {

// Stores the 16-bit number 1 and looks at its first byte in memory: 0 there means the high byte
// comes first.
bool machineIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

// Copies one field between the file's bytes, at its offset, and its member:
// count numbers of size bytes each, every one turned around when the file's
// byte order is not the machine's. Text (char) is copied as it is.
class Transfer {
public:
    // Swapping depends on both orders: a big-endian file is swapped on a little-endian machine and
    // copied straight on a big-endian one.
    Transfer(unsigned char* bytes, bool bigEndian, bool decode)
        : bytes_(bytes), swap_(bigEndian != machineIsBigEndian()), decode_(decode) {}

    template <class T>
    void field(std::size_t offset, T& value) {
        move(offset, reinterpret_cast<unsigned char*>(&value), sizeof(T), 1);
    }
    template <class T, std::size_t N>
    void field(std::size_t offset, T (&values)[N]) {
        move(offset, reinterpret_cast<unsigned char*>(values), sizeof(T), N);
    }

private:
    // With swapping, byte b of a number pairs with byte size - 1 - b, within that number only, so
    // array elements keep their order. A 4-byte 00 00 02 1C in the file becomes 1C 02 00 00 in
    // memory. The same pairing works in both directions.
    void move(std::size_t offset, unsigned char* member, std::size_t size, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            unsigned char* file = bytes_ + offset + k * size;
            unsigned char* mine = member + k * size;
            for (std::size_t b = 0; b < size; ++b) {
                const std::size_t other = swap_ && size > 1 ? size - 1 - b : b;
                if (decode_) mine[b] = file[other];
                else file[other] = mine[b];
            }
        }
    }

    unsigned char* bytes_;
    bool swap_;
    bool decode_;
};

// Every field at its offset in the 540 bytes, as the standard lays them out.
template <class Header>
void walk(Transfer& io, Header& h) {
    // Offsets are written out rather than taken from the struct, so padding in Nifti2Header does
    // no harm. An array's elements follow from its offset: pixdim[2] lies at 104 + 2 * 8 = 120.
    io.field(0, h.sizeofHdr);
    io.field(4, h.magic);
    io.field(12, h.datatype);
    io.field(14, h.bitpix);
    io.field(16, h.dim);
    io.field(80, h.intentP1);
    io.field(88, h.intentP2);
    io.field(96, h.intentP3);
    io.field(104, h.pixdim);
    io.field(168, h.voxOffset);
    io.field(176, h.sclSlope);
    io.field(184, h.sclInter);
    io.field(192, h.calMax);
    io.field(200, h.calMin);
    io.field(208, h.sliceDuration);
    io.field(216, h.toffset);
    io.field(224, h.sliceStart);
    io.field(232, h.sliceEnd);
    io.field(240, h.descrip);
    io.field(320, h.auxFile);
    io.field(344, h.qformCode);
    io.field(348, h.sformCode);
    io.field(352, h.quaternB);
    io.field(360, h.quaternC);
    io.field(368, h.quaternD);
    io.field(376, h.qoffsetX);
    io.field(384, h.qoffsetY);
    io.field(392, h.qoffsetZ);
    io.field(400, h.srowX);
    io.field(432, h.srowY);
    io.field(464, h.srowZ);
    io.field(496, h.sliceCode);
    io.field(500, h.xyztUnits);
    io.field(504, h.intentCode);
    io.field(508, h.intentName);
    io.field(524, h.dimInfo);
    io.field(525, h.unusedStr);
}

// The sizes the offsets above rest on.
static_assert(sizeof(double) == 8 && sizeof(std::int64_t) == 8, "the header's numbers of 8 bytes");
static_assert(sizeof(Nifti2Header::dim) == 64 && sizeof(Nifti2Header::pixdim) == 64, "dim and pixdim: 8 each");
static_assert(sizeof(Nifti2Header::srowX) == 32, "a row of the affine: 4 doubles");
// 525 + 15 = 540: a longer or shorter last member would no longer end where the header does.
static_assert(525 + sizeof(Nifti2Header::unusedStr) == nifti2HeaderSize, "the last field ends the header");

}  // namespace

bool nifti2ByteOrder(const unsigned char* bytes, bool& bigEndian) {
    // 540 is 0x21C, so its bytes are 1C 02 00 00 or 00 00 02 1C. For anything else bigEndian is
    // left as it was.
    if (bytes[0] == 0x1C && bytes[1] == 2 && !bytes[2] && !bytes[3]) bigEndian = false;
    else if (!bytes[0] && !bytes[1] && bytes[2] == 2 && bytes[3] == 0x1C) bigEndian = true;
    else return false;
    return true;
}

void decodeNifti2Header(const unsigned char* bytes, bool bigEndian, Nifti2Header& header) {
    // Transfer takes a writable pointer for both directions; when decoding it only reads from
    // these bytes.
    Transfer io(const_cast<unsigned char*>(bytes), bigEndian, true);
    walk(io, header);
}

void encodeNifti2Header(const Nifti2Header& header, unsigned char* bytes) {
    std::memset(bytes, 0, nifti2HeaderSize);
    Transfer io(bytes, false, false);
    walk(io, const_cast<Nifti2Header&>(header));
}

// Needs four readable bytes at the pointer, and decodes them as a header field at offset 0.
std::int32_t nifti2Integer(const unsigned char* bytes, bool bigEndian) {
    std::int32_t value = 0;
    Transfer io(const_cast<unsigned char*>(bytes), bigEndian, true);
    io.field(0, value);
    return value;
}
