// Reading GIFTI in one pass: expat parses the document as its pieces are
// read from the input, and each array's character data is decoded as it
// arrives (ASCII numbers, Base64, Base64 of a zlib stream) straight into the
// map's value block; an external data file is read beside the GIFTI file
// when its array's <Data> ends. Nothing is kept of the document but the few
// metadata entries an import uses, and nothing is printed.
//
// What is read and what is refused follows nibabel: a file it reads is read
// to the same values, a file it refuses is refused with a sentence. Where
// nibabel takes a payload of the wrong length or a count of arrays that
// disagrees as it comes, this reader refuses, as other readers do.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <zlib.h>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/foreign_input.h"
#include "convert/foreign_values.h"
#include "convert/import_fields.h"
#include "convert/smp_fields.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "smp/smp_layout.h"

namespace {

// The size of one read, from the document as well as from an external data file. It is passed to
// expat as an int and has to fit one.
const std::size_t pieceBytes = std::size_t{1} << 16;

// At most this many bytes come out of one byte of a zlib stream (deflate's
// largest ratio is about 1032 to 1): what bounds an array's allocation
// before its data is there.
const std::uint64_t inflateRatio = 1100;

// There is no value for an unknown encoding, because startArray() refuses one. An absent attribute
// leaves the gzip that Array starts with.
enum class Encoding { ascii, base64, gzip, external };

const struct {
    const char* name;
    Encoding encoding;
} encodings[] = {
    {"ASCII", Encoding::ascii},
    {"Base64Binary", Encoding::base64},
    {"GZipBase64Binary", Encoding::gzip},
    {"ExternalFileBinary", Encoding::external},
};

// The elements of a GIFTI document and where each may stand, as GIFTI's
// document type has them.
const struct {
    const char* element;
    const char* parents;  // the elements it may stand in, each followed by a blank
} placements[] = {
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

// The blank added to the parent matches the one behind each name in the table, so "Label" is not
// found in "LabelTable ". An element that has no row is refused.
bool placedRightly(const char* element, const std::string& parent) {
    for (const auto& placement : placements)
        if (std::strcmp(element, placement.element) == 0)
            return std::string(placement.parents).find(parent + " ") != std::string::npos;
    return false;
}

const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string stripped(const std::string& text) {
    // Text of blanks alone lets from run up to to, and the result is empty.
    std::size_t from = 0, to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// A whole number as Python's int() reads an attribute: blanks around it,
// an optional sign, decimal digits.
bool readWhole(const char* text, long long& value) {
    const std::string number = stripped(text);
    const char* from = number.c_str();
    const char* to = from + number.size();
    // from_chars() reads a minus but no plus, so a plus is stepped over first.
    if (from != to && *from == '+') ++from;
    if (from == to || (*from == '-' && from + 1 == to)) return false;
    const auto result = std::from_chars(from, to, value);
    // The whole text must have been used: "12x" stops at the x and is refused. A number too large
    // for long long fails through ec.
    return result.ec == std::errc() && result.ptr == to;
}

// The value of each base64 character; -1 for white space, which is passed
// over, -2 for '=', -3 for any other byte.
struct Base64Table {
    // Signed, so that the three special codes are negative and the fast path of putBase64() can
    // find one among four characters with a single test.
    signed char value[256];
    Base64Table() {
        for (int c = 0; c < 256; ++c) value[c] = -3;
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        for (unsigned char c : {' ', '\n', '\r', '\t'}) value[c] = -1;
        value[static_cast<unsigned char>('=')] = -2;
    }
};

const Base64Table base64Table;

// Lives on the heap behind a pointer because zlib's state refers back to its z_stream. The vector
// of arrays moves its elements as it grows, and the stream must keep its address.
struct ZStream {
    z_stream stream{};
    // Set only once inflateInit() has succeeded, so that the destructor does not end a stream that
    // was not begun.
    bool begun = false;
    ~ZStream() {
        if (begun) inflateEnd(&stream);
    }
};

// One array as its attributes describe it, and its values as they arrive.
struct Array {
    int number = 0;  // from 1, as the sentences count
    NumericType type = NumericType::none;
    bool bigEndian = false;
    Encoding encoding = Encoding::gzip;
    std::uint64_t values = 0;  // Dim0
    std::string externalName;
    long long externalOffset = 0;
    // Set by startData(). It catches a second Data element in the array, and end() uses it to
    // refuse an array without one.
    bool hasData = false;
    std::string name;    // the Name entry of its metadata
    std::string fields;  // its mapKey entry

    // The value block and how many values it holds so far.
    ValueBlock block;
    // Also the index of the next value to write, at byte 4 * filled of the block, whatever the
    // size of the type in the file.
    std::uint64_t filled = 0;
    // The bytes of a value cut across two pieces.
    unsigned char partial[8];
    // Less than the size of one value between calls; putBytes() completes the value with the next
    // bytes.
    std::size_t partialBytes = 0;
    // Counts bytes of the file's type, after base64 and zlib, so it can be compared with values
    // times the size of that type.
    std::uint64_t bytesSeen = 0;
    // Base64 decoding.
    unsigned bits = 0;
    // Characters of an unfinished group of four, 0 to 3 between calls, with their bits in bits.
    int held = 0;
    int padding = 0;
    // zlib.
    std::unique_ptr<ZStream> zlib;
    bool zlibEnded = false;
    // ASCII: the token read so far, which a piece may cut.
    std::string token;
    bool inComment = false;
    long long lineTokens = 0;
    // Stays -1 until the first row that holds values has ended; that row sets the count for the
    // others.
    long long firstLineTokens = -1;
};

// Carries one import from the input to the record. read() feeds expat, whose callbacks end in
// start(), text() and end(). Payload text goes through putBase64() and decoded() to putBytes(), or
// through putAscii() to endToken(), and each of these writes to the value block of the last array.
// External files join at putBytes(). A refusal is kept in result_, and every step tests stopped()
// before it goes on.
class Reader {
public:
    Reader(ForeignInput& input, const ImportOptions& options, SMPFile& record, ImportNotes& notes)
        : input_(input), options_(options), record_(record), notes_(notes),
          parser_(XML_ParserCreate(nullptr), XML_ParserFree) {}

    SMPResult read();

private:
    // Expat takes plain functions, so these three get the Reader back from the user data that
    // read() sets.
    static void XMLCALL started(void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Reader*>(data)->start(name, attributes);
    }
    static void XMLCALL ended(void* data, const XML_Char* name) { static_cast<Reader*>(data)->end(name); }
    static void XMLCALL characters(void* data, const XML_Char* text, int length) {
        static_cast<Reader*>(data)->text(text, static_cast<std::size_t>(length));
    }

    void start(const XML_Char* name, const XML_Char** attributes);
    void end(const XML_Char* name);
    void text(const char* text, std::size_t length);

    void startArray(const XML_Char** attributes);
    void startData();
    void endData();
    void readExternal();

    // The payload's bytes, decoded, into the array's values.
    void putBase64(const char* text, std::size_t length);
    void decoded(const unsigned char* bytes, std::size_t count);
    void putBytes(const unsigned char* bytes, std::size_t count);
    void putAscii(const char* text, std::size_t length);
    void endToken();
    void endLine();
    void store(bool converted);

    // Stops the parse with a refusal; the first one stays.
    void refuse(SMPResult result) {
        // result_ counts as true while nothing has failed, so a later refusal cannot replace the
        // first.
        if (result_) result_ = std::move(result);
        XML_StopParser(parser_.get(), XML_FALSE);
    }
    void refuse(ConversionFailureKind kind, const std::string& detail) {
        refuse(conversionRefusal(kind, input_.path().c_str(), detail));
    }
    // A refusal of the array open now, as bad data.
    void bad(const std::string& problem) { refuse(ConversionFailureKind::badGiftiData, arrayName() + ": " + problem); }
    // The callbacks ask this because expat may still deliver an event after XML_StopParser(), such
    // as the end of an empty element.
    bool stopped() const { return !result_; }
    std::string arrayName() const { return "DataArray " + std::to_string(arrays_.size()); }
    // The array added last, so it may be used only after a DataArray has started. A reference to
    // it does not outlive the start of the next one.
    Array& array() { return arrays_.back(); }

    ForeignInput& input_;
    const ImportOptions& options_;
    SMPFile& record_;
    ImportNotes& notes_;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
    SMPResult result_;

    std::vector<std::string> open_;  // the elements open now, the root first
    bool seenRoot_ = false;
    bool rootIsGifti_ = false;
    bool rootEnded_ = false;
    // -1 means that the root gave no count, and end() then compares nothing.
    long long expectedArrays_ = -1;
    std::vector<Array> arrays_;
    std::string header_;  // the file's headerKey entry
    // The metadata entry open now.
    std::string entryName_, entryValue_;
    std::string labelKey_;  // of the Label open now
    // Where text() appends character data, or null when the open element's text is not wanted.
    std::string* collecting_ = nullptr;
    bool inData_ = false;
    // One object for all arrays, so the rounded values add up over the whole file, and store() has
    // to turn its position back into one within the array.
    ValueConversion conversion_;
};

void Reader::start(const XML_Char* name, const XML_Char** attributes) {
    if (stopped()) return;
    if (!seenRoot_) {
        seenRoot_ = true;
        rootIsGifti_ = std::strcmp(name, "GIFTI") == 0;
        if (!rootIsGifti_) return refuse(conversionRefusal(ConversionFailureKind::notGifti, input_.path().c_str()));
        // Only read here; the comparison waits for the end of the root, when the arrays have been
        // counted.
        const char* count = attribute(attributes, "NumberOfDataArrays");
        if (count && !readWhole(count, expectedArrays_))
            return refuse(ConversionFailureKind::badGiftiData,
                          "its NumberOfDataArrays \"" + std::string(count) + "\" is not a whole number");
        open_.emplace_back(name);
        return;
    }
    if (rootEnded_ || !placedRightly(name, open_.back()))
        return refuse(ConversionFailureKind::badGiftiData, "it has an element <" + std::string(name) + "> inside <" +
                                                               open_.back() + ">, where GIFTI has none");
    const std::string parent = open_.back();
    open_.emplace_back(name);
    if (std::strcmp(name, "DataArray") == 0) return startArray(attributes);
    if (std::strcmp(name, "Data") == 0) return startData();
    if (std::strcmp(name, "MD") == 0) {
        // Both halves are cleared, so an entry that lacks its Name or Value does not inherit one
        // from the entry before it.
        entryName_.clear();
        entryValue_.clear();
    } else if (std::strcmp(name, "Name") == 0) {
        entryName_.clear();
        collecting_ = &entryName_;
    } else if (std::strcmp(name, "Value") == 0) {
        entryValue_.clear();
        collecting_ = &entryValue_;
    } else if (std::strcmp(name, "Label") == 0) {
        const char* key = attribute(attributes, "Key");
        labelKey_ = key ? stripped(key) : "";
        // A label's text shares entryValue_ with metadata. The two do not meet, since a Label
        // stands in a LabelTable and that stands directly in the root.
        entryValue_.clear();
        collecting_ = &entryValue_;
    }
}

// Checks the attributes before a value is read or memory for values is taken. The array is added
// first because arrayName() and array() go by the last element; after a refusal it stays there
// unfinished, which does no harm as read() returns without using it.
void Reader::startArray(const XML_Char** attributes) {
    arrays_.emplace_back();
    Array& array = arrays_.back();
    array.number = static_cast<int>(arrays_.size());
    // Tested at each array, so a file with too many stops at the first one past the limit and not
    // at its end.
    const SMPResult counted = checkMapCount(static_cast<long long>(arrays_.size()), input_.path());
    if (!counted) return refuse(counted);
    const std::string name = arrayName();
    const auto named = [&](const char* key) {
        const char* value = attribute(attributes, key);
        return std::string(value ? value : "");
    };
    const char* typeName = attribute(attributes, "DataType");
    array.type = typeName ? numericTypeNamed(typeName) : NumericType::none;
    if (array.type == NumericType::none)
        return refuse(ConversionFailureKind::unsupportedType, name + ": " + (typeName ? typeName : "no DataType"));
    if (const char* encoding = attribute(attributes, "Encoding")) {
        bool known = false;
        for (const auto& entry : encodings)
            if (std::strcmp(encoding, entry.name) == 0) {
                array.encoding = entry.encoding;
                known = true;
            }
        if (!known) return bad("its Encoding \"" + std::string(encoding) + "\" is none of GIFTI's");
    }
    // Without the attribute the values are read as little-endian.
    if (const char* endian = attribute(attributes, "Endian")) {
        if (std::strcmp(endian, "BigEndian") == 0) array.bigEndian = true;
        else if (std::strcmp(endian, "LittleEndian") != 0)
            return bad("its Endian \"" + std::string(endian) + "\" is neither BigEndian nor LittleEndian");
    }
    // The order has to be one of the two names but has no effect: only Dim0 may differ from 1
    // further down, and both orders then put the values in the same sequence.
    if (const char* order = attribute(attributes, "ArrayIndexingOrder"))
        if (std::strcmp(order, "RowMajorOrder") != 0 && std::strcmp(order, "ColumnMajorOrder") != 0)
            return bad("its ArrayIndexingOrder \"" + std::string(order) +
                       "\" is neither RowMajorOrder nor ColumnMajorOrder");
    const std::string intent = named("Intent");
    if (intent == "NIFTI_INTENT_POINTSET")
        return refuse(ConversionFailureKind::notPerVertex, name + " holds the coordinates of vertices (NIFTI_INTENT_POINTSET)");
    if (intent == "NIFTI_INTENT_TRIANGLE")
        return refuse(ConversionFailureKind::notPerVertex, name + " holds triangles (NIFTI_INTENT_TRIANGLE)");
    if (intent == "NIFTI_INTENT_LABEL" && !options_.labelKeys)
        return refuse(ConversionFailureKind::labels, name + " of NIFTI_INTENT_LABEL");
    // Stays 0 when the attribute is absent, which is then refused as having no dimension.
    long long dimensions = 0;
    const char* dimensionality = attribute(attributes, "Dimensionality");
    if (dimensionality && !readWhole(dimensionality, dimensions))
        return bad("its Dimensionality \"" + std::string(dimensionality) + "\" is not a whole number");
    if (dimensions < 1) return refuse(ConversionFailureKind::notPerVertex, name + " has no dimension");
    if (dimensions > 6) return bad("its Dimensionality " + std::to_string(dimensions) + " is past GIFTI's 6");
    std::vector<long long> dims;
    for (long long d = 0; d < dimensions; ++d) {
        const std::string key = "Dim" + std::to_string(d);
        const char* text = attribute(attributes, key.c_str());
        long long length = 0;
        if (!text) return bad("it has no " + key);
        if (!readWhole(text, length) || length < 0)
            return bad("its " + key + " \"" + text + "\" is not a whole number of values");
        dims.push_back(length);
    }
    // Further dimensions are accepted when they are 1. An array of 1000 x 1 is one value per
    // vertex, while 1000 x 3 is refused, and so is 1 x 1000.
    for (std::size_t d = 1; d < dims.size(); ++d)
        if (dims[d] != 1)
            return refuse(ConversionFailureKind::notPerVertex, name + " is a " + std::to_string(dims.size()) +
                                                                   "-D array (" + std::to_string(dims[0]) + " x " +
                                                                   std::to_string(dims[d]) + ")");
    // The limit is tested before the length enters any size or allocation.
    if (dims[0] > maxVertexCount) return bad("it is too long");
    array.values = static_cast<std::uint64_t>(dims[0]);
    // The record has one vertex count for all its maps, so each array is held to the length of the
    // first.
    if (arrays_.size() > 1 && array.values != arrays_[0].values)
        return refuse(ConversionFailureKind::unequalLengths, "DataArray 1 has " + std::to_string(arrays_[0].values) +
                                                                 " values, " + name + " " +
                                                                 std::to_string(array.values));
    array.externalName = named("ExternalFileName");
    const std::string offset = named("ExternalFileOffset");
    // An absent or empty offset stays 0. These two attributes are read for every encoding, but
    // only readExternal() uses them.
    if (!offset.empty() && (!readWhole(offset.c_str(), array.externalOffset) || array.externalOffset < 0))
        return bad("its ExternalFileOffset \"" + offset + "\" is not a whole number of bytes");
}

void Reader::startData() {
    Array& array = this->array();
    // A second payload would go on writing to an array that is already complete.
    if (array.hasData) return bad("it has a second <Data>");
    array.hasData = true;
    inData_ = true;
    // What the rest of the input can hold at most, so that a short file
    // never asks for the memory of the values its attributes claim.
    const std::uint64_t bytes = array.values * numericTypeSize(array.type);
    // A negative size means that the input's length is not known, as with a stream; the bound is
    // then left out.
    if (input_.size() >= 0 && array.encoding != Encoding::external) {
        // The position of the Data tag that is being reported, not of the last byte read, so what
        // expat already holds in its buffer counts as left.
        const std::int64_t at = XML_GetCurrentByteIndex(parser_.get());
        const std::uint64_t left = static_cast<std::uint64_t>(std::max<std::int64_t>(input_.size() - at, 0));
        // An ASCII value takes at least one character, and four base64 characters make three
        // bytes; the added 3 covers the rounding. With 1000 bytes left, base64 gives at most 753
        // bytes, enough for 188 FLOAT32 values, and a zlib stream at most 753 * 1100 = 828300
        // bytes.
        const std::uint64_t most = array.encoding == Encoding::ascii    ? left
                                   : array.encoding == Encoding::base64 ? left / 4 * 3 + 3
                                                                        : (left / 4 * 3 + 3) * inflateRatio;
        // ASCII is compared by values and the others by bytes, each in the unit of its bound.
        if ((array.encoding == Encoding::ascii ? array.values : bytes) > most)
            return bad("its data hold fewer values than its dimensions say (" + std::to_string(array.values) + ")");
    }
    if (array.encoding == Encoding::gzip) {
        array.zlib = std::make_unique<ZStream>();
        if (inflateInit(&array.zlib->stream) != Z_OK) throw std::bad_alloc();
        array.zlib->begun = true;
    }
    // The block of an external array is made in readExternal(), once the file has proved long
    // enough.
    if (array.encoding != Encoding::external)
        array.block = input_.context().newValueBlock(arrays_.size() - 1, static_cast<std::size_t>(array.values));
}

void Reader::text(const char* text, std::size_t length) {
    if (stopped()) return;
    if (collecting_) {
        // Expat may deliver one text in several calls, so each is appended; start() has emptied
        // the string.
        collecting_->append(text, length);
        return;
    }
    if (!inData_) return;
    switch (array().encoding) {
    case Encoding::ascii: return putAscii(text, length);
    case Encoding::base64:
    case Encoding::gzip: return putBase64(text, length);
    case Encoding::external:
        // Blanks are let through, since a Data element written over two lines contains a line
        // break.
        for (std::size_t i = 0; i < length; ++i)
            if (!isBlank(text[i])) return bad("its data are in an external file, yet its <Data> holds text");
        return;
    }
}

// Decodes one piece into a buffer on the stack and hands it on whenever the next group might not
// fit. A group cut by the end of a piece waits in held and bits: after "TW" the next piece "Fu"
// takes the slow path and completes it.
void Reader::putBase64(const char* text, std::size_t length) {
    Array& array = this->array();
    unsigned char bytes[3 * 4096];
    std::size_t made = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = in + length;
    const signed char* const value = base64Table.value;
    while (in < end) {
        if (made + 3 > sizeof bytes) {
            decoded(bytes, made);
            if (stopped()) return;
            made = 0;
        }
        // Whole groups of four characters, as nearly all of a payload is,
        // straight through; anything else (white space, padding, a group
        // that a piece cuts, a wrong character) one by one below.
        if (array.held == 0 && array.padding == 0) {
            while (end - in >= 4 && made + 3 <= sizeof bytes) {
                const int a = value[in[0]], b = value[in[1]], c = value[in[2]], d = value[in[3]];
                // The codes for blanks, padding and wrong bytes are negative, and the OR of four
                // numbers is negative as soon as one of them is. Nothing has been consumed yet, so
                // the slow path sees all four characters again.
                if ((a | b | c | d) < 0) break;
                // "TWFu" has the values 19, 22, 5 and 46. Shifted by 18, 12, 6 and 0 they make
                // 0x4D616E, the bytes 4D, 61 and 6E.
                const unsigned bits = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
                bytes[made] = static_cast<unsigned char>(bits >> 16);
                bytes[made + 1] = static_cast<unsigned char>(bits >> 8);
                bytes[made + 2] = static_cast<unsigned char>(bits);
                made += 3;
                in += 4;
            }
            // Back to the outer loop, which ends when the text is used up and otherwise empties
            // the full buffer.
            if (in == end || made + 3 > sizeof bytes) continue;
        }
        const int next = value[*in++];
        if (next == -1) continue;
        if (next == -2) {
            ++array.padding;
            continue;
        }
        // After padding only blanks and more padding may follow. Whether the padding fits the
        // group is left to endData().
        if (next < 0 || array.padding > 0) return bad("its payload is not base64");
        array.bits = array.bits << 6 | static_cast<unsigned>(next);
        if (++array.held == 4) {
            bytes[made++] = static_cast<unsigned char>(array.bits >> 16);
            bytes[made++] = static_cast<unsigned char>(array.bits >> 8);
            bytes[made++] = static_cast<unsigned char>(array.bits);
            array.held = 0;
            array.bits = 0;
        }
    }
    // Hands on what is left in the buffer, so no decoded byte waits for the next piece. A count of
    // 0 is ignored there.
    decoded(bytes, made);
}

void Reader::decoded(const unsigned char* bytes, std::size_t count) {
    Array& array = this->array();
    if (stopped() || count == 0) return;
    if (array.encoding != Encoding::gzip) return putBytes(bytes, count);
    // The stream ended with an earlier piece; bytes behind the end in the same piece are caught
    // after the loop.
    if (array.zlibEnded) return bad("its payload goes on past the end of its zlib stream");
    z_stream& stream = array.zlib->stream;
    unsigned char out[1 << 15];
    // The cast is there for zlib's declaration of next_in, which is not const; inflate() only
    // reads the input.
    stream.next_in = const_cast<unsigned char*>(bytes);
    stream.avail_in = static_cast<uInt>(count);
    // Until the piece is used up and zlib holds no more output for it.
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        // Z_BUF_ERROR says only that zlib could not go on with this input and room, so the loop
        // ends and waits for the next piece.
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) array.zlibEnded = true;
        else if (status != Z_OK && status != Z_BUF_ERROR) return bad("its zlib stream is corrupt");
        putBytes(out, sizeof out - stream.avail_out);
        // putBytes() refuses the first output past the declared size. Leaving here keeps a short
        // stream that would expand enormously from being inflated to its end.
        if (stopped()) return;
    } while (!array.zlibEnded && (stream.avail_in > 0 || stream.avail_out == 0));
    if (array.zlibEnded && stream.avail_in > 0) bad("its payload goes on past the end of its zlib stream");
}

void Reader::putBytes(const unsigned char* bytes, std::size_t count) {
    Array& array = this->array();
    const std::size_t size = numericTypeSize(array.type);
    array.bytesSeen += count;
    // Comes before any write, and so keeps the writes below inside the block. An array of 1000
    // FLOAT32 values takes 4000 bytes, and the piece that brings byte 4001 is refused whole.
    if (array.bytesSeen > array.values * size)
        return bad("its data hold more than the " + std::to_string(array.values * size) +
                   " bytes its dimensions say");
    unsigned char* to = reinterpret_cast<unsigned char*>(array.block.get());
    // Finishes the value that the last piece cut. If a FLOAT32 array gets 6 bytes and then 5, the
    // first call converts one value and keeps 2 bytes; the second takes 2 to complete the next
    // value and keeps the other 3.
    if (array.partialBytes > 0) {
        const std::size_t taken = std::min(count, size - array.partialBytes);
        std::memcpy(array.partial + array.partialBytes, bytes, taken);
        array.partialBytes += taken;
        bytes += taken;
        count -= taken;
        // Even with these bytes the value is incomplete, so nothing was converted and there is
        // nothing to report.
        if (array.partialBytes < size) return;
        convertValues(array.type, array.bigEndian, array.partial, 1, to + 4 * array.filled, conversion_);
        array.partialBytes = 0;
        ++array.filled;
    }
    const std::size_t whole = count / size;
    convertValues(array.type, array.bigEndian, bytes, whole, to + 4 * array.filled, conversion_);
    array.filled += whole;
    // Always less than one value, as whole is the quotient rounded down.
    array.partialBytes = count - whole * size;
    std::memcpy(array.partial, bytes + whole * size, array.partialBytes);
    // Reports on both conversions above, since outOfRange stays in the shared conversion_.
    store(!conversion_.outOfRange);
}

// After values were converted: a value past float's range stops the read,
// naming its vertex, counted from the values the array held before.
void Reader::store(bool converted) {
    if (converted) return;
    std::uint64_t before = 0;
    // conversion_ counts through all arrays. With two arrays of 1000 values, position 1005 is
    // vertex 5 of DataArray 2.
    for (std::size_t i = 0; i + 1 < arrays_.size(); ++i) before += arrays_[i].values;
    char value[32];
    const auto written = std::to_chars(value, value + sizeof value, conversion_.outOfRangeValue);
    refuse(ConversionFailureKind::valueOutOfRange, arrayName() + ", vertex " +
                                                       std::to_string(conversion_.firstOutOfRange - before) + ": " +
                                                       std::string(value, written.ptr));
}

// Splits the text into tokens and rows. The open token and the comment flag live in the array, so
// a number or a comment may be cut between two pieces.
void Reader::putAscii(const char* text, std::size_t length) {
    Array& array = this->array();
    // stopped() is asked at each character because endToken() and endLine() can refuse in the
    // middle of a piece.
    for (std::size_t i = 0; i < length && !stopped(); ++i) {
        const char c = text[i];
        if (array.inComment) {
            if (c == '\n') {
                array.inComment = false;
                // The line break that ends a comment also ends the row in front of it: "1 2 # x"
                // is a row of two values.
                endLine();
            }
            continue;
        }
        if (c == '#') {
            endToken();
            array.inComment = true;
        } else if (c == '\n') {
            endToken();
            endLine();
        } else if (isBlank(c)) {
            // Several blanks in a row do no harm, as endToken() ignores an empty token.
            endToken();
        } else if (array.token.size() < 128) {
            array.token.push_back(c);
        } else {
            // The limit keeps a payload without any blanks from growing the token without end.
            return bad("its ASCII data hold a token of more than 128 characters");
        }
    }
}

// nibabel reads ASCII data as rows of numbers, each of as many as the
// first: a row of another count is refused.
void Reader::endLine() {
    Array& array = this->array();
    // Empty lines and lines of comment alone hold no tokens and are passed over, so they do not
    // count as rows of another length.
    if (array.lineTokens == 0 || stopped()) return;
    // "1 2 3" followed by "4 5 6" is accepted, and followed by "4 5" it is refused. The rows do
    // not affect where values go; they are stored in the order read.
    if (array.firstLineTokens < 0) array.firstLineTokens = array.lineTokens;
    else if (array.lineTokens != array.firstLineTokens)
        return bad("its ASCII data have rows of " + std::to_string(array.firstLineTokens) + " and of " +
                   std::to_string(array.lineTokens) + " values");
    array.lineTokens = 0;
}

void Reader::endToken() {
    Array& array = this->array();
    if (array.token.empty() || stopped()) return;
    // Cleared on the way out, its room kept for the next token.
    struct Clear {
        // The destructor does the clearing because the function has many ways out. The sentences
        // below quote the token before it runs.
        std::string& token;
        ~Clear() { token.clear(); }
    } clear{array.token};
    const std::string& token = array.token;
    ++array.lineTokens;
    // Tested before the value is written, so a surplus number does not reach the memory behind the
    // block.
    if (array.filled >= array.values)
        return bad("its data hold more than the " + std::to_string(array.values) + " values its dimensions say");
    const char* from = token.data();
    const char* to = from + token.size();
    // from_chars() takes no plus. The plus is left in place in "+-5" and in a lone "+", so both
    // fail below.
    if (*from == '+' && to - from > 1 && from[1] != '-') ++from;
    unsigned char* out = reinterpret_cast<unsigned char*>(array.block.get()) + 4 * array.filled;
    const auto notNumber = [&] {
        return "vertex " + std::to_string(array.filled) + ": '" + token + "' is no " + numericTypeName(array.type) +
               " value";
    };
    // Stays true for whole types: the largest 64-bit integer, about 1.8e19, is far below float's
    // limit of about 3.4e38.
    bool converted = true;
    if (isWholeType(array.type)) {
        // Whole numbers only, within the type's range: numpy would take a
        // fraction or a NaN through a float and make up an integer.
        const std::size_t size = numericTypeSize(array.type);
        const bool isSigned = array.type == NumericType::int8 || array.type == NumericType::int16 ||
                              array.type == NumericType::int32 || array.type == NumericType::int64;
        if (isSigned) {
            long long value = 0;
            const auto read = std::from_chars(from, to, value);
            // For int16 this is 2^15 - 1 = 32767, and the test below allows down to -32768. Eight
            // bytes are treated apart because the shift by 63 does not fit a long long.
            const long long most = size == 8 ? std::numeric_limits<long long>::max() : (1LL << (8 * size - 1)) - 1;
            if (read.ec != std::errc() || read.ptr != to || value > most || value < -most - 1)
                return bad(notNumber());
            convertWhole(value, out, conversion_);
        } else {
            unsigned long long value = 0;
            const auto read = std::from_chars(from, to, value);
            // For uint8 this is 255. Eight bytes are treated apart because a shift by all 64 bits
            // is undefined.
            const unsigned long long most =
                size == 8 ? std::numeric_limits<unsigned long long>::max() : (1ULL << (8 * size)) - 1;
            // A minus is refused whatever follows it, so "-0" is no unsigned value.
            if (*from == '-' || read.ec != std::errc() || read.ptr != to || value > most) return bad(notNumber());
            convertWhole(value, out, conversion_);
        }
    } else {
        double value = 0;
        // The general format takes "1.5", "2e3", "nan" and "inf", but no hexadecimal numbers.
        const auto read = std::from_chars(from, to, value, std::chars_format::general);
        // A number past double's range (from_chars leaves it unread): one
        // too small is a zero, as Python reads it; one too large is past
        // float's range as well.
        if (read.ec == std::errc::result_out_of_range && read.ptr == to) {
            // The sign of the exponent tells the two cases apart: "1e-400" becomes 0 and "1e400"
            // is refused. Within 128 characters a number cannot get below double's range without a
            // negative exponent. The search relies on the zero that ends the string's data.
            if (!std::strstr(from, "e-") && !std::strstr(from, "E-"))
                return refuse(ConversionFailureKind::valueOutOfRange,
                              arrayName() + ", vertex " + std::to_string(array.filled) + ": " + token);
            value = *from == '-' ? -0.0 : 0.0;
        } else if (read.ec != std::errc() || read.ptr != to) {
            return bad(notNumber());
        }
        converted = convertValue(array.type, value, out, conversion_);
    }
    ++array.filled;
    store(converted);
}

void Reader::end(const XML_Char* name) {
    if (stopped()) return;
    // The element is removed before the tests below, so open_ then ends with its parent.
    if (!open_.empty()) open_.pop_back();
    if (std::strcmp(name, "Name") == 0 || std::strcmp(name, "Value") == 0) {
        collecting_ = nullptr;
    } else if (std::strcmp(name, "Label") == 0) {
        collecting_ = nullptr;
        // Workbench writes its label for "no label", key 0 named ???, into
        // every file: that one alone labels nothing.
        if (!options_.labelKeys && !(labelKey_ == "0" && stripped(entryValue_) == "???"))
            refuse(ConversionFailureKind::labels, "a LabelTable");
    } else if (std::strcmp(name, "MD") == 0) {
        const std::string key = stripped(entryName_);
        // At the end of an MD the stack is GIFTI, DataArray, MetaData for an array's entry, where
        // the last but one is DataArray. For the file's own metadata it is only GIFTI, MetaData.
        const bool ofArray = open_.size() >= 3 && open_[open_.size() - 2] == "DataArray";
        // Array metadata may come before or after the data, because name and fields are used only
        // after the whole parse. A repeated key replaces the earlier value.
        if (ofArray && key == "Name") array().name = stripped(entryValue_);
        else if (ofArray && key == mapKey) array().fields = stripped(entryValue_);
        else if (!ofArray && key == headerKey) header_ = stripped(entryValue_);
    } else if (std::strcmp(name, "Data") == 0) {
        endData();
    } else if (std::strcmp(name, "DataArray") == 0) {
        if (!array().hasData) bad("it has no <Data>");
    } else if (std::strcmp(name, "GIFTI") == 0) {
        // start() refuses any element after this point.
        rootEnded_ = true;
        if (expectedArrays_ >= 0 && expectedArrays_ != static_cast<long long>(arrays_.size()))
            refuse(ConversionFailureKind::badGiftiData, "its NumberOfDataArrays says " +
                                                            std::to_string(expectedArrays_) + ", yet it has " +
                                                            std::to_string(arrays_.size()));
    }
}

// Flushes what the decoders still hold and requires the exact count. Too much data was already
// refused while it arrived, so what remains to be found here is mostly too little.
void Reader::endData() {
    inData_ = false;
    Array& array = this->array();
    switch (array.encoding) {
    case Encoding::external: return readExternal();
    case Encoding::ascii:
        // The last number and the last row may end with the payload and without a line break, so
        // both are closed here, the token first because it counts towards the row.
        endToken();
        endLine();
        if (stopped()) return;
        if (array.filled != array.values)
            return bad("its data hold " + std::to_string(array.filled) + " values where its dimensions say " +
                       std::to_string(array.values));
        return;
    case Encoding::base64:
    case Encoding::gzip: {
        const int tail = array.held + array.padding;
        // A last group is either two characters with "==" or three with "=". One character has six
        // bits, which make no byte, so it is refused with any padding.
        if (tail % 4 != 0 || array.held == 1 || array.padding > 2) return bad("its base64 payload is cut short");
        if (array.held > 1) {
            unsigned char bytes[2];
            // Puts the bits where a full group has them, 12 places up for two characters and 6 for
            // three. "TWE=" gives 4D and 61, and held - 1 is the number of bytes to use.
            const unsigned bits = array.bits << (6 * (4 - array.held));
            bytes[0] = static_cast<unsigned char>(bits >> 16);
            bytes[1] = static_cast<unsigned char>(bits >> 8);
            decoded(bytes, static_cast<std::size_t>(array.held - 1));
            if (stopped()) return;
        }
        // Asked only after the short group went through decoded(), as its bytes may be the last of
        // the zlib stream.
        if (array.encoding == Encoding::gzip && !array.zlibEnded) return bad("its zlib stream is cut short");
        // Frees zlib's memory now; otherwise each array would keep its own until the import ends.
        array.zlib.reset();
        const std::uint64_t expected = array.values * numericTypeSize(array.type);
        // Equality here also means that no part of a value is left over and that filled has
        // reached values.
        if (array.bytesSeen != expected)
            return bad("its data hold " + std::to_string(array.bytesSeen) + " bytes where its dimensions say " +
                       std::to_string(expected));
        return;
    }
    }
}

// Whether a name is absolute: from the root, or with a drive.
bool isAbsolute(const std::string& name) {
    // A backslash or a colon in second place counts on every platform, so "C:x" is absolute on
    // Linux too.
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

// Whether a relative external name stays in the GIFTI file's folder: no
// part of it is "..".
bool staysInFolder(const std::string& name) {
    if (name.empty() || isAbsolute(name)) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        // Whole parts are compared: "a/../b" is refused, while "..a/b" and "a..b" pass. Both kinds
        // of slash separate parts.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Called at the end of the Data element. The tests run from the name to the file's length, and
// memory for the values is taken only after the last of them.
void Reader::readExternal() {
    Array& array = this->array();
    const std::string& named = array.externalName;
    if (named.empty()) return bad("its data are in an external file, yet it names none");
    if (input_.path() == "-")
        return bad("its data are in the external file " + named +
                   ", which standard input has no folder to find beside it");
    // Decided from the name alone, before anything is opened. Without externalAnywhere an absolute
    // name is refused, even one that leads into the same folder.
    if (!options_.externalAnywhere && !staysInFolder(named))
        return refuse(ConversionFailureKind::externalOutside, arrayName() + " names " + named);
    const std::string path = isAbsolute(named) ? named : folderPart(input_.path()) + named;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str()), std::fclose);
    if (!file)
        return bad("its external data file " + named +
                   (errno == EINVAL ? " is no regular file" : " cannot be opened"));
    const std::uint64_t bytes = array.values * numericTypeSize(array.type);
    const std::int64_t size = openFileSize(file.get());
    // The offset is subtracted from the size, after the test that it is not larger, because adding
    // it to bytes could overflow. A file of 500 bytes with offset 100 has room for 400 bytes of
    // values. Bytes behind the values are ignored.
    if (size < 0 || static_cast<std::uint64_t>(size) < static_cast<std::uint64_t>(array.externalOffset) ||
        static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(array.externalOffset) < bytes)
        return bad("its external data file " + named + " is too short");
    if (!seekFile(file.get(), array.externalOffset)) return bad("its external data file " + named + " cannot be read");
    array.block = input_.context().newValueBlock(arrays_.size() - 1, static_cast<std::size_t>(array.values));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[pieceBytes]);
    std::uint64_t left = bytes;
    // The loop also ends when putBytes() refuses a value past float's range; the refusal is then
    // already in result_.
    while (left > 0 && !stopped()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, pieceBytes));
        const std::size_t got = std::fread(buffer.get(), 1, want, file.get());
        // The length was checked above, so this happens only if the file shrank meanwhile or a
        // read failed.
        if (got == 0) return bad("its external data file " + named + " is too short");
        putBytes(buffer.get(), got);
        left -= got;
    }
}

