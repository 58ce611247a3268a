// SMP files streamed rather than loaded: an input whose header and map
// records are read in a first pass that passes over the value blocks, and
// that is then read front to back through a buffer of its own, its records
// and values taken as they pass; and the writing of a file's header and map
// records on their own, with the values written after each record by the
// caller. So a file of any size goes through in a few MiB of memory, and is
// read and written front to back.
#ifndef TESSAWELD_SMP_SMP_STREAM_H
#define TESSAWELD_SMP_SMP_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "smp/smp_context.h"
#include "smp/smp_file.h"
#include "smp/smp_save.h"

// What a first pass does with the value blocks.
enum class ValueReading {
    skip,         // passed over: sought past in a file, read and dropped from a stream
    skipInFiles,  // sought past in a file of known size; from a stream (a pipe) read whole
};

class SMPInput {
public:
    // The input runs in context, which must outlive it: so it cannot be
    // made from a temporary.
    explicit SMPInput(const SMPContext& context);
    explicit SMPInput(const SMPContext&& context) = delete;
    SMPInput(const SMPInput&) = delete;
    SMPInput& operator=(const SMPInput&) = delete;

    // How many bytes the buffer it is read through holds, at least 1 KiB
    // (64 KiB unless told otherwise); set before the first read.
    void readThrough(std::size_t bytes);

    // Opens path, notes the size and modification time of a file, and reads
    // its header and map records; a file's value blocks are sought past,
    // each checked to lie within the file. A file whose version field holds
    // the failure marker counts as unreadable, as for loadSMP. The failure,
    // reported through the context, when it cannot be read.
    SMPResult open(const char* path, ValueReading values);

    // The header, and of a stream (a pipe) the maps too, whose value blocks
    // are empty unless the input was read whole. Of a file only what lies
    // where is kept: each map's record is read again when it is asked for.
    const SMPFile& record() const { return record_; }
    // The path it was opened with.
    const std::string& path() const { return path_; }

    // The header's fields and every map's type.
    const SMPShape& shape() const { return shape_; }

    // Map number map's record, every field but its value block: of a file
    // read again where it lies, the last one asked for kept until another
    // is. Null, the failure reported, when it cannot be read.
    const SMPMap* mapRecord(std::size_t map);

    // Writes map number map's record, every field but its value block, to
    // output as writeSMPMapFields writes it: read again as it passes, its
    // bytes as they lie where no text was shortened. False when it cannot
    // be read (reported as it happened, or for a file that changed when it
    // closes; the failure in failure()); the output's failure is the
    // output's to tell.
    bool writeMapFields(std::size_t map, SMPOutput& output);

    // Writes count values of map number map, from value first on, to output.
    // Values are best asked for in file order, each read once as the buffer
    // passes over the file; a piece larger than the buffer goes straight
    // into the output's room (SMPOutput::room). False when they cannot be
    // read (a file that became shorter; reported, the failure in
    // failure()); the output's failure is the output's to tell.
    bool copy(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output);
    // The same, with the output's failure when it failed (not reported), or
    // the input's.
    SMPResult copyValues(std::size_t map, std::uint64_t first, std::uint64_t count, SMPOutput& output);

    // Why writeMapFields or copy gave false.
    const SMPResult& failure() const { return failed_; }

    // Closes the file until copyValues needs it again, which then opens it
    // for each call and closes it after, each time checking that it is the
    // file it was (the same size and modification time): for more inputs
    // than the system lets be open at once.
    void closeBetweenUses();

    // Closes the input: a failure (inputChanged, reported) when it is a
    // file whose size or modification time differs from when it was opened.
    SMPResult closeUnchanged();

private:
    SMPResult reopen();
    // The count bytes of the file from offset on, read through the buffer:
    // each piece handed to take(bytes, count) as it passes, or, with
    // output, a piece larger than the buffer read straight into the
    // output's room. False when the file ends first or a read fails (a
    // failure of kind, not reported, in failed_) or the file could not be
    // opened again (reported); true also when the output failed.
    template <class Take>
    bool pass(std::int64_t offset, std::uint64_t count, SMPOutput* output, SMPFailureKind kind, Take take);
    // Notes a failure of kind, with the system's error when withError:
    // false.
    bool failedReading(SMPFailureKind kind, bool withError);
    // Reports failed_ unless it was: false.
    bool told();

    const SMPContext& context_;
    std::string path_;
    SMPFileHandle file_;
    SMPFile record_;
    std::vector<std::int64_t> valueOffsets_;   // of each map's block, for a file read in two passes
    std::vector<std::int64_t> recordOffsets_;  // of each map's record, for a file of known size
    SMPShape shape_;
    static constexpr std::size_t noMap = static_cast<std::size_t>(-1);
    SMPMap shown_;  // the map record read last, of map number shownMap_
    std::size_t shownMap_ = noMap;
    bool stamped_ = false;
    FileStamp stamp_;
    bool closedBetweenUses_ = false;
    bool changed_ = false;  // found changed when it was opened again
    bool asWritten_ = false;  // each record lies in the file as it is written
    std::size_t bufferBytes_ = std::size_t{1} << 16;
    std::vector<unsigned char> buffer_;  // bufferBytes_ of the file from bufferStart_ on, bufferLength_ read
    std::int64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
    std::vector<unsigned char> bytes_;  // a record's bytes, read again
    SMPResult failed_;
};

// Writes the header of a file with the version and map count of fields,
// and vertexCount and surfaceFileName. A vertex count that no file may
// have (outside 0..536870911), or a map count below 0, fails the output.
// In one write.
void writeSMPHeader(SMPOutput& output, const SMPFile& fields, std::int32_t vertexCount,
                    const std::string& surfaceFileName);

// Writes one map record, every field but the value block, in the layout of
// version, in one write.
void writeSMPMapFields(SMPOutput& output, std::int16_t version, const SMPMap& map);

// The same laid out at the end of to: the header (false, nothing added, for
// the counts writeSMPHeader refuses) and a map record.
bool appendSMPHeader(std::vector<unsigned char>& to, const SMPFile& fields, std::int32_t vertexCount,
                     const std::string& surfaceFileName);
void appendSMPMapFields(std::vector<unsigned char>& to, std::int16_t version, const SMPMap& map);

#endif
