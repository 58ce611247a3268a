/*
 * Headers go out first, then the loop over maps encloses the loop over outputs: with two parts,
 * map 0 of both is written before map 1 of either, so a split reads its one input forward.
 */
#include "merge/merge_stream.h"

StreamResult writePlanned(const std::vector<SMPInput*>& inputs, const std::vector<OutputPlan>& plans,
                          const std::vector<SMPOutput*>& outputs) {
    for (std::size_t k = 0; k < plans.size(); ++k)
        writeSMPHeader(*outputs[k], *plans[k].fields, plans[k].vertexCount, plans[k].surfaceFileName);
    const std::size_t mapCount = plans.empty() ? 0 : plans[0].fields->maps.size();
    for (std::size_t j = 0; j < mapCount; ++j) {
        for (std::size_t k = 0; k < plans.size(); ++k) {
            const OutputPlan& plan = plans[k];
            SMPOutput& output = *outputs[k];
            writeSMPMapFields(output, plan.fields->version, plan.fields->maps[j]);
            // A failed copy can come from either end; the output's own state tells which.
            for (const ValuePiece& piece : plan.pieces)
                if (!inputs[piece.input]->copyValues(j, piece.first, piece.count, output))
                    return output.ok() ? StreamResult::inputFailed : StreamResult::outputFailed;
            if (!output.ok()) return StreamResult::outputFailed;
        }
    }
    // Without maps the loop above checks nothing, so a failed header shows only here.
    for (const SMPOutput* output : outputs)
        if (!output->ok()) return StreamResult::outputFailed;
    return StreamResult::written;
}
