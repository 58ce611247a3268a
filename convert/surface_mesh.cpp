// Reading a GIFTI surface: expat parses the document, the <Data> of the
// first POINTSET and the first TRIANGLE array is kept as text and decoded at
// its end (ASCII numbers, Base64, Base64 of a zlib stream); every other
// array is passed over.
#include "convert/surface_mesh.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <memory>
#include <new>
#include <zlib.h>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "platform/files.h"

namespace {

// Turns a GIFTI document into a SurfaceMesh in one streaming pass. readSurfaceMesh makes a
// MeshReader, whose read feeds the file to expat piece by piece; expat calls back into start,
// characters and end. start decides whether an element's text is wanted and points collecting_ at
// the string to fill; end stops the collecting and passes a finished array to decode, which writes
// the mesh. A refusal within a callback cannot be returned through expat, so it waits in problem_
// until read makes a result of it. Triangle indices are compared with the vertex count only after
// the whole document, as the two arrays may come in either order.
enum class Role { none, points, triangles };

// The DataArray being read: its attributes as start found them and the undecoded text of its Data.
// A role of none makes start and end ignore the contents.
struct MeshArray {
    Role role = Role::none;
    std::string type, encoding, order;
    bool bigEndian = false;
    long long rows = 0, columns = 0;
    std::string data;
};

// Expat gives attributes as name, value, name, value and a closing null pointer, hence the step of
// two.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// Gives -1 for a missing attribute, one without a number or one too large for long long, so that
// decode refuses it as a dimension. Leading blanks are skipped by hand because from_chars does not
// skip them: " 12" gives 12.
long long whole(const char* text) {
    if (!text) return -1;
    long long value = -1;
    const char* end = text + std::strlen(text);
    while (text < end && *text == ' ') ++text;
    const auto read = std::from_chars(text, end, value);
    return read.ec == std::errc() ? value : -1;
}

// Collects six bits per character and emits three bytes for every four characters. Whitespace is
// passed over, since the text may be broken into lines; any other character outside the alphabet
// fails the whole text.
bool base64Decoded(const std::string& text, std::string& bytes) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned bits = 0;
    int held = 0;
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') break;
        const std::size_t value = alphabet.find(c);
        if (value == std::string::npos) return false;
        bits = bits << 6 | static_cast<unsigned>(value);
        if (++held == 4) {
            bytes.push_back(static_cast<char>(bits >> 16));
            bytes.push_back(static_cast<char>(bits >> 8));
            bytes.push_back(static_cast<char>(bits));
            held = 0;
            bits = 0;
        }
    }
    // One leftover character holds six bits, too few for a byte. Two give one byte and three give
    // two: "TWE=" leaves 18 bits in hand, 79236, of which the shift by 10 gives 77 ('M') and the
    // shift by 2 gives, in its low eight bits, 97 ('a').
    if (held == 1) return false;
    if (held >= 2) bytes.push_back(static_cast<char>(bits >> (6 * held - 8)));
    if (held == 3) bytes.push_back(static_cast<char>(bits >> 2));
    return true;
}

