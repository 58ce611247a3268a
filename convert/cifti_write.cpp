// Writing CIFTI-2 dense scalars: a NIfTI-2 header (convert/nifti2_header.h),
// one extension that holds the CIFTI XML, and the values, every vertex's
// maps together as CIFTI lays them out (the maps' dimension varies fastest).
#include <cstring>
#include <new>

#include "convert/cifti_names.h"
#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_output.h"
#include "convert/nifti2_header.h"
#include "convert/smp_fields.h"
#include "convert/structures.h"
#include "convert/xml_text.h"
#include "smp/smp_layout.h"

namespace {

// For refusals that concern the arguments as a whole: no path is attached, so the detail alone has
// to say what is wrong.
SMPResult refused(const std::string& detail) {
    return conversionRefusal(ConversionFailureKind::badArguments, nullptr, detail);
}

// Builds the whole XML in memory, since the extension's size has to be known before the XML is
// written. Relies on the checks in exportCifti: surfaces is not empty, structures runs parallel to
// it, and the records have equally many maps.
std::string ciftiXml(const std::vector<CiftiSurface>& surfaces, const std::vector<std::string>& structures) {
    const SMPFile& first = *surfaces[0].record;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CIFTI Version=\"2\">\n  <Matrix>\n    <MetaData>\n";
    // The key takes the surface's index, so the header fields of several records stay apart in one
    // metadata block.
    for (std::size_t s = 0; s < surfaces.size(); ++s)
        xml += xmlMetadataEntry(modelKey(headerKey, s), encodeHeaderFields(*surfaces[s].record), "      ");
    xml += "    </MetaData>\n    <MatrixIndicesMap AppliesToMatrixDimension=\"0\" IndicesMapToDataType=\"";
    xml += ciftiScalarsType;
    xml += "\">\n";
    for (std::size_t m = 0; m < first.maps.size(); ++m) {
        xml += "      <NamedMap>\n        <MetaData>\n";
        for (std::size_t s = 0; s < surfaces.size(); ++s) {
            const SMPFile& record = *surfaces[s].record;
            // m is bounded by the first record's maps; the equal map counts checked in exportCifti
            // keep it in range for the others.
            xml += xmlMetadataEntry(modelKey(mapKey, s), encodeMapFields(record.version, record.maps[m]),
                                    "          ");
        }
        // A scalar map has one name for the whole file, so the first surface's text2 supplies it.
        xml += "        </MetaData>\n        <MapName>" + xmlEscaped(textToUtf8(first.maps[m].text2)) +
               "</MapName>\n      </NamedMap>\n";
    }
    xml += "    </MatrixIndicesMap>\n    <MatrixIndicesMap AppliesToMatrixDimension=\"1\" IndicesMapToDataType=\"";
    xml += ciftiBrainModelsType;
    xml += "\">\n";
    // Where a model's vertices start along the file's vertex dimension. Surfaces of 3 and 2
    // vertices get offsets 0 and 3, and the order must be the one in which exportCifti writes the
    // values.
    long long offset = 0;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const std::string count = std::to_string(surfaces[s].count);
        xml += "      <BrainModel IndexOffset=\"" + std::to_string(offset) + "\" IndexCount=\"" + count +
               "\" ModelType=\"" + ciftiSurfaceModel + "\" BrainStructure=\"" + ciftiStructureName(structures[s]) +
               "\" SurfaceNumberOfVertices=\"" + count + "\">\n        <VertexIndices>";
        // Indices count from 0 within the model, not from surface.first, so the second half of a
        // cut record is a surface with vertices of its own.
        for (std::int32_t v = 0; v < surfaces[s].count; ++v) {
            if (v) xml.push_back(' ');
            xml += std::to_string(v);
        }
        xml += "</VertexIndices>\n      </BrainModel>\n";
        offset += surfaces[s].count;
    }
    xml += "    </MatrixIndicesMap>\n  </Matrix>\n</CIFTI>\n";
    return xml;
}

void putInteger(ConversionOutput& output, std::int32_t value) {
    unsigned char bytes[4];
    encodeLittleEndian(value, bytes);
    output.put(bytes, sizeof bytes);
}

}  // namespace

