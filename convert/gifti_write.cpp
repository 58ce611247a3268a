// Writing GIFTI: one DataArray of 32-bit floats per map, streamed, map by map.
//
// The document is written here rather than by the GIFTI library, whose
// writer prints ASCII values with six decimals and so loses most of them;
// the library reads (convert/gifti_read.cpp). The values' bytes are the SMP
// file's own, little-endian as the file has them, so the binary encodings
// keep every bit, NaN payloads included. zlib makes the GZipBase64Binary
// payload: a zlib stream, as GIFTI readers expect.
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <zlib.h>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/conversion_output.h"
#include "convert/smp_fields.h"
#include "convert/structures.h"
#include "convert/xml_text.h"
#include "smp/smp_layout.h"

namespace {

const char* encodingName(GiftiEncoding encoding) {
    switch (encoding) {
    case GiftiEncoding::ascii: return "ASCII";
    case GiftiEncoding::base64: return "Base64Binary";
    case GiftiEncoding::gzipBase64: return "GZipBase64Binary";
    }
    return "";
}

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 of a byte stream given in pieces: whole groups of three go out at
// once, the rest waits for the next piece or the end.
class Base64Writer {
public:
    explicit Base64Writer(ConversionOutput& output) : output_(output) {}
    void put(const unsigned char* bytes, std::size_t count) {
        std::string text;
        text.reserve((count + 3) / 3 * 4 + 4);
        std::size_t i = 0;
        while (held_ > 0 && held_ < 3 && i < count) hold_[held_++] = bytes[i++];
        if (held_ == 3) {
            encode(hold_, text);
            held_ = 0;
        }
        for (; i + 3 <= count; i += 3) encode(bytes + i, text);
        while (i < count) hold_[held_++] = bytes[i++];
        output_.put(text);
    }
    void end() {
        if (held_ == 0) return;
        unsigned char group[3] = {hold_[0], held_ > 1 ? hold_[1] : static_cast<unsigned char>(0), 0};
        std::string text;
        encode(group, text);
        text[3] = '=';
        if (held_ == 1) text[2] = '=';
        output_.put(text);
        held_ = 0;
    }

private:
    static void encode(const unsigned char* group, std::string& text) {
        const unsigned bits = unsigned(group[0]) << 16 | unsigned(group[1]) << 8 | group[2];
        text.push_back(base64Alphabet[bits >> 18 & 63]);
        text.push_back(base64Alphabet[bits >> 12 & 63]);
        text.push_back(base64Alphabet[bits >> 6 & 63]);
        text.push_back(base64Alphabet[bits & 63]);
    }
    ConversionOutput& output_;
    unsigned char hold_[3] = {};
    std::size_t held_ = 0;
};

// A value as text that reads back as the same float: 9 significant digits;
// "nan", "inf" and "-inf" for the others, whose payload and sign of a NaN
// are lost.
void putValueText(std::uint32_t bits, std::string& text) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value)) {
        text += "nan";
    } else if (std::isinf(value)) {
        text += value < 0 ? "-inf" : "inf";
    } else {
        char digits[32];
        const std::to_chars_result end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 9);
        text.append(digits, end.ptr);
    }
    text.push_back('\n');
}

// The map's values in the encoding asked for, as the content of <Data>.
bool putValues(const SMPMap& map, std::size_t count, GiftiEncoding encoding, ConversionOutput& output) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(map.values.get());
    const std::size_t size = count * sizeof(std::uint32_t);
    if (encoding == GiftiEncoding::ascii) {
        std::string text;
        const std::size_t piece = 1 << 16;
        for (std::size_t first = 0; first < count; first += piece) {
            text.clear();
            for (std::size_t k = first; k < count && k < first + piece; ++k)
                putValueText(decodeLittleEndian<std::uint32_t>(bytes + 4 * k), text);
            output.put(text);
        }
        return true;
    }
    Base64Writer base64(output);
    if (encoding == GiftiEncoding::base64) {
        if (size) base64.put(bytes, size);
        base64.end();
        return true;
    }
    z_stream stream{};
    // The fastest level: measured values hardly compress (random normal
    // floats by 7 %, at level 1 and at the default 6 alike).
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw std::bad_alloc();
    unsigned char out[1 << 16];
    stream.next_in = const_cast<unsigned char*>(bytes ? bytes : out);
    std::size_t left = size;
    int status = Z_OK;
    do {
        const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        stream.avail_in = chunk;
        left -= chunk;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            status = deflate(&stream, flush);
            base64.put(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    base64.end();
    return status == Z_STREAM_END;
}

std::string mapName(const SMPMap& map) {
    return textToUtf8(map.text2);
}

}  // namespace