// Runs the whole parse and fills the record only when all of it succeeded. Until then the values
// belong to arrays_.
SMPResult Reader::read() {
    const std::string& path = input_.path();
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), started, ended);
    XML_SetCharacterDataHandler(parser_.get(), characters);
    for (;;) {
        // The input is read straight into expat's own buffer, which saves a copy of each piece.
        void* buffer = XML_GetBuffer(parser_.get(), static_cast<int>(pieceBytes));
        if (!buffer) throw std::bad_alloc();
        const std::size_t got = input_.read(buffer, pieceBytes);
        if (input_.failed()) return input_.readFailure();
        // Only an empty read is the end: a stream may return fewer bytes than asked for and still
        // have more.
        const bool last = got == 0;
        if (XML_ParseBuffer(parser_.get(), static_cast<int>(got), last) == XML_STATUS_ERROR) {
            // A refusal stops expat, which then reports an aborted parse. The kept refusal is the
            // real reason and goes before expat's message.
            if (!result_) return result_;
            return conversionRefusal(ConversionFailureKind::notXml, path.c_str(),
                                     std::string(XML_ErrorString(XML_GetErrorCode(parser_.get()))) + " at line " +
                                         std::to_string(XML_GetCurrentLineNumber(parser_.get())));
        }
        if (last) break;
    }
    if (!result_) return result_;
    if (!rootIsGifti_) return conversionRefusal(ConversionFailureKind::notXml, path.c_str(), "no root element");
    notes_.roundedValues += conversion_.rounded;
    std::vector<ForeignMap> maps(arrays_.size());
    record_.maps.resize(arrays_.size());
    for (std::size_t i = 0; i < arrays_.size(); ++i) {
        maps[i].name = std::move(arrays_[i].name);
        maps[i].fields = std::move(arrays_[i].fields);
        // The block is moved and not copied, so the values are in memory once.
        record_.maps[i].values = std::move(arrays_[i].block);
    }
    SMPFile counts;
    // A file without arrays has no length of its own. The count then comes from its header entry
    // if that can be decoded, and is 0 otherwise.
    record_.vertexCount = !arrays_.empty()                                         ? static_cast<std::int32_t>(arrays_[0].values)
                          : !header_.empty() && decodeHeaderFields(header_, counts) ? counts.vertexCount
                                                                                     : 0;
    // startArray() has put this count through checkMapCount() at each array, ahead of the
    // narrowing cast.
    record_.mapCount = static_cast<std::int16_t>(arrays_.size());
    const SMPResult applied = applyImportFields(options_.fields, header_, maps, path, record_);
    // Passed on whether or not the fields could be applied.
    notes_.cutTexts = record_.cutTexts;
    return applied;
}

}  // namespace

SMPResult importGifti(ForeignInput& input, const ImportOptions& options, SMPFile& record, ImportNotes& notes) {
    // The record is emptied at the start and after each failure, so a caller finds either a
    // complete import or an empty record.
    record = SMPFile();
    try {
        Reader reader(input, options, record, notes);
        SMPResult result = reader.read();
        if (!result) record = SMPFile();
        return result;
    } catch (const std::bad_alloc&) {
        // The Reader and the blocks it held are already gone here, so the memory is free again
        // when the failure is made.
        record = SMPFile();
        return conversionFailure(SMPFailureKind::outOfMemory, input.path().c_str(), SMPOperation::reading);
    }
}