// Checks the surfaces first, then builds the XML and the header, and begins the output after that,
// so a refusal comes before anything is written.
SMPResult exportCifti(const std::vector<CiftiSurface>& surfaces, const std::string& name,
                      const SMPContext& context) {
    if (surfaces.empty()) return refused("no surface to export");
    const SMPFile& first = *surfaces[0].record;
    std::vector<std::string> structures;
    long long vertices = 0;
    for (const CiftiSurface& surface : surfaces) {
        const SMPFile& record = *surface.record;
        if (record.mapCount != first.mapCount)
            return refused("the surfaces have " + std::to_string(first.mapCount) + " and " +
                           std::to_string(record.mapCount) + " maps: a CIFTI file needs the same maps for all");
        // The sum is taken in 64 bits because first + count could overflow 32 bits and slip past
        // the comparison.
        if (surface.first < 0 || surface.count <= 0 ||
            static_cast<long long>(surface.first) + surface.count > record.vertexCount)
            return refused("a CIFTI surface model needs one vertex or more");
        // The loops index the maps vector, while the comparison above looks at mapCount; the two
        // must agree before either can bound the other.
        if (record.maps.size() != static_cast<std::size_t>(record.mapCount)) return refused("a record without its maps");
        structures.push_back(structureNamed(surface.structure));
        if (structures.back().empty())
            return refused("'" + surface.structure + "' is no structure that Workbench knows");
        // Compares the names that structureNamed returned, not the caller's spelling. The bound s
        // + 1 leaves out the entry just added, which would match itself.
        for (std::size_t s = 0; s + 1 < structures.size(); ++s)
            if (structures[s] == structures.back())
                return conversionRefusal(ConversionFailureKind::sameStructure, nullptr,
                                         giftiStructureName(structures.back()));
        vertices += surface.count;
    }
    // Checking the first is enough, as the loop above has made the map counts equal.
    if (first.mapCount == 0) return refused("a CIFTI file needs one map or more");
    try {
        const std::string xml = ciftiXml(surfaces, structures);
        // The extension's size counts its head and is a multiple of 16: the
        // XML is followed by zero bytes up to it.
        const std::size_t extensionSize = (nifti2ExtensionHead + xml.size() + 15) / 16 * 16;
        // The size is written as a signed 32-bit integer, and this is the largest multiple of 16
        // that fits one.
        if (extensionSize > 0x7FFFFFF0u) return refused("the CIFTI XML of so many vertices is too large for a NIfTI-2 extension");
        Nifti2Header header;
        std::memcpy(header.magic, nifti2Magic, sizeof header.magic);
        header.datatype = 16;  // NIFTI_TYPE_FLOAT32
        header.bitpix = 32;
        // The leading 6 is the number of dimensions in use. Two maps over 5 vertices give 6, 1, 1,
        // 1, 1, 2, 5, 0: maps in dimension 5, vertices in dimension 6.
        const std::int64_t dims[8] = {6, 1, 1, 1, 1, first.mapCount, vertices, 0};
        std::memcpy(header.dim, dims, sizeof dims);
        // The spacing of every dimension in use is 1; that of dim[0] and of
        // the dimension past the last is 0.
        for (int d = 1; d <= 6; ++d) header.pixdim[d] = 1;
        // The values start right after the header, the extender and the padded extension, so this
        // sum must match the bytes put below.
        header.voxOffset = static_cast<std::int64_t>(nifti2HeaderSize + nifti2ExtenderSize + extensionSize);
        header.intentCode = ciftiDenseScalarIntent;
        std::memcpy(header.intentName, ciftiDenseScalarIntentName, sizeof ciftiDenseScalarIntentName);
        unsigned char headerBytes[nifti2HeaderSize];
        encodeNifti2Header(header, headerBytes);

        ConversionOutput output(name, context);
        if (!output.begin()) return output.failure();
        output.put(headerBytes, sizeof headerBytes);
        // A first byte other than zero tells a NIfTI reader that an extension follows.
        const unsigned char extender[nifti2ExtenderSize] = {1, 0, 0, 0};
        output.put(extender, sizeof extender);
        putInteger(output, static_cast<std::int32_t>(extensionSize));
        putInteger(output, ciftiExtensionCode);
        output.put(xml);
        // With the 8 bytes of the two integers above and 1001 of XML, the size rounds up to 1024
        // and 15 zero bytes follow.
        output.put(std::string(extensionSize - nifti2ExtensionHead - xml.size(), '\0'));

        // Vertex by vertex, each with its maps in order.
        const std::size_t maps = first.maps.size();
        std::vector<std::uint32_t> row;
        // Vertices per write, which bounds the buffer at 4096 times the maps: 10000 vertices go
        // out as 4096, 4096 and 1808.
        const std::int32_t piece = 4096;
        for (const CiftiSurface& surface : surfaces) {
            for (std::int32_t from = 0; from < surface.count; from += piece) {
                const std::int32_t to = std::min(surface.count, from + piece);
                row.resize(static_cast<std::size_t>(to - from) * maps);
                for (std::size_t m = 0; m < maps; ++m) {
                    const std::uint32_t* values = surface.record->maps[m].values.get() + surface.first;
                    // Turns map-by-map storage into vertex-by-vertex order: with 3 maps and from
                    // at 4096, map 2 of vertex 4097 lands at 1 * 3 + 2 = 5. Values move as 32-bit
                    // patterns, with no float conversion that could alter them.
                    for (std::int32_t v = from; v < to; ++v) row[static_cast<std::size_t>(v - from) * maps + m] = values[v];
                }
                output.put(row.data(), row.size() * sizeof(std::uint32_t));
            }
        }
        return output.finish();
    } catch (const std::bad_alloc&) {
        return conversionFailure(SMPFailureKind::outOfMemory, name.c_str(), SMPOperation::writing);
    }
}

// Copies no values: both surfaces point at record, which must outlive them. Cutting 10 vertices at
// 6 gives vertices 0 to 5 and 6 to 9.
SMPResult cutSurfaces(const SMPFile& record, std::int32_t first, const std::string& firstStructure,
                      const std::string& secondStructure, std::vector<CiftiSurface>& surfaces) {
    surfaces.clear();
    // Equality is refused too, since the second surface would then have a count of 0.
    if (first >= record.vertexCount)
        return countedRefusal(ConversionFailureKind::cutLeavesNone, record.path, record.vertexCount, first);
    surfaces.push_back({&record, 0, first, firstStructure});
    surfaces.push_back({&record, first, record.vertexCount - first, secondStructure});
    return SMPResult();
}
