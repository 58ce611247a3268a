// A plain driver for the fuzz target: feeds it each file of the folders and
// files named on the command line once, in name order, as libFuzzer does with
// a corpus, so that every build replays the committed corpus without the
// fuzzer.
//
//     smp_fuzz_replay FOLDER|FILE...
//
// A finding ends the program (the target aborts). Exit status 1 when a file
// cannot be read or no file was found.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files named, a folder standing for the files in it, in name order.
// Anything else named is taken for a file, which reading will report.
std::vector<fs::path> inputFiles(int argc, char** argv, std::string& problem) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        fs::path named(argv[i]);
        std::error_code error;
        if (!fs::is_directory(named, error)) {
            files.push_back(named);
            continue;
        }
        std::vector<fs::path> inFolder;
        for (fs::directory_iterator it(named, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error)) inFolder.push_back(it->path());
        if (error) {
            problem = named.string() + ": " + error.message();
            return {};
        }
        std::sort(inFolder.begin(), inFolder.end());
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }
    if (files.empty()) problem = "no input files";
    return files;
}

bool readFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    std::vector<fs::path> files = inputFiles(argc, argv, problem);
    if (files.empty()) {
        std::cerr << "smp_fuzz_replay: " << problem << "\n";
        return 1;
    }
    for (const fs::path& file : files) {
        std::vector<std::uint8_t> bytes;
        if (!readFile(file, bytes)) {
            std::cerr << "smp_fuzz_replay: " << file.string() << ": cannot be read\n";
            return 1;
        }
        std::cerr << file.string() << " (" << bytes.size() << " bytes)\n";
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::cerr << files.size() << " files replayed\n";
    return 0;
}
