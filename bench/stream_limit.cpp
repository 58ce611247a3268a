// The streaming limit, for the tool's benchmark: the least that a streamed
// merge or split of SMP files can do, and nothing more. Each input read
// front to back once, through a buffer of 64 KiB (4 MiB shared among more
// than 64; read, and a seek past a template's value block larger than the
// buffer), its header and map records parsed as they pass; each output
// written front to back through a buffer of 1 MiB (8 MiB shared among more
// than 8): its header, then per map the record's bytes and the values of
// each piece. Nothing is checked beyond what finding the records needs, no
// first pass, no temporary file.
//
//     stream_limit merge OUT IN1 IN2 [IN3 ...]
//     stream_limit split-at MERGED N OUT1 OUT2 ...     (every part but the last N vertices)
//     stream_limit split-like MERGED OUT1 ... -- T1 ...
//
// Exit status 1 when a file fails. Linux only.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "stream_limit: %s\n", what.c_str());
    std::exit(1);
}

// An output written through its buffer: 1 MiB, less where there are more
// than 8 outputs, so that they keep to 8 MiB.
class Output {
public:
    Output(const char* path, std::size_t outputs)
        : file_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          buffer_(std::max(std::size_t{64} << 10, std::min(std::size_t{1} << 20, (std::size_t{8} << 20) / outputs))) {
        if (file_ < 0) fail(std::string("cannot create ") + path);
    }
    ~Output() {
        flush();
        close(file_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const unsigned char* bytes, std::size_t count) {
        while (count > 0) {
            if (held_ == buffer_.size()) flush();
            const std::size_t piece = std::min(count, buffer_.size() - held_);
            std::memcpy(buffer_.data() + held_, bytes, piece);
            held_ += piece;
            bytes += piece;
            count -= piece;
        }
    }
    void write(const std::string& bytes) { write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()); }
    // The buffer's free part, for reading straight into it; filled appends.
    unsigned char* room(std::size_t& count) {
        if (held_ == buffer_.size()) flush();
        count = buffer_.size() - held_;
        return buffer_.data() + held_;
    }
    void filled(std::size_t count) { held_ += count; }

private:
    void flush() {
        if (held_ && ::write(file_, buffer_.data(), held_) != static_cast<ssize_t>(held_)) fail("a write failed");
        held_ = 0;
    }

    int file_;
    std::vector<unsigned char> buffer_;
    std::size_t held_ = 0;
};

// The io that walks a header or a map record over bytes in memory, only
// counting them; short when the bytes end first.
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
        else at = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes) + 1;
    }
    void values(SMPMap&, std::int32_t) {}
};

// An input read front to back through its buffer: 64 KiB, less where
// there are more than 64 inputs, so that they keep to 4 MiB.
class Input {
public:
    Input(const char* path, std::size_t inputs)
        : file_(::open(path, O_RDONLY | O_CLOEXEC)),
          buffer_(std::max(std::size_t{4} << 10, std::min(std::size_t{64} << 10, (std::size_t{4} << 20) / inputs))) {
        if (file_ < 0) fail(std::string("cannot open ") + path);
    }
    ~Input() { close(file_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // count bytes handed to to as they pass; where the buffer is empty and
    // more are wanted than it holds, read straight into to's.
    void copy(std::uint64_t count, Output& to) {
        while (count > 0) {
            if (at_ == held_ && count >= buffer_.size()) {
                std::size_t room = 0;
                unsigned char* into = to.room(room);
                const ssize_t got = ::read(file_, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, room)));
                if (got <= 0) fail("a file ended early or could not be read");
                to.filled(static_cast<std::size_t>(got));
                count -= static_cast<std::uint64_t>(got);
                continue;
            }
            if (at_ == held_) fill();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, held_ - at_));
            to.write(buffer_.data() + at_, piece);
            at_ += piece;
            count -= piece;
        }
    }
    // count bytes passed over, sought past when the buffer does not hold them.
    void skip(std::uint64_t count) {
        if (count <= held_ - at_) {
            at_ += static_cast<std::size_t>(count);
            return;
        }
        if (lseek(file_, static_cast<off_t>(count - (held_ - at_)), SEEK_CUR) < 0) fail("a seek failed");
        at_ = held_ = 0;
    }
    // The bytes of what walk walks next, in the buffer: a header or record
    // that runs past the bytes held is moved to the buffer's front first.
    template <class Walk>
    std::pair<const unsigned char*, std::size_t> next(Walk walk) {
        for (;;) {
            Counter counter{buffer_.data() + at_, held_ - at_};
            walk(counter);
            if (counter.ok()) {
                at_ += counter.at;
                return {buffer_.data() + at_ - counter.at, counter.at};
            }
            if (at_ == 0 && held_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
            std::memmove(buffer_.data(), buffer_.data() + at_, held_ - at_);
            held_ -= at_;
            at_ = 0;
            const ssize_t got = ::read(file_, buffer_.data() + held_, buffer_.size() - held_);
            if (got <= 0) fail("a file ended early or could not be read");
            held_ += static_cast<std::size_t>(got);
        }
    }

private:
    void fill() {
        const ssize_t got = ::read(file_, buffer_.data(), buffer_.size());
        if (got <= 0) fail("a file ended early or could not be read");
        at_ = 0;
        held_ = static_cast<std::size_t>(got);
    }

    int file_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0, held_ = 0;
};

