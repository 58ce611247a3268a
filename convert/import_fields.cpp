/*
 * Gives an imported SMP record its header and map fields and checks that a file's map count fits.
 * applyImportFields takes the fields from one of three sources: a template, the hex entries of an
 * earlier export, or defaults. The template goes through the same hex encoding as the entries. The
 * maps' values are already in place and survive, because decodeMapFields keeps them.
 */
#include "convert/import_fields.h"

#include "convert/conversion_failure.h"
#include "convert/smp_fields.h"
#include "smp/smp_layout.h"

// 32767 is the largest 16-bit signed count: 32767 maps pass, 32768 are refused before the count is
// narrowed.
SMPResult checkMapCount(long long count, const std::string& file) {
    if (count > 32767) return countedRefusal(ConversionFailureKind::tooManyMaps, file.c_str(), count);
    return SMPResult();
}

SMPResult applyImportFields(const ImportFields& fields, const std::string& header, const std::vector<ForeignMap>& maps,
                            const std::string& file, SMPFile& record) {
    // Saved here because decodeHeaderFields overwrites both counts with those of the exported
    // file; they are put back at the end.
    const std::int32_t vertexCount = record.vertexCount;
    const std::int16_t mapCount = record.mapCount;
    if (fields.like) {
        const SMPFile& like = *fields.like;
        // A template with one map serves any number of maps; otherwise the counts must agree, so 2
        // against 3 is refused.
        if (like.mapCount != mapCount && like.mapCount != 1)
            return countedRefusal(ConversionFailureKind::templateMismatch, file.c_str(), like.mapCount, mapCount);
        record.version = like.version;
        record.surfaceFileName = like.surfaceFileName;
        // Through the layout: the fields that the template's version has.
        for (std::size_t i = 0; i < record.maps.size(); ++i)
            decodeMapFields(encodeMapFields(like.version, like.maps[like.mapCount == 1 ? 0 : i]), like.version,
                            record.maps[i]);
    } else {
        record.version = fields.version;
        record.surfaceFileName.clear();
        if (!header.empty() && !decodeHeaderFields(header, record))
            return conversionRefusal(ConversionFailureKind::badFields, file.c_str(), headerKey);
        for (std::size_t i = 0; i < record.maps.size(); ++i) {
            SMPMap& map = record.maps[i];
            if (i < maps.size() && !maps[i].fields.empty()) {
                // Read in record.version, which the header entry may just have set, so the header
                // has to be decoded before the maps.
                if (!decodeMapFields(maps[i].fields, record.version, map))
                    return conversionRefusal(ConversionFailureKind::badFields, file.c_str(), mapKey);
                continue;
            }
            map.mapType = fields.mapType;
            bool cut = false;
            map.text2 = i < maps.size() ? textFromUtf8(maps[i].name, &cut) : std::string();
            record.cutTexts += cut;
        }
    }
    record.vertexCount = vertexCount;
    record.mapCount = mapCount;
    return SMPResult();
}