bool giftiEncodingNamed(const std::string& name, GiftiEncoding& encoding) {
    if (name == "ascii") encoding = GiftiEncoding::ascii;
    else if (name == "base64") encoding = GiftiEncoding::base64;
    else if (name == "gzip") encoding = GiftiEncoding::gzipBase64;
    else return false;
    return true;
}

SMPResult exportGifti(const SMPFile& record, const std::string& name, const GiftiExportOptions& options,
                      const SMPContext& context) {
    const auto refused = [&record](const std::string& detail) {
        return conversionRefusal(ConversionFailureKind::badArguments, record.path, detail);
    };
    if (record.mapCount < 0 || record.maps.size() != static_cast<std::size_t>(record.mapCount) ||
        (record.mapCount > 0 && !validVertexCount(record.vertexCount)))
        return refused("a record whose counts do not match its maps");
    if (!niftiIntentNamed(options.intent)) return refused("'" + options.intent + "' is no NIfTI intent name");
    const std::string intentRefused = intentRefusal(options.intent);
    if (!intentRefused.empty()) return refused(intentRefused);
    std::string structure;
    if (!options.structure.empty()) {
        structure = structureNamed(options.structure);
        if (structure.empty()) return refused("'" + options.structure + "' is no structure that Workbench knows");
    }
    try {
        ConversionOutput output(name, context);
        if (!output.begin()) return output.failure();
        output.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE GIFTI SYSTEM \"http://www.nitrc.org/frs/download.php/115/gifti.dtd\">\n");
        output.put("<GIFTI Version=\"1.0\" NumberOfDataArrays=\"" + std::to_string(record.mapCount) + "\">\n");
        output.put("  <MetaData>\n");
        if (!structure.empty())
            output.put(xmlCdataMetadataEntry("AnatomicalStructurePrimary", giftiStructureName(structure), "    "));
        output.put(xmlMetadataEntry(headerKey, encodeHeaderFields(record), "    "));
        output.put("  </MetaData>\n  <LabelTable/>\n");
        const std::size_t count = record.mapCount > 0 ? static_cast<std::size_t>(record.vertexCount) : 0;
        for (const SMPMap& map : record.maps) {
            output.put("  <DataArray Intent=\"" + xmlEscaped(options.intent) +
                       "\" DataType=\"NIFTI_TYPE_FLOAT32\" ArrayIndexingOrder=\"RowMajorOrder\""
                       " Dimensionality=\"1\" Dim0=\"" +
                       std::to_string(count) + "\" Encoding=\"" + encodingName(options.encoding) +
                       "\" Endian=\"LittleEndian\" ExternalFileName=\"\" ExternalFileOffset=\"\">\n");
            output.put("    <MetaData>\n");
            output.put(xmlMetadataEntry("Name", mapName(map), "      "));
            output.put(xmlMetadataEntry(mapKey, encodeMapFields(record.version, map), "      "));
            output.put("    </MetaData>\n    <Data>");
            if (count > 0 && !map.values) return refused("a map without values");
            if (!putValues(map, count, options.encoding, output))
                return conversionFailure(SMPFailureKind::cannotWrite, name.c_str(), SMPOperation::writing);
            output.put("</Data>\n  </DataArray>\n");
        }
        output.put("</GIFTI>\n");
        return output.finish();
    } catch (const std::bad_alloc&) {
        return conversionFailure(SMPFailureKind::outOfMemory, name.c_str(), SMPOperation::writing);
    }
}
