// Saving the SMP files of an import, all or none.
#include <memory>
#include <new>

#include "convert/conversion.h"
#include "convert/conversion_failure.h"
#include "smp/smp_layout.h"
#include "smp/smp_save.h"
#include "smp/smp_stream.h"

SMPResult saveSMPFiles(const std::vector<const SMPFile*>& records, const std::vector<std::string>& names,
                       const SMPContext& context) {
    // outputs owns the objects and all borrows them for commitAll. Each is allocated separately,
    // so the borrowed pointers stay valid while the vector grows.
    std::vector<std::unique_ptr<SMPOutput>> outputs;
    std::vector<SMPOutput*> all;
    try {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const SMPFile& record = *records[i];
            outputs.push_back(std::make_unique<SMPOutput>(context.files));
            SMPOutput& output = *outputs.back();
            all.push_back(&output);
            // Leaving the loop early makes all shorter than records or leaves its last output
            // failed; the check below tests for both, so nothing is committed. names needs an
            // entry for each record.
            if (!output.begin(names[i], context.save)) break;
            writeSMPHeader(output, record, record.vertexCount, record.surfaceFileName);
            for (const SMPMap& map : record.maps) {
                writeSMPMapFields(output, record.version, map);
                // A map of 1000 vertices writes 4000 bytes. Without vertices the values pointer is
                // not used at all.
                if (record.vertexCount > 0)
                    output.write(map.values.get(), static_cast<std::size_t>(record.vertexCount) * sizeof(std::uint32_t));
            }
            if (!output.ok()) break;
        }
        if (all.size() == records.size() && (all.empty() || all.back()->ok()) && commitAll(all)) return SMPResult();
        // The first output that failed says why, under the caller's name
        // for it: the output goes.
        std::size_t failed = 0;
        while (failed + 1 < all.size() && all[failed]->ok()) ++failed;
        // If no output reports a failure although the commit failed, the last one is named with a
        // general cannotWrite.
        const SMPResult why = all[failed]->result();
        const char* name = names[failed].c_str();
        return why ? conversionFailure(SMPFailureKind::cannotWrite, name, SMPOperation::writing) : naming(why, name);
    } catch (const std::bad_alloc&) {
        // No particular file is known to be at fault here, so the first name stands for the
        // import.
        return conversionFailure(SMPFailureKind::outOfMemory, names.empty() ? nullptr : names[0].c_str(),
                                 SMPOperation::writing);
    }
}
