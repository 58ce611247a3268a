/*
 * Settles the header and per-map fields of a record whose values are already loaded. An importer
 * calls checkMapCount first, before it narrows the count to 16 bits, then fills the maps and both
 * counts, then calls applyImportFields. A refusal there can leave the record partly filled.
 */
#include "convert/import_fields.h"

#include "convert/smp_fields.h"
#include "smp/smp_layout.h"

ConversionResult checkMapCount(long long count, const std::string& file) {
    ConversionResult result;
    // 32767 is the largest count that the record's 16-bit mapCount can hold.
    if (count > 32767) {
        result.kind = ConversionFailureKind::tooManyMaps;
        result.file = file;
        result.detail = std::to_string(count);
    }
    return result;
}

ConversionResult applyImportFields(const ImportFields& fields, const std::string& header,
                                   const std::vector<ForeignMap>& maps, const std::string& file, SMPFile& record) {
    ConversionResult result;
    result.file = file;
    const std::int32_t vertexCount = record.vertexCount;
    const std::int16_t mapCount = record.mapCount;
    if (fields.like) {
        const SMPFile& like = *fields.like;
        // A template with one map serves any number of maps; otherwise the counts must agree.
        // Three template maps for five imported ones are refused with the detail "3 5".
        if (like.mapCount != mapCount && like.mapCount != 1) {
            result.kind = ConversionFailureKind::templateMismatch;
            result.detail = std::to_string(like.mapCount) + " " + std::to_string(mapCount);
            return result;
        }
        record.version = like.version;
        record.surfaceFileName = like.surfaceFileName;
        // Through the layout: the fields that the template's version has.
        for (std::size_t i = 0; i < record.maps.size(); ++i)
            decodeMapFields(encodeMapFields(like.version, like.maps[like.mapCount == 1 ? 0 : i]), like.version,
                            record.maps[i]);
    } else {
        record.version = fields.version;
        record.surfaceFileName.clear();
        // The header comes before the maps, since their entries are decoded by record.version.
        if (!header.empty() && !decodeHeaderFields(header, record)) {
            result.kind = ConversionFailureKind::badFields;
            result.detail = headerKey;
            return result;
        }
        for (std::size_t i = 0; i < record.maps.size(); ++i) {
            SMPMap& map = record.maps[i];
            // A map with an entry takes its fields from there, and its name goes unused.
            if (i < maps.size() && !maps[i].fields.empty()) {
                if (!decodeMapFields(maps[i].fields, record.version, map)) {
                    result.kind = ConversionFailureKind::badFields;
                    result.detail = mapKey;
                    return result;
                }
                continue;
            }
            map.mapType = fields.mapType;
            map.text2 = i < maps.size() ? textFromUtf8(maps[i].name) : std::string();
        }
    }
    // Decoding a header can overwrite the vertex count, so the counts saved on entry are put back.
    record.vertexCount = vertexCount;
    record.mapCount = mapCount;
    return result;
}
