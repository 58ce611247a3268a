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

#include "smp/smp_failure.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_stdio.h"

namespace {

const char* const outputExtension = ".smp";

// The writer's io for the layout walk: writes each field, every write
// checked; after the first failure nothing more is written.
class FileWriter {
public:
    explicit FileWriter(std::FILE* file) : file_(file) {}

    bool ok() const { return ok_; }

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
        if (ok_ && count > 0) ok_ = smpFileCalls.write(from, 1, count, file_) == count;
    }

    std::FILE* file_;
    bool ok_ = true;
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
    explicit TemporaryFile(const std::string& folder) {
        file_.reset(smpFileCalls.createTemporary(folder, name_));
        created_ = file_ != nullptr;
    }
    ~TemporaryFile() {
        file_.reset();
        if (created_ && !moved_) smpFileCalls.remove(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    std::FILE* file() const { return file_.get(); }

    // Closes the file and, when that succeeded, moves it over the target
    // with what belongs to the file there.
    bool moveOver(const SaveTarget& target) {
        if (smpFileCalls.close(file_.release()) != 0) return false;
        if (target.exists && !smpFileCalls.keepAttributes(name_.c_str(), target.file.c_str())) return false;
        moved_ = smpFileCalls.moveOver(name_.c_str(), target.file.c_str());
        return moved_;
    }

private:
    std::string name_;
    SMPFileHandle file_;
    bool created_ = false;
    bool moved_ = false;
};

// Writes record under name. On failure, failure says what kept it from
// being written.
bool writeRecord(const SMPFile& record, const std::string& name, SMPFailureKind& failure) {
    failure = SMPFailureKind::cannotWrite;
    if (record.mapCount < 0 || record.maps.size() != static_cast<std::size_t>(record.mapCount))
        return false;
    SaveTarget target;
    if (!smpFileCalls.findTarget(name, target)) return false;
    if (target.exists && !target.writable) {
        failure = SMPFailureKind::targetNotWritable;
        return false;
    }
    TemporaryFile output(folderOf(target.file));
    if (!output.file()) return false;
    FileWriter writer(output.file());
    walkHeader(writer, record);
    for (const SMPMap& map : record.maps) walkMap(writer, record.version, record.vertexCount, map);
    return writer.ok() && output.moveOver(target);
}

}  // namespace

// The temporary file is gone by the time the failure is reported.
bool writeSMPFile(const SMPFile& record) {
    SMPFailureKind failure = SMPFailureKind::cannotWrite;
    std::string name;
    try {
        name = replaceExtension(record.path, outputExtension);
        if (writeRecord(record, name, failure)) return true;
    } catch (...) {
        failure = SMPFailureKind::cannotWrite;  // memory for the output name or the temporary file's
    }
    // Without memory for the output name, the name chosen stands for it.
    reportSMPFailure({failure, name.empty() ? record.path : name.c_str()});
    return false;
}
