// The NIfTI-2 header (540 bytes, the NIfTI-2 standard's nifti_2_header) and
// the extensions that follow it, laid out here once: read in either byte
// order, written little-endian. A CIFTI-2 file is such a header, the
// four-byte extender, extensions of esize and ecode each, and the values
// from vox_offset on.
#ifndef TESSAWELD_CONVERT_NIFTI2_HEADER_H
#define TESSAWELD_CONVERT_NIFTI2_HEADER_H

#include <cstddef>
#include <cstdint>

const std::size_t nifti2HeaderSize = 540;
// The extender's four bytes follow the header: a first byte other than 0
// announces extensions.
const std::size_t nifti2ExtenderSize = 4;
// Each extension begins with its size (esize, itself and ecode included: a
// multiple of 16) and its code (ecode), two 32-bit integers.
const std::size_t nifti2ExtensionHead = 8;

// The signature of a file whose values follow its header ("n+2\0"), with
// the four bytes that show a file mangled by a text transfer.
const char nifti2Magic[8] = {'n', '+', '2', '\0', '\r', '\n', '\032', '\n'};

struct Nifti2Header {
    std::int32_t sizeofHdr = 540;
    char magic[8] = {};
    std::int16_t datatype = 0;
    std::int16_t bitpix = 0;
    std::int64_t dim[8] = {};
    double intentP1 = 0, intentP2 = 0, intentP3 = 0;
    double pixdim[8] = {};
    std::int64_t voxOffset = 0;
    double sclSlope = 0, sclInter = 0;
    double calMax = 0, calMin = 0;
    double sliceDuration = 0, toffset = 0;
    std::int64_t sliceStart = 0, sliceEnd = 0;
    char descrip[80] = {};
    char auxFile[24] = {};
    std::int32_t qformCode = 0, sformCode = 0;
    double quaternB = 0, quaternC = 0, quaternD = 0;
    double qoffsetX = 0, qoffsetY = 0, qoffsetZ = 0;
    double srowX[4] = {}, srowY[4] = {}, srowZ[4] = {};
    std::int32_t sliceCode = 0, xyztUnits = 0, intentCode = 0;
    char intentName[16] = {};
    char dimInfo = 0;
    char unusedStr[15] = {};
};

// Whether the first four bytes are sizeof_hdr 540 in either byte order; sets
// bigEndian to the order they are in.
bool nifti2ByteOrder(const unsigned char* bytes, bool& bigEndian);

// Reads the header from its 540 bytes in the byte order given.
void decodeNifti2Header(const unsigned char* bytes, bool bigEndian, Nifti2Header& header);

// Writes the header as its 540 bytes, little-endian.
void encodeNifti2Header(const Nifti2Header& header, unsigned char* bytes);

// A 32-bit integer of an extension's head, in the header's byte order.
std::int32_t nifti2Integer(const unsigned char* bytes, bool bigEndian);

#endif
