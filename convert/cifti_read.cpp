// Reading CIFTI-2 dense scalars: the NIfTI-2 library reads the header, the
// extensions and the values (in the machine's byte order); expat reads the
// CIFTI XML of the extension, of which the scalar axis (named maps) and the
// brain-model axis (surface models) are taken.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <memory>
#include <new>
#include <nifti2_io.h>

#include "convert/cifti_names.h"
#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/format_libraries.h"
#include "convert/import_fields.h"
#include "convert/smp_fields.h"
#include "merge/merge_rules.h"
#include "platform/files.h"
#include "smp/smp_layout.h"

namespace {

using NiftiImage = std::unique_ptr<nifti_image, void (*)(nifti_image*)>;

struct NamedMap {
    std::string name;
    std::vector<std::pair<std::string, std::string>> metadata;
};

struct BrainModel {
    long long offset = -1, count = -1, surfaceVertices = -1;
    std::string modelType, structure, indices;
};

struct Axis {
    int dimension = -1;
    std::string type;
};

// What the CIFTI XML says, as far as dense scalars need it.
struct CiftiMatrix {
    std::vector<std::pair<std::string, std::string>> metadata;  // the matrix's
    std::vector<Axis> axes;
    std::vector<NamedMap> maps;
    std::vector<BrainModel> models;
    bool sawCifti = false;
};

// The parse: a stack of element names, the text of the element open.
struct Parse {
    CiftiMatrix matrix;
    std::vector<std::string> open;
    std::string text, mdName, mdValue;
};

const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

long long number(const char* text) {
    if (!text || !*text) return -1;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return *end ? -1 : value;
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Parse& parse = *static_cast<Parse*>(data);
    const std::string element = name;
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
        parse.mdName.clear();
        parse.mdValue.clear();
    }
    parse.open.push_back(element);
}

