// Reading CIFTI-2 dense scalars in one pass over a ForeignInput: the NIfTI-2
// header (convert/nifti2_header.h), the extensions in turn, of which the
// CIFTI one's XML is parsed with expat (the scalar axis: named maps; the
// brain-model axis: surface models), and the values from vox_offset on,
// turned into 32-bit floats (convert/foreign_values.h). Nothing is sought:
// bytes before the values are skipped by reading them, so the input may be
// a pipe.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <expat.h>
#include <memory>
#include <new>

#include "convert/cifti_names.h"
#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/foreign_input.h"
#include "convert/foreign_values.h"
#include "convert/import_fields.h"
#include "convert/nifti2_header.h"
#include "convert/smp_fields.h"
#include "merge/merge_rules.h"
#include "smp/smp_layout.h"

namespace {

// One map of the scalar axis as the XML callbacks gather it: the element's start adds an empty
// entry, and its name and metadata are filled in when the elements inside it end.
struct NamedMap {
    std::string name;
    std::vector<std::pair<std::string, std::string>> metadata;
};

// The numbers start at -1, which number() also gives for a missing or malformed attribute, so
// checkMatrix refuses an incomplete model through its ordinary range checks. The indices stay as
// text until everyVertex reads them.
struct BrainModel {
    long long offset = -1, count = -1, surfaceVertices = -1;
    std::string modelType, structure, indices;
};

// A dimension of -1 matches neither axis that checkMatrix looks for, so such an axis is ignored.
struct Axis {
    int dimension = -1;
    std::string type;
};

const char ciftiLabelsType[] = "CIFTI_INDEX_TYPE_LABELS";

// What the CIFTI XML says, as far as dense scalars need it.
struct CiftiMatrix {
    std::vector<std::pair<std::string, std::string>> metadata;  // the matrix's
    std::vector<Axis> axes;
    // In document order, which is also the order of the values: entry m names the m-th value of
    // each vertex, and readValues relies on that.
    std::vector<NamedMap> maps;
    // In document order, which checkMatrix requires to be the order of their columns too, so that
    // the values can be read front to back, one surface after another.
    std::vector<BrainModel> models;
    bool sawCifti = false;
};

// The parse: a stack of element names, the text of the element open.
struct Parse {
    CiftiMatrix matrix;
    // The names of the elements around the current position, outermost first. endElement looks
    // upwards in it to learn what a Name, a Value or an MD belongs to.
    std::vector<std::string> open;
    std::string text, mdName, mdValue;
};

// Expat passes attributes as a flat array of name, value, name, value, closed by a null, hence the
// step of two. The result points into expat's memory, which lasts only for the callback, so
// callers copy or parse it at once.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// The whole text has to be a number: "12" gives 12, while a null, an empty text or trailing
// characters give -1. An axis that applies to dimensions "0,1" therefore gets -1, since parsing
// stops at the comma.
long long number(const char* text) {
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return *end ? -1 : value;
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Parse& parse = *static_cast<Parse*>(data);
    const std::string element = name;
    // Text gathered before a child element is dropped here, so what endElement sees is only what
    // came after the latest tag. That suits the elements read below, which hold plain text.
    parse.text.clear();
    if (element == "CIFTI") parse.matrix.sawCifti = true;
    if (element == "MatrixIndicesMap") {
        Axis axis;
        axis.dimension = static_cast<int>(number(attribute(attributes, "AppliesToMatrixDimension")));
        const char* type = attribute(attributes, "IndicesMapToDataType");
        axis.type = type ? type : "";
        parse.matrix.axes.push_back(axis);
    } else if (element == "NamedMap") {
        parse.matrix.maps.emplace_back();
    } else if (element == "BrainModel") {
        BrainModel model;
        model.offset = number(attribute(attributes, "IndexOffset"));
        model.count = number(attribute(attributes, "IndexCount"));
        model.surfaceVertices = number(attribute(attributes, "SurfaceNumberOfVertices"));
        const char* type = attribute(attributes, "ModelType");
        const char* structure = attribute(attributes, "BrainStructure");
        model.modelType = type ? type : "";
        model.structure = structure ? structure : "";
        parse.matrix.models.push_back(model);
    } else if (element == "MD") {
        // Cleared for each pair, so that an MD without a Name or a Value gives an empty text
        // instead of the one left by the pair before it.
        parse.mdName.clear();
        parse.mdValue.clear();
    }
    parse.open.push_back(element);
}

void XMLCALL endElement(void* data, const XML_Char*) {
    Parse& parse = *static_cast<Parse*>(data);
    // The stack cannot be empty here: expat reports an end only for an element whose start it
    // reported, and startElement pushed that one.
    const std::string element = parse.open.back();
    parse.open.pop_back();
    const std::string parent = parse.open.empty() ? "" : parse.open.back();
    if (element == "Name" && parent == "MD") parse.mdName = parse.text;
    else if (element == "Value" && parent == "MD") parse.mdValue = parse.text;
    else if (element == "MD" && parse.open.size() >= 2) {
        // With MD popped, the last entry is the element that wraps the pairs and the one before it
        // is their owner. In CIFTI, Matrix, MetaData, MD the stack is now CIFTI, Matrix, MetaData,
        // and the owner is Matrix. Pairs of other owners, such as a brain model, are dropped.
        const std::string& owner = parse.open[parse.open.size() - 2];
        if (owner == "Matrix") parse.matrix.metadata.emplace_back(parse.mdName, parse.mdValue);
        else if (owner == "NamedMap" && !parse.matrix.maps.empty())
            parse.matrix.maps.back().metadata.emplace_back(parse.mdName, parse.mdValue);
    } else if (element == "MapName" && !parse.matrix.maps.empty()) {
        parse.matrix.maps.back().name = parse.text;
    } else if (element == "VertexIndices" && !parse.matrix.models.empty()) {
        parse.matrix.models.back().indices = parse.text;
    }
    parse.text.clear();
}

// Expat may hand over one run of text in several calls, split at a line end, an entity or the end
// of its buffer, so the pieces are appended. The text has no closing zero; length alone bounds it.
void XMLCALL characters(void* data, const XML_Char* text, int length) {
    static_cast<Parse*>(data)->text.append(text, static_cast<std::size_t>(length));
}

// The first entry wins where a key occurs twice. A missing key and an empty value look the same to
// the caller.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& metadata, const std::string& key) {
    for (const auto& entry : metadata)
        if (entry.first == key) return entry.second;
    return "";
}

