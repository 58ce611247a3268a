#include "streamed/one_pass.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "platform/signals.h"
#include "smp/smp_layout.h"
#include "smp/smp_save.h"
#include "smp/smp_stdio.h"
#include "streamed/buffer_shares.h"

namespace {

// Above the least that openInputs gives: each input stays open here.
const std::size_t smallestInputBuffer = std::size_t{4} << 10;

// One input read front to back through its buffer; as the io of the layout
// walk, each field taken from the bytes as they pass. Any failure, a text
// longer than a file keeps among them, only stops it: the checked way tells.
class PassingInput {
public:
    PassingInput(const SMPContext& context, std::size_t bufferBytes)
        : context_(context), file_(nullptr, SMPFileCloser{context.files.close}), buffer_(bufferBytes) {}

    bool open(const std::string& path) {
        file_.reset(context_.files.open(path.c_str(), "rb"));
        if (!file_) return false;
        size_ = context_.files.size(file_.get());
        return size_ >= 0 && context_.files.stamp(file_.get(), stamp_);
    }

    bool ok() const { return ok_; }

    // Whether the file is still the one opened; closes it.
    bool closeUnchanged() {
        FileStamp now;
        const bool same = context_.files.stamp(file_.get(), now) && now == stamp_;
        file_.reset();
        return same;
    }

    // Reads the next map record, its bytes kept in record(): false when it
    // cannot be read as it must be.
    bool nextRecord(std::int16_t version, std::int32_t vertexCount, SMPMap& map) {
        // A record, its texts within what a file keeps, lies whole in the
        // buffer.
        if (ok_ && length_ - at_ < recordRoom) moveUp();
        const std::size_t start = at_;
        keepTexts_ = false;
        walkMap(*this, version, vertexCount, map);
        keepTexts_ = true;
        if (ok_) record_.assign(buffer_.data() + start, buffer_.data() + at_);
        return ok_;
    }
    const std::vector<unsigned char>& record() const { return record_; }

    // Reads the header, which lies whole in the buffer as a record does.
    void readHeader(SMPFile& header) {
        moveUp();
        walkHeader(*this, header);
    }

    template <class T>
    void integer(T& field) {
        if (take(sizeof(T))) field = decodeLittleEndian<T>(buffer_.data() + at_ - sizeof(T));
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        take(sizeof field);
    }

    void text(std::string& field) {
        if (!ok_) return;
        const unsigned char* from = buffer_.data() + at_;
        const std::size_t held = std::min(length_ - at_, maxTextLength + 1);
        const void* zero = std::memchr(from, 0, held);
        if (!zero) {
            ok_ = false;
            return;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - from);
        if (keepTexts_) field.assign(reinterpret_cast<const char*>(from), end);
        at_ += end + 1;
        position_ += static_cast<std::int64_t>(end + 1);
    }

    void values(SMPMap&, std::int32_t vertexCount) {
        if (ok_ && !validVertexCount(vertexCount)) ok_ = false;
    }

    // Hands the next count bytes to output; with no output passes over them.
    void pass(std::uint64_t count, SMPOutput* output) {
        while (ok_ && count > 0) {
            if (at_ == length_ && !output) {
                // Past what the buffer holds: nothing to read.
                if (static_cast<std::uint64_t>(size_ - position_) < count) {
                    ok_ = false;
                    return;
                }
                position_ += static_cast<std::int64_t>(count);
                return;
            }
            // A piece larger than the buffer goes straight into the output.
            std::size_t room = 0;
            unsigned char* to = output && at_ == length_ && count >= buffer_.size() ? output->room(room) : nullptr;
            if (to) {
                const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
                if (context_.files.readAt(file_.get(), position_, to, piece) != static_cast<std::int64_t>(piece)) {
                    ok_ = false;
                    return;
                }
                output->filled(piece);
                position_ += static_cast<std::int64_t>(piece);
                count -= piece;
                continue;
            }
            if (!fill()) return;
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - at_));
            if (output) output->write(buffer_.data() + at_, piece);
            at_ += piece;
            position_ += static_cast<std::int64_t>(piece);
            count -= piece;
        }
    }

private:
    // The most bytes a map record may take: its fields and two texts.
    static constexpr std::size_t recordRoom = 1024;

    bool take(std::size_t count) {
        if (!ok_) return false;
        if (length_ - at_ < count) {
            ok_ = false;
            return false;
        }
        at_ += count;
        position_ += static_cast<std::int64_t>(count);
        return true;
    }

    // Moves the bytes not yet taken to the buffer's start and reads on
    // after them; only between records, whose bytes it moves.
    void moveUp() {
        const std::size_t held = length_ - at_;
        std::memmove(buffer_.data(), buffer_.data() + at_, held);
        at_ = 0;
        length_ = held;
        const std::int64_t got = context_.files.readAt(file_.get(), position_ + static_cast<std::int64_t>(held),
                                                       buffer_.data() + held, buffer_.size() - held);
        if (got < 0) ok_ = false;
        else length_ += static_cast<std::size_t>(got);
    }

    // Some bytes at the place reached; false, stopped, at the file's end.
    bool fill() {
        if (at_ < length_) return true;
        const std::int64_t got = context_.files.readAt(file_.get(), position_, buffer_.data(), buffer_.size());
        at_ = 0;
        length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (length_ == 0) ok_ = false;
        return ok_;
    }

    const SMPContext& context_;
    SMPFileHandle file_;
    std::int64_t size_ = -1;
    FileStamp stamp_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;      // the place reached in the buffer
    std::size_t length_ = 0;  // the bytes the buffer holds
    std::int64_t position_ = 0;
    std::vector<unsigned char> record_;
    bool keepTexts_ = true;  // the header's are kept, the maps' passed over
    bool ok_ = true;
};

