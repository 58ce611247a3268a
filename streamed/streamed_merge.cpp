#include "streamed/streamed_merge.h"

#include "platform/files.h"

namespace {

enum class WriteResult {
    written,       // every output has all its bytes (none is committed yet)
    inputFailed,   // an input could not be read (and this was reported)
    outputFailed,  // an output failed: its failure() says why
};

WriteResult writePlanned(const std::vector<std::unique_ptr<SMPInput>>& inputs, const std::vector<OutputPlan>& plans,
                         const std::vector<std::unique_ptr<SMPOutput>>& outputs) {
    for (std::size_t k = 0; k < plans.size(); ++k)
        writeSMPHeader(*outputs[k], inputs[plans[k].fields]->record(), plans[k].vertexCount, plans[k].surfaceFileName);
    const std::size_t mapCount = plans.empty() ? 0 : inputs[plans[0].fields]->shape().mapTypes.size();
    for (std::size_t j = 0; j < mapCount; ++j) {
        for (std::size_t k = 0; k < plans.size(); ++k) {
            const OutputPlan& plan = plans[k];
            SMPOutput& output = *outputs[k];
            SMPInput& fields = *inputs[plan.fields];
            // Read just before it is written: no input's records are held.
            const SMPMap* record = fields.mapRecord(j);
            if (!record) return WriteResult::inputFailed;
            writeSMPMapFields(output, fields.record().version, *record);
            for (const ValuePiece& piece : plan.pieces)
                if (!inputs[piece.input]->copyValues(j, piece.first, piece.count, output))
                    return output.ok() ? WriteResult::inputFailed : WriteResult::outputFailed;
            if (!output.ok()) return WriteResult::outputFailed;
        }
    }
    for (const auto& output : outputs)
        if (!output->ok()) return WriteResult::outputFailed;
    return WriteResult::written;
}

StreamedOutcome outputFailure(const std::vector<std::unique_ptr<SMPOutput>>& saves,
                              const std::vector<StreamedOutput>& outputs) {
    StreamedOutcome outcome;
    outcome.status = StreamedStatus::outputFailed;
    outcome.output = outputs.size();
    for (std::size_t k = 0; k < saves.size(); ++k)
        if (!saves[k]->ok()) {
            outcome.output = k;
            outcome.failure = {saves[k]->failure(), outputs[k].name.c_str(), SMPOperation::writing,
                               saves[k]->systemError()};
            break;
        }
    return outcome;
}

}  // namespace

bool openInputs(const std::vector<std::string>& paths, ValueReading values, const SMPContext& context,
                std::vector<std::unique_ptr<SMPInput>>& inputs) {
    // Half of what the system allows stay open, the room left for the
    // outputs and for other commands at work in the same process.
    const std::size_t keptOpen = openFilesAllowed() / 2;
    bool all = true;
    for (const std::string& path : paths) {
        inputs.push_back(std::make_unique<SMPInput>(context));
        if (!inputs.back()->open(path.c_str(), values)) all = false;
        if (inputs.size() > keptOpen) inputs.back()->closeBetweenUses();
    }
    return all;
}

std::vector<const SMPShape*> shapesOf(const std::vector<std::unique_ptr<SMPInput>>& inputs, std::size_t first) {
    std::vector<const SMPShape*> shapes;
    for (std::size_t i = first; i < inputs.size(); ++i) shapes.push_back(&inputs[i]->shape());
    return shapes;
}

StreamedOutcome writeStreamed(const std::vector<OutputPlan>& plans, std::vector<std::unique_ptr<SMPInput>>& inputs,
                              const std::vector<StreamedOutput>& outputs) {
    std::vector<std::unique_ptr<SMPOutput>> saves;
    for (const StreamedOutput& output : outputs) {
        saves.push_back(std::make_unique<SMPOutput>(output.context->files));
        if (!saves.back()->begin(output.name, output.context->save)) return outputFailure(saves, outputs);
    }
    const WriteResult result = writePlanned(inputs, plans, saves);

    // Closed before any output takes its name, which may be an input's.
    StreamedOutcome outcome;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!inputs[i]->closeUnchanged()) outcome.changedInputs.push_back(i);
    if (result == WriteResult::inputFailed || !outcome.changedInputs.empty()) {
        outcome.status = result == WriteResult::inputFailed ? StreamedStatus::inputFailed : StreamedStatus::inputsChanged;
        return outcome;
    }
    std::vector<SMPOutput*> all;
    for (const auto& save : saves) all.push_back(save.get());
    if (result == WriteResult::written && commitAll(all)) return outcome;
    return outputFailure(saves, outputs);
}
