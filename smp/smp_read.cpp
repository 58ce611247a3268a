// Reading SMP files: loadSMP and readSMPFile.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_stream.h"

namespace {

// A file of unknown size gets its value blocks in pieces: the first this
// many values, and each growth doubles the block, so the memory held stays
// within twice what has arrived.
const std::size_t firstPieceValues = std::size_t{1} << 14;

// The reader's io for the layout walk: fills each field from the file and
// assigns it only once all its bytes were read. The first failure is kept,
// with the system's error where a read failed rather than met the file's
// end; after it every step does nothing, so no byte is used that was not
// read.
class FileReader {
public:
    // With skipped set, value blocks are passed over rather than read, and
    // the offset of each noted in skipped; with keepStreams as well, those
    // of a file of unknown size are read all the same.
    FileReader(std::FILE* file, const SMPContext& context, std::vector<std::int64_t>* skipped = nullptr,
               bool keepStreams = false)
        : context_(context), file_(file), size_(context.files.size(file)), skipped_(skipped),
          keepStreams_(keepStreams) {}

    bool ok() const { return ok_; }
    bool sizeKnown() const { return size_ >= 0; }
    std::int64_t position() const { return position_; }
    SMPFailureKind failure() const { return failure_; }
    int systemError() const { return systemError_; }
    void fail(SMPFailureKind failure, int systemError = 0) {
        if (!ok_) return;
        ok_ = false;
        failure_ = failure;
        systemError_ = systemError;
    }

    template <class T>
    void integer(T& field) {
        unsigned char bytes[sizeof(T)];
        if (read(bytes, sizeof bytes, SMPFailureKind::fileError)) field = decodeLittleEndian<T>(bytes);
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        read(&field, sizeof field, SMPFailureKind::fileError);
    }

    // Byte by byte through the zero byte; characters past the longest text
    // are consumed and dropped so the fields after it stay in step.
    void text(std::string& field) {
        if (!ok()) return;
        std::string text;
        for (;;) {
            int byte = context_.files.getByte(file_);
            if (byte == EOF) return failedCall(SMPFailureKind::fileError);
            ++position_;
            if (byte == 0) break;
            if (text.size() < maxTextLength) text.push_back(static_cast<char>(byte));
        }
        field = std::move(text);
    }

    // A file of known size: one read for the whole block, placed where the
    // context says, and a block larger than what is left of the file fails
    // before anything is allocated for it. A file of unknown size: read in
    // pieces, the block growing with the values that arrive.
    void values(SMPMap& map, std::int32_t vertexCount) {
        const std::size_t mapIndex = mapsReached_++;
        if (!ok()) return;
        if (!validVertexCount(vertexCount)) return fail(SMPFailureKind::countOutOfBounds);
        const std::size_t count = static_cast<std::size_t>(vertexCount);
        const std::size_t bytes = count * sizeof(std::uint32_t);
        if (skipped_ && (size_ >= 0 || !keepStreams_)) return skip(bytes);
        if (size_ < 0) return valuesInPieces(map, count);
        if (size_ < position_ || static_cast<std::uint64_t>(size_ - position_) < bytes)
            return fail(SMPFailureKind::dataError);
        ValueBlock block = context_.newValueBlock(mapIndex, count);
        if (read(block.get(), bytes, SMPFailureKind::dataError)) map.values = std::move(block);
    }

private:
    // Past a block of bytes: sought past in a file, whose size must hold
    // it; read in pieces and dropped from a stream.
    void skip(std::size_t bytes) {
        skipped_->push_back(position_);
        if (size_ >= 0) {
            if (size_ < position_ || static_cast<std::uint64_t>(size_ - position_) < bytes)
                return fail(SMPFailureKind::dataError);
            position_ += static_cast<std::int64_t>(bytes);
            if (!context_.files.seek(file_, position_)) failedCall(SMPFailureKind::dataError);
            return;
        }
        unsigned char dropped[1 << 14];
        for (std::size_t left = bytes; left > 0;) {
            const std::size_t piece = std::min(left, sizeof dropped);
            if (!read(dropped, piece, SMPFailureKind::dataError)) return;
            left -= piece;
        }
    }

    void valuesInPieces(SMPMap& map, std::size_t count) {
        std::size_t capacity = std::min(count, firstPieceValues);
        ValueBlock block = newValueBlock(capacity, context_.values);
        for (std::size_t arrived = 0; arrived < count; arrived = capacity) {
            if (arrived == capacity) {
                capacity = std::min(count, capacity * 2);
                resizeValueBlock(block, capacity);
            }
            if (!read(block.get() + arrived, (capacity - arrived) * sizeof(std::uint32_t),
                      SMPFailureKind::dataError))
                return;
        }
        map.values = std::move(block);
    }

    bool read(void* to, std::size_t count, SMPFailureKind failure) {
        if (!ok()) return false;
        std::size_t got = count ? context_.files.read(to, 1, count, file_) : 0;
        position_ += static_cast<std::int64_t>(got);
        if (got == count) return true;
        failedCall(failure);
        return false;
    }