// Whether indices are the vertices 0 to count - 1, in order.
bool everyVertex(const std::string& indices, long long count) {
    // Walks the text once and stops at the first number out of place. For a count of 3, "0 1 2"
    // passes, "0 2 1" fails at its second number, and "0 1 2 3" fails at the closing check because
    // text is left over.
    const char* at = indices.c_str();
    for (long long v = 0; v < count; ++v) {
        char* end = nullptr;
        while (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r') ++at;
        // The test of end matters for vertex 0: strtoll returns 0 when it finds no digits, so an
        // empty text would otherwise pass as a first index of 0.
        if (std::strtoll(at, &end, 10) != v || end == at) return false;
        at = end;
    }
    while (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r') ++at;
    return *at == '\0';
}

// Compares what the XML says with what the binary header says, before any value block is made.
// Later steps depend on it: readCifti narrows the counts, and readValues indexes maps and models
// by position without checking again.
SMPResult checkMatrix(const CiftiMatrix& matrix, const Nifti2Header& header, const ImportOptions& options,
                      const std::string& path) {
    const Axis* scalars = nullptr;
    const Axis* models = nullptr;
    for (const Axis& axis : matrix.axes) {
        // Dimension 0 runs along dim[5], the maps, and dimension 1 along dim[6], the vertices of
        // the brain models. If two axes claim the same dimension, the later one is used.
        if (axis.dimension == 0) scalars = &axis;
        if (axis.dimension == 1) models = &axis;
    }
    // A dense label file: maps of label keys, each with a table of names
    // and colours. The keys are read as values only when asked to.
    if (scalars && scalars->type == ciftiLabelsType && !options.labelKeys)
        return conversionRefusal(ConversionFailureKind::labels, path.c_str(), "a CIFTI-2 label table");
    const bool named = scalars && (scalars->type == ciftiScalarsType || scalars->type == ciftiLabelsType);
    if (!named || !models || models->type != ciftiBrainModelsType)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(),
                      "its matrix is not one of named maps by brain models");
    const std::int64_t* dim = header.dim;
    if (dim[0] != 6 || dim[1] != 1 || dim[2] != 1 || dim[3] != 1 || dim[4] != 1)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its dimensions are not those of a CIFTI matrix");
    // readValues takes its number of maps from dim[5], while the map records are made from the
    // XML, so the two must agree or values would land in maps that do not exist.
    if (static_cast<long long>(matrix.maps.size()) != dim[5])
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                      std::to_string(matrix.maps.size()) + " named maps for " + std::to_string(dim[5]) +
                          " rows of values");
    if (numericTypeOfCode(header.datatype) == NumericType::none)
        return conversionRefusal(ConversionFailureKind::unsupportedType, path.c_str(), niftiDatatypeName(header.datatype));
    // A slope of 0 means in NIfTI that no scaling applies, so 0 and 1 both leave the values as
    // stored. Any other scaling is refused, since the values are read without applying it.
    if ((header.sclSlope != 0 && header.sclSlope != 1) || header.sclInter != 0)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "it scales its values");
    // The column at which the next model has to begin. Two models of 32492 vertices need offsets 0
    // and 32492 and leave 64984 here, which must equal dim[6]: no gap, no overlap and nothing left
    // over.
    long long next = 0;
    for (std::size_t i = 0; i < matrix.models.size(); ++i) {
        const BrainModel& model = matrix.models[i];
        const std::string which = "brain model " + std::to_string(i + 1) + " (" + model.structure + ")";
        if (model.modelType != ciftiSurfaceModel)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), which + " is no surface model");
        if (model.offset != next || model.count < 1 || model.count > maxVertexCount)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), which + " does not follow the one before it");
        // An SMP record has a value for every vertex and no list of indices, so a model that
        // leaves some out, as for a medial wall, or orders them differently cannot be stored as it
        // is.
        if (model.surfaceVertices != model.count || !everyVertex(model.indices, model.count))
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                          which + " does not hold every vertex of its surface, in order");
        next += model.count;
    }
    if (matrix.models.empty() || next != dim[6])
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                      "its brain models cover " + std::to_string(next) + " of its " + std::to_string(dim[6]) +
                          " columns of values");
    return SMPResult();
}

