/*
 * Streams the document through expat in pieces of 64 KiB and compares what each array declares
 * with what its payload holds. Three callbacks share one Check: the start of an element records
 * the open elements and an array's attributes, character data go into the Payload of the open Data
 * element, and the end of that element compares the two amounts. Payloads are decoded only as far
 * as counting needs, so memory does not grow with the data. The first problem stays in Check and
 * stops expat, and checkGiftiDocument() then picks the failure to return from what Check holds.
 */
#include "convert/gifti_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

#include "convert/conversion_failure.h"
#include "platform/files.h"

namespace {

// The value other stands for an absent or unknown Encoding; endElement() compares nothing for it.
enum class Encoding { other, ascii, base64, gzip, external };

// Gives the bytes of one value, so 4 for NIFTI_TYPE_FLOAT32. A null or unlisted type gives 0,
// which endElement() takes as a sign to leave the array uncounted.
int typeSize(const char* type) {
    static const struct { const char* name; int size; } sizes[] = {
        {"NIFTI_TYPE_UINT8", 1},   {"NIFTI_TYPE_INT8", 1},    {"NIFTI_TYPE_INT16", 2},  {"NIFTI_TYPE_UINT16", 2},
        {"NIFTI_TYPE_INT32", 4},   {"NIFTI_TYPE_UINT32", 4},  {"NIFTI_TYPE_FLOAT32", 4}, {"NIFTI_TYPE_INT64", 8},
        {"NIFTI_TYPE_UINT64", 8},  {"NIFTI_TYPE_FLOAT64", 8},
    };
    for (const auto& entry : sizes)
        if (type && std::strcmp(type, entry.name) == 0) return entry.size;
    return 0;
}

// The value of each base64 character; -1 for white space, which is passed
// over, -2 for '=', -3 for any other byte.
struct Base64Table {
    signed char value[256];
    Base64Table() {
        // Every byte starts as wrong and the loops below overwrite the ones base64 knows, so this
        // fill has to come first.
        for (int c = 0; c < 256; ++c) value[c] = -3;
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        for (unsigned char c : {' ', '\n', '\r', '\t'}) value[c] = -1;
        value[static_cast<unsigned char>('=')] = -2;
    }
};

const Base64Table base64Table;

// One array's payload as it arrives, decoded and counted, not kept.
class Payload {
public:
    // inflating_ is set only after inflateInit() succeeded, because the destructor may call
    // inflateEnd() only on a stream that was begun.
    Payload(Encoding encoding) : encoding_(encoding) {
        if (encoding_ == Encoding::gzip && inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
        inflating_ = encoding_ == Encoding::gzip;
    }
    ~Payload() {
        if (inflating_) inflateEnd(&stream_);
    }
    // A copy would share zlib's state with the first object, and both destructors would end it.
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    // Takes the next piece of character data. Expat may cut the text anywhere, so a group of four
    // characters or a number that is still open at the end of a piece is carried in members to the
    // next call.
    void put(const char* text, std::size_t length) {
        if (!problem_.empty()) return;
        if (encoding_ == Encoding::ascii) return countNumbers(text, length);
        if (encoding_ != Encoding::base64 && encoding_ != Encoding::gzip) return;
        // The size is a multiple of three, so whole groups fill the buffer exactly and the
        // equality test further down cannot step over its end.
        unsigned char bytes[3 * 1024];
        std::size_t made = 0;
        const bool counting = encoding_ == Encoding::base64;
        for (std::size_t i = 0; i < length; ++i) {
            const int value = base64Table.value[static_cast<unsigned char>(text[i])];
            if (value == -1) continue;
            if (value == -2) {
                // Padding is only counted here, since finish() alone can tell whether the count
                // fits. A base64 character that follows it is refused below.
                ++padding_;
                continue;
            }
            if (value < 0 || padding_ > 0) return fail("its payload is not base64");
            if (counting) {
                // Plain base64 is only counted: three bytes for four characters.
                if (++held_ == 4) {
                    count_ += 3;
                    held_ = 0;
                }
                continue;
            }
            // Each character adds six bits. "TWFu" has the values 19, 22, 5 and 46, which make
            // 0x4D616E and so the three bytes 4D, 61 and 6E.
            bits_ = bits_ << 6 | static_cast<unsigned>(value);
            if (++held_ == 4) {
                bytes[made++] = static_cast<unsigned char>(bits_ >> 16);
                bytes[made++] = static_cast<unsigned char>(bits_ >> 8);
                bytes[made++] = static_cast<unsigned char>(bits_);
                held_ = 0;
                bits_ = 0;
                if (made == sizeof bytes) {
                    decoded(bytes, made);
                    made = 0;
                }
            }
        }
        decoded(bytes, made);
    }

    // The bytes (for ASCII the values) the payload held; "" or a problem.
    std::string finish(unsigned long long& count) {
        if (problem_.empty() && (encoding_ == Encoding::base64 || encoding_ == Encoding::gzip)) {
            // A last group must have four characters with its padding: two and "==", or three and
            // "=". One character holds only six bits, less than a byte, and is refused even with
            // three signs of padding.
            const int tail = held_ + padding_;
            if (tail % 4 != 0 || held_ == 1 || padding_ > 2) {
                fail("its base64 payload is cut short");
            } else if (held_ > 1) {
                unsigned char bytes[2];
                // Moves the bits of a short group to where a full group would have them: 12 places
                // for two characters, 6 for three. "TQ==" becomes 0x4D0000 and gives the single
                // byte 4D.
                const unsigned bits = bits_ << (6 * (4 - held_));
                bytes[0] = static_cast<unsigned char>(bits >> 16);
                bytes[1] = static_cast<unsigned char>(bits >> 8);
                decoded(bytes, static_cast<std::size_t>(held_ - 1));
            }
            if (problem_.empty() && encoding_ == Encoding::gzip && !ended_)
                fail("its zlib stream is cut short");
        }
        // A number is counted at the blank behind it, so one that ends with the payload is still
        // to be counted here. That makes finish() a call to be made once.
        if (encoding_ == Encoding::ascii && inNumber_) ++count_;
        count = count_;
        return problem_;
    }

private:
    void fail(const std::string& problem) {
        // Later problems are mostly results of the first, so the first one is kept.
        if (problem_.empty()) problem_ = problem;
    }

    void decoded(unsigned char* bytes, std::size_t count) {
        if (!problem_.empty() || count == 0) return;
        // Plain base64 gets here only with the last short group from finish(), as put() counts
        // whole groups without making bytes.
        if (encoding_ == Encoding::base64) {
            count_ += count;
            return;
        }
        // The stream ended in an earlier call, so these bytes lie behind it. Bytes left over in
        // the same call are caught after the loop.
        if (ended_) return fail("its payload goes on past the end of its zlib stream");
        unsigned char out[1 << 15];
        stream_.next_in = bytes;
        stream_.avail_in = static_cast<uInt>(count);
        // Until the piece is used up and zlib holds no more output for it.
        do {
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            // Z_BUF_ERROR means only that zlib could not go on with the room and input it had. It
            // is no sign of corrupt data, and the next piece may continue the stream.
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) ended_ = true;
            else if (status != Z_OK && status != Z_BUF_ERROR) return fail("its zlib stream is corrupt");
            count_ += sizeof out - stream_.avail_out;
        } while (!ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0));
        if (ended_ && stream_.avail_in > 0) fail("its payload goes on past the end of its zlib stream");
    }

