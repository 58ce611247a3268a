// Fuzz target on the merge: two SMP files cut from one input are merged by
// mergeSMPFiles with the real value-block allocator, and a merged file that
// is saved must be, byte for byte, the plain merge that this target makes of
// the same bytes with a walk of its own over the layout (docs/smp-format.md).
//
// The input: a control byte, then the length of the first file (2 bytes,
// little-endian), with the race bit the length of a third file (2 bytes),
// then the first file, the third, and the second file (the rest).
//
//   control bit 0  (the race) the first file's third read gets the third
//                  file: the merge must then be made of it, or refused when
//                  its shape differs from the first read's
//   control bits 1-7  all set (the byte 0xFE or 0xFF): each file is
//                  followed by 1.25 MiB of pattern bytes, so that a few
//                  header bytes make value blocks of 1 MiB and more, which
//                  the allocator maps on their own (only then, one input in
//                  128 of random control bytes, so that the fuzzer runs the
//                  small inputs a thousand times a second and more, and
//                  the large ones now and then)
//
// The files stay in memory behind the file-call table, as the reader's
// target keeps its own, so the target runs alike under libFuzzer
// (merge_fuzz) and under the plain driver that replays the corpus in every
// build (merge_fuzz_replay). The pattern is one buffer made once, never
// copied but where it is read. What the files may hold is capped by the
// input's length and the pattern, so the merge's memory is too: three loads
// of at most 1.25 MiB and 64 KiB each, and the merged blocks.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_calls.h"
#include "merge/merge.h"
#include "smp/smp_context.h"
#include "smp/smp_layout.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The pattern after each file: one buffer, made once, that each file reads
// from an offset of its own, so that the files' patterns differ.
const std::size_t maxPadding = std::size_t(5) << 18;
const std::size_t saltStep = 1009;
const Bytes& pattern() {
    static const Bytes bytes = [] {
        Bytes made(maxPadding + 4 * saltStep);
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<unsigned char>((i * 131) >> 3);
        return made;
    }();
    return bytes;
}

// An input in memory: its slice of the fuzz input, then padding bytes of the
// pattern, never copied whole.
struct Input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t padding = 0;
    std::size_t salt = 0;
    std::size_t at = 0;

    std::size_t length() const { return size + padding; }
    // Copies count bytes from offset from, all within length().
    void copy(std::size_t from, std::size_t count, unsigned char* to) const {
        if (from < size) {
            const std::size_t part = std::min(count, size - from);
            std::memcpy(to, data + from, part);
            to += part;
            from += part;
            count -= part;
        }
        if (count > 0) std::memcpy(to, pattern().data() + salt * saltStep + (from - size), count);
    }
    unsigned char byte(std::size_t offset) const {
        unsigned char value;
        copy(offset, 1, &value);
        return value;
    }
};

Input first, third, second;
Bytes output;
int firstOpens = 0;
bool race = false;
int commits = 0;

// The file calls hand the inputs and the output around as the FILE pointers
// the table expects; no standard stream is ever made of them.
std::FILE* outputFile() { return reinterpret_cast<std::FILE*>(&output); }

Input& inputOf(std::FILE* file) { return *reinterpret_cast<Input*>(file); }

std::FILE* openInput(const char* path, const char*) {
    Input* file = &second;
    // The first path is read twice: first, and the third read of the merge.
    if (std::strcmp(path, "first.smp") == 0) file = ++firstOpens == 2 && race ? &third : &first;
    file->at = 0;
    return reinterpret_cast<std::FILE*>(file);
}

std::FILE* createOutput(const std::string&, std::string& name) {
    name = "output.tmp";
    output.clear();
    return outputFile();
}

int getByte(std::FILE* file) {
    Input& from = inputOf(file);
    return from.at < from.length() ? from.byte(from.at++) : EOF;
}

std::size_t readBytes(void* to, std::size_t size, std::size_t count, std::FILE* file) {
    Input& from = inputOf(file);
    if (size == 0) return 0;
    std::size_t items = std::min(count, (from.length() - from.at) / size);
    if (items > 0) from.copy(from.at, items * size, static_cast<unsigned char*>(to));
    from.at += items * size;
    return items;
}

std::size_t writeBytes(const void* from, std::size_t size, std::size_t count, std::FILE*) {
    const auto* bytes = static_cast<const unsigned char*>(from);
    output.insert(output.end(), bytes, bytes + size * count);
    return count;
}

std::int64_t sizeOf(std::FILE* file) {
    return static_cast<std::int64_t>(file == outputFile() ? output.size() : inputOf(file).length());
}

MoveResult commit(const char*, const char*) {
    ++commits;
    return MoveResult::moved;
}

// ---------------------------------------------------------------------------
// The plain merge: the layout walked from its widths, the merged file made of
// slices of the two files.

std::uint32_t littleEndian(const Input& file, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(file.byte(at + i)) << (8 * i);
    return value;
}

struct Walked {
    bool ok = false;
    bool textCut = false;  // a text longer than the reader keeps
    std::int32_t vertexCount = 0;
    std::size_t headerEnd = 0;
    struct Map {
        std::int32_t type;
        std::size_t start, values, end;  // offsets of the record, its values, its end
    };
    std::vector<Map> maps;
};

// The offset after the text at at, or 0 when the file ends inside it.
std::size_t afterText(const Input& file, std::size_t at, bool& cut) {
    for (std::size_t i = at; i < file.length(); ++i) {
        if (file.byte(i) != 0) continue;
        if (i - at > maxTextLength) cut = true;
        return i + 1;
    }
    return 0;
}

