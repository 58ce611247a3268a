// Fuzz target on the GIFTI and CIFTI-2 readers of the conversions. Each
// input is written to a file in a folder of the target's own, so that a
// GIFTI file's external data can name it or a file beside it: its first
// byte chooses the reader (bit 0 clear: GIFTI, set: CIFTI) and, for GIFTI,
// whether labels are read as keys (bit 1); the rest is the file. A file
// that imports gives records whose counts match their maps; a GIFTI import
// is exported again and must import to the same fields and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "convert/conversion.h"
#include "convert/foreign_input.h"
#include "convert/smp_fields.h"

namespace {

void ignore(const SMPFailure&) {}

const std::string& folder() {
    static const std::string made = [] {
        char name[] = "/tmp/convert-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name) + "/";
    }();
    return made;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void checkRecord(const SMPFile& record) {
    check(record.maps.size() == static_cast<std::size_t>(record.mapCount));
    for (const SMPMap& map : record.maps) check(record.vertexCount == 0 || map.values);
}

bool same(const SMPFile& a, const SMPFile& b) {
    if (a.version != b.version || a.vertexCount != b.vertexCount || a.mapCount != b.mapCount ||
        a.surfaceFileName != b.surfaceFileName)
        return false;
    for (std::size_t i = 0; i < a.maps.size(); ++i) {
        if (encodeMapFields(a.version, a.maps[i]) != encodeMapFields(b.version, b.maps[i])) return false;
        if (a.vertexCount > 0 && std::memcmp(a.maps[i].values.get(), b.maps[i].values.get(),
                                             static_cast<std::size_t>(a.vertexCount) * 4) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool gifti = data[0] % 2 == 0;
    const std::string path = folder() + (gifti ? "input.gii" : "input.dscalar.nii");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data + 1, 1, size - 1, file) == size - 1);
    check(std::fclose(file) == 0);
    const SMPContext context(ignore);
    if (gifti) {
        ImportOptions options;
        options.labelKeys = (data[0] & 2) != 0;
        SMPFile record;
        ImportNotes notes;
        ForeignInput input(path, context);
        if (!input.open() || !importGifti(input, options, record, notes)) return 0;
        checkRecord(record);
        const std::string again = folder() + "again.gii";
        check(bool(exportGifti(record, again, GiftiExportOptions(), context)));
        SMPFile back;
        ImportNotes none;
        ForeignInput exported(again, context);
        check(bool(exported.open()) && bool(importGifti(exported, options, back, none)));
        check(none.roundedValues == 0);
        check(same(record, back));
    } else {
        std::vector<SMPFile> surfaces;
        ImportNotes notes;
        if (!importForeign(path, ImportOptions(), 0, context, surfaces, notes)) return 0;
        for (const SMPFile& surface : surfaces) checkRecord(surface);
    }
    return 0;
}