struct Header {
    SMPFile fields;
    std::string bytes;
};

Header readHeader(Input& input) {
    Header header;
    const auto bytes = input.next([&](Counter& c) { walkHeader(c, header.fields); });
    header.bytes.assign(reinterpret_cast<const char*>(bytes.first), bytes.second);
    return header;
}

// The next map record's bytes, valid until the input is read again.
std::pair<const unsigned char*, std::size_t> readMap(Input& input, const SMPFile& fields) {
    SMPMap map;
    return input.next([&](Counter& c) { walkMap(c, fields.version, fields.vertexCount, map); });
}

// The header with another vertex count.
std::string withVertexCount(std::string header, std::int32_t count) {
    encodeLittleEndian(count, reinterpret_cast<unsigned char*>(&header[2]));
    return header;
}

std::uint64_t blockBytes(const SMPFile& fields) {
    return std::uint64_t{4} * static_cast<std::uint32_t>(fields.vertexCount);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: stream_limit merge OUT IN... | split-at MERGED N OUT... | split-like MERGED OUT... -- T...");
    const std::string mode = argv[1];
    if (mode == "merge") {
        std::vector<std::unique_ptr<Input>> inputs;
        std::vector<Header> headers;
        std::int32_t total = 0;
        for (int i = 3; i < argc; ++i) {
            inputs.push_back(std::make_unique<Input>(argv[i], static_cast<std::size_t>(argc - 3)));
            headers.push_back(readHeader(*inputs.back()));
            total += headers.back().fields.vertexCount;
        }
        Output output(argv[2], 1);
        output.write(withVertexCount(headers[0].bytes, total));
        for (int m = 0; m < headers[0].fields.mapCount; ++m)
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const auto record = readMap(*inputs[i], headers[i].fields);
                if (i == 0) output.write(record.first, record.second);
                inputs[i]->copy(blockBytes(headers[i].fields), output);
            }
    } else if (mode == "split-at") {
        Input merged(argv[2], 1);
        const Header header = readHeader(merged);
        const std::int32_t count = static_cast<std::int32_t>(std::atol(argv[3]));
        std::vector<std::unique_ptr<Output>> outputs;
        std::vector<std::int32_t> parts;
        std::int32_t at = 0;
        for (int k = 4; k < argc; ++k) {
            parts.push_back(k + 1 < argc ? count : header.fields.vertexCount - at);
            at += parts.back();
            outputs.push_back(std::make_unique<Output>(argv[k], static_cast<std::size_t>(argc - 4)));
            outputs.back()->write(withVertexCount(header.bytes, parts.back()));
        }
        for (int m = 0; m < header.fields.mapCount; ++m) {
            const auto record = readMap(merged, header.fields);
            const std::string bytes(reinterpret_cast<const char*>(record.first), record.second);
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                outputs[k]->write(bytes);
                merged.copy(std::uint64_t{4} * static_cast<std::uint32_t>(parts[k]), *outputs[k]);
            }
        }
    } else if (mode == "split-like") {
        Input merged(argv[2], 1);
        const Header header = readHeader(merged);
        int dashes = 3;
        while (dashes < argc && std::strcmp(argv[dashes], "--") != 0) ++dashes;
        std::vector<std::unique_ptr<Input>> templates;
        std::vector<Header> likes;
        std::vector<std::unique_ptr<Output>> outputs;
        for (int i = dashes + 1; i < argc; ++i) {
            templates.push_back(std::make_unique<Input>(argv[i], static_cast<std::size_t>(argc - dashes)));
            likes.push_back(readHeader(*templates.back()));
            outputs.push_back(
                std::make_unique<Output>(argv[3 + (i - dashes - 1)], static_cast<std::size_t>(argc - dashes - 1)));
            outputs.back()->write(likes.back().bytes);
        }
        for (int m = 0; m < header.fields.mapCount; ++m) {
            readMap(merged, header.fields);
            for (std::size_t k = 0; k < templates.size(); ++k) {
                const auto record = readMap(*templates[k], likes[k].fields);
                outputs[k]->write(record.first, record.second);
                templates[k]->skip(blockBytes(likes[k].fields));
                merged.copy(blockBytes(likes[k].fields), *outputs[k]);
            }
        }
    } else {
        fail("unknown mode " + mode);
    }
    return 0;
}