    void countNumbers(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            // Only the changes between blank and text matter; whether a token is a number is not
            // looked at. The pieces "12" and "5 7" give two values, because inNumber_ carries the
            // open token over the cut.
            const bool space = text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t';
            if (inNumber_ && space) ++count_;
            inNumber_ = !space;
        }
    }

    Encoding encoding_;
    // The braces zero the structure, which makes inflateInit() use zlib's own allocation
    // functions.
    z_stream stream_{};
    bool inflating_ = false;
    bool ended_ = false;
    unsigned bits_ = 0;
    int held_ = 0;
    int padding_ = 0;
    bool inNumber_ = false;
    unsigned long long count_ = 0;
    std::string problem_;
};

// The elements of a GIFTI document and where each may stand, as GIFTI's
// document type has them; the GIFTI library follows pointers that only
// such a document sets, so anything else is refused before it reads.
struct Placement {
    const char* element;
    const char* parents;  // the elements it may stand in, each followed by a blank
};
const Placement placements[] = {
    {"MetaData", "GIFTI DataArray "},
    {"MD", "MetaData "},
    {"Name", "MD "},
    {"Value", "MD "},
    {"LabelTable", "GIFTI "},
    {"Label", "LabelTable "},
    {"DataArray", "GIFTI "},
    {"CoordinateSystemTransformMatrix", "DataArray "},
    {"DataSpace", "CoordinateSystemTransformMatrix "},
    {"TransformedSpace", "CoordinateSystemTransformMatrix "},
    {"MatrixData", "CoordinateSystemTransformMatrix "},
    {"Data", "DataArray "},
};

