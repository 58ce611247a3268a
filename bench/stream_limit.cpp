// The streaming limit, for the tool's benchmark: the least that a streamed
// merge or split of SMP files can do, and nothing more. Per map of each
// input one positioned read (pread) of its record, in a first pass that
// finds every value block; then each output written front to back: its
// header and, per map, the record's bytes (one write) and the values of each
// piece copied inside the system (copy_file_range). Nothing is checked
// beyond what finding the blocks needs, and the records are kept from the
// first pass, so no record is read twice.
//
//     stream_limit merge OUT IN1 IN2 [IN3 ...]
//     stream_limit split-at MERGED N OUT1 OUT2 ...     (every part but the last N vertices)
//     stream_limit split-like MERGED OUT1 ... -- T1 ...
//
// Exit status 1 when a file fails. Linux only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "stream_limit: %s\n", what.c_str());
    std::exit(1);
}

// The io that walks a record's fields over bytes in memory, only counting
// them; short when the bytes end first.
struct Counter {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
    bool ok_ = true;

    bool ok() const { return ok_; }
    bool take(std::size_t count) {
        if (!ok_ || size - at < count) return ok_ = false;
        at += count;
        return true;
    }
    template <class T>
    void integer(T& field) {
        if (take(sizeof(T))) field = decodeLittleEndian<T>(bytes + at - sizeof(T));
    }
    template <class T>
    void raw(T&) {
        take(sizeof(T));
    }
    void text(std::string&) {
        const void* end = ok_ ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (!end) ok_ = false;
        else at = static_cast<const unsigned char*>(end) - bytes + 1;
    }
    void values(SMPMap&, std::int32_t) {}
};

struct Input {
    int file = -1;
    std::int16_t version = 0;
    std::int32_t vertexCount = 0;
    std::string header;                // the header's bytes
    std::vector<std::string> records;  // each map record's bytes
    std::vector<std::int64_t> blocks;  // each value block's offset
};

// One pread at offset of what a record or header needs, more only when its
// texts run past the first read.
template <class Walk>
std::string readRecord(int file, std::int64_t offset, Walk walk) {
    std::vector<unsigned char> buffer(4096);
    for (;;) {
        const ssize_t got = pread(file, buffer.data(), buffer.size(), offset);
        if (got < 0) fail("a read failed");
        Counter counter{buffer.data(), static_cast<std::size_t>(got)};
        walk(counter);
        if (counter.ok()) return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(counter.at));
        if (static_cast<std::size_t>(got) < buffer.size()) fail("a file ended early");
        buffer.resize(buffer.size() * 2);
    }
}

Input open(const char* path) {
    Input input;
    input.file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (input.file < 0) fail(std::string("cannot open ") + path);
    SMPFile record;
    input.header = readRecord(input.file, 0, [&](Counter& c) { walkHeader(c, record); });
    input.version = record.version;
    input.vertexCount = record.vertexCount;
    std::int64_t at = static_cast<std::int64_t>(input.header.size());
    const std::int64_t block = std::int64_t{4} * record.vertexCount;
    for (int m = 0; m < record.mapCount; ++m) {
        SMPMap map;
        input.records.push_back(
            readRecord(input.file, at, [&](Counter& c) { walkMap(c, record.version, record.vertexCount, map); }));
        at += static_cast<std::int64_t>(input.records.back().size());
        input.blocks.push_back(at);
        at += block;
    }
    return input;
}

// The header with another vertex count.
std::string withVertexCount(std::string header, std::int32_t count) {
    encodeLittleEndian(count, reinterpret_cast<unsigned char*>(&header[2]));
    return header;
}

struct Output {
    int file;
    explicit Output(const char* path) : file(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (file < 0) fail(std::string("cannot create ") + path);
    }
    void write(const std::string& bytes) {
        if (::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("a write failed");
    }
    void copy(int from, std::int64_t offset, std::int64_t count) {
        loff_t in = offset;
        while (count > 0) {
            const ssize_t copied = copy_file_range(from, &in, file, nullptr, static_cast<std::size_t>(count), 0);
            if (copied <= 0) fail("a copy failed");
            count -= copied;
        }
    }
    ~Output() { close(file); }
};

struct Piece {
    const Input* input;
    std::int64_t first;  // vertex
    std::int64_t count;
};

// Writes one output: header, then per map the record of fields and the
// pieces' values.
void writeOutput(const char* path, const Input& fields, std::int32_t vertexCount, const std::vector<Piece>& pieces) {
    Output output(path);
    output.write(withVertexCount(fields.header, vertexCount));
    for (std::size_t m = 0; m < fields.records.size(); ++m) {
        output.write(fields.records[m]);
        for (const Piece& piece : pieces)
            output.copy(piece.input->file, piece.input->blocks[m] + 4 * piece.first, 4 * piece.count);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: stream_limit merge OUT IN... | split-at MERGED N OUT... | split-like MERGED OUT... -- T...");
    const std::string mode = argv[1];
    if (mode == "merge") {
        std::vector<Input> inputs;
        for (int i = 3; i < argc; ++i) inputs.push_back(open(argv[i]));
        std::vector<Piece> pieces;
        std::int32_t total = 0;
        for (const Input& input : inputs) {
            pieces.push_back({&input, 0, input.vertexCount});
            total += input.vertexCount;
        }
        writeOutput(argv[2], inputs[0], total, pieces);
    } else if (mode == "split-at") {
        const Input merged = open(argv[2]);
        const std::int32_t count = static_cast<std::int32_t>(std::atol(argv[3]));
        std::int32_t at = 0;
        for (int k = 4; k < argc; ++k) {
            const std::int32_t part = k + 1 < argc ? count : merged.vertexCount - at;
            writeOutput(argv[k], merged, part, {{&merged, at, part}});
            at += part;
        }
    } else if (mode == "split-like") {
        const Input merged = open(argv[2]);
        int dashes = 3;
        while (dashes < argc && std::strcmp(argv[dashes], "--") != 0) ++dashes;
        std::vector<Input> templates;
        for (int i = dashes + 1; i < argc; ++i) templates.push_back(open(argv[i]));
        std::int32_t at = 0;
        for (std::size_t k = 0; k < templates.size(); ++k) {
            const Input& like = templates[k];
            writeOutput(argv[3 + k], like, like.vertexCount, {{&merged, at, like.vertexCount}});
            at += like.vertexCount;
        }
    } else {
        fail("unknown mode " + mode);
    }
    return 0;
}
