// Saving the SMP files of an import, all or none.
#include <memory>
#include <new>

#include "convert/conversion.h"
#include "smp/smp_layout.h"
#include "smp/smp_save.h"
#include "smp/smp_stream.h"

// Writes every output in full before commitAll is called, so a failure while writing leaves the
// loop with nothing committed. names needs an entry for each record, at the same index.
ConversionResult saveSMPFiles(const std::vector<const SMPFile*>& records, const std::vector<std::string>& names,
                              const SMPContext& context) {
    ConversionResult result;
    std::vector<std::unique_ptr<SMPOutput>> outputs;
    // Plain pointers for commitAll; they stay valid while outputs grows, because each SMPOutput is
    // allocated on its own.
    std::vector<SMPOutput*> all;
    try {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const SMPFile& record = *records[i];
            outputs.push_back(std::make_unique<SMPOutput>(context.files));
            SMPOutput& output = *outputs.back();
            all.push_back(&output);
            if (!output.begin(names[i], context.save)) break;
            writeSMPHeader(output, record, record.vertexCount, record.surfaceFileName);
            for (const SMPMap& map : record.maps) {
                writeSMPMapFields(output, record.version, map);
                // Values take 4 bytes per vertex, so 1000 vertices write 4000 bytes per map; with
                // none there is no block to write.
                if (record.vertexCount > 0)
                    output.write(map.values.get(), static_cast<std::size_t>(record.vertexCount) * sizeof(std::uint32_t));
            }
            if (!output.ok()) break;
        }
        // Checking the last output is enough, since an earlier one that was not ok ended the loop.
        if (all.size() == records.size() && (all.empty() || all.back()->ok()) && commitAll(all)) return result;
        // The first output that failed says why.
        std::size_t failed = 0;
        while (failed + 1 < all.size() && all[failed]->ok()) ++failed;
        const SMPFailure why = all[failed]->result().failure();
        switch (why.kind) {
        case SMPFailureKind::targetNotWritable: result.kind = ConversionFailureKind::targetNotWritable; break;
        case SMPFailureKind::targetExists: result.kind = ConversionFailureKind::targetExists; break;
        default: result.kind = ConversionFailureKind::cannotWrite;
        }
        result.file = names[failed];
        result.systemError = why.systemError;
    } catch (const std::bad_alloc&) {
        result.kind = ConversionFailureKind::outOfMemory;
        result.file = names.empty() ? "" : names[0];
    }
    return result;
}
