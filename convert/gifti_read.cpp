// Reading GIFTI with the GIFTI library (giftiio): every encoding, both byte
// orders and external data files are its work; here the arrays are checked
// to be per-vertex maps and their values taken as 32-bit floats.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
extern "C" {
#include <gifti_io.h>
}
#include <memory>
#include <new>

#include "convert/conversion.h"
#include "convert/import_fields.h"
#include "convert/smp_fields.h"
#include "convert/xml_kind.h"
#include "smp/smp_layout.h"

namespace {

using GiftiImage = std::unique_ptr<gifti_image, int (*)(gifti_image*)>;

ConversionResult failed(ConversionFailureKind kind, const std::string& file, const std::string& detail = "") {
    ConversionResult result;
    result.kind = kind;
    result.file = file;
    result.detail = detail;
    return result;
}

// Why the library could not read the file.
ConversionResult unreadable(const std::string& path) {
    std::string problem;
    int systemError = 0;
    switch (xmlKindOf(path, "GIFTI", problem, systemError)) {
    case XmlKind::cannotOpen: {
        ConversionResult result = failed(ConversionFailureKind::cannotOpen, path);
        result.systemError = systemError;
        return result;
    }
    case XmlKind::notXml: return failed(ConversionFailureKind::notXml, path, problem);
    case XmlKind::otherRoot: return failed(ConversionFailureKind::notGifti, path);
    case XmlKind::expectedRoot: break;
    }
    return failed(ConversionFailureKind::badGiftiData, path);
}

std::string arrayName(int index) {
    return "DataArray " + std::to_string(index + 1);
}

// Why array is no per-vertex map, or "".
std::string notPerVertex(const giiDataArray& array) {
    if (array.intent == NIFTI_INTENT_POINTSET) return "holds the coordinates of vertices (NIFTI_INTENT_POINTSET)";
    if (array.intent == NIFTI_INTENT_TRIANGLE) return "holds triangles (NIFTI_INTENT_TRIANGLE)";
    for (int d = 1; d < array.num_dim; ++d)
        if (array.dims[d] != 1)
            return "is a " + std::to_string(array.num_dim) + "-D array (" + std::to_string(array.dims[0]) + " x " +
                   std::to_string(array.dims[d]) + ")";
    if (array.num_dim < 1) return "has no dimension";
    return "";
}

// The array's values as the little-endian bits of 32-bit floats; an
// integer that no float holds exactly is refused.
ConversionResult takeValues(const giiDataArray& array, int index, const std::string& path, ValueBlock& block) {
    const std::size_t count = static_cast<std::size_t>(array.dims[0]);
    block = newValueBlock(count);
    unsigned char* out = reinterpret_cast<unsigned char*>(block.get());
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t bits;
        if (array.datatype == NIFTI_TYPE_FLOAT32) {
            std::memcpy(&bits, static_cast<const float*>(array.data) + k, sizeof bits);
        } else {
            const long long value = array.datatype == NIFTI_TYPE_INT32
                                        ? static_cast<const std::int32_t*>(array.data)[k]
                                        : static_cast<const std::uint8_t*>(array.data)[k];
            const float converted = static_cast<float>(value);
            if (static_cast<double>(converted) != static_cast<double>(value))
                return failed(ConversionFailureKind::inexactValue, path,
                              arrayName(index) + ", vertex " + std::to_string(k) + ": " + std::to_string(value));
            std::memcpy(&bits, &converted, sizeof bits);
        }
        encodeLittleEndian(bits, out + 4 * k);
    }
    return ConversionResult();
}

}  // namespace

ConversionResult importGifti(const std::string& path, const ImportFields& fields, SMPFile& record) {
    record = SMPFile();
    try {
        gifti_set_verb(0);
        gifti_set_b64_check(GIFTI_B64_CHECK_DETECT);
        GiftiImage image(gifti_read_image(path.c_str(), 1), gifti_free_image);
        if (!image) return unreadable(path);
        const int arrays = image->numDA;
        ConversionResult result = checkMapCount(arrays, path);
        if (!result) return result;
        for (int i = 0; i < arrays; ++i) {
            const giiDataArray& array = *image->darray[i];
            const std::string why = notPerVertex(array);
            if (!why.empty()) return failed(ConversionFailureKind::notPerVertex, path, arrayName(i) + " " + why);
            if (array.datatype != NIFTI_TYPE_FLOAT32 && array.datatype != NIFTI_TYPE_INT32 &&
                array.datatype != NIFTI_TYPE_UINT8)
                return failed(ConversionFailureKind::unsupportedType, path,
                              arrayName(i) + ": " + gifti_datatype2str(array.datatype));
            if (array.dims[0] != image->darray[0]->dims[0])
                return failed(ConversionFailureKind::unequalLengths, path,
                              arrayName(1) + " has " + std::to_string(image->darray[0]->dims[0]) + " values, " +
                                  arrayName(i) + " " + std::to_string(array.dims[0]));
            if (array.dims[0] > maxVertexCount)
                return failed(ConversionFailureKind::badGiftiData, path, arrayName(i) + " is too long");
            if (array.dims[0] > 0 && !array.data) return failed(ConversionFailureKind::badGiftiData, path);
        }
        std::vector<ForeignMap> maps(static_cast<std::size_t>(arrays));
        record.maps.resize(maps.size());
        for (int i = 0; i < arrays; ++i) {
            giiDataArray& array = *image->darray[i];
            const char* name = gifti_get_meta_value(&array.meta, "Name");
            const char* kept = gifti_get_meta_value(&array.meta, mapKey);
            maps[i].name = name ? name : "";
            maps[i].fields = kept ? kept : "";
            result = takeValues(array, i, path, record.maps[i].values);
            if (!result) return result;
            std::free(array.data);  // the record holds the values now
            array.data = nullptr;
        }
        const char* header = gifti_get_meta_value(&image->meta, headerKey);
        std::string headerFields = header ? header : "";
        SMPFile counts;
        record.vertexCount = arrays > 0 ? image->darray[0]->dims[0]
                             : !headerFields.empty() && decodeHeaderFields(headerFields, counts) ? counts.vertexCount
                                                                                                   : 0;
        record.mapCount = static_cast<std::int16_t>(arrays);
        return applyImportFields(fields, headerFields, maps, path, record);
    } catch (const std::bad_alloc&) {
        return failed(ConversionFailureKind::outOfMemory, path);
    }
}
