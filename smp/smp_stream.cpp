// SMPInput: an SMP file streamed, its header and map records read first,
// then read front to back through a buffer as its records and values are
// written.
#include "smp/smp_stream.h"

#include <algorithm>
#include <vector>

#include "smp/smp_read.h"

namespace {

// The least a buffer an input is read through may hold.
const std::size_t smallestBufferBytes = 1024;

}  // namespace

SMPInput::SMPInput(const SMPContext& context)
    : context_(context), file_(nullptr, SMPFileCloser{context.files.close}) {}

void SMPInput::readThrough(std::size_t bytes) {
    bufferBytes_ = std::max(bytes, smallestBufferBytes);
    std::vector<unsigned char>().swap(buffer_);
    bufferLength_ = 0;
}

SMPResult SMPInput::open(const char* path, ValueReading values) {
    path_ = path;
    valueOffsets_.clear();
    recordOffsets_.clear();
    shape_ = SMPShape();
    shownMap_ = noMap;
    closedBetweenUses_ = changed_ = false;
    bufferLength_ = 0;
    asWritten_ = false;
    const MapPlaces places{&recordOffsets_, &shape_.mapTypes, &asWritten_};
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
    return SMPResult();
}

template <class Take>
bool SMPInput::pass(std::int64_t offset, std::uint64_t count, SMPOutput* output, SMPFailureKind kind, Take take) {
    while (count > 0) {
        const std::int64_t end = bufferStart_ + static_cast<std::int64_t>(bufferLength_);
        if (offset >= bufferStart_ && offset < end) {
            const std::size_t at = static_cast<std::size_t>(offset - bufferStart_);
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, bufferLength_ - at));
            take(buffer_.data() + at, piece);
            offset += static_cast<std::int64_t>(piece);
            count -= piece;
            continue;
        }
        if (output && !output->ok()) return true;
        if (!file_ && closedBetweenUses_) {
            if (SMPResult reopened = reopen(); !reopened) {
                failed_ = reopened;
                return false;
            }
        }
        if (!file_) return failedReading(kind, false);
        // A piece larger than the buffer goes straight into the output.
        std::size_t room = 0;
        unsigned char* to = output && count >= bufferBytes_ ? output->room(room) : nullptr;
        if (to) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
            const std::int64_t got = context_.files.readAt(file_.get(), offset, to, piece);
            if (got != static_cast<std::int64_t>(piece)) return failedReading(kind, got < 0);
            output->filled(piece);
            offset += static_cast<std::int64_t>(piece);
            count -= piece;
            continue;
        }
        if (buffer_.size() != bufferBytes_) buffer_.assign(bufferBytes_, 0);
        bufferLength_ = 0;
        const std::int64_t got = context_.files.readAt(file_.get(), offset, buffer_.data(), buffer_.size());
        // A file that ends first, or a read that fails.
        if (got <= 0) return failedReading(kind, got < 0);
        bufferStart_ = offset;
        bufferLength_ = static_cast<std::size_t>(got);
    }
    return true;
}

bool SMPInput::failedReading(SMPFailureKind kind, bool withError) {
    SMPFailure failure{kind, path_.c_str()};
    if (withError) failure.systemError = context_.files.lastError();
    failed_ = SMPResult(failure, false);
    return false;
}

bool SMPInput::told() {
    if (!failed_.reported()) {
        context_.report(failed_.failure());
        failed_ = SMPResult(failed_.failure(), true);
    }
    return false;
}

bool SMPInput::copy(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    const std::size_t wordBytes = sizeof(std::uint32_t);
    if (count == 0) return true;
    // Held when a stream was read whole; a file keeps no map.
    if (!record_.maps.empty() && record_.maps.at(map).values) {
        output.write(record_.maps[map].values.get() + first, static_cast<std::size_t>(count) * wordBytes);
        return true;
    }
    const std::int64_t from = valueOffsets_.at(map) + static_cast<std::int64_t>(first * wordBytes);
    const bool passed = pass(from, count * wordBytes, &output, SMPFailureKind::dataError,
                             [&](const unsigned char* bytes, std::size_t piece) { output.write(bytes, piece); });
    if (closedBetweenUses_) file_.reset();
    return passed || told();
}

SMPResult SMPInput::copyValues(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    if (!copy(map, first, count, output)) return failed_;
    return output.result();
}

const SMPMap* SMPInput::mapRecord(std::size_t map) {
    if (!record_.maps.empty()) return &record_.maps.at(map);
    if (map == shownMap_) return &shown_;
    bytes_.clear();
    const bool passed =
        pass(recordOffsets_.at(map), static_cast<std::uint64_t>(valueOffsets_.at(map) - recordOffsets_.at(map)),
             nullptr, SMPFailureKind::fileError,
             [&](const unsigned char* bytes, std::size_t piece) { bytes_.insert(bytes_.end(), bytes, bytes + piece); });
    if (closedBetweenUses_) file_.reset();
    // A file that could not be opened again was told of as it happened;
    // one that changed is told of when it closes.
    if (!passed) {
        told();
        return nullptr;
    }
    SMPFailure failure{SMPFailureKind::fileError, path_.c_str()};
    SMPMap record;
    if (readMapFields(bytes_.data(), bytes_.size(), record_, record, failure)) {
        shown_ = std::move(record);
        shownMap_ = map;
        return &shown_;
    }
    context_.report(failure);
    return nullptr;
}

bool SMPInput::writeMapFields(std::size_t map, SMPOutput& output) {
    // Its bytes as they pass, where the file holds it as it is written.
    if (record_.maps.empty() && asWritten_) {
        const std::int64_t from = recordOffsets_.at(map);
        const bool passed =
            pass(from, static_cast<std::uint64_t>(valueOffsets_.at(map) - from), nullptr, SMPFailureKind::fileError,
                 [&](const unsigned char* bytes, std::size_t piece) { output.write(bytes, piece); });
        if (closedBetweenUses_) file_.reset();
        if (passed) return true;
        told();
    } else if (const SMPMap* record = mapRecord(map)) {
        bytes_.clear();
        appendSMPMapFields(bytes_, record_.version, *record);
        output.write(bytes_.data(), bytes_.size());
        return true;
    }
    // Told as it happened, or, for a file that changed, when it closes.
    failed_ = SMPResult({SMPFailureKind::fileError, path_.c_str()}, true);
    return false;
}

SMPResult SMPInput::reopen() {
    file_.reset(context_.files.open(path_.c_str(), "rb"));
    if (!file_) {
        const SMPFailure failure{SMPFailureKind::cannotOpen, path_.c_str(), SMPOperation::reading,
                                 context_.files.lastError()};
        context_.report(failure);
        return SMPResult(failure, true);
    }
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
