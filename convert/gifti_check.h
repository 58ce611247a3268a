// A check of a GIFTI document before the GIFTI library reads it, which
// takes much as it comes: a payload that is not base64, a zlib stream that
// is corrupt or cut short, data shorter or longer than the array's
// dimensions, an external data file that is missing or too short, and XML
// that is not GIFTI, all read without a complaint it returns. This pass
// finds them (without keeping any data), so that the import can refuse them
// with a sentence that says which.
#ifndef TESSAWELD_CONVERT_GIFTI_CHECK_H
#define TESSAWELD_CONVERT_GIFTI_CHECK_H

#include <string>

#include "convert/conversion.h"

// A failure (notXml, notGifti, badGiftiData, cannotOpen), or none when the
// document is GIFTI whose every array holds as much data as it says.
// hasAscii tells whether an array is in the ASCII encoding.
SMPResult checkGiftiDocument(const std::string& path, bool& hasAscii);

// The folder part of path, with its separator; "" for none.
std::string folderOf(const std::string& path);

#endif