// The input read in order, every byte counted, for the offsets that the
// header gives.
class Reader {
public:
    // The input must not have been read before, because at() counts from here and is compared with
    // offsets from the start of the file. The reader keeps a reference, so the input has to
    // outlive it.
    explicit Reader(ForeignInput& input) : input_(input) {}

    // Reads count bytes; false at the end of the input or on a failed read.
    bool take(void* to, std::size_t count) {
        std::size_t got = 0;
        unsigned char* out = static_cast<unsigned char*>(to);
        while (got < count) {
            // A read may return fewer bytes than asked for, as a pipe does, so it is repeated
            // until the count is reached. Zero means the end or a failure, which failed() tells
            // apart.
            const std::size_t piece = input_.read(out + got, count - got);
            if (piece == 0) break;
            got += piece;
        }
        // Bytes of an incomplete read count too; readHeader uses this to see whether even the
        // first four bytes arrived.
        at_ += static_cast<std::int64_t>(got);
        return got == count;
    }

    // Appends count bytes to text, in pieces, so that a size the input does
    // not hold is never allocated whole.
    bool append(std::string& text, std::uint64_t count) {
        while (count > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 20));
            const std::size_t was = text.size();
            text.resize(was + piece);
            // On failure the text keeps the enlarged last piece, partly unfilled, so the caller
            // has to discard it.
            if (!take(&text[was], piece)) return false;
            count -= piece;
        }
        return true;
    }

    // Reads and drops count bytes.
    bool skip(std::uint64_t count) {
        unsigned char scratch[16384];
        while (count > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
            if (!take(scratch, piece)) return false;
            count -= piece;
        }
        return true;
    }

    std::int64_t at() const { return at_; }
    bool failed() const { return input_.failed(); }