// Succeeds only when the stream ends exactly at expected bytes. A shorter one leaves avail_out
// above 0, and a longer one runs out of room before Z_STREAM_END. The output is sized beforehand,
// so the stream cannot make it grow.
bool inflated(const std::string& packed, std::size_t expected, std::string& bytes) {
    bytes.assign(expected, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(&bytes[0]);
    stream.avail_out = static_cast<uInt>(expected);
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole;
}

// Serves one file: the parser and the flags are not reset after read. It keeps references to path
// and mesh, so both must outlive it, and a failed read can leave the mesh partly filled.
class MeshReader {
public:
    MeshReader(const std::string& path, SurfaceMesh& mesh)
        : path_(path), mesh_(mesh), parser_(XML_ParserCreate(nullptr), XML_ParserFree) {}

    SMPResult read(const SMPContext& context);

private:
    static void XMLCALL started(void* data, const XML_Char* name, const XML_Char** attributes) {
        static_cast<MeshReader*>(data)->start(name, attributes);
    }
    static void XMLCALL ended(void* data, const XML_Char* name) { static_cast<MeshReader*>(data)->end(name); }
    // Expat may deliver one element's text in several calls, so each piece is appended.
    static void XMLCALL characters(void* data, const XML_Char* text, int length) {
        MeshReader& reader = *static_cast<MeshReader*>(data);
        if (reader.collecting_) reader.collecting_->append(text, static_cast<std::size_t>(length));
    }

    void start(const XML_Char* name, const XML_Char** attributes) {
        const std::string element = name;
        depth_.push_back(element);
        if (element == "DataArray") {
            // A fresh array drops the previous one's text and role. The role is set only while no
            // array of that kind has been decoded, which is how the first of each wins.
            array_ = MeshArray();
            const char* intent = attribute(attributes, "Intent");
            const std::string kind = intent ? intent : "";
            if (kind == "NIFTI_INTENT_POINTSET" && !havePoints_) array_.role = Role::points;
            if (kind == "NIFTI_INTENT_TRIANGLE" && !haveTriangles_) array_.role = Role::triangles;
            const char* type = attribute(attributes, "DataType");
            const char* encoding = attribute(attributes, "Encoding");
            const char* order = attribute(attributes, "ArrayIndexingOrder");
            const char* endian = attribute(attributes, "Endian");
            array_.type = type ? type : "";
            // An absent encoding or order is given a default here, whereas an absent DataType
            // stays empty and is refused by decode.
            array_.encoding = encoding ? encoding : "GZipBase64Binary";
            array_.order = order ? order : "RowMajorOrder";
            array_.bigEndian = endian && std::strcmp(endian, "BigEndian") == 0;
            array_.rows = whole(attribute(attributes, "Dim0"));
            array_.columns = whole(attribute(attributes, "Dim1"));
            // Any other number of dimensions is made to fail decode's test for three columns.
            if (whole(attribute(attributes, "Dimensionality")) != 2) array_.columns = -1;
        } else if (element == "Data" && array_.role != Role::none) {
            collecting_ = &array_.data;
        } else if ((element == "Name" || element == "Value") && depth_.size() == 4 && depth_[1] == "MetaData") {
            // Index 0 holds the Name and 1 the Value. Depth 4 below a MetaData at depth 2 means
            // the document's own metadata; an entry within a DataArray lies one level deeper and
            // is not collected.
            entry_[element == "Value"].clear();
            collecting_ = &entry_[element == "Value"];
        }
    }

    void end(const XML_Char* name) {
        const std::string element = name;
        depth_.pop_back();
        collecting_ = nullptr;
        // The element is already popped, so an MD at depth 3 leaves 2 here. Its Name and Value
        // have both ended by now, in whichever order they came.
        if (element == "MD" && depth_.size() == 2 && entry_[0] == "AnatomicalStructurePrimary")
            mesh_.structure = entry_[1];
        if (element == "DataArray" && array_.role != Role::none && problem_.empty()) decode();
    }

    // Keeps the first problem, since expat may still make some calls after being stopped. Stopping
    // makes XML_ParseBuffer return an error, which read tells from a real XML error by problem_
    // being set.
    void refuse(const std::string& problem) {
        if (problem_.empty()) problem_ = problem;
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    void decode();

    const std::string& path_;
    SurfaceMesh& mesh_;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser_;
    std::vector<std::string> depth_;
    MeshArray array_;
    std::string* collecting_ = nullptr;
    std::string entry_[2];
    bool havePoints_ = false, haveTriangles_ = false;
    std::string problem_;
};

void MeshReader::decode() {
    const bool points = array_.role == Role::points;
    const char* what = points ? "its POINTSET array" : "its TRIANGLE array";
    // Bounds the rows before anything is multiplied or allocated from them. The 3LL has the
    // product computed in long long.
    if (array_.columns != 3 || array_.rows < 0 || array_.rows > maxVertexCount * 3LL)
        return refuse(std::string(what) + " is not n x 3");
    const bool wide = array_.type == "NIFTI_TYPE_FLOAT64";
    if (points ? array_.type != "NIFTI_TYPE_FLOAT32" && !wide
               : array_.type != "NIFTI_TYPE_INT32" && array_.type != "NIFTI_TYPE_UINT32")
        return refuse(std::string(what) + " holds " + (array_.type.empty() ? "no DataType" : array_.type));
    const std::size_t count = static_cast<std::size_t>(array_.rows) * 3;
    const std::size_t size = wide ? 8 : 4;
    // Doubles hold every 32-bit integer and float exactly, so one buffer serves all the accepted
    // types.
    std::vector<double> values(count);
    if (array_.encoding == "ASCII") {
        const char* at = array_.data.c_str();
        const char* const end = at + array_.data.size();
        std::size_t filled = 0;
        while (true) {
            while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) ++at;
            if (at == end) break;
            // Tested before the store, so that a surplus value is never written past the end of
            // values.
            if (filled == count) return refuse(std::string(what) + " holds more values than its dimensions say");
            const auto read = std::from_chars(at, end, values[filled++]);
            if (read.ec != std::errc()) return refuse(std::string(what) + " holds a token that is no number");
            at = read.ptr;
        }
        if (filled != count) return refuse(std::string(what) + " holds fewer values than its dimensions say");
    } else {
        std::string bytes;
        if (!base64Decoded(array_.data, bytes)) return refuse(std::string(what) + " is not base64");
        if (array_.encoding == "GZipBase64Binary") {
            std::string packed;
            packed.swap(bytes);
            // The expected size comes from the dimensions: 10 rows of 32-bit values make 10 * 3 *
            // 4 = 120 bytes.
            if (!inflated(packed, count * size, bytes)) return refuse(std::string(what) + " is no zlib stream of its size");
        } else if (array_.encoding != "Base64Binary") {
            return refuse(std::string(what) + " is in the encoding " + array_.encoding + ", which is not read here");
        }
        // For plain Base64Binary this is the only check of the length, and the loop below relies
        // on it to stay within bytes.
        if (bytes.size() != count * size) return refuse(std::string(what) + " holds another number of bytes than its dimensions say");
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char b[8];
            std::memcpy(b, &bytes[i * size], size);
            // Reverses the bytes of one value: 00 00 01 02 becomes 02 01 00 00, which a
            // little-endian machine reads as 258.
            if (array_.bigEndian)
                for (std::size_t j = 0; j < size / 2; ++j) std::swap(b[j], b[size - 1 - j]);
            if (wide) std::memcpy(&values[i], b, 8);
            else if (points) {
                float f;
                std::memcpy(&f, b, 4);
                values[i] = f;
            } else if (array_.type == "NIFTI_TYPE_INT32") {
                std::int32_t n;
                std::memcpy(&n, b, 4);
                values[i] = n;
            } else {
                std::uint32_t n;
                std::memcpy(&n, b, 4);
                values[i] = n;
            }
        }
    }
    // Rows of three, whatever the order they are stored in.
    const bool columnMajor = array_.order == "ColumnMajorOrder";
    const std::size_t rows = static_cast<std::size_t>(array_.rows);
    // With two rows stored by columns the values run x0 x1 y0 y1 z0 z1, so row 1, column 0 is at 0
    // * 2 + 1 = 1; stored by rows it is at 1 * 3 + 0 = 3.
    const auto at = [&](std::size_t row, std::size_t column) {
        return columnMajor ? values[column * rows + row] : values[row * 3 + column];
    };
    if (points) {
        havePoints_ = true;
        mesh_.points.resize(count);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < 3; ++c) mesh_.points[r * 3 + c] = static_cast<float>(at(r, c));
    } else {
        haveTriangles_ = true;
        mesh_.triangles.resize(count);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < 3; ++c) {
                const double index = at(r, c);
                // ASCII text can yield fractions, NaN or infinity. NaN differs from its own floor
                // and infinity exceeds the bound, so neither reaches the cast.
                if (index < 0 || index != std::floor(index) || index > 4294967295.0)
                    return refuse("its TRIANGLE array holds a vertex index that is no whole number from 0 on");
                mesh_.triangles[r * 3 + c] = static_cast<std::uint32_t>(index);
            }
    }
}