Walked walk(const Input& file) {
    Walked walked;
    if (file.length() < 8) return walked;
    const auto version = static_cast<std::int16_t>(littleEndian(file, 0, 2));
    walked.vertexCount = static_cast<std::int32_t>(littleEndian(file, 2, 4));
    const auto mapCount = static_cast<std::int16_t>(littleEndian(file, 6, 2));
    // A negative vertex count is read in full when no map needs a value block
    // of that count, as the reader does.
    if (mapCount < 0 || (walked.vertexCount < 0 && mapCount > 0)) return walked;
    std::size_t at = afterText(file, 8, walked.textCut);
    if (at == 0) return walked;
    walked.headerEnd = at;
    const std::size_t v4 = version >= 4, v5 = version >= 5;
    for (int m = 0; m < mapCount; ++m) {
        if (at + 4 > file.length()) return walked;
        Walked::Map map;
        map.start = at;
        map.type = static_cast<std::int32_t>(littleEndian(file, at, 4));
        at += 4 + (map.type == 3 ? 16 : 0) + 13 + 4 * v4 + 8 + 4 * v5 + 10 + 6 * v4 + 1;
        if (v5 && (at = afterText(file, at, walked.textCut)) == 0) return walked;
        if ((at = afterText(file, at + 4, walked.textCut)) == 0) return walked;
        map.values = at;
        at += 4 * static_cast<std::size_t>(walked.vertexCount);
        if (at > file.length()) return walked;
        map.end = at;
        walked.maps.push_back(map);
    }
    walked.ok = true;
    return walked;
}

void append(Bytes& to, const Input& file, std::size_t from, std::size_t end) {
    const std::size_t before = to.size();
    to.resize(before + (end - from));
    file.copy(from, end - from, to.data() + before);
}

// base merged with other: base's header and map records, every map's values
// base's then other's.
Bytes plainMerge(const Input& base, const Walked& baseFile, const Input& other, const Walked& otherFile) {
    Bytes merged;
    append(merged, base, 0, 2);
    const std::uint32_t vertices = std::uint32_t(baseFile.vertexCount) + std::uint32_t(otherFile.vertexCount);
    for (int i = 0; i < 4; ++i) merged.push_back(static_cast<unsigned char>(vertices >> (8 * i)));
    append(merged, base, 6, baseFile.headerEnd);
    for (std::size_t m = 0; m < baseFile.maps.size(); ++m) {
        append(merged, base, baseFile.maps[m].start, baseFile.maps[m].end);
        append(merged, other, otherFile.maps[m].values, otherFile.maps[m].end);
    }
    return merged;
}

bool sameShape(const Walked& a, const Walked& b) {
    if (a.vertexCount != b.vertexCount || a.maps.size() != b.maps.size()) return false;
    for (std::size_t m = 0; m < a.maps.size(); ++m)
        if (a.maps[m].type != b.maps[m].type) return false;
    return true;
}

// An input: its slice of the fuzz input, and padding bytes of the pattern
// from the place of salt.
void cut(Input& file, const std::uint8_t* data, std::size_t size, std::size_t padding, std::size_t salt) {
    file = Input();
    file.data = data;
    file.size = size;
    file.padding = padding;
    file.salt = salt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The value blocks come from the real allocator.
    static const SMPContext context(
        ignoreFailure, inMemoryCalls(openInput, createOutput, getByte, readBytes, writeBytes, sizeOf, commit));
    if (size < 3) return 0;
    const unsigned control = data[0];
    race = (control & 1) != 0;
    const std::size_t padding = (control & 0xFE) == 0xFE ? maxPadding : 0;
    std::size_t at = 3;
    std::size_t firstSize = std::min<std::size_t>(data[1] | data[2] << 8, size - at);
    std::size_t thirdSize = 0;
    if (race) {
        if (size < 5) return 0;
        at = 5;
        firstSize = std::min<std::size_t>(data[1] | data[2] << 8, size - at);
        thirdSize = std::min<std::size_t>(data[3] | data[4] << 8, size - at - firstSize);
    }
    cut(first, data + at, firstSize, padding, 1);
    cut(third, data + at + firstSize, thirdSize, padding, 3);
    cut(second, data + at + firstSize + thirdSize, size - at - firstSize - thirdSize, padding, 2);

    firstOpens = 0;
    commits = 0;
    output.clear();

    const SMPResult outcome = mergeSMPFiles("first.smp", "second.smp", "output.smp", context);
    if (commits != (outcome ? 1 : 0)) std::abort();
    // A first input that changed: only where the third read differs in shape.
    if (!outcome && outcome.failure().kind == SMPFailureKind::firstChanged) {
        const Walked thirdFile = walk(third);
        if (!race || !thirdFile.ok || sameShape(thirdFile, walk(first))) std::abort();
    }
    if (!outcome) return 0;

    // Saved: the first read was complete, and so must the third be, with the
    // same shape; the file saved is the plain merge of the third with the second.
    const Input& base = race ? third : first;
    const Walked baseFile = walk(base);
    const Walked firstFile = walk(first);
    const Walked secondFile = walk(second);
    if (!baseFile.ok || !firstFile.ok || !secondFile.ok || !sameShape(baseFile, firstFile) ||
        secondFile.maps.size() != baseFile.maps.size())
        std::abort();
    if (baseFile.textCut || secondFile.textCut) return 0;
    if (output != plainMerge(base, baseFile, second, secondFile)) std::abort();
    return 0;
}