private:
    ForeignInput& input_;
    std::int64_t at_ = 0;
};

// A refusal of a cut input, or its read failure when the system's read failed.
SMPResult cutShort(const Reader& reader, ForeignInput& input, const std::string& detail) {
    // A failed read also looks like an early end, so it is asked about first; otherwise an error
    // of the system would be reported as a damaged file.
    if (reader.failed()) return input.readFailure();
    return conversionRefusal(ConversionFailureKind::badCifti, input.path().c_str(), detail);
}

// The header, read and checked as far as it alone tells: a NIfTI-2 header of
// one file, with the dimensions of a dense-scalar matrix and its values
// after its header and extender (and, for a file, within it).
SMPResult readHeader(Reader& reader, ForeignInput& input, Nifti2Header& header, bool& bigEndian) {
    const std::string& path = input.path();
    unsigned char bytes[nifti2HeaderSize];
    const bool whole = reader.take(bytes, sizeof bytes);
    if (reader.failed()) return input.readFailure();
    // The order decides the message. Fewer than four bytes, or bytes without a NIfTI-2 size in
    // either byte order, mean another kind of file; only input that begins like NIfTI-2 and then
    // stops is called damaged. The count comes first so that unread bytes are not examined.
    if (reader.at() < 4 || !nifti2ByteOrder(bytes, bigEndian))
        return conversionRefusal(ConversionFailureKind::notNifti2, path.c_str());
    if (!whole) return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its header cannot be read");
    decodeNifti2Header(bytes, bigEndian, header);
    // "n+2\0", values in the same file; the four bytes after it as written,
    // or all zero as some writers leave them.
    static const char eol[4] = {'\r', '\n', '\032', '\n'};
    if (std::memcmp(header.magic, nifti2Magic, 4) != 0)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(),
                                 std::memcmp(header.magic, "ni2", 4) == 0
                                     ? "its values are in a file of their own"
                                     : "its header's signature is not n+2");
    if (std::memcmp(header.magic + 4, eol, 4) != 0 && std::memcmp(header.magic + 4, "\0\0\0\0", 4) != 0)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                                 "its header cannot be read: its signature was changed, as a text transfer does");
    const std::int64_t* dim = header.dim;
    // These limits hold for everything after: 32767 is the largest map count that the record's
    // 16-bit field can take, and the least values keep the later divisions and sizes above zero.
    if (dim[0] != 6 || dim[1] != 1 || dim[2] != 1 || dim[3] != 1 || dim[4] != 1 || dim[5] < 1 || dim[6] < 1 ||
        dim[5] > 32767 || dim[6] > maxVertexCount)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "its dimensions are not those of a dense-scalar matrix");
    const std::int64_t first = static_cast<std::int64_t>(nifti2HeaderSize + nifti2ExtenderSize);
    // A negative size stands for a length that is not known, as for a pipe. The upper check is
    // then left out, and a short input shows only when a read comes up short.
    if (header.voxOffset < first || (input.size() >= 0 && header.voxOffset > input.size()))
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its values do not begin after its header");
    return SMPResult();
}

