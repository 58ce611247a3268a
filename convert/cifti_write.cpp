// Writing CIFTI-2 dense scalars: a NIfTI-2 file whose header and extension
// the NIfTI-2 library makes, its CIFTI XML (written here: the library does
// not cover it), and the values, every vertex's maps together as CIFTI lays
// them out (the maps' dimension varies fastest).
#include <cstring>
#include <new>
#include <nifti2_io.h>

#include "convert/cifti_names.h"
#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_output.h"
#include "convert/format_libraries.h"
#include "convert/smp_fields.h"
#include "convert/structures.h"
#include "convert/xml_text.h"
#include "smp/smp_layout.h"

namespace {

using NiftiImage = std::unique_ptr<nifti_image, void (*)(nifti_image*)>;

SMPResult refused(const std::string& detail) {
    return conversionRefusal(ConversionFailureKind::badArguments, nullptr, detail);
}

std::string ciftiXml(const std::vector<CiftiSurface>& surfaces, const std::vector<std::string>& structures) {
    const SMPFile& first = *surfaces[0].record;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CIFTI Version=\"2\">\n  <Matrix>\n    <MetaData>\n";
    for (std::size_t s = 0; s < surfaces.size(); ++s)
        xml += xmlMetadataEntry(modelKey(headerKey, s), encodeHeaderFields(*surfaces[s].record), "      ");
    xml += "    </MetaData>\n    <MatrixIndicesMap AppliesToMatrixDimension=\"0\" IndicesMapToDataType=\"";
    xml += ciftiScalarsType;
    xml += "\">\n";
    for (std::size_t m = 0; m < first.maps.size(); ++m) {
        xml += "      <NamedMap>\n        <MetaData>\n";
        for (std::size_t s = 0; s < surfaces.size(); ++s) {
            const SMPFile& record = *surfaces[s].record;
            xml += xmlMetadataEntry(modelKey(mapKey, s), encodeMapFields(record.version, record.maps[m]),
                                    "          ");
        }
        xml += "        </MetaData>\n        <MapName>" + xmlEscaped(textToUtf8(first.maps[m].text2)) +
               "</MapName>\n      </NamedMap>\n";
    }
    xml += "    </MatrixIndicesMap>\n    <MatrixIndicesMap AppliesToMatrixDimension=\"1\" IndicesMapToDataType=\"";
    xml += ciftiBrainModelsType;
    xml += "\">\n";
    long long offset = 0;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const std::string count = std::to_string(surfaces[s].count);
        xml += "      <BrainModel IndexOffset=\"" + std::to_string(offset) + "\" IndexCount=\"" + count +
               "\" ModelType=\"" + ciftiSurfaceModel + "\" BrainStructure=\"" + ciftiStructureName(structures[s]) +
               "\" SurfaceNumberOfVertices=\"" + count + "\">\n        <VertexIndices>";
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

SMPResult exportCifti(const std::vector<CiftiSurface>& surfaces, const std::string& name,
                      const SMPContext& context) {
    std::string why;
    if (!nifti2LibraryReady(why)) return conversionRefusal(ConversionFailureKind::libraryMissing, nullptr, why);
    if (surfaces.empty()) return refused("no surface to export");
    const SMPFile& first = *surfaces[0].record;
    std::vector<std::string> structures;
    long long vertices = 0;
    for (const CiftiSurface& surface : surfaces) {
        const SMPFile& record = *surface.record;
        if (record.mapCount != first.mapCount)
            return refused("the surfaces have " + std::to_string(first.mapCount) + " and " +
                           std::to_string(record.mapCount) + " maps: a CIFTI file needs the same maps for all");
        if (surface.first < 0 || surface.count <= 0 ||
            static_cast<long long>(surface.first) + surface.count > record.vertexCount)
            return refused("a CIFTI surface model needs one vertex or more");
        if (record.maps.size() != static_cast<std::size_t>(record.mapCount)) return refused("a record without its maps");
        structures.push_back(structureNamed(surface.structure));
        if (structures.back().empty())
            return refused("'" + surface.structure + "' is no structure that Workbench knows");
        for (std::size_t s = 0; s + 1 < structures.size(); ++s)
            if (structures[s] == structures.back())
                return conversionRefusal(ConversionFailureKind::sameStructure, nullptr,
                                         giftiStructureName(structures.back()));
        vertices += surface.count;
    }
    if (first.mapCount == 0) return refused("a CIFTI file needs one map or more");
    try {
        const std::int64_t dims[8] = {6, 1, 1, 1, 1, first.mapCount, vertices, 1};
        // Until the header is made from the image.
        std::unique_lock<std::mutex> hold(nifti2LibraryLock());
        NiftiImage image(nifti_make_new_nim(dims, NIFTI_TYPE_FLOAT32, 0), nifti_image_free);
        if (!image) throw std::bad_alloc();
        image->nifti_type = NIFTI_FTYPE_NIFTI2_1;
        image->intent_code = ciftiDenseScalarIntent;
        std::memcpy(image->intent_name, ciftiDenseScalarIntentName, sizeof ciftiDenseScalarIntentName);
        const std::string xml = ciftiXml(surfaces, structures);
        if (nifti_add_extension(image.get(), xml.data(), static_cast<int>(xml.size()), ciftiExtensionCode) != 0)
            throw std::bad_alloc();
        // The values follow the header, the four bytes that announce
        // extensions, and the extensions, whose sizes the library made
        // multiples of 16.
        std::int64_t valuesAt = static_cast<std::int64_t>(sizeof(nifti_2_header) + 4);
        for (int e = 0; e < image->num_ext; ++e) valuesAt += image->ext_list[e].esize;
        nifti_2_header header;
        if (nifti_convert_nim2n2hdr(image.get(), &header) != 0) return refused("the NIfTI-2 header cannot be made");
        hold.unlock();
        header.vox_offset = valuesAt;
        // The signature in full, with the bytes that show a file mangled by
        // a text transfer; the library writes them only in its own save.
        std::memcpy(header.magic, "n+2\0\r\n\032\n", sizeof header.magic);

        ConversionOutput output(name, context);
        if (!output.begin()) return output.failure();
        output.put(&header, sizeof header);
        const unsigned char extender[4] = {1, 0, 0, 0};
        output.put(extender, sizeof extender);
        std::int64_t at = static_cast<std::int64_t>(sizeof header + sizeof extender);
        for (int e = 0; e < image->num_ext; ++e) {
            const nifti1_extension& extension = image->ext_list[e];
            putInteger(output, extension.esize);
            putInteger(output, extension.ecode);
            output.put(extension.edata, static_cast<std::size_t>(extension.esize - 8));
            at += extension.esize;
        }
        const std::string padding(static_cast<std::size_t>(header.vox_offset - at), '\0');
        output.put(padding);

        // Vertex by vertex, each with its maps in order.
        const std::size_t maps = first.maps.size();
        std::vector<std::uint32_t> row;
        const std::int32_t piece = 4096;
        for (const CiftiSurface& surface : surfaces) {
            for (std::int32_t from = 0; from < surface.count; from += piece) {
                const std::int32_t to = std::min(surface.count, from + piece);
                row.resize(static_cast<std::size_t>(to - from) * maps);
                for (std::size_t m = 0; m < maps; ++m) {
                    const std::uint32_t* values = surface.record->maps[m].values.get() + surface.first;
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

SMPResult cutSurfaces(const SMPFile& record, std::int32_t first, const std::string& firstStructure,
                      const std::string& secondStructure, std::vector<CiftiSurface>& surfaces) {
    surfaces.clear();
    if (first >= record.vertexCount)
        return countedRefusal(ConversionFailureKind::cutLeavesNone, record.path, record.vertexCount, first);
    surfaces.push_back({&record, 0, first, firstStructure});
    surfaces.push_back({&record, first, record.vertexCount - first, secondStructure});
    return SMPResult();
}
