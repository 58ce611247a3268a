// Reading SMP files: loadSMP and readSMPFile.
#include <algorithm>
#include <cstdio>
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

// The header, then the maps into an array of their own, which becomes the
// record's only when every map was read. True when all was read; otherwise
// failure says why.
bool readRecord(FileReader& reader, SMPFile& record, SMPFailure& failure) {
    walkHeader(reader, record);
    if (reader.ok() && record.mapCount < 0) reader.fail(SMPFailureKind::countOutOfBounds);
    std::vector<SMPMap> maps;
    for (int index = 0; reader.ok() && index < record.mapCount; ++index) {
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
// stays open in file. False, the file closed and the failure reported, when
// it cannot be read.
bool openAndRead(const char* path, SMPFile& record, SMPFileHandle& file, const SMPContext& context,
                 std::vector<std::int64_t>* skipped = nullptr, bool keepStreams = false) {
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
            FileReader reader(file.get(), context, skipped, keepStreams);
            if (readRecord(reader, record, failure)) return true;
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
    return false;
}

// An input copies its values through a buffer of this many bytes.
const std::size_t copyPieceBytes = std::size_t{1} << 18;

}  // namespace

bool readSMPFile(const char* path, SMPFile& record, const SMPContext& context) {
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

bool SMPInput::open(const char* path, ValueReading values) {
    path_ = path;
    valueOffsets_.clear();
    closedBetweenUses_ = changed_ = false;
    if (!openAndRead(path_.c_str(), record_, file_, context_, &valueOffsets_, values == ValueReading::skipInFiles))
        return false;
    if (record_.version == failedLoadVersion) {
        file_.reset();
        context_.report({SMPFailureKind::versionIsMarker, path_.c_str()});
        return false;
    }
    stamped_ = context_.files.size(file_.get()) >= 0 && context_.files.stamp(file_.get(), stamp_);
    position_ = -1;
    return true;
}

bool SMPInput::copyValues(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    const std::size_t wordBytes = sizeof(std::uint32_t);
    if (count == 0) return true;
    const SMPMap& held = record_.maps.at(map);
    if (held.values) {
        output.write(held.values.get() + first, static_cast<std::size_t>(count) * wordBytes);
        return true;
    }
    if (closedBetweenUses_ && !reopen()) return false;
    const bool copied = copyFromFile(map, first, count, output);
    if (closedBetweenUses_) file_.reset();
    return copied;
}

bool SMPInput::reopen() {
    file_.reset(context_.files.open(path_.c_str(), "rb"));
    if (!file_) {
        context_.report({SMPFailureKind::cannotOpen, path_.c_str(), SMPOperation::reading, context_.files.lastError()});
        return false;
    }
    position_ = -1;
    FileStamp now;
    if (stamped_ && (!context_.files.stamp(file_.get(), now) || now != stamp_)) {
        changed_ = true;
        file_.reset();
        return false;
    }
    return true;
}

void SMPInput::closeBetweenUses() {
    if (!file_) return;
    file_.reset();
    closedBetweenUses_ = true;
}

bool SMPInput::copyFromFile(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output) {
    const std::size_t wordBytes = sizeof(std::uint32_t);
    SMPFailure failure{SMPFailureKind::dataError, path_.c_str()};
    const std::int64_t from = valueOffsets_.at(map) + static_cast<std::int64_t>(first * wordBytes);
    // Inside the system where it can, the stream's place left as it was.
    const std::int64_t copied = output.copyFrom(file_.get(), from, count * wordBytes);
    if (copied == static_cast<std::int64_t>(count * wordBytes)) return true;
    if (copied == -1) return false;
    if (copied != notCopiedHere) {
        context_.report(failure);  // the file ends before the values do
        return false;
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
            if (!output.ok()) return false;
            left -= piece;
        }
        if (left == 0) return true;
    }
    position_ = -1;
    context_.report(failure);
    return false;
}

bool SMPInput::closeUnchanged() {
    if (changed_) return false;
    if (closedBetweenUses_ && !file_) {
        // Opened once more for the last word on whether it changed; gone
        // counts as changed.
        file_.reset(context_.files.open(path_.c_str(), "rb"));
        if (!file_) return false;
    }
    if (!file_) return true;
    FileStamp now;
    const bool unchanged = !stamped_ || (context_.files.stamp(file_.get(), now) && now == stamp_);
    file_.reset();
    return unchanged;
}