// An element without a row is refused wherever it stands, and so is a second GIFTI inside the
// root.
bool placedRightly(const std::string& element, const std::string& parent) {
    for (const Placement& placement : placements)
        if (element == placement.element) return std::string(placement.parents).find(parent + " ") != std::string::npos;
    return false;
}

struct Check {
    // Borrowed from checkGiftiDocument(), which owns the parser; stop() needs it to end the parse
    // from inside a callback.
    XML_Parser parser;
    // The elements open now, the root first.
    std::vector<std::string> open;
    std::string folder;
    bool seenRoot = false;
    bool rootIsGifti = false;
    int arrays = 0;
    bool hasAscii = false;
    // The array open now.
    Encoding encoding = Encoding::other;
    // The product of the array's dimensions. Multiplied by size it gives the bytes a binary
    // payload must hold, while an ASCII payload is compared with it directly.
    unsigned long long values = 0;
    int size = 0;
    std::string externalName;
    long long externalOffset = 0;
    bool inData = false;
    std::unique_ptr<Payload> payload;
    std::string problem;
};

const char* attribute(const XML_Char** attributes, const char* name) {
    // Expat passes names and values in turn and ends the list with a null pointer, hence the step
    // of two.
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

void stop(Check& check, const std::string& problem) {
    if (check.problem.empty()) check.problem = "DataArray " + std::to_string(check.arrays) + ": " + problem;
    // XML_FALSE makes the stop final, so the running XML_Parse() returns an error. Expat may still
    // report the end of an empty element after it.
    XML_StopParser(check.parser, XML_FALSE);
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Check& check = *static_cast<Check*>(data);
    if (!check.seenRoot) {
        check.seenRoot = true;
        check.rootIsGifti = std::strcmp(name, "GIFTI") == 0;
        if (!check.rootIsGifti) XML_StopParser(check.parser, XML_FALSE);
        check.open.emplace_back(name);
        return;
    }
    // The stack is not empty here: expat itself refuses an element that follows the root's end.
    if (!placedRightly(name, check.open.back())) {
        if (check.problem.empty())
            check.problem = "it has an element <" + std::string(name) + "> inside <" + check.open.back() +
                        ">, where GIFTI has none";
        XML_StopParser(check.parser, XML_FALSE);
        return;
    }
    check.open.emplace_back(name);
    if (std::strcmp(name, "DataArray") == 0) {
        ++check.arrays;
        const char* encoding = attribute(attributes, "Encoding");
        const std::string named = encoding ? encoding : "";
        check.encoding = named == "ASCII"                ? Encoding::ascii
                         : named == "Base64Binary"       ? Encoding::base64
                         : named == "GZipBase64Binary"   ? Encoding::gzip
                         : named == "ExternalFileBinary" ? Encoding::external
                                                         : Encoding::other;
        check.hasAscii = check.hasAscii || check.encoding == Encoding::ascii;
        check.size = typeSize(attribute(attributes, "DataType"));
        const char* dimensions = attribute(attributes, "Dimensionality");
        const int count = dimensions ? std::atoi(dimensions) : 0;
        check.values = 1;
        // With Dimensionality 2, Dim0 1000 and Dim1 3, values becomes 3000, and a FLOAT32 array
        // must then hold 12000 bytes. A missing length becomes -1 and is refused, while a length
        // of 0 is allowed.
        for (int d = 0; d < count && d < 6; ++d) {
            const std::string dim = "Dim" + std::to_string(d);
            const char* length = attribute(attributes, dim.c_str());
            const long long value = length ? std::atoll(length) : -1;
            if (value < 0 || value > (1LL << 40)) return stop(check, "its " + dim + " is missing or out of bounds");
            check.values *= static_cast<unsigned long long>(value);
        }
        const char* external = attribute(attributes, "ExternalFileName");
        const char* offset = attribute(attributes, "ExternalFileOffset");
        check.externalName = external ? external : "";
        check.externalOffset = offset && *offset ? std::atoll(offset) : 0;
        check.payload.reset();
    } else if (std::strcmp(name, "Data") == 0 && check.arrays > 0) {
        check.inData = true;
        // The payload depends on the encoding read from the DataArray's attributes, which is why
        // it is made here and not with the Check.
        check.payload = std::make_unique<Payload>(check.encoding);
    }
}

// Looks only at the file's length and does not read its values. A relative name is taken from the
// folder of the GIFTI file.
void checkExternal(Check& check) {
    const std::string name =
        check.externalName.empty() || check.externalName[0] == '/' ? check.externalName : check.folder + check.externalName;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) return stop(check, "its external data file " + check.externalName + " cannot be opened");
    const std::int64_t size = openFileSize(file.get());
    if (size < 0) return stop(check, "its external data file " + check.externalName + " is no regular file");
    const unsigned long long bytes = check.values * static_cast<unsigned long long>(check.size);
    // The sign is tested first, since a negative offset would turn into a huge number in the cast.
    // With offset 100 and 12000 bytes of values the file needs at least 12100 bytes; a longer one
    // is accepted.
    if ((check.externalOffset < 0 || static_cast<unsigned long long>(size) <
                                                       static_cast<unsigned long long>(check.externalOffset) + bytes))
        stop(check, "its external data file " + check.externalName + " is too short");
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    Check& check = *static_cast<Check*>(data);
    if (!check.open.empty()) check.open.pop_back();
    if (std::strcmp(name, "Data") != 0 || !check.inData) return;
    check.inData = false;
    if (check.size == 0) return;  // a type the import refuses anyway
    if (check.encoding == Encoding::external) return checkExternal(check);
    if (check.encoding == Encoding::other) return;
    unsigned long long count = 0;
    const std::string problem = check.payload->finish(count);
    if (!problem.empty()) return stop(check, problem);
    const unsigned long long expected =
        check.encoding == Encoding::ascii ? check.values : check.values * static_cast<unsigned long long>(check.size);
    if (count != expected)
        stop(check, std::string("its data hold ") + std::to_string(count) +
                        (check.encoding == Encoding::ascii ? " values" : " bytes") + " where its dimensions say " +
                        std::to_string(expected));
}