// Reads the extensions up to the values, each size checked against where
// they begin before any of it is read; the first CIFTI one's data in xml.
SMPResult readExtensions(Reader& reader, ForeignInput& input, const Nifti2Header& header, bool bigEndian,
                         std::string& xml, bool& found) {
    const std::string& path = input.path();
    unsigned char extender[nifti2ExtenderSize];
    if (!reader.take(extender, sizeof extender)) return cutShort(reader, input, "its extensions cannot be read");
    found = false;
    // A first extender byte of zero says that no extensions follow. Otherwise the loop goes on
    // while another head fits before the values; a shorter rest is skipped below as padding.
    while (extender[0] != 0 && reader.at() + static_cast<std::int64_t>(nifti2ExtensionHead) <= header.voxOffset) {
        unsigned char head[nifti2ExtensionHead];
        if (!reader.take(head, sizeof head)) return cutShort(reader, input, "its extensions cannot be read");
        const std::int64_t size = nifti2Integer(head, bigEndian);
        const std::int32_t code = nifti2Integer(head + 4, bigEndian);
        const std::int64_t begun = reader.at() - static_cast<std::int64_t>(nifti2ExtensionHead);
        // The size counts the extension's own head, so it is measured from where the head began.
        // For one begun at 544 with values at 1056, at most 512 is accepted. This also keeps the
        // position from passing vox_offset, so the distance skipped after the loop cannot turn
        // negative.
        if (size < 16 || size % 16 != 0 || size > header.voxOffset - begun)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "an extension runs past the start of its values");
        const std::uint64_t data = static_cast<std::uint64_t>(size) - nifti2ExtensionHead;
        // Only the first CIFTI extension is kept; a second is skipped like any foreign one, since
        // two XML texts joined together would not parse.
        const bool read = code == ciftiExtensionCode && !found ? reader.append(xml, data) : reader.skip(data);
        if (!read) return cutShort(reader, input, "its extensions cannot be read");
        if (code == ciftiExtensionCode) found = true;
    }
    // What lies between the extensions and the values.
    if (!reader.skip(static_cast<std::uint64_t>(header.voxOffset - reader.at())))
        return cutShort(reader, input, "its values cannot be read in full");
    return SMPResult();
}

// Reads the values of the matrix, in pieces of whole vertices (each vertex's
// maps lie together in the file), into the surfaces' value blocks as their
// little-endian bits: FLOAT32 as it is, any other type rounded as numpy
// rounds, a finite value past the float range refused.
SMPResult readValues(Reader& reader, ForeignInput& input, const Nifti2Header& header, bool bigEndian,
                     const CiftiMatrix& matrix, std::vector<SMPFile>& surfaces, ImportNotes& notes) {
    const std::string& path = input.path();
    const NumericType type = numericTypeOfCode(header.datatype);
    const std::size_t size = numericTypeSize(type);
    const std::size_t maps = static_cast<std::size_t>(header.dim[5]);
    const std::uint64_t count = static_cast<std::uint64_t>(maps) * static_cast<std::uint64_t>(header.dim[6]);
    // Dividing the bytes present, instead of multiplying the count by the size, keeps the
    // comparison clear of overflow. readHeader has made sure that vox_offset is not past the end,
    // so the difference is not negative.
    if (input.size() >= 0 && static_cast<std::uint64_t>(input.size() - header.voxOffset) / size < count)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its values cannot be read in full");
    // About 1 MiB at a time: 64 maps of 4-byte values make 256 bytes per vertex, hence 4096
    // vertices. At least one is taken, so that the loop below always advances.
    const std::size_t pieceVertices = std::max<std::size_t>(1, (std::size_t{1} << 20) / (maps * size));
    std::vector<unsigned char> piece(pieceVertices * maps * size);
    std::vector<std::uint32_t> words(pieceVertices * maps);
    ValueConversion conversion;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        SMPFile& surface = surfaces[s];
        const std::size_t vertices = static_cast<std::size_t>(surface.vertexCount);
        // Pieces end at each surface's last vertex, so one never holds values of two surfaces. The
        // reader simply goes on from there, as checkMatrix has established that the models follow
        // one another without gaps.
        for (std::size_t first = 0; first < vertices; first += pieceVertices) {
            const std::size_t take = std::min(pieceVertices, vertices - first);
            if (!reader.take(piece.data(), take * maps * size))
                return cutShort(reader, input, "its values cannot be read in full");
            // The conversion counts values across all pieces and surfaces, so the count before
            // this piece is needed to turn the position of a refused value into one within the
            // piece.
            const std::uint64_t before = conversion.converted;
            if (!convertValues(type, bigEndian, piece.data(), take * maps,
                               reinterpret_cast<unsigned char*>(words.data()), conversion)) {
                // With 3 maps, a k of 7 is the second map (7 % 3 = 1, shown as map 2) at the third
                // vertex of the piece (7 / 3 = 2), so vertex first + 2. Maps and brain models are
                // numbered from 1 in the message, vertices from 0.
                const std::uint64_t k = conversion.firstOutOfRange - before;
                const std::size_t m = static_cast<std::size_t>(k % maps);
                // The shortest text that reads back as the value.
                char value[32];
                *std::to_chars(value, value + sizeof value - 1, conversion.outOfRangeValue).ptr = '\0';
                return conversionRefusal(ConversionFailureKind::valueOutOfRange, path.c_str(),
                                         "map " + std::to_string(m + 1) + " (" + matrix.maps[m].name + "), vertex " +
                                             std::to_string(first + k / maps) + " of brain model " +
                                             std::to_string(s + 1) + " (" + matrix.models[s].structure + "): " + value);
            }
            // Turns the order round: the file holds all maps of one vertex together, a record
            // holds all vertices of one map together.
            for (std::size_t v = 0; v < take; ++v)
                for (std::size_t m = 0; m < maps; ++m)
                    surface.maps[m].values.get()[first + v] = words[v * maps + m];
        }
    }
    notes.roundedValues += conversion.rounded;
    return SMPResult();
}

