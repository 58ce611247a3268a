// The floor that the merge's design sets, for the merge benchmark: what a
// merge cannot avoid, and nothing more. It reads FIRST, SECOND and FIRST once
// more, as the merge's three loads do (every value block with one fread into
// a freshly allocated block, from the same allocator), releases the third
// load's blocks, and writes OUT with fwrite: the bytes of FIRST's header, with both vertex counts summed, then
// the bytes of every map record of FIRST followed by that map's block of
// FIRST and of SECOND. No merged block is made and nothing is checked beyond
// what reading needs. As the plug-in's save must, it writes a new temporary
// file beside OUT and moves it over OUT once it is closed, so that both
// write to fresh pages of the file system's cache.
//
//     merge_floor FIRST SECOND OUT      (exit status 1 when a file fails)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "smp/smp_file.h"
#include "smp/smp_layout.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "merge_floor: %s\n", what);
    std::exit(1);
}

// The io that reads every field with fread (texts with getc) and keeps the
// bytes in front of each value block as they were read: the header's and
// each map record's in turn.
struct Reader {
    std::FILE* file;
    std::vector<std::string> recordBytes = {std::string()};

    bool ok() const { return true; }
    void bytes(void* to, std::size_t count) {
        if (std::fread(to, 1, count, file) != count) fail("a file ended early");
        recordBytes.back().append(static_cast<const char*>(to), count);
    }
    template <class T>
    void integer(T& field) {
        unsigned char raw[sizeof(T)];
        bytes(raw, sizeof raw);
        field = decodeLittleEndian<T>(raw);
    }
    template <class T>
    void raw(T& field) { bytes(&field, sizeof field); }
    void text(std::string& field) {
        int byte;
        do {
            if ((byte = std::getc(file)) == EOF) fail("a file ended early");
            field.push_back(static_cast<char>(byte));
        } while (byte != 0);
        recordBytes.back() += field;
    }
    void values(SMPMap& map, std::int32_t vertexCount) {
        std::size_t count = static_cast<std::size_t>(vertexCount);
        map.values = newValueBlock(count);
        if (std::fread(map.values.get(), sizeof(std::uint32_t), count, file) != count) fail("a file ended early");
        recordBytes.emplace_back();
    }
};

struct Loaded {
    SMPFile record;
    std::vector<std::string> recordBytes;  // the header's, then each map's
};

Loaded load(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) fail("a file cannot be opened");
    Loaded loaded;
    Reader reader{file};
    walkHeader(reader, loaded.record);
    reader.recordBytes.emplace_back();
    loaded.record.maps.resize(static_cast<std::size_t>(loaded.record.mapCount));
    for (SMPMap& map : loaded.record.maps) walkMap(reader, loaded.record.version, loaded.record.vertexCount, map);
    std::fclose(file);
    loaded.recordBytes = std::move(reader.recordBytes);
    return loaded;
}

void put(const void* from, std::size_t count, std::FILE* file) {
    if (std::fwrite(from, 1, count, file) != count) fail("the output cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: merge_floor FIRST SECOND OUT");
    const Loaded first = load(argv[1]);
    const Loaded second = load(argv[2]);
    Loaded output = load(argv[1]);
    const std::size_t maps = first.record.maps.size();
    if (second.record.maps.size() < maps) fail("the second file has fewer maps");
    // Only the record of the third load is needed from here on, as in the
    // merge, which holds no more than the two inputs' values while it writes.
    for (SMPMap& map : output.record.maps) map.values.reset();

    std::string temporary;
    std::FILE* file = createTempFile(folderPart(argv[3]), temporary);
    if (!file) fail("the output cannot be made");
    unsigned char* vertexCount = reinterpret_cast<unsigned char*>(&output.recordBytes[0][2]);
    encodeLittleEndian(first.record.vertexCount + second.record.vertexCount, vertexCount);
    put(output.recordBytes[0].data(), output.recordBytes[0].size(), file);
    const std::size_t word = sizeof(std::uint32_t);
    for (std::size_t j = 0; j < maps; ++j) {
        put(output.recordBytes[j + 1].data(), output.recordBytes[j + 1].size(), file);
        put(first.record.maps[j].values.get(), static_cast<std::size_t>(first.record.vertexCount) * word, file);
        put(second.record.maps[j].values.get(), static_cast<std::size_t>(second.record.vertexCount) * word, file);
    }
    if (std::fclose(file) != 0) fail("the output cannot be written");
    if (!replaceFile(temporary.c_str(), argv[3])) fail("the output cannot be moved to its name");
    return 0;
}