void XMLCALL characters(void* data, const XML_Char* text, int length) {
    Check& check = *static_cast<Check*>(data);
    // Text outside a Data element, such as metadata and the blanks between elements, is dropped.
    if (check.inData && check.payload) check.payload->put(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string folderOf(const std::string& path) {
    // "a/b.gii" gives "a/", and "b.gii" gives an empty folder, so that folder and name can simply
    // be joined.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

SMPResult checkGiftiDocument(const std::string& path, bool& hasAscii) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return conversionFailure(SMPFailureKind::cannotOpen, path.c_str(), SMPOperation::reading, errno);
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    Check check;
    check.parser = parser.get();
    check.folder = folderOf(path);
    XML_SetUserData(parser.get(), &check);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, 1 << 16, file.get());
        // A short read marks the end. A file of exactly 65536 bytes takes a second round with no
        // bytes, which tells expat that the document is complete.
        const bool last = got < (1 << 16);
        if (XML_Parse(parser.get(), buffer.get(), static_cast<int>(got), last) == XML_STATUS_ERROR) {
            // The order matters: a stop from a callback also reaches this point as an expat error,
            // so the reasons kept in Check are asked before expat's own message is used.
            if (check.seenRoot && !check.rootIsGifti)
                return conversionRefusal(ConversionFailureKind::notGifti, path.c_str());
            // The problem may name the external data file, a name made here.
            if (!check.problem.empty())
                return conversionRefusal(ConversionFailureKind::badGiftiData, path.c_str(), check.problem);
            return conversionRefusal(ConversionFailureKind::notXml, path.c_str(),
                                     std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                                         std::to_string(XML_GetCurrentLineNumber(parser.get())));
        }
        if (last) break;
    }
    if (!check.rootIsGifti) return conversionRefusal(ConversionFailureKind::notXml, path.c_str(), "no root element");
    hasAscii = check.hasAscii;
    return SMPResult();
}