void XMLCALL endElement(void* data, const XML_Char*) {
    Parse& parse = *static_cast<Parse*>(data);
    const std::string element = parse.open.back();
    parse.open.pop_back();
    const std::string parent = parse.open.empty() ? "" : parse.open.back();
    if (element == "Name" && parent == "MD") parse.mdName = parse.text;
    else if (element == "Value" && parent == "MD") parse.mdValue = parse.text;
    else if (element == "MD" && parse.open.size() >= 2) {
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

void XMLCALL characters(void* data, const XML_Char* text, int length) {
    static_cast<Parse*>(data)->text.append(text, static_cast<std::size_t>(length));
}

std::string valueOf(const std::vector<std::pair<std::string, std::string>>& metadata, const std::string& key) {
    for (const auto& entry : metadata)
        if (entry.first == key) return entry.second;
    return "";
}

// Whether indices are the vertices 0 to count - 1, in order.
bool everyVertex(const std::string& indices, long long count) {
    const char* at = indices.c_str();
    for (long long v = 0; v < count; ++v) {
        char* end = nullptr;
        while (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r') ++at;
        if (std::strtoll(at, &end, 10) != v || end == at) return false;
        at = end;
    }
    while (*at == ' ' || *at == '\n' || *at == '\t' || *at == '\r') ++at;
    return *at == '\0';
}

// Whether the file at path begins as a NIfTI-2 file does, with the size of
// its header, 540, in either byte order; a failure if it does not.
SMPResult checkNifti2(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return conversionFailure(SMPFailureKind::cannotOpen, path.c_str(), SMPOperation::reading, errno);
    unsigned char start[4] = {};
    const bool nifti2 = std::fread(start, 1, 4, file.get()) == 4 &&
                        ((start[0] == 0x1C && start[1] == 2 && !start[2] && !start[3]) ||
                         (!start[0] && !start[1] && start[2] == 2 && start[3] == 0x1C));
    return nifti2 ? SMPResult() : conversionRefusal(ConversionFailureKind::notNifti2, path.c_str());
}

SMPResult checkMatrix(const CiftiMatrix& matrix, const nifti_image& image, const std::string& path) {
    const Axis* scalars = nullptr;
    const Axis* models = nullptr;
    for (const Axis& axis : matrix.axes) {
        if (axis.dimension == 0) scalars = &axis;
        if (axis.dimension == 1) models = &axis;
    }
    if (!scalars || !models || scalars->type != ciftiScalarsType || models->type != ciftiBrainModelsType)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(),
                      "its matrix is not one of named maps by brain models");
    if (image.dim[0] != 6 || image.dim[1] != 1 || image.dim[2] != 1 || image.dim[3] != 1 || image.dim[4] != 1)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its dimensions are not those of a CIFTI matrix");
    if (static_cast<long long>(matrix.maps.size()) != image.dim[5])
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                      std::to_string(matrix.maps.size()) + " named maps for " + std::to_string(image.dim[5]) +
                          " rows of values");
    if (image.datatype != NIFTI_TYPE_FLOAT32)
        return conversionRefusal(ConversionFailureKind::unsupportedType, path.c_str(), nifti_datatype_to_string(image.datatype));
    if ((image.scl_slope != 0 && image.scl_slope != 1) || image.scl_inter != 0)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "it scales its values");
    long long next = 0;
    for (std::size_t i = 0; i < matrix.models.size(); ++i) {
        const BrainModel& model = matrix.models[i];
        const std::string which = "brain model " + std::to_string(i + 1) + " (" + model.structure + ")";
        if (model.modelType != ciftiSurfaceModel)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), which + " is no surface model");
        if (model.offset != next || model.count < 1 || model.count > maxVertexCount)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), which + " does not follow the one before it");
        if (model.surfaceVertices != model.count || !everyVertex(model.indices, model.count))
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                          which + " does not hold every vertex of its surface, in order");
        next += model.count;
    }
    if (matrix.models.empty() || next != image.dim[6])
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(),
                      "its brain models cover " + std::to_string(next) + " of its " + std::to_string(image.dim[6]) +
                          " columns of values");
    return SMPResult();
}

// The NIfTI-2 header read by the library on its own, checked as the
// library checks it and for the dimensions of a CIFTI matrix, before the
// library makes an image of it (which, for some headers the check passes,
// overflows its stack).
SMPResult checkHeader(const std::string& path) {
    int swapped = 0;
    std::unique_ptr<nifti_2_header, void (*)(void*)> header(nifti_read_n2_hdr(path.c_str(), &swapped, 1), std::free);
    if (!header) return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its header cannot be read");
    const std::int64_t* dim = header->dim;
    if (dim[0] != 6 || dim[1] != 1 || dim[2] != 1 || dim[3] != 1 || dim[4] != 1 || dim[5] < 1 || dim[6] < 1 ||
        dim[5] > 32767 || dim[6] > maxVertexCount)
        return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "its dimensions are not those of a dense-scalar matrix");
    // The extensions must lie within the file before its values: the
    // library allocates what each one's size says before it reads it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    const std::int64_t size = file ? openFileSize(file.get()) : -1;
    const std::int64_t first = static_cast<std::int64_t>(sizeof(nifti_2_header)) + 4;
    if (size < 0 || header->vox_offset < first || header->vox_offset > size)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its values do not begin after its header");
    unsigned char extender[4] = {};
    if (!seekFile(file.get(), first - 4) || std::fread(extender, 1, 4, file.get()) != 4)
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its extensions cannot be read");
    for (std::int64_t at = first; extender[0] != 0 && at + 8 <= header->vox_offset;) {
        unsigned char bytes[4];
        if (!seekFile(file.get(), at) || std::fread(bytes, 1, 4, file.get()) != 4)
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its extensions cannot be read");
        std::uint32_t extension = static_cast<std::uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 |
                                  static_cast<std::uint32_t>(bytes[3]) << 24;
        if (swapped) extension = (extension >> 24) | ((extension >> 8) & 0xFF00) | ((extension << 8) & 0xFF0000) |
                                 (extension << 24);
        if (extension < 16 || extension % 16 != 0 || extension > static_cast<std::uint64_t>(header->vox_offset - at))
            return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "an extension runs past the start of its values");
        at += extension;
    }
    return SMPResult();
}

