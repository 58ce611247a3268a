// Reading SMP files: loadSMP and readSMPFile, and the reading that SMPInput
// (smp_stream.cpp) shares.
#include "smp/smp_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

// A file of unknown size gets its value blocks in pieces: the first this
// many values, and each growth doubles the block, so the memory held stays
// within twice what has arrived.
const std::size_t firstPieceValues = std::size_t{1} << 14;

// What a reader keeps of its failures: the first, with the system's error
// where a read failed rather than met the file's end. After it every step
// of the reader does nothing, so no byte is used that was not read.
class FirstFailure {
public:
    bool ok() const { return ok_; }
    void fail(SMPFailureKind kind, int systemError = 0) {
        if (!ok_) return;
        ok_ = false;
        kind_ = kind;
        systemError_ = systemError;
    }
    // Gives failure the kind and the system's error of the first failure.
    void describe(SMPFailure& failure) const {
        failure.kind = kind_;
        failure.systemError = systemError_;
    }

private:
    bool ok_ = true;
    SMPFailureKind kind_ = SMPFailureKind::fileError;
    int systemError_ = 0;
};

// The reader's io for the layout walk: fills each field from the file and
// assigns it only once all its bytes were read.
class FileReader : public FirstFailure {
public:
    std::size_t cutTexts = 0;  // the texts longer than maxTextLength met

    // With skipped set, value blocks are passed over rather than read, and
    // the offset of each noted in skipped; with keepStreams as well, those
    // of a file of unknown size are read all the same.
    FileReader(std::FILE* file, const SMPContext& context, std::vector<std::int64_t>* skipped = nullptr,
               bool keepStreams = false)
        : context_(context), file_(file), size_(context.files.size(file)), skipped_(skipped),
          keepStreams_(keepStreams) {
        if (context.placement.packed && size_ > 0 &&
            static_cast<std::uint64_t>(size_) >= context.placement.packedFrom)
            arena_.emplace(static_cast<std::size_t>(size_), context.values);
    }

    bool sizeKnown() const { return size_ >= 0; }
    std::int64_t position() const { return position_; }
    bool shortened() const { return false; }  // the maps of a file read so are held
    void passFields() {}
    void reserve(std::size_t) {}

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
        bool cut = false;
        for (;;) {
            int byte = context_.files.getByte(file_);
            if (byte == EOF) return failedCall(SMPFailureKind::fileError);
            ++position_;
            if (byte == 0) break;
            if (text.size() < maxTextLength) text.push_back(static_cast<char>(byte));
            else cut = true;
        }
        cutTexts += cut;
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
        ValueBlock block = arena_ ? arena_->take(count) : ValueBlock();
        if (!block) block = context_.newValueBlock(mapIndex, count);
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
    std::optional<ValueArena> arena_;  // for a packed placement
};

// The reader's io for a file of known size read in positioned reads
// (readAt) rather than through the stream: each read takes a window of the
// file at the place reached, at least a few KiB and up to 64 KiB while the
// records follow one another closely, so that a header or a map
// record takes one read of the system and records between small value
// blocks share one; a value block is passed over by its place alone, checked
// to lie within the file.
class PlacedReader : public FirstFailure {
public:
    std::size_t cutTexts = 0;  // the texts longer than maxTextLength met

    PlacedReader(std::FILE* file, const SMPContext& context, std::int64_t size, std::int64_t position,
                 std::vector<std::int64_t>* skipped)
        : context_(context), file_(file), size_(size), position_(position), skipped_(skipped) {}

    bool sizeKnown() const { return true; }
    std::int64_t position() const { return position_; }
    // Whether a text was longer than the longest kept.
    bool shortened() const { return cutTexts > 0; }
    // From now on only the integers are read; opaque fields and texts are
    // passed over (a first pass that keeps no record).
    void passFields() { passing_ = true; }
    // Room for the places of count value blocks.
    void reserve(std::size_t count) {
        if (skipped_) skipped_->reserve(count);
    }

    template <class T>
    void integer(T& field) {
        if (take(sizeof(T))) field = decodeLittleEndian<T>(at(sizeof(T)));
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        if (take(sizeof field) && !passing_) std::memcpy(&field, at(sizeof field), sizeof field);
    }

