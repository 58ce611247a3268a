// SMPInput: an SMP file streamed, its header and map records read first,
// its values copied in pieces as they are written.
#include "smp/smp_stream.h"

#include <algorithm>
#include <vector>

#include "smp/smp_read.h"

namespace {

// An input copies its values through a buffer of this many bytes.
const std::size_t copyPieceBytes = std::size_t{1} << 18;

}  // namespace

SMPInput::SMPInput(const SMPContext& context)
    : context_(context), file_(nullptr, SMPFileCloser{context.files.close}) {}

SMPResult SMPInput::open(const char* path, ValueReading values) {
    path_ = path;
    valueOffsets_.clear();
    recordOffsets_.clear();
    shape_ = SMPShape();
    shownMap_ = noMap;
    closedBetweenUses_ = changed_ = false;
    const MapPlaces places{&recordOffsets_, &shape_.mapTypes};
    const SMPResult read = openAndRead(path_.c_str(), record_, file_, context_, &valueOffsets_,
                                       values == ValueReading::skipInFiles, &places);
    if (!read) return read;
    const std::vector<std::int32_t> placedTypes = std::move(shape_.mapTypes);
    shape_ = shapeOf(record_);
    if (!placedTypes.empty()) shape_.mapTypes = placedTypes;
    if (record_.version == failedLoadVersion) {
        file_.reset();
        const SMPFailure failure{SMPFailureKind::versionIsMarker, path_.c_str()};
        context_.report(failure);
        return SMPResult(failure, true);
    }
    stamped_ = context_.files.size(file_.get()) >= 0 && context_.files.stamp(file_.get(), stamp_);
    position_ = -1;
    return SMPResult();
}

SMPResult SMPInput::copyValues(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    const std::size_t wordBytes = sizeof(std::uint32_t);
    if (count == 0) return output.result();
    // Held when a stream was read whole; a file keeps no map.
    if (!record_.maps.empty() && record_.maps.at(map).values) {
        output.write(record_.maps[map].values.get() + first, static_cast<std::size_t>(count) * wordBytes);
        return output.result();
    }
    if (closedBetweenUses_) {
        if (const SMPResult reopened = reopen(); !reopened) return reopened;
    }
    const SMPResult copied = copyFromFile(map, first, count, output);
    if (closedBetweenUses_) file_.reset();
    return copied;
}

const SMPMap* SMPInput::mapRecord(std::size_t map) {
    if (!record_.maps.empty()) return &record_.maps.at(map);
    if (map == shownMap_) return &shown_;
    if (closedBetweenUses_ && !reopen()) return nullptr;
    SMPFailure failure{SMPFailureKind::fileError, path_.c_str()};
    // On Windows a positioned read moves the system's place in the file.
    position_ = -1;
    SMPMap record;
    const bool read =
        readMapFieldsAt(file_.get(), context_, recordOffsets_.at(map), valueOffsets_.at(map), record_, record, failure);
    if (read) {
        shown_ = std::move(record);
        shownMap_ = map;
    }
    if (closedBetweenUses_) file_.reset();
    if (read) return &shown_;
    context_.report(failure);
    return nullptr;
}

SMPResult SMPInput::reopen() {
    file_.reset(context_.files.open(path_.c_str(), "rb"));
    if (!file_) {
        const SMPFailure failure{SMPFailureKind::cannotOpen, path_.c_str(), SMPOperation::reading,
                                 context_.files.lastError()};
        context_.report(failure);
        return SMPResult(failure, true);
    }
    position_ = -1;
    FileStamp now;
    if (stamped_ && (!context_.files.stamp(file_.get(), now) || now != stamp_)) {
        // Told of by closeUnchanged, which every input meets before its
        // outputs could take their names.
        changed_ = true;
        file_.reset();
        return SMPResult({SMPFailureKind::inputChanged, path_.c_str()}, true);
    }
    return SMPResult();
}

void SMPInput::closeBetweenUses() {
    if (!file_) return;
    file_.reset();
    closedBetweenUses_ = true;
}

SMPResult SMPInput::copyFromFile(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    const std::size_t wordBytes = sizeof(std::uint32_t);
    SMPFailure failure{SMPFailureKind::dataError, path_.c_str()};
    const std::int64_t from = valueOffsets_.at(map) + static_cast<std::int64_t>(first * wordBytes);
    // Inside the system where it can, the stream's place left as it was.
    std::uint64_t copied = 0;
    const SMPResult copy = output.copyFrom(file_.get(), from, count * wordBytes, copied);
    if (!copy || copied == count * wordBytes) return copy;
    if (output.copiesInSystem()) {
        context_.report(failure);  // the file ends before the values do
        return SMPResult(failure, true);
    }
    if (from != position_ && !context_.files.seek(file_.get(), from)) {
        failure.systemError = context_.files.lastError();
    } else {
        position_ = from;
        if (buffer_.empty()) buffer_.resize(copyPieceBytes);
        std::uint64_t left = count * wordBytes;
        while (left > 0) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
            const std::size_t got = context_.files.read(buffer_.data(), 1, piece, file_.get());
            position_ += static_cast<std::int64_t>(got);
            if (got != piece) {
                if (context_.files.failed(file_.get())) failure.systemError = context_.files.lastError();
                break;
            }
            output.write(buffer_.data(), piece);
            if (!output.ok()) return output.result();
            left -= piece;
        }
        if (left == 0) return SMPResult();
    }
    position_ = -1;
    context_.report(failure);
    return SMPResult(failure, true);
}

SMPResult SMPInput::closeUnchanged() {
    // A file gone or changed when it was opened once more, or now, is told
    // of here, once.
    bool unchanged = !changed_;
    if (unchanged && closedBetweenUses_ && !file_) {
        // Opened once more for the last word on whether it changed; gone
        // counts as changed.
        file_.reset(context_.files.open(path_.c_str(), "rb"));
        unchanged = file_ != nullptr;
    }
    if (unchanged && !file_) return SMPResult();
    FileStamp now;
    if (unchanged) unchanged = !stamped_ || (context_.files.stamp(file_.get(), now) && now == stamp_);
    file_.reset();
    if (unchanged) return SMPResult();
    const SMPFailure failure{SMPFailureKind::inputChanged, path_.c_str()};
    context_.report(failure);
    return SMPResult(failure, true);
}