// Reads the values of the matrix into the surfaces' value blocks, in
// pieces of whole vertices (each vertex's maps lie together in the file),
// every value as its bits, turned to the machine's byte order.
SMPResult readValues(const std::string& path, const nifti_image& image, std::vector<SMPFile>& surfaces) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return conversionFailure(SMPFailureKind::cannotOpen, path.c_str(), SMPOperation::reading, errno);
    const std::size_t maps = static_cast<std::size_t>(image.dim[5]);
    const std::uint64_t count = static_cast<std::uint64_t>(maps) * static_cast<std::uint64_t>(image.dim[6]);
    const std::int64_t size = openFileSize(file.get());
    if (image.iname_offset < 0 || (size >= 0 && (size < image.iname_offset ||
                                                 static_cast<std::uint64_t>(size - image.iname_offset) / 4 < count)) ||
        !seekFile(file.get(), image.iname_offset))
        return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its values cannot be read in full");
    const bool swap = image.byteorder != nifti_short_order();
    const std::size_t pieceVertices = std::max<std::size_t>(1, (std::size_t{1} << 20) / (maps * 4));
    std::vector<std::uint32_t> piece(pieceVertices * maps);
    for (SMPFile& surface : surfaces) {
        const std::size_t vertices = static_cast<std::size_t>(surface.vertexCount);
        for (std::size_t first = 0; first < vertices; first += pieceVertices) {
            const std::size_t take = std::min(pieceVertices, vertices - first);
            if (std::fread(piece.data(), sizeof(std::uint32_t), take * maps, file.get()) != take * maps)
                return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its values cannot be read in full");
            for (std::size_t v = 0; v < take; ++v) {
                for (std::size_t m = 0; m < maps; ++m) {
                    std::uint32_t word = piece[v * maps + m];
                    if (swap)
                        word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
                    encodeLittleEndian(word, reinterpret_cast<unsigned char*>(surface.maps[m].values.get() + first + v));
                }
            }
        }
    }
    return SMPResult();
}

}  // namespace

