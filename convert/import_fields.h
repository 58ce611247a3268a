// The SMP fields of an import: from a template, from the entries of an
// export of ours (convert/smp_fields.h), or from the defaults, in that order.
#ifndef TESSAWELD_CONVERT_IMPORT_FIELDS_H
#define TESSAWELD_CONVERT_IMPORT_FIELDS_H

#include <string>
#include <vector>

#include "convert/conversion.h"

// What the file says of one map: its name, and the entry of its fields if
// it has one ("" if not).
struct ForeignMap {
    std::string name;  // UTF-8
    std::string fields;
};

// Gives record its header and its maps' fields (record.maps holds the maps
// already, with their values): from fields.like, else from header and the
// maps' entries, else the defaults (the maps' names as their texts; those
// cut to maxTextLength counted in cutTexts). vertexCount and mapCount stay
// as the record has them. A refusal when the template fits no map count, or an
// entry cannot be read.
SMPResult applyImportFields(const ImportFields& fields, const std::string& header, const std::vector<ForeignMap>& maps,
                            const std::string& file, SMPFile& record);

// The map count of the file, checked against what SMP holds.
SMPResult checkMapCount(long long count, const std::string& file);

#endif