// The order matters: the extensions lie before the values and the input cannot go back, so the XML
// is parsed and every record made, with its empty blocks, before the first value is read.
SMPResult readCifti(ForeignInput& input, const ImportOptions& options, std::vector<SMPFile>& surfaces,
                    ImportNotes& notes) {
    const std::string& path = input.path();
    Reader reader(input);
    Nifti2Header header;
    bool bigEndian = false;
    SMPResult result = readHeader(reader, input, header, bigEndian);
    if (!result) return result;
    std::string xml;
    bool found = false;
    result = readExtensions(reader, input, header, bigEndian, xml, found);
    if (!result) return result;
    if (!found) return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "it has no CIFTI extension");

    // Declared before the parser, and so destroyed after it, because the parser keeps a pointer to
    // it for the callbacks.
    Parse parse;
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    // The extension's data may end in zero bytes of padding.
    const std::size_t size = std::min(xml.find('\0'), xml.size());
    // XML_Parse takes its length as an int, so a longer text is refused before the cast. The final
    // 1 marks this as the whole document, which makes an element left open an error.
    if (size > static_cast<std::size_t>(0x7FFFFFFF) ||
        XML_Parse(parser.get(), xml.data(), static_cast<int>(size), 1) == XML_STATUS_ERROR)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(),
                      std::string("its CIFTI extension is not XML (") +
                          XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    // Frees the XML's memory before the value blocks are allocated. The matrix holds its own
    // copies of the names and metadata.
    std::string().swap(xml);
    const CiftiMatrix& matrix = parse.matrix;
    if (!matrix.sawCifti) return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "its extension is no CIFTI XML");
    result = checkMatrix(matrix, header, options, path);
    if (!result) return result;
    result = checkMapCount(static_cast<long long>(matrix.maps.size()), path);
    if (!result) return result;

    const std::size_t maps = matrix.maps.size();
    for (std::size_t s = 0; s < matrix.models.size(); ++s) {
        const BrainModel& model = matrix.models[s];
        surfaces.emplace_back();
        SMPFile& record = surfaces.back();
        record.vertexCount = static_cast<std::int32_t>(model.count);
        // The cast loses nothing: checkMatrix matched this count with dim[5], which readHeader
        // limited to 32767.
        record.mapCount = static_cast<std::int16_t>(maps);
        record.maps.resize(maps);
        // Every surface gets the same map names but its own fields, looked up under a key that
        // includes the model's index. The text is empty where the file has no such entry.
        std::vector<ForeignMap> named(maps);
        for (std::size_t m = 0; m < maps; ++m) {
            named[m].name = matrix.maps[m].name;
            named[m].fields = valueOf(matrix.maps[m].metadata, modelKey(mapKey, s));
            record.maps[m].values = newValueBlock(static_cast<std::size_t>(model.count));
        }
        result = applyImportFields(options.fields, valueOf(matrix.metadata, modelKey(headerKey, s)), named, path,
                                   record);
        if (!result) return result;
        // The surface models share the maps' names: counted once.
        notes.cutTexts = std::max(notes.cutTexts, record.cutTexts);
    }
    return readValues(reader, input, header, bigEndian, matrix, surfaces, notes);
}

}  // namespace

