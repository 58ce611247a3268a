// Writing SMP files: writeSMPFile.
//
// The file is written to a new temporary file next to the target and moved
// over the target name only once it is complete and closed, so a failure
// leaves neither a partial file nor a lost one: whatever had the target name
// before stays as it was.
//
// A save replaces only what a plain write could have written, and keeps what
// belongs to the file it replaces: a file that this process may not write is
// refused, the new file gets the old one's permission bits (and owner and
// group where it may), and a symbolic link at the name stays a link while
// the file it points to gets the new content.
#include <cstring>
#include <exception>
#include <new>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

const char* const outputExtension = ".smp";

// The writer's io for the layout walk: writes each field, every write
// checked; after the first failure nothing more is written.
class FileWriter {
public:
    FileWriter(std::FILE* file, const SMPFileCalls& calls) : calls_(calls), file_(file) {}

    bool ok() const { return ok_; }
    // The system's error of the write that failed, 0 for none.
    int systemError() const { return systemError_; }

    template <class T>
    void integer(T field) {
        unsigned char bytes[sizeof(T)];
        encodeLittleEndian(field, bytes);
        write(bytes, sizeof bytes);
    }

    template <class T>
    void raw(const T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        write(&field, sizeof field);
    }

    void text(const std::string& field) { write(field.c_str(), std::strlen(field.c_str()) + 1); }

    // One write for the whole block. A record without a block to match its
    // vertex count cannot be written.
    void values(const SMPMap& map, std::int32_t vertexCount) {
        if (!validVertexCount(vertexCount) || (vertexCount > 0 && !map.values)) {
            ok_ = false;
            return;
        }
        write(map.values.get(), static_cast<std::size_t>(vertexCount) * sizeof(std::uint32_t));
    }

private:
    void write(const void* from, std::size_t count) {
        if (!ok_ || count == 0) return;
        ok_ = calls_.write(from, 1, count, file_) == count;
        if (!ok_) systemError_ = calls_.lastError();
    }

    const SMPFileCalls& calls_;
    std::FILE* file_;
    bool ok_ = true;
    int systemError_ = 0;
};

// The folder part of a path, through its last separator. A drive prefix
// such as "C:" counts as well, so a temporary file made from this prefix
// always lands in the folder of the path itself.
std::string folderOf(const std::string& path) {
    std::size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A new temporary file in a folder, removed again when it goes away unless
// it was moved over its target.
class TemporaryFile {
public:
    // In the body, so that name_ exists before the call fills it, whatever
    // the order of the members.
    TemporaryFile(const std::string& folder, const SMPFileCalls& calls)
        : calls_(calls), file_(nullptr, SMPFileCloser{calls.close}) {
        file_.reset(calls_.createTemporary(folder, name_));
        created_ = file_ != nullptr;
        if (!created_) systemError = calls_.lastError();
    }
    ~TemporaryFile() {
        file_.reset();
        if (created_ && !moved_) calls_.remove(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* file() const { return file_.get(); }

    // Closes the file and, when that succeeded, moves it over the target
    // with what belongs to the file there. The result of the move;
    // systemError tells why a step failed.
    MoveResult moveOver(const SaveTarget& target) {
        if (calls_.close(file_.release()) != 0) return failedStep();
        if (target.exists && !calls_.keepAttributes(name_.c_str(), target.file.c_str())) return failedStep();
        const MoveResult result = calls_.moveOver(name_.c_str(), target.file.c_str());
        if (result == MoveResult::failed) return failedStep();
        moved_ = result == MoveResult::moved;
        return result;
    }

    int systemError = 0;

private:
    MoveResult failedStep() {
        systemError = calls_.lastError();
        return MoveResult::failed;
    }

    const SMPFileCalls& calls_;
    std::string name_;
    SMPFileHandle file_;
    bool created_ = false;
    bool moved_ = false;
};

// Writes record under name. On failure, failure says what kept it from
// being written.
bool writeRecord(const SMPFile& record, const std::string& name, const SMPFileCalls& calls,
                 SMPFailure& failure) {
    failure.kind = SMPFailureKind::cannotWrite;
    if (record.mapCount < 0 || record.maps.size() != static_cast<std::size_t>(record.mapCount))
        return false;
    SaveTarget target;
    if (!calls.findTarget(name, target)) {
        failure.systemError = calls.lastError();
        return false;
    }
    if (target.exists && !target.writable) {
        failure.kind = SMPFailureKind::targetNotWritable;
        failure.systemError = calls.lastError();
        return false;
    }
    TemporaryFile output(folderOf(target.file), calls);
    if (!output.file()) {
        failure.systemError = output.systemError;
        return false;
    }
    FileWriter writer(output.file(), calls);
    walkHeader(writer, record);
    for (const SMPMap& map : record.maps) walkMap(writer, record.version, record.vertexCount, map);
    if (!writer.ok()) {
        failure.systemError = writer.systemError();
        return false;
    }
    switch (output.moveOver(target)) {
    case MoveResult::moved:
        return true;
    case MoveResult::targetExists:
        failure.kind = SMPFailureKind::targetExists;
        return false;
    case MoveResult::failed:
        break;
    }
    failure.systemError = output.systemError;
    return false;
}

}  // namespace

// The temporary file is gone by the time the failure is reported.
bool writeSMPFile(const SMPFile& record, const SMPContext& context) {
    SMPFailure failure{SMPFailureKind::cannotWrite, nullptr, SMPOperation::writing};
    std::string name;
    try {
        name = replaceExtension(record.path, outputExtension);
        if (writeRecord(record, name, context.files, failure)) return true;
    } catch (const std::bad_alloc&) {
        // Memory for the output name, the temporary file's or a link's.
        failure.kind = SMPFailureKind::outOfMemory;
        failure.systemError = 0;
    } catch (...) {
        failure.kind = SMPFailureKind::cannotWrite;
        failure.systemError = 0;
    }
    // Without memory for the output name, the name chosen stands for it.
    failure.path = name.empty() ? record.path : name.c_str();
    context.report(failure);
    return false;
}