    // Through the zero byte; characters past the longest text are dropped.
    void text(std::string& field) {
        for (std::size_t length = 0; ok();) {
            const unsigned char* from = window_.data() + (position_ - windowStart_);
            const std::size_t held = static_cast<std::size_t>(windowStart_ + windowLength() - position_);
            const void* zero = std::memchr(from + length, 0, held - length);
            if (zero) {
                const std::size_t end = static_cast<const unsigned char*>(zero) - from;
                if (!passing_) field.assign(reinterpret_cast<const char*>(from), std::min(end, maxTextLength));
                cutTexts += end > maxTextLength;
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
        const std::int64_t end = position_ + static_cast<std::int64_t>(count);
        if (position_ >= windowStart_ && end <= windowEnd_ && ok()) {
            position_ = end;
            return true;
        }
        return takeRead(count);
    }
    bool takeRead(std::size_t count);

    // Makes the window hold count bytes from the place reached; false, with
    // the failure set, when the file ends first or a read fails.
    bool hold(std::size_t count) {
        if (!ok()) return false;
        if (position_ >= windowStart_ && position_ + static_cast<std::int64_t>(count) <= windowStart_ + windowLength())
            return true;
        return refill(count);
    }

    bool refill(std::size_t count) {
        // Records read one after another, with value blocks between them
        // smaller than the window, get ever larger windows; a larger block
        // passed over starts again from the smallest.
        const bool onward = position_ >= windowStart_ &&
                            position_ < windowStart_ + windowLength() + static_cast<std::int64_t>(windowBytes_);
        windowBytes_ = onward && !window_.empty() ? std::min(windowBytes_ * 2, largestWindowBytes) : windowBytes;
        const std::int64_t left = size_ > position_ ? size_ - position_ : 0;
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(std::max(count, windowBytes_))));
        window_.resize(wanted);
        windowStart_ = position_;
        const std::int64_t got = wanted ? context_.files.readAt(file_, position_, window_.data(), wanted) : 0;
        if (got < 0) {
            window_.clear();
            windowEnd_ = windowStart_;
            fail(SMPFailureKind::fileError, context_.files.lastError());
            return false;
        }
        window_.resize(static_cast<std::size_t>(got));
        windowEnd_ = windowStart_ + windowLength();
        if (window_.size() >= count) return true;
        fail(SMPFailureKind::fileError);
        return false;
    }

    static constexpr std::size_t windowBytes = 4096;
    static constexpr std::size_t largestWindowBytes = std::size_t{1} << 16;
    std::size_t windowBytes_ = windowBytes;
    const SMPContext& context_;
    std::FILE* file_;
    std::int64_t size_;
    std::int64_t position_;
    std::vector<std::int64_t>* skipped_;  // null: value blocks are left alone
    std::vector<unsigned char> window_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowEnd_ = 0;
    bool passing_ = false;
};

// The reader's io over bytes in memory: a map record read again from
// bytes that were read as they passed.
class BytesReader : public FirstFailure {
public:
    BytesReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    template <class T>
    void integer(T& field) {
        if (take(sizeof(T))) field = decodeLittleEndian<T>(bytes_ + at_ - sizeof(T));
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        if (take(sizeof field)) std::memcpy(&field, bytes_ + at_ - sizeof field, sizeof field);
    }

    // Through the zero byte; characters past the longest text are dropped.
    void text(std::string& field) {
        if (!ok()) return;
        const void* zero = std::memchr(bytes_ + at_, 0, size_ - at_);
        if (!zero) return fail(SMPFailureKind::fileError);
        const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes_);
        field.assign(reinterpret_cast<const char*>(bytes_ + at_), std::min(end - at_, maxTextLength));
        at_ = end + 1;
    }

    void values(SMPMap&, std::int32_t) {}

private:
    bool take(std::size_t count) {
        if (!ok()) return false;
        if (size_ - at_ >= count) {
            at_ += count;
            return true;
        }
        fail(SMPFailureKind::fileError);
        return false;
    }

    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Out of line, so that the common case stays small where it is used.
bool PlacedReader::takeRead(std::size_t count) {
    if (!hold(count)) return false;
    position_ += static_cast<std::int64_t>(count);
    return true;
}

// The header, then the maps into an array of their own, which becomes the
// record's only when every map was read; with places, of a file of known
// size only where each map lies, one map at a time. True when all was read;
// otherwise failure says why.
template <class Reader>
bool readRecord(Reader& reader, SMPFile& record, SMPFailure& failure, const MapPlaces* places = nullptr) {
    walkHeader(reader, record);
    if (reader.ok() && record.mapCount < 0) reader.fail(SMPFailureKind::countOutOfBounds);
    const bool placed = places && reader.sizeKnown();
    if (placed && reader.ok() && record.mapCount > 0) {
        reader.passFields();
        places->records->reserve(static_cast<std::size_t>(record.mapCount));
        places->types->reserve(static_cast<std::size_t>(record.mapCount));
        reader.reserve(static_cast<std::size_t>(record.mapCount));
    }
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
    record.cutTexts = reader.cutTexts;
    if (reader.ok()) {
        record.maps = std::move(maps);
        if (placed) *places->asWritten = !reader.shortened();
        return true;
    }
    reader.describe(failure);
    return false;
}

}  // namespace

SMPResult openAndRead(const char* path, SMPFile& record, SMPFileHandle& file, const SMPContext& context,
                      std::vector<std::int64_t>* skipped, bool keepStreams, const MapPlaces* places) {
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

bool readMapFields(const unsigned char* bytes, std::size_t size, const SMPFile& fields, SMPMap& map,
                   SMPFailure& failure) {
    BytesReader reader(bytes, size);
    walkMap(reader, fields.version, fields.vertexCount, map);
    if (!reader.ok()) reader.describe(failure);
    return reader.ok();
}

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

SMPShape shapeOf(const SMPFile& record) {
    SMPShape shape;
    shape.version = record.version;
    shape.vertexCount = record.vertexCount;
    shape.mapCount = record.mapCount;
    shape.surfaceFileName = record.surfaceFileName;
    for (const SMPMap& map : record.maps) shape.mapTypes.push_back(map.mapType);
    return shape;
}
