// Writing SMP files: writeSMPFile and saveSMPFile.
//
// The file is saved through an SMPOutput (smp/smp_save.h): written to a new
// temporary file next to the target, checked, and moved over the target name
// only once it is complete and closed, so a failure leaves neither a partial
// file nor a lost one: whatever had the target name before stays as it was.
//
// A save replaces only what a plain write could have written, and keeps what
// belongs to the file it replaces: a file that this process may not write,
// or anything but a regular file, is refused, the new file gets the old
// one's permission bits (and owner and group where it may), and a symbolic
// link at the name stays a link while the file it points to gets the new
// content.
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"
#include "smp/smp_stream.h"

namespace {

// The writer's io for the layout walk: writes each field to the output,
// which keeps the first failure and writes nothing after it.
class FileWriter {
public:
    explicit FileWriter(SMPOutput& output) : output_(output) {}

    template <class T>
    void integer(T field) {
        unsigned char bytes[sizeof(T)];
        encodeLittleEndian(field, bytes);
        output_.write(bytes, sizeof bytes);
    }

    template <class T>
    void raw(const T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        output_.write(&field, sizeof field);
    }

    void text(const std::string& field) { output_.write(field.c_str(), std::strlen(field.c_str()) + 1); }

    // One write for the whole block. A record without a block to match its
    // vertex count cannot be written.
    void values(const SMPMap& map, std::int32_t vertexCount) {
        if (!validVertexCount(vertexCount) || (vertexCount > 0 && !map.values)) return output_.fail();
        output_.write(map.values.get(), static_cast<std::size_t>(vertexCount) * sizeof(std::uint32_t));
    }

private:
    SMPOutput& output_;
};

// Writes record under name. On failure, failure says what kept it from
// being written.
bool writeRecord(const SMPFile& record, const std::string& name, const SMPContext& context,
                 SMPFailure& failure) {
    failure.kind = SMPFailureKind::cannotWrite;
    if (record.mapCount < 0 || record.maps.size() != static_cast<std::size_t>(record.mapCount) ||
        !validVertexCount(record.vertexCount))
        return false;
    SMPOutput output(context.files);
    if (output.begin(name, context.save)) {
        FileWriter writer(output);
        walkHeader(writer, record);
        for (const SMPMap& map : record.maps) walkMap(writer, record.version, record.vertexCount, map);
        if (output.finish()) return true;
    }
    failure.kind = output.result().failure().kind;
    failure.systemError = output.result().failure().systemError;
    return false;
}

// Saves record under given, with ".smp" in place of its extension when
// withExtension. The temporary file is gone by the time the failure is
// reported.
SMPResult save(const SMPFile& record, const char* given, bool withExtension, const SMPContext& context) {
    SMPFailure failure{SMPFailureKind::cannotWrite, nullptr, SMPOperation::writing};
    std::string name;
    try {
        name = withExtension ? smpFileName(given) : std::string(given ? given : "");
        if (writeRecord(record, name, context, failure)) return SMPResult();
    } catch (const std::bad_alloc&) {
        // Memory for the output name, the temporary file's or a link's.
        failure.kind = SMPFailureKind::outOfMemory;
        failure.systemError = 0;
    } catch (...) {
        failure.kind = SMPFailureKind::cannotWrite;
        failure.systemError = 0;
    }
    // Without memory for the output name, the name chosen stands for it.
    failure.path = name.empty() ? given : name.c_str();
    context.report(failure);
    // The name with ".smp" goes with this call; the result names the output
    // as given.
    failure.path = given;
    return SMPResult(failure, true);
}

}  // namespace

SMPResult writeSMPFile(const SMPFile& record, const SMPContext& context) {
    return save(record, record.path, true, context);
}

SMPResult saveSMPFile(const SMPFile& record, const char* name, const SMPContext& context) {
    return save(record, name, false, context);
}

namespace {

// The io that lays a record out in bytes in memory, for the writes of one
// header or one map record at a time.
class BytesWriter {
public:
    explicit BytesWriter(std::vector<unsigned char>& to) : to_(to) {}

    template <class T>
    void integer(T field) {
        unsigned char bytes[sizeof(T)];
        encodeLittleEndian(field, bytes);
        to_.insert(to_.end(), bytes, bytes + sizeof bytes);
    }

    template <class T>
    void raw(const T& field) {
        static_assert(isOpaqueField<T>, "opaque fields are raw bytes");
        const auto* bytes = reinterpret_cast<const unsigned char*>(&field);
        to_.insert(to_.end(), bytes, bytes + sizeof field);
    }

    void text(const std::string& field) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(field.c_str());
        to_.insert(to_.end(), bytes, bytes + std::strlen(field.c_str()) + 1);
    }

    void values(const SMPMap&, std::int32_t) {}

private:
    std::vector<unsigned char>& to_;
};

}  // namespace

bool appendSMPHeader(std::vector<unsigned char>& to, const SMPFile& fields, std::int32_t vertexCount,
                     const std::string& surfaceFileName) {
    struct {
        std::int16_t version;
        std::int32_t vertexCount;
        std::int16_t mapCount;
        const std::string& surfaceFileName;
    } header = {fields.version, vertexCount, fields.mapCount, surfaceFileName};
    // No file may have such a count, a file without maps neither.
    if (!validVertexCount(vertexCount) || fields.mapCount < 0) return false;
    BytesWriter writer(to);
    walkHeader(writer, header);
    return true;
}

void appendSMPMapFields(std::vector<unsigned char>& to, std::int16_t version, const SMPMap& map) {
    BytesWriter writer(to);
    walkMap(writer, version, 0, map);
}

void writeSMPHeader(SMPOutput& output, const SMPFile& fields, std::int32_t vertexCount,
                    const std::string& surfaceFileName) {
    std::vector<unsigned char> bytes;
    if (!appendSMPHeader(bytes, fields, vertexCount, surfaceFileName)) return output.fail();
    output.write(bytes.data(), bytes.size());
}

void writeSMPMapFields(SMPOutput& output, std::int16_t version, const SMPMap& map) {
    std::vector<unsigned char> bytes;
    appendSMPMapFields(bytes, version, map);
    output.write(bytes.data(), bytes.size());
}
