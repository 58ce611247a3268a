// Reading GIFTI with the GIFTI library (giftiio): every encoding, both byte
// orders and external data files are its work; here the arrays are checked
// to be per-vertex maps and their values taken as 32-bit floats.
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
extern "C" {
#include <gifti_io.h>
}
#include <memory>
#include <new>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/format_libraries.h"
#include "convert/import_fields.h"
#include "convert/smp_fields.h"
#include "convert/gifti_check.h"
#include "platform/files.h"
#include "smp/smp_layout.h"

namespace {

using GiftiImage = std::unique_ptr<gifti_image, int (*)(gifti_image*)>;

// The size of the file at path, within what the library's buffer size can
// be; the library's default for a file that cannot be measured.
int xmlBufferSize(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    const std::int64_t size = file ? openFileSize(file.get()) : -1;
    if (size < 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(size + 1, 0x7FFFFFFF));
}

// Whether text occurs in the first MiB of the file, where the first
// DataArray's attributes are.
bool mentions(const std::string& path, const std::string& text) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    std::string start(std::size_t{1} << 20, '\0');
    start.resize(std::fread(&start[0], 1, start.size(), file.get()));
    return start.find(text) != std::string::npos;
}

// Reads the data of every array from its external file, whose relative name
// is taken from the GIFTI file's folder; false when one cannot be read.
bool readExternalData(gifti_image& image, const std::string& path) {
    const std::string folder = folderOf(path);
    for (int i = 0; i < image.numDA; ++i) {
        giiDataArray& array = *image.darray[i];
        if (array.encoding != GIFTI_ENCODING_EXTBIN || !array.ext_fname) return false;
        if (array.ext_fname[0] != '/' && !folder.empty()) {
            const std::string name = folder + array.ext_fname;
            std::free(array.ext_fname);
            array.ext_fname = gifti_strdup(name.c_str());
            if (!array.ext_fname) throw std::bad_alloc();
        }
        // What the library read from the current folder, if anything, goes.
        std::free(array.data);
        array.data = nullptr;
        if (gifti_read_extern_DA_data(&array) != 0 || (array.nvals > 0 && !array.data)) return false;
    }
    return true;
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
SMPResult takeValues(const giiDataArray& array, int index, const std::string& path, ValueBlock& block) {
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
                return conversionRefusal(ConversionFailureKind::inexactValue, path.c_str(),
                              arrayName(index) + ", vertex " + std::to_string(k) + ": " + std::to_string(value));
            std::memcpy(&bits, &converted, sizeof bits);
        }
        encodeLittleEndian(bits, out + 4 * k);
    }
    return SMPResult();
}

}  // namespace

SMPResult importGifti(const std::string& path, const ImportFields& fields, SMPFile& record) {
    record = SMPFile();
    std::string why;
    if (!giftiLibraryReady(why)) return conversionRefusal(ConversionFailureKind::libraryMissing, nullptr, why);
    try {
        bool hasAscii = false;
        SMPResult result = checkGiftiDocument(path, hasAscii);
        if (!result) return result;
        // Held until the image is freed, which goes first.
        const std::lock_guard<std::mutex> hold(giftiLibraryLock());
        gifti_set_verb(0);
        gxml_set_verb(0);
        gifti_set_b64_check(GIFTI_B64_CHECK_DETECT);
        // The library loses an ASCII value that its read buffer cuts in
        // two: a file with ASCII data goes to the parser in one piece.
        gifti_set_xml_buf_size(hasAscii ? xmlBufferSize(path) : 0);
        // The library looks for an external data file in the current
        // folder; like other readers, this one looks beside the GIFTI file.
        const bool external = mentions(path, "ExternalFileBinary");
        gxml_set_dstore(external ? 0 : 1);
        GiftiImage image(gifti_read_image(path.c_str(), external ? 0 : 1), gifti_free_image);
        if (!image) return conversionRefusal(ConversionFailureKind::badGiftiData, path.c_str());
        if (external && !readExternalData(*image, path)) return conversionRefusal(ConversionFailureKind::badGiftiData, path.c_str());
        const int arrays = image->numDA;
        result = checkMapCount(arrays, path);
        if (!result) return result;
        for (int i = 0; i < arrays; ++i) {
            const giiDataArray& array = *image->darray[i];
            const std::string why = notPerVertex(array);
            if (!why.empty()) return conversionRefusal(ConversionFailureKind::notPerVertex, path.c_str(), arrayName(i) + " " + why);
            if (array.datatype != NIFTI_TYPE_FLOAT32 && array.datatype != NIFTI_TYPE_INT32 &&
                array.datatype != NIFTI_TYPE_UINT8)
                return conversionRefusal(ConversionFailureKind::unsupportedType, path.c_str(),
                              arrayName(i) + ": " + gifti_datatype2str(array.datatype));
            if (array.dims[0] != image->darray[0]->dims[0])
                return conversionRefusal(ConversionFailureKind::unequalLengths, path.c_str(),
                              arrayName(1) + " has " + std::to_string(image->darray[0]->dims[0]) + " values, " +
                                  arrayName(i) + " " + std::to_string(array.dims[0]));
            if (array.dims[0] > maxVertexCount)
                return conversionRefusal(ConversionFailureKind::badGiftiData, path.c_str(), arrayName(i) + " is too long");
            if (array.dims[0] > 0 && !array.data) return conversionRefusal(ConversionFailureKind::badGiftiData, path.c_str());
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
        return conversionFailure(SMPFailureKind::outOfMemory, path.c_str(), SMPOperation::reading);
    }
}
