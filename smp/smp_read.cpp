// Reading SMP files: loadSMP and readSMPFile.
#include <cstdio>
#include <exception>
#include <vector>

#include "smp/smp_failure.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_stdio.h"

namespace {

// How a read ended. A value block that cannot be read in full is a data
// failure; every other failure (a file that ends anywhere else, a count out
// of bounds, memory that cannot be had) is a file failure.
enum class ReadFailure { none, file, data };

// The reader's io for the layout walk: fills each field from the file and
// assigns it only once all its bytes were read. The first failure is kept;
// after it every step does nothing, so no byte is used that was not read.
class FileReader {
public:
    explicit FileReader(std::FILE* file) : file_(file), size_(smpFileCalls.size(file)) {}

    bool ok() const { return failure_ == ReadFailure::none; }
    ReadFailure failure() const { return failure_; }
    void fail(ReadFailure failure) {
        if (ok()) failure_ = failure;
    }

    template <class T>
    void integer(T& field) {
        unsigned char bytes[sizeof(T)];
        if (read(bytes, sizeof bytes, ReadFailure::file)) field = decodeLittleEndian<T>(bytes);
    }

    template <class T>
    void raw(T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        read(&field, sizeof field, ReadFailure::file);
    }

    // Byte by byte through the zero byte; characters past the longest text
    // are consumed and dropped so the fields after it stay in step.
    void text(std::string& field) {
        if (!ok()) return;
        std::string text;
        for (;;) {
            int byte = smpFileCalls.getByte(file_);
            if (byte == EOF) return fail(ReadFailure::file);
            ++position_;
            if (byte == 0) break;
            if (text.size() < maxTextLength) text.push_back(static_cast<char>(byte));
        }
        field = std::move(text);
    }

    // One read for the whole block. A block larger than what is left of the
    // file fails before anything is allocated for it.
    void values(SMPMap& map, std::int32_t vertexCount) {
        if (!ok()) return;
        if (!validVertexCount(vertexCount)) return fail(ReadFailure::file);
        std::size_t bytes = static_cast<std::size_t>(vertexCount) * sizeof(std::uint32_t);
        if (size_ < position_ || static_cast<std::uint64_t>(size_ - position_) < bytes)
            return fail(ReadFailure::data);
        ValueBlock block = newValueBlock(static_cast<std::size_t>(vertexCount));
        if (read(block.get(), bytes, ReadFailure::data)) map.values = std::move(block);
    }

private:
    bool read(void* to, std::size_t count, ReadFailure failure) {
        if (!ok()) return false;
        std::size_t got = count ? smpFileCalls.read(to, 1, count, file_) : 0;
        position_ += static_cast<std::int64_t>(got);
        if (got == count) return true;
        fail(failure);
        return false;
    }

    std::FILE* file_;
    std::int64_t size_;          // -1 when unknown: then no value block fits
    std::int64_t position_ = 0;  // bytes consumed since the file was opened
    ReadFailure failure_ = ReadFailure::none;
};

// The header, then the maps into an array of their own, which becomes the
// record's only when every map was read.
ReadFailure readRecord(std::FILE* file, SMPFile& record) {
    FileReader reader(file);
    walkHeader(reader, record);
    if (reader.ok() && record.mapCount < 0) reader.fail(ReadFailure::file);
    std::vector<SMPMap> maps;
    for (int index = 0; reader.ok() && index < record.mapCount; ++index) {
        maps.emplace_back();
        walkMap(reader, record.version, record.vertexCount, maps.back());
    }
    if (reader.ok()) record.maps = std::move(maps);
    return reader.failure();
}

}  // namespace

bool readSMPFile(const char* path, SMPFile& record) {
    record = SMPFile();
    record.path = path;
    SMPFailureKind failure = SMPFailureKind::fileError;
    try {
        SMPFileHandle file(path ? smpFileCalls.open(path, "rb") : nullptr);
        if (!file) {
            failure = SMPFailureKind::cannotOpen;
        } else {
            const ReadFailure read = readRecord(file.get(), record);
            if (read == ReadFailure::none) return true;
            if (read == ReadFailure::data) failure = SMPFailureKind::dataError;
        }
    } catch (...) {
        failure = SMPFailureKind::fileError;  // memory for a text, the maps or a value block
    }
    reportSMPFailure({failure, path});
    return false;
}

// A record with the marker in its version field counts as a failed load
// for every caller, so it is reported as one, though nothing failed.
SMPFile loadSMP(const char* path) {
    SMPFile record;
    if (!readSMPFile(path, record)) {
        record.version = failedLoadVersion;
        reportSMPFailure({SMPFailureKind::loadFailed, path});
    } else if (record.version == failedLoadVersion) {
        reportSMPFailure({SMPFailureKind::versionIsMarker, path});
    }
    return record;
}
