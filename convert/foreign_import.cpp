// The import of a foreign file as its content says: opened once through the
// context, its first bytes tell GIFTI from CIFTI-2 (NIfTI-2), and anything
// else is refused with a sentence that names what it is.
#include <new>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "convert/foreign_input.h"
#include "smp/smp_layout.h"

namespace {

// Whether the first bytes are those of an SMP header: a vertex count and a
// map count that can be, and a surface file name ended within its 256
// bytes by a zero byte, with no control character before it.
bool looksLikeSMP(const std::string& start) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(start.data());
    if (start.size() < 9) return false;
    const std::int32_t vertices = decodeLittleEndian<std::int32_t>(bytes + 2);
    const std::int16_t maps = decodeLittleEndian<std::int16_t>(bytes + 6);
    if (!validVertexCount(vertices) || maps < 0) return false;
    for (std::size_t at = 8; at < start.size() && at < 8 + 256; ++at) {
        if (bytes[at] == 0) return true;
        if (bytes[at] < 0x20 || bytes[at] == 0x7F) return false;
    }
    return false;
}

// What a file that is neither GIFTI nor NIfTI-2 is, as the refusal says it.
SMPResult refusedAsWhatItIs(const ForeignInput& input) {
    const char* path = input.path().c_str();
    switch (input.format()) {
    case ForeignFormat::nifti1: return conversionRefusal(ConversionFailureKind::notNifti2, path, "it is NIfTI-1");
    case ForeignFormat::xml: return conversionRefusal(ConversionFailureKind::notGifti, path);
    default: break;
    }
    if (input.start().empty()) return conversionRefusal(ConversionFailureKind::notForeign, path, "empty");
    if (looksLikeSMP(input.start()))
        return conversionRefusal(ConversionFailureKind::notForeign, path, "an SMP file already");
    return conversionRefusal(ConversionFailureKind::notForeign, path, "not XML and not NIfTI");
}

// The surfaces of a CIFTI file as outputs records: their merge for one, one
// each for as many as there are (or for 0).
SMPResult ciftiOutputs(const std::string& path, std::size_t outputs, std::vector<SMPFile>& surfaces,
                       std::vector<SMPFile>& records) {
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
    if (outputs != 0 && outputs != surfaces.size())
        return countedRefusal(ConversionFailureKind::outputCount, path.c_str(), static_cast<long long>(surfaces.size()),
                              static_cast<long long>(outputs));
    records = std::move(surfaces);
    return SMPResult();
}

}  // namespace

SMPResult importForeign(const std::string& path, const ImportOptions& options, std::size_t outputs,
                        const SMPContext& context, std::vector<SMPFile>& records, ImportNotes& notes) {
    records.clear();
    ForeignInput input(path, context);
    const SMPResult opened = input.open();
    if (!opened) return opened;
    switch (input.format()) {
    case ForeignFormat::gifti: {
        notes.format = ForeignFormat::gifti;
        if (outputs > 1)
            return countedRefusal(ConversionFailureKind::outputCount, path.c_str(), 1, static_cast<long long>(outputs));
        records.resize(1);
        const SMPResult read = importGifti(input, options, records[0], notes);
        if (!read) records.clear();
        return read;
    }
    case ForeignFormat::nifti2: {
        notes.format = ForeignFormat::nifti2;
        std::vector<SMPFile> surfaces;
        const SMPResult read = importCifti(input, options, surfaces, notes);
        if (!read) return read;
        return ciftiOutputs(path, outputs, surfaces, records);
    }
    default: return refusedAsWhatItIs(input);
    }
}