    // A read that gave less than asked for: the system's error when the
    // stream says a read failed, none when the file simply ended.
    void failedCall(SMPFailureKind failure) {
        const int error = context_.files.lastError();
        fail(failure, context_.files.failed(file_) ? error : 0);
    }

    const SMPContext& context_;
    std::FILE* file_;
    std::int64_t size_;          // -1 when unknown: value blocks are then read in pieces
    std::int64_t position_ = 0;  // bytes consumed since the file was opened
    std::vector<std::int64_t>* skipped_;
    bool keepStreams_;
    std::size_t mapsReached_ = 0;  // the maps whose value block was reached
    bool ok_ = true;
    SMPFailureKind failure_ = SMPFailureKind::fileError;
    int systemError_ = 0;
};

// The reader's io for a file of known size read in positioned reads
// (readAt) rather than through the stream: each read takes a window of the
// file at the place reached, at least a few KiB, so that a header or a map
// record takes one read of the system and records between small value
// blocks share one; a value block is passed over by its place alone, checked
// to lie within the file. Its failures are FileReader's.
class PlacedReader {
public:
    PlacedReader(std::FILE* file, const SMPContext& context, std::int64_t size, std::int64_t position,
                 std::vector<std::int64_t>* skipped)
        : context_(context), file_(file), size_(size), position_(position), skipped_(skipped) {}

    bool ok() const { return ok_; }
    bool sizeKnown() const { return true; }
    std::int64_t position() const { return position_; }
    SMPFailureKind failure() const { return failure_; }
    int systemError() const { return systemError_; }
    void fail(SMPFailureKind failure, int systemError = 0) {
        if (!ok_) return;
        ok_ = false;
        failure_ = failure;
        systemError_ = systemError;
    }
    // The first window's size, where the caller knows how long a record is.
    void expect(std::size_t bytes) { expected_ = bytes; }

    template <class T>
    void integer(T& field) {
        if (take(sizeof(T))) field = decodeLittleEndian<T>(at(sizeof(T)));
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        if (take(sizeof field)) std::memcpy(&field, at(sizeof field), sizeof field);
    }

    // Through the zero byte; characters past the longest text are dropped.
    void text(std::string& field) {
        for (std::size_t length = 0; ok();) {
            const unsigned char* from = window_.data() + (position_ - windowStart_);
            const std::size_t held = static_cast<std::size_t>(windowStart_ + windowLength() - position_);
            const void* zero = std::memchr(from + length, 0, held - length);
            if (zero) {
                const std::size_t end = static_cast<const unsigned char*>(zero) - from;
                field.assign(reinterpret_cast<const char*>(from), std::min(end, maxTextLength));
                position_ += static_cast<std::int64_t>(end + 1);
                return;
            }
            length = held;
            if (!hold(held + 1)) return;
        }
    }

    void values(SMPMap&, std::int32_t vertexCount) {
        if (!ok() || !skipped_) return;
        if (!validVertexCount(vertexCount)) return fail(SMPFailureKind::countOutOfBounds);
        const std::uint64_t bytes = static_cast<std::uint64_t>(vertexCount) * sizeof(std::uint32_t);
        skipped_->push_back(position_);
        if (size_ < position_ || static_cast<std::uint64_t>(size_ - position_) < bytes)
            return fail(SMPFailureKind::dataError);
        position_ += static_cast<std::int64_t>(bytes);
    }

private:
    std::int64_t windowLength() const { return static_cast<std::int64_t>(window_.size()); }

    const unsigned char* at(std::size_t count) const {
        return window_.data() + (position_ - static_cast<std::int64_t>(count) - windowStart_);
    }

    // Moves past count bytes that the window holds, read as needed.
    bool take(std::size_t count) {
        if (!hold(count)) return false;
        position_ += static_cast<std::int64_t>(count);
        return true;
    }

    // Makes the window hold count bytes from the place reached; false, with
    // the failure set, when the file ends first or a read fails.
    bool hold(std::size_t count) {
        if (!ok()) return false;
        if (position_ >= windowStart_ && position_ + static_cast<std::int64_t>(count) <= windowStart_ + windowLength())
            return true;
        const std::int64_t left = size_ > position_ ? size_ - position_ : 0;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(std::max({count, expected_, windowBytes}))));
        expected_ = 0;
        window_.resize(wanted);
        windowStart_ = position_;
        const std::int64_t got = wanted ? context_.files.readAt(file_, position_, window_.data(), wanted) : 0;
        if (got < 0) {
            window_.clear();
            fail(SMPFailureKind::fileError, context_.files.lastError());
            return false;
        }
        window_.resize(static_cast<std::size_t>(got));
        if (window_.size() >= count) return true;
        fail(SMPFailureKind::fileError);
        return false;
    }

    static constexpr std::size_t windowBytes = 4096;
    const SMPContext& context_;
    std::FILE* file_;
    std::int64_t size_;
    std::int64_t position_;
    std::vector<std::int64_t>* skipped_;  // null: value blocks are left alone
    std::vector<unsigned char> window_;
    std::int64_t windowStart_ = 0;
    std::size_t expected_ = 0;
    bool ok_ = true;
    SMPFailureKind failure_ = SMPFailureKind::fileError;
    int systemError_ = 0;
};

