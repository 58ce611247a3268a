#include "merge/merge_table.h"

#include <cstdint>

namespace {

// Value words whose bit patterns are no ordinary numbers come first: a
// signalling NaN, a quiet NaN with payload, the smallest denormal, negative
// zero, all ones, infinity. Then words that differ per file and map.
const std::uint32_t specialWords[] = {0x7F800001u, 0x7FC12345u, 0x00000001u,
                                      0x80000000u, 0xFFFFFFFFu, 0x7F800000u};

}  // namespace

SMPBytes numberedFile(const FileSpec& shape, unsigned fileNumber) {
    SMPBytes file = layOut(shape);
    for (std::size_t m = 0; m < file.valueBlocks.size(); ++m) {
        auto [begin, end] = file.valueBlocks[m];
        for (std::size_t k = 0; begin + 4 * k < end; ++k) {
            std::uint32_t word = k < 6 ? specialWords[k] : (fileNumber << 24) ^ (static_cast<std::uint32_t>(m) << 16) ^
                                                                static_cast<std::uint32_t>(k);
            for (int b = 0; b < 4; ++b) file.bytes[begin + 4 * k + b] = static_cast<unsigned char>(word >> (8 * b));
        }
    }
    return file;
}

std::vector<MergePair> mergePairs() {
    const std::int32_t pagedValues = pagedFromBytes / 4;
    const FileSpec first = onSurface.maps(threeMaps);
    const FileSpec second = onSurface.maps({MapSpec().type(1).text1("other").text2("texts"),
                                            MapSpec().type(3).text1("are").text2("ignored"),
                                            MapSpec().type(2).text2("!")});
    return {
        {"version 3", firstFile(first.version(3).vertexCount(7)),
         secondFile(second.version(3).vertexCount(9).surfaceFileName("r.srf")), false},
        {"version 4", firstFile(first.version(4).vertexCount(7)), secondFile(second.version(4).vertexCount(9)), false},
        {"version 5", firstFile(first.version(5).vertexCount(7)), secondFile(second.version(5).vertexCount(9)), false},
        {"second of another version", firstFile(first.version(5).vertexCount(8)),
         secondFile(second.version(3).vertexCount(6).surfaceFileName("r.srf")), false},
        {"first without vertices", firstFile(first.version(5).vertexCount(0)),
         secondFile(second.version(5).vertexCount(9)), false},
        {"second without vertices", firstFile(first.version(4).vertexCount(7)),
         secondFile(second.version(4).vertexCount(0)), false},
        {"no maps", firstFile(onSurface.version(5).vertexCount(40)), secondFile(onSurface.version(5).vertexCount(2)),
         false},
        {"one type-3 map, version 100",
         firstFile(onSurface.version(100).vertexCount(6).maps({MapSpec().type(3).text1("a").text2("b")})),
         secondFile(onSurface.version(6).vertexCount(6).mapTypes({3})), false},
        {"same file twice", firstFile(first.version(5).vertexCount(7)), firstFile(first.version(5).vertexCount(7)),
         true},
        // Value blocks of more than a mebibyte each, merged by the real
        // allocator's large-block path, with either input the larger.
        {"300,000 and 200,000 vertices", firstFile(first.version(5).vertexCount(300000)),
         secondFile(second.version(5).vertexCount(200000)), false},
        {"200,000 and 300,000 vertices", firstFile(first.version(4).vertexCount(200000)),
         secondFile(second.version(4).vertexCount(300000)), false},
        // Merged blocks on either side of the size from which the plug-in's
        // second load lays them out ahead, the icosahedral sphere's 163,842
        // vertices, and one input far smaller than the other.
        {"merged blocks one value short of those laid out ahead",
         firstFile(first.version(5).vertexCount(pagedValues / 2)),
         secondFile(second.version(5).vertexCount(pagedValues / 2 - 1)), false},
        {"merged blocks of exactly the size laid out ahead", firstFile(first.version(5).vertexCount(pagedValues / 2)),
         secondFile(second.version(5).vertexCount(pagedValues / 2)), false},
        {"163,842 vertices each", firstFile(first.version(5).vertexCount(163842)),
         secondFile(second.version(5).vertexCount(163842)), false},
        {"3 and 300,000 vertices", firstFile(first.version(5).vertexCount(3)),
         secondFile(second.version(5).vertexCount(300000)), false},
        {"300,000 and 3 vertices", firstFile(first.version(5).vertexCount(300000)),
         secondFile(second.version(5).vertexCount(3)), false},
        {"no vertices and 300,000", firstFile(first.version(5).vertexCount(0)),
         secondFile(second.version(5).vertexCount(300000)), false},
        {"same file twice, 100,000 vertices", firstFile(first.version(5).vertexCount(100000)),
         firstFile(first.version(5).vertexCount(100000)), true},
    };
}
