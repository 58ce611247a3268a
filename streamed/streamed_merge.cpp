#include "streamed/streamed_merge.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/signals.h"
#include "streamed/buffer_shares.h"

namespace {

// Writes every output as its plan says: the failure of the input that could
// not be read (reported) or of the output that failed.
SMPResult writePlanned(const std::vector<std::unique_ptr<SMPInput>>& inputs, const std::vector<OutputPlan>& plans,
                       const std::vector<std::unique_ptr<SMPOutput>>& outputs) {
    const std::size_t gathered = outputShare(plans.size());
    for (std::size_t k = 0; k < plans.size(); ++k) {
        outputs[k]->gatherWrites(gathered);
        writeSMPHeader(*outputs[k], inputs[plans[k].fields]->record(), plans[k].vertexCount, plans[k].surfaceFileName);
    }
    const std::size_t mapCount = plans.empty() ? 0 : inputs[plans[0].fields]->shape().mapTypes.size();
    for (std::size_t j = 0; j < mapCount; ++j) {
        for (std::size_t k = 0; k < plans.size(); ++k) {
            const OutputPlan& plan = plans[k];
            SMPOutput& output = *outputs[k];
            // Read as it passes: no input's records are held.
            SMPInput& fields = *inputs[plan.fields];
            if (!fields.writeMapFields(j, output)) return fields.failure();
            for (const ValuePiece& piece : plan.pieces) {
                SMPInput& input = *inputs[piece.input];
                if (!input.copy(j, piece.first, piece.count, output)) return input.failure();
            }
            if (!output.ok()) return output.result();
        }
    }
    for (const auto& output : outputs)
        if (!output->ok()) return output->result();
    return SMPResult();
}

// An output's failure names the output by the caller's name, which outlives
// the output that failed.
SMPResult namedByCaller(const SMPResult& result, const std::vector<std::unique_ptr<SMPOutput>>& saves,
                        const std::vector<StreamedOutput>& outputs) {
    if (result) return result;
    SMPFailure failure = result.failure();
    for (std::size_t k = 0; k < saves.size(); ++k)
        if (failure.path == saves[k]->name().c_str()) failure.path = outputs[k].name.c_str();
    return SMPResult(failure, result.reported());
}

}  // namespace

SMPResult openInputs(const std::vector<std::string>& paths, ValueReading values, const SMPContext& context,
                     std::vector<std::unique_ptr<SMPInput>>& inputs) {
    // Half of what the system allows stay open, the room left for the
    // outputs and for other commands at work in the same process.
    const std::size_t keptOpen = openFilesAllowed() / 2;
    const std::size_t buffer = shareOf(inputBufferBytes, inputs.size() + paths.size(), 0, largestInputBuffer);
    SMPResult first;
    for (const std::string& path : paths) {
        inputs.push_back(std::make_unique<SMPInput>(context));
        inputs.back()->readThrough(buffer);
        const SMPResult opened = inputs.back()->open(path.c_str(), values);
        if (!opened && first) first = opened;
        if (inputs.size() > keptOpen) inputs.back()->closeBetweenUses();
    }
    return first;
}

std::vector<const SMPShape*> shapesOf(const std::vector<std::unique_ptr<SMPInput>>& inputs, std::size_t first) {
    std::vector<const SMPShape*> shapes;
    for (std::size_t i = first; i < inputs.size(); ++i) shapes.push_back(&inputs[i]->shape());
    return shapes;
}

SMPResult writeStreamed(const std::vector<OutputPlan>& plans, std::vector<std::unique_ptr<SMPInput>>& inputs,
                        const std::vector<StreamedOutput>& outputs) {
    std::vector<std::unique_ptr<SMPOutput>> saves;
    for (const StreamedOutput& output : outputs) {
        saves.push_back(std::make_unique<SMPOutput>(output.context->files));
        if (const SMPResult begun = saves.back()->begin(output.name, output.context->save); !begun)
            return namedByCaller(begun, saves, outputs);
    }
    const SMPResult written = writePlanned(inputs, plans, saves);

    // Closed before any output takes its name, which may be an input's;
    // each that changed is reported as it closes.
    SMPResult changed;
    for (const auto& input : inputs)
        if (const SMPResult closed = input->closeUnchanged(); !closed && changed) changed = closed;
    // A failed input was reported as it failed; so was a changed one.
    if (!written && written.reported()) return written;
    if (!changed) return changed;
    if (!written) return namedByCaller(written, saves, outputs);
    std::vector<SMPOutput*> all;
    for (const auto& save : saves) all.push_back(save.get());
    // All outputs or none: an interrupt that comes once the first has moved
    // to its name waits for the last, and then came too late.
    const SignalsHeld held;
    return namedByCaller(commitAll(all), saves, outputs);
}