// Where a first pass leaves each map of a file of known size, in place of
// the map itself: its record's offset and its type.
struct MapPlaces {
    std::vector<std::int64_t>* records;
    std::vector<std::int32_t>* types;
};

// The header, then the maps into an array of their own, which becomes the
// record's only when every map was read; with places, of a file of known
// size only where each map lies, one map at a time. True when all was read;
// otherwise failure says why.
template <class Reader>
bool readRecord(Reader& reader, SMPFile& record, SMPFailure& failure, const MapPlaces* places = nullptr) {
    walkHeader(reader, record);
    if (reader.ok() && record.mapCount < 0) reader.fail(SMPFailureKind::countOutOfBounds);
    const bool placed = places && reader.sizeKnown();
    std::vector<SMPMap> maps;
    SMPMap one;
    for (int index = 0; reader.ok() && index < record.mapCount; ++index) {
        if (placed) {
            places->records->push_back(reader.position());
            walkMap(reader, record.version, record.vertexCount, one);
            places->types->push_back(one.mapType);
            continue;
        }
        maps.emplace_back();
        walkMap(reader, record.version, record.vertexCount, maps.back());
    }
    if (reader.ok()) {
        record.maps = std::move(maps);
        return true;
    }
    failure.kind = reader.failure();
    failure.systemError = reader.systemError();
    return false;
}

// Opens path and reads it into record, with the reader's options; the file
// stays open in file. The failure, the file closed and the failure
// reported, when it cannot be read.
SMPResult openAndRead(const char* path, SMPFile& record, SMPFileHandle& file, const SMPContext& context,
                      std::vector<std::int64_t>* skipped = nullptr, bool keepStreams = false,
                      const MapPlaces* places = nullptr) {
    record = SMPFile();
    record.path = path;
    SMPFailure failure{SMPFailureKind::fileError, path};
    try {
        std::FILE* opened = path ? context.files.open(path, "rb") : nullptr;
        const int openError = opened || !path ? 0 : context.files.lastError();
        file = SMPFileHandle(opened, SMPFileCloser{context.files.close});
        if (!file) {
            failure.kind = SMPFailureKind::cannotOpen;
            failure.systemError = openError;
        } else {
            const std::int64_t size = context.files.size(file.get());
            if (places && skipped && size >= 0) {
                PlacedReader reader(file.get(), context, size, 0, skipped);
                if (readRecord(reader, record, failure, places)) return SMPResult();
            } else {
                FileReader reader(file.get(), context, skipped, keepStreams);
                if (readRecord(reader, record, failure, places)) return SMPResult();
            }
        }
    } catch (const std::bad_alloc&) {
        failure.kind = SMPFailureKind::outOfMemory;  // for a text, the maps or a value block
        failure.systemError = 0;
    } catch (...) {
        failure.kind = SMPFailureKind::fileError;
        failure.systemError = 0;
    }
    file.reset();
    context.report(failure);
    return SMPResult(failure, true);
}

// An input copies its values through a buffer of this many bytes.
const std::size_t copyPieceBytes = std::size_t{1} << 18;

}  // namespace

SMPResult readSMPFile(const char* path, SMPFile& record, const SMPContext& context) {
    SMPFileHandle file(nullptr, SMPFileCloser{context.files.close});
    return openAndRead(path, record, file, context);
}

// A record with the marker in its version field counts as a failed load
// for every caller, so it is reported as one, though nothing failed.
SMPFile loadSMP(const char* path, const SMPContext& context) {
    SMPFile record;
    if (!readSMPFile(path, record, context)) {
        record.version = failedLoadVersion;
        context.report({SMPFailureKind::loadFailed, path});
    } else if (record.version == failedLoadVersion) {
        context.report({SMPFailureKind::versionIsMarker, path});
    }
    return record;
}

SMPInput::SMPInput(const SMPContext& context)
    : context_(context), file_(nullptr, SMPFileCloser{context.files.close}) {}

SMPShape shapeOf(const SMPFile& record) {
    SMPShape shape;
    shape.version = record.version;
    shape.vertexCount = record.vertexCount;
    shape.mapCount = record.mapCount;
    shape.surfaceFileName = record.surfaceFileName;
    for (const SMPMap& map : record.maps) shape.mapTypes.push_back(map.mapType);
    return shape;
}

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
    // The record's fields up to its value block, in one read.
    PlacedReader reader(file_.get(), context_, valueOffsets_.at(map), recordOffsets_.at(map), nullptr);
    reader.expect(static_cast<std::size_t>(valueOffsets_[map] - recordOffsets_[map]));
    SMPMap record;
    walkMap(reader, record_.version, record_.vertexCount, record);
    const bool read = reader.ok();
    if (read) {
        shown_ = std::move(record);
        shownMap_ = map;
    } else {
        failure.kind = reader.failure();
        failure.systemError = reader.systemError();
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