SMPResult importCifti(const std::string& path, const ImportFields& fields, std::vector<SMPFile>& surfaces) {
    surfaces.clear();
    std::string why;
    if (!nifti2LibraryReady(why)) return conversionRefusal(ConversionFailureKind::libraryMissing, nullptr, why);
    try {
        SMPResult result = checkNifti2(path);
        if (!result) return result;
        NiftiImage image(nullptr, nifti_image_free);
        {
            const std::lock_guard<std::mutex> hold(nifti2LibraryLock());
            nifti_set_debug_level(0);
            result = checkHeader(path);
            if (!result) return result;
            // The header and extensions only: the library's read of the
            // values sets every value that is not finite to 0.
            image.reset(nifti_image_read(path.c_str(), 0));
        }
        if (!image) return conversionRefusal(ConversionFailureKind::badCifti, path.c_str(), "its header cannot be read");
        const nifti1_extension* extension = nullptr;
        for (int e = 0; e < image->num_ext; ++e)
            if (image->ext_list[e].ecode == ciftiExtensionCode) extension = &image->ext_list[e];
        if (!extension) return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "it has no CIFTI extension");

        Parse parse;
        std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
        if (!parser) throw std::bad_alloc();
        XML_SetUserData(parser.get(), &parse);
        XML_SetElementHandler(parser.get(), startElement, endElement);
        XML_SetCharacterDataHandler(parser.get(), characters);
        // The extension's data may end in zero bytes of padding.
        const std::size_t size = strnlen(extension->edata, static_cast<std::size_t>(extension->esize - 8));
        if (XML_Parse(parser.get(), extension->edata, static_cast<int>(size), 1) == XML_STATUS_ERROR)
            return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(),
                          std::string("its CIFTI extension is not XML (") +
                              XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
        const CiftiMatrix& matrix = parse.matrix;
        if (!matrix.sawCifti) return conversionRefusal(ConversionFailureKind::notCifti, path.c_str(), "its extension is no CIFTI XML");
        result = checkMatrix(matrix, *image, path);
        if (!result) return result;
        result = checkMapCount(static_cast<long long>(matrix.maps.size()), path);
        if (!result) return result;

        const std::size_t maps = matrix.maps.size();
        for (std::size_t s = 0; s < matrix.models.size(); ++s) {
            const BrainModel& model = matrix.models[s];
            surfaces.emplace_back();
            SMPFile& record = surfaces.back();
            record.vertexCount = static_cast<std::int32_t>(model.count);
            record.mapCount = static_cast<std::int16_t>(maps);
            record.maps.resize(maps);
            std::vector<ForeignMap> named(maps);
            for (std::size_t m = 0; m < maps; ++m) {
                named[m].name = matrix.maps[m].name;
                named[m].fields = valueOf(matrix.maps[m].metadata, modelKey(mapKey, s));
                record.maps[m].values = newValueBlock(static_cast<std::size_t>(model.count));
            }
            result = applyImportFields(fields, valueOf(matrix.metadata, modelKey(headerKey, s)), named, path, record);
            if (!result) {
                surfaces.clear();
                return result;
            }
        }
        result = readValues(path, *image, surfaces);
        if (!result) surfaces.clear();
        return result;
    } catch (const std::bad_alloc&) {
        surfaces.clear();
        return conversionFailure(SMPFailureKind::outOfMemory, path.c_str(), SMPOperation::reading);
    }
}

SMPResult mergeSurfaces(std::vector<SMPFile>& surfaces, SMPFile& merged) {
    std::vector<SMPShape> shapes;
    for (const SMPFile& surface : surfaces) shapes.push_back(shapeOf(surface));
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
        decodeMapFields(encodeMapFields(version, fields.maps[m]), version, merged.maps.back());
        ValueBlock block = newValueBlock(static_cast<std::size_t>(plan.vertexCount));
        std::size_t at = 0;
        for (const ValuePiece& piece : plan.pieces) {
            std::memcpy(block.get() + at, surfaces[piece.input].maps[m].values.get() + piece.first,
                        static_cast<std::size_t>(piece.count) * sizeof(std::uint32_t));
            at += static_cast<std::size_t>(piece.count);
        }
        merged.maps.back().values = std::move(block);
        // The surfaces' blocks of this map are in the merged one now.
        for (SMPFile& surface : surfaces) surface.maps[m].values.reset();
    }
    return SMPResult();
}

SMPResult importCiftiOutputs(const std::string& path, const ImportFields& fields, std::size_t outputs,
                             std::vector<SMPFile>& records) {
    records.clear();
    std::vector<SMPFile> surfaces;
    const SMPResult read = importCifti(path, fields, surfaces);
    if (!read) return read;
    if (outputs == 1) {
        records.resize(1);
        try {
            const SMPResult merged = mergeSurfaces(surfaces, records[0]);
            if (!merged) records.clear();
            return naming(merged, path.c_str());
        } catch (const std::bad_alloc&) {
            records.clear();
            return conversionFailure(SMPFailureKind::outOfMemory, path.c_str(), SMPOperation::merging);
        }
    }
    if (outputs != surfaces.size())
        return countedRefusal(ConversionFailureKind::outputCount, path.c_str(), static_cast<long long>(surfaces.size()),
                              static_cast<long long>(outputs));
    records = std::move(surfaces);
    return SMPResult();
}