// Writes every output as its plan says, checking each map's type against
// that of input 0 as it passes; false, the pass to be given up, at the
// first difference or failure.
bool passAll(std::vector<std::unique_ptr<PassingInput>>& inputs, std::vector<SMPShape>& shapes,
             const std::vector<OutputPlan>& plans, const std::vector<std::unique_ptr<SMPOutput>>& outputs) {
    const std::size_t mapCount = static_cast<std::size_t>(shapes[0].mapCount);
    std::vector<std::uint64_t> left(inputs.size(), 0);  // of each input's value block
    SMPMap map;
    for (std::size_t j = 0; j < mapCount; ++j) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i]->nextRecord(shapes[i].version, shapes[i].vertexCount, map)) return false;
            shapes[i].mapTypes[j] = map.mapType;
            if (map.mapType != shapes[0].mapTypes[j]) return false;
            left[i] = static_cast<std::uint64_t>(shapes[i].vertexCount) * sizeof(std::uint32_t);
        }
        for (std::size_t k = 0; k < plans.size(); ++k) {
            const std::vector<unsigned char>& record = inputs[plans[k].fields]->record();
            outputs[k]->write(record.data(), record.size());
            for (const ValuePiece& piece : plans[k].pieces) {
                const std::uint64_t bytes = piece.count * sizeof(std::uint32_t);
                const std::uint64_t size = static_cast<std::uint64_t>(shapes[piece.input].vertexCount) * 4;
                // Only pieces that follow one another in each input.
                if (piece.first * sizeof(std::uint32_t) != size - left[piece.input] || bytes > left[piece.input])
                    return false;
                inputs[piece.input]->pass(bytes, outputs[k].get());
                left[piece.input] -= bytes;
                if (!inputs[piece.input]->ok()) return false;
            }
            if (!outputs[k]->ok()) return false;
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            inputs[i]->pass(left[i], nullptr);
            if (!inputs[i]->ok()) return false;
        }
    }
    return true;
}

std::vector<const SMPShape*> pointersTo(const std::vector<SMPShape>& shapes) {
    std::vector<const SMPShape*> pointers;
    for (const SMPShape& shape : shapes) pointers.push_back(&shape);
    return pointers;
}

}  // namespace

std::optional<SMPResult> writeInOnePass(const std::vector<std::string>& paths, const SMPContext& context,
                                        const OnePassPlans& planned, const std::vector<StreamedOutput>& outputs,
                                        OnePassRead& read, const std::function<void()>& beforeCommit) {
    // Each input stays open throughout, with a buffer of its own within
    // what the inputs' buffers may take together; more inputs go the
    // checked way, which shares less among them.
    const bool fits = paths.size() * smallestInputBuffer <= inputBufferBytes;
    if (paths.empty() || paths.size() > openFilesAllowed() / 2 || !fits) return std::nullopt;
    const std::size_t buffer = shareOf(inputBufferBytes, paths.size(), smallestInputBuffer, largestInputBuffer);
    std::vector<std::unique_ptr<PassingInput>> inputs;
    std::vector<SMPShape> shapes;
    read.headers = std::vector<SMPFile>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        inputs.push_back(std::make_unique<PassingInput>(context, buffer));
        PassingInput& input = *inputs.back();
        SMPFile& header = read.headers[i];
        if (!input.open(paths[i])) return std::nullopt;
        input.readHeader(header);
        if (!input.ok() || header.version == failedLoadVersion || header.mapCount < 0) return std::nullopt;
        header.path = paths[i].c_str();
        shapes.push_back(shapeOf(header));
        if (header.mapCount != read.headers[0].mapCount) return std::nullopt;
        shapes.back().mapTypes.assign(static_cast<std::size_t>(header.mapCount), 0);
    }
    if (!planned(pointersTo(shapes), read.plans) || read.plans.size() != outputs.size()) return std::nullopt;

    std::vector<std::unique_ptr<SMPOutput>> saves;
    const std::size_t gathered = outputShare(outputs.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        saves.push_back(std::make_unique<SMPOutput>(outputs[k].context->files));
        if (!saves.back()->begin(outputs[k].name, outputs[k].context->save)) return std::nullopt;
        saves.back()->gatherWrites(gathered);
        const OutputPlan& plan = read.plans[k];
        writeSMPHeader(*saves.back(), read.headers[plan.fields], plan.vertexCount, plan.surfaceFileName);
        if (!saves.back()->ok()) return std::nullopt;
    }
    // Map 0's type from input 0 is what every other is held against.
    if (!passAll(inputs, shapes, read.plans, saves)) return std::nullopt;
    std::vector<OutputPlan> again;
    if (!planned(pointersTo(shapes), again)) return std::nullopt;

    // Closed before any output takes its name, which may be an input's;
    // each that changed is told of, in input order.
    SMPResult changed;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!inputs[i]->closeUnchanged()) {
            const SMPFailure failure{SMPFailureKind::inputChanged, paths[i].c_str()};
            context.report(failure);
            if (changed) changed = SMPResult(failure, true);
        }
    if (!changed) return changed;
    beforeCommit();
    std::vector<SMPOutput*> all;
    for (const auto& save : saves) all.push_back(save.get());
    const SignalsHeld held;
    SMPResult committed = commitAll(all);
    if (committed) return committed;
    // Named by the caller's name, which outlives the output that failed.
    SMPFailure failure = committed.failure();
    for (std::size_t k = 0; k < saves.size(); ++k)
        if (failure.path == saves[k]->name().c_str()) failure.path = outputs[k].name.c_str();
    return SMPResult(failure, committed.reported());
}
