// SMP surface-map files: the in-memory records, the layout rules, and the
// operations that read and write them.
//
// A file is a plain little-endian byte sequence with no padding: the header
// (version, vertexCount, mapCount, surfaceFileName), then mapCount map
// records. Only the version, the vertex count, the map count and each map's
// type are interpreted; every other field is carried through as raw bytes.
#ifndef TESSAWELD_SMP_FILE_H
#define TESSAWELD_SMP_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_values.h"

class SMPContext;

// One map. Fields in file order; a field absent for the file's version (or,
// for typeThreeWords, the map's type) stays zero or empty.
struct SMPMap {
    std::int32_t mapType = 0;
    unsigned char typeThreeWords[4][4] = {};  // mapType 3 only
    unsigned char word1[4] = {};
    unsigned char byte1 = 0;
    unsigned char word2[4] = {};
    unsigned char word3[4] = {};
    unsigned char word4[4] = {};  // version 4 and up
    unsigned char word5[4] = {};
    unsigned char word6[4] = {};
    unsigned char word7[4] = {};  // version 5 and up
    unsigned char word8[4] = {};
    unsigned char triple1[3] = {};
    unsigned char triple2[3] = {};
    unsigned char triple3[3] = {};  // version 4 and up
    unsigned char triple4[3] = {};  // version 4 and up
    unsigned char byte2 = 0;
    std::string text1;  // version 5 and up
    unsigned char word9[4] = {};
    std::string text2;
    // vertexCount raw 4-byte values, vertex 0 first, never converted.
    ValueBlock values;
};

// One file. version -1 marks a load that did not succeed.
struct SMPFile {
    std::int16_t version = 0;
    std::int32_t vertexCount = 0;
    std::int16_t mapCount = 0;
    std::string surfaceFileName;
    const char* path = nullptr;  // borrowed: the caller keeps the text alive
    std::vector<SMPMap> maps;
    // The texts of the file longer than maxTextLength, which its reading cut
    // to that length (smp/smp_notes.h tells of them).
    std::size_t cutTexts = 0;
};

const std::int16_t failedLoadVersion = -1;

// What the merge rules look at in a file: its header's fields and each
// map's type, all that a streamed input keeps of its maps
// (smp/smp_stream.h).
struct SMPShape {
    std::int16_t version = 0;
    std::int32_t vertexCount = 0;
    std::int16_t mapCount = 0;
    std::string surfaceFileName;
    std::vector<std::int32_t> mapTypes;
};

// The shape of a record.
SMPShape shapeOf(const SMPFile& record);

// The largest vertex count: its value block, in bytes, still fits a signed
// 32-bit integer.
const std::int32_t maxVertexCount = 536870911;

// Each of these runs in the context given (smp/smp_context.h): its file
// calls, its allocator for the value blocks and its reporter.

// Reads path into a new record, always. On failure the record's version is
// failedLoadVersion and the failure has been reported (smp/smp_failure.h);
// so has a file read in full whose own version field holds that marker.
SMPFile loadSMP(const char* path, const SMPContext& context);

// Fills record from the file at path; done when the header and every map
// were read, otherwise the failure has been reported. A file whose size
// cannot be known (a pipe, a device) is read to its end in pieces.
SMPResult readSMPFile(const char* path, SMPFile& record, const SMPContext& context);

// Writes record to its path with the extension replaced by ".smp"; the
// record is not changed. Done only when the whole file was written,
// otherwise the failure has been reported (with the name written to; the
// result's failure names record.path).
SMPResult writeSMPFile(const SMPFile& record, const SMPContext& context);

// Writes record under name exactly as given, as writeSMPFile writes it (the
// tool's and the Python module's saves); the record is not changed.
SMPResult saveSMPFile(const SMPFile& record, const char* name, const SMPContext& context);

// path without the extension of its file-name part; "''" for an empty or
// absent path.
std::string stripExtension(const char* path);

// stripExtension(path) followed by extension.
std::string replaceExtension(const char* path, const char* extension);

// The name writeSMPFile saves a record of this path under: the path with
// ".smp" in place of its extension.
std::string smpFileName(const char* path);

#endif
