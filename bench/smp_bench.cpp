// Reads and writes an SMP file of one million vertices and 64 maps (256 MB)
// with loadSMP and writeSMPFile, and in the same run the same bytes with
// plain fread/fwrite, one call per 4 MB block. The plain read keeps its 64
// blocks, freshly allocated, as a record does; both writes make a new file
// (the output of the round before is removed untimed, since dropping an old
// file of 256 MB costs the file system about as much again). Prints the best
// of a few rounds.
//
//     smp_bench [FOLDER] [ROUNDS]      (default: the current folder, 5 rounds)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/host_reporter.h"
#include "smp/smp_file.h"

namespace {

const std::int32_t vertexCount = 1000000;
const int mapCount = 64;
const std::size_t blockBytes = std::size_t{vertexCount} * sizeof(std::uint32_t);

using Clock = std::chrono::steady_clock;

template <class Action>
double bestSeconds(int rounds, const std::string& removeFirst, Action&& action) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        if (!removeFirst.empty()) std::remove(removeFirst.c_str());
        Clock::time_point start = Clock::now();
        if (!action()) {
            std::fprintf(stderr, "a benchmark step failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

SMPFile makeRecord(const char* path) {
    SMPFile record;
    record.version = 5;
    record.vertexCount = vertexCount;
    record.mapCount = mapCount;
    record.surfaceFileName = "bench.srf";
    record.path = path;
    record.maps.resize(mapCount);
    for (int index = 0; index < mapCount; ++index) {
        SMPMap& map = record.maps[static_cast<std::size_t>(index)];
        map.mapType = index % 2 ? 1 : 3;
        map.text2 = "map " + std::to_string(index);
        map.values = newValueBlock(vertexCount);
        for (std::int32_t vertex = 0; vertex < vertexCount; ++vertex)
            map.values[static_cast<std::size_t>(vertex)] = static_cast<std::uint32_t>(vertex * 2654435761u + index);
    }
    return record;
}

bool plainWrite(const std::string& path, const SMPFile& record) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = true;
    for (const SMPMap& map : record.maps) ok = ok && std::fwrite(map.values.get(), 1, blockBytes, file) == blockBytes;
    return std::fclose(file) == 0 && ok;
}

bool plainRead(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = true;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
    for (int index = 0; index < mapCount && ok; ++index) {
        blocks.emplace_back(new std::uint32_t[vertexCount]);
        ok = std::fread(blocks.back().get(), 1, blockBytes, file) == blockBytes;
    }
    std::fclose(file);
    return ok;
}

void report(const char* what, double seconds, double plainSeconds, double megabytes) {
    std::printf("%-6s SMP %7.0f MB/s (%.3f s)   plain %7.0f MB/s (%.3f s)   ratio %.2f\n", what,
                megabytes / seconds, seconds, megabytes / plainSeconds, plainSeconds, seconds / plainSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string smpPath = folder + "/smp_bench.smp";
    const std::string plainPath = folder + "/smp_bench.bin";

    SMPFile record = makeRecord(smpPath.c_str());
    double megabytes = static_cast<double>(blockBytes) * mapCount / 1e6;
    std::printf("%d maps of %d vertices, %.0f MB of values, best of %d rounds, in %s\n", mapCount, vertexCount,
                megabytes, rounds, folder.c_str());

    double writeSeconds = bestSeconds(rounds, smpPath, [&] { return writeSMPFile(record, pluginContext()); });
    double plainWriteSeconds = bestSeconds(rounds, plainPath, [&] { return plainWrite(plainPath, record); });
    double readSeconds = bestSeconds(rounds, "", [&] {
        SMPFile read = loadSMP(smpPath.c_str(), pluginContext());
        return read.version == record.version && read.maps.size() == record.maps.size();
    });
    double plainReadSeconds = bestSeconds(rounds, "", [&] { return plainRead(plainPath); });

    report("write", writeSeconds, plainWriteSeconds, megabytes);
    report("read", readSeconds, plainReadSeconds, megabytes);
    std::remove(smpPath.c_str());
    std::remove(plainPath.c_str());
    return 0;
}
