// The SMP fields that GIFTI and CIFTI have no place for, kept in metadata
// entries of an export so that its import gives back the SMP file byte for
// byte. Each entry's value is the fields' bytes exactly as the SMP layout
// (smp/smp_layout.h) writes them, in hexadecimal:
//   headerKey  the header: version, vertex count, map count, surface file name
//   mapKey     one map record without its values: map type through text2
// A GIFTI file carries headerKey in its own metadata and mapKey in each
// DataArray's; a CIFTI file carries headerKey + "/" + the surface model's
// position (0, 1, ...) in its matrix's metadata, and mapKey + "/" + the
// same position in each named map's.
#ifndef TESSAWELD_CONVERT_SMP_FIELDS_H
#define TESSAWELD_CONVERT_SMP_FIELDS_H

#include <cstdint>
#include <string>

#include "smp/smp_file.h"

extern const char headerKey[];
extern const char mapKey[];

// The key of surface model `model` in a CIFTI file.
std::string modelKey(const char* key, std::size_t model);

// The header of record, vertexCount and mapCount as they stand, in hex.
std::string encodeHeaderFields(const SMPFile& record);
// The map record of map in a file of version, values aside, in hex.
std::string encodeMapFields(std::int16_t version, const SMPMap& map);

// Fill the header fields (version, vertexCount, mapCount, surfaceFileName)
// or a map's fields from hex made as above; false when the text is not such
// hex or holds more or less than the fields.
bool decodeHeaderFields(const std::string& hex, SMPFile& record);
bool decodeMapFields(const std::string& hex, std::int16_t version, SMPMap& map);

// An SMP text (8-bit characters) as UTF-8 for XML: each character as the
// character U+0000 to U+00FF, a control character that XML cannot carry as
// '?'. And back: UTF-8 to 8-bit characters where each is one, '?' where it is
// not, at most maxTextLength characters (cut, when given, is set when there
// were more).
std::string textToUtf8(const std::string& text);
std::string textFromUtf8(const std::string& utf8, bool* cut = nullptr);

#endif