// Fills surfaces with one record per brain model, in file order. Whatever it held is dropped
// first, and after a refusal or a lack of memory it is empty again, so a caller never meets
// records whose values were only partly read.
SMPResult importCifti(ForeignInput& input, const ImportOptions& options, std::vector<SMPFile>& surfaces,
                      ImportNotes& notes) {
    surfaces.clear();
    try {
        const SMPResult result = readCifti(input, options, surfaces, notes);
        if (!result) surfaces.clear();
        return result;
    } catch (const std::bad_alloc&) {
        surfaces.clear();
        return conversionFailure(SMPFailureKind::outOfMemory, input.path().c_str(), SMPOperation::reading);
    }
}

// Joins the records of importCifti into one, as a merge of SMP files would. On success the
// surfaces keep their fields but have given up their value blocks; on a refusal neither they nor
// merged are changed.
SMPResult mergeSurfaces(std::vector<SMPFile>& surfaces, SMPFile& merged) {
    std::vector<SMPShape> shapes;
    for (const SMPFile& surface : surfaces) shapes.push_back(shapeOf(surface));
    // The pointers are taken in a loop of their own, once shapes has stopped growing, since
    // push_back may move its elements.
    std::vector<const SMPShape*> inputs;
    for (const SMPShape& shape : shapes) inputs.push_back(&shape);
    if (inputs.empty() || checkMergeable(inputs))
        return conversionRefusal(ConversionFailureKind::badArguments, nullptr,
                                 "its surface models cannot be merged: their maps differ in type");
    const OutputPlan plan = mergePlan(inputs);
    const SMPFile& fields = surfaces[plan.fields];
    merged = SMPFile();
    merged.version = fields.version;
    merged.vertexCount = plan.vertexCount;
    merged.mapCount = fields.mapCount;
    merged.surfaceFileName = plan.surfaceFileName;
    const std::int16_t version = merged.version;
    for (std::size_t m = 0; m < fields.maps.size(); ++m) {
        merged.maps.emplace_back();
        // Encoding and decoding the fields copies them without the values, which are left to the
        // new block below.
        decodeMapFields(encodeMapFields(version, fields.maps[m]), version, merged.maps.back());
        ValueBlock block = newValueBlock(static_cast<std::size_t>(plan.vertexCount));
        std::size_t at = 0;
        for (const ValuePiece& piece : plan.pieces) {
            // Pieces are laid end to end in the plan's order: with pieces of 3 and then 2
            // vertices, at goes from 0 to 3 to 5. Both at and piece.first count values, not bytes.
            std::memcpy(block.get() + at, surfaces[piece.input].maps[m].values.get() + piece.first,
                        static_cast<std::size_t>(piece.count) * sizeof(std::uint32_t));
            at += static_cast<std::size_t>(piece.count);
        }
        // Moved in before the sources are released map by map, so that beyond the values
        // themselves only about one map's worth of extra memory is needed, not a second copy of
        // everything.
        merged.maps.back().values = std::move(block);
        // The surfaces' blocks of this map are in the merged one now.
        for (SMPFile& surface : surfaces) surface.maps[m].values.reset();
    }
    return SMPResult();
}