SMPResult MeshReader::read(const SMPContext& context) {
    (void)context;
    if (!parser_) throw std::bad_alloc();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path_.c_str()), std::fclose);
    if (!file) return conversionFailure(SMPFailureKind::cannotOpen, path_.c_str(), SMPOperation::reading, errno);
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), started, ended);
    XML_SetCharacterDataHandler(parser_.get(), characters);
    const std::size_t pieceBytes = std::size_t{1} << 16;
    for (;;) {
        void* buffer = XML_GetBuffer(parser_.get(), static_cast<int>(pieceBytes));
        if (!buffer) throw std::bad_alloc();
        const std::size_t got = std::fread(buffer, 1, pieceBytes, file.get());
        if (std::ferror(file.get()))
            return conversionFailure(SMPFailureKind::fileError, path_.c_str(), SMPOperation::reading, errno);
        // An empty read is the end of the file. It is still passed to expat as the final piece,
        // which is how a document cut short is noticed.
        const bool last = got == 0;
        if (XML_ParseBuffer(parser_.get(), static_cast<int>(got), last) == XML_STATUS_ERROR) {
            if (!problem_.empty()) break;
            return conversionRefusal(ConversionFailureKind::badMesh, path_.c_str(),
                                     std::string("it is not XML (") + XML_ErrorString(XML_GetErrorCode(parser_.get())) +
                                         " at line " + std::to_string(XML_GetCurrentLineNumber(parser_.get())) + ")");
        }
        if (last) break;
    }
    if (!problem_.empty()) return conversionRefusal(ConversionFailureKind::badMesh, path_.c_str(), problem_);
    if (!havePoints_ || !haveTriangles_)
        return conversionRefusal(ConversionFailureKind::badMesh, path_.c_str(),
                                 std::string("it has no ") + (havePoints_ ? "TRIANGLE" : "POINTSET") +
                                     " array (a GIFTI surface, .surf.gii, has both)");
    // Every index must be below the vertex count, so that users of the mesh can look up points
    // without testing; with 100 vertices, 99 is the last one accepted.
    const std::size_t vertices = mesh_.vertexCount();
    for (std::uint32_t index : mesh_.triangles)
        if (index >= vertices)
            return conversionRefusal(ConversionFailureKind::badMesh, path_.c_str(),
                                     "its triangles name vertex " + std::to_string(index) + " of its " +
                                         std::to_string(vertices));
    return SMPResult();
}

}  // namespace

SMPResult readSurfaceMesh(const std::string& path, const SMPContext& context, SurfaceMesh& mesh) {
    mesh = SurfaceMesh();
    try {
        MeshReader reader(path, mesh);
        SMPResult result = reader.read(context);
        // Clears whatever was decoded before the failure, so a caller gets either a whole mesh or
        // an empty one.
        if (!result) mesh = SurfaceMesh();
        return result;
    } catch (const std::bad_alloc&) {
        mesh = SurfaceMesh();
        return conversionFailure(SMPFailureKind::outOfMemory, path.c_str(), SMPOperation::reading);
    }
}
