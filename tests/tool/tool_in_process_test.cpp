// The tool run in the test's own process: every command twice in a row, and
// merges on two threads at once, each run in contexts of its own. Each run
// must write what a run in a process of its own writes, and leave no file
// open behind it: a descriptor (or, on Windows, a handle) of an input that
// stays open would keep a later run from replacing that input.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#endif

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "tool/tool.h"

namespace {

using Bytes = std::vector<unsigned char>;

#if defined(_WIN32)
const char nullDevice[] = "NUL";
#else
const char nullDevice[] = "/dev/null";
#endif

// What the process has open: its descriptors, or its handles on Windows.
std::size_t openCount() {
#if defined(_WIN32)
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
#else
    std::size_t count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return 0;
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
#endif
}

// Whether a file can be opened for writing with no sharing at all, which
// Windows refuses while any handle of it is open; elsewhere that it exists.
bool openAlone(const std::string& name) {
#if defined(_WIN32)
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
#else
    return fileExists(name);
#endif
}

// Two files that merge: the second has more vertices, both two maps.
struct Pair {
    Pair()
        : first(layOut(FileSpec().version(5).vertexCount(3).surfaceFileName("l.srf").maps(
              {MapSpec().type(3).text1("a").text2("b"), MapSpec().type(1).text2("c")}))),
          second(layOut(FileSpec().version(5).vertexCount(5).surfaceFileName("r.srf").maps(
              {MapSpec().type(3).text1("d").text2("e"), MapSpec().type(1).text2("f")}))),
          merged(expectedMerge(first, second)) {}
    SMPBytes first, second, merged;
};

int run(const std::vector<std::string>& args) {
    return runTool(args);
}

// Every command once, on files in dir; each output checked.
void runEveryCommand(const TempDir& dir, const Pair& pair) {
    const std::string a = dir.file("a.smp"), b = dir.file("b.smp"), m = dir.file("m.smp");
    EXPECT_EQ(run({"merge", "-q", a, b, "-o", m, "-f"}), 0);
    EXPECT_EQ(readBytes(m), pair.merged.bytes);
    EXPECT_EQ(run({"split", "-q", m, "-o", dir.file("a2.smp"), "-o", dir.file("b2.smp"), "--like", a, b, "-f"}), 0);
    EXPECT_EQ(readBytes(dir.file("a2.smp")), pair.first.bytes);
    EXPECT_EQ(readBytes(dir.file("b2.smp")), pair.second.bytes);
    EXPECT_EQ(run({"split", "-q", m, "--at", "3", "-o", dir.file("p.smp"), "-o", dir.file("q.smp"), "-f"}), 0);
    EXPECT_EQ(readBytes(dir.file("p.smp")).size(), pair.first.bytes.size());
    EXPECT_EQ(run({"info", "-q", a, m}), 0);
    EXPECT_EQ(run({"info", "-q", "--json", b}), 0);
    // A device is written to as it is, and its stream is the run's own to close.
    EXPECT_EQ(run({"merge", "-q", a, b, "-o", nullDevice}), 0);
    // Onto its first input, which must be closed by the time it is replaced.
    writeBytes(dir.file("c.smp"), pair.first.bytes);
    EXPECT_EQ(run({"merge", "-q", dir.file("c.smp"), b, "-o", dir.file("c.smp"), "-f"}), 0);
    EXPECT_EQ(readBytes(dir.file("c.smp")), pair.merged.bytes);
    // Refused and failed runs leave nothing open either.
    EXPECT_EQ(run({"merge", "-q", a, dir.file("missing.smp"), "-o", dir.file("x.smp")}), 1);
    EXPECT_EQ(run({"merge", "-q", a, b, "-o", m}), 1);  // exists, no -f
    EXPECT_FALSE(fileExists(dir.file("x.smp")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(run({"help", "split"}), 0);
    testing::internal::GetCapturedStdout();
    for (const char* name : {"a.smp", "b.smp", "m.smp", "a2.smp", "b2.smp", "p.smp", "q.smp", "c.smp"})
        EXPECT_TRUE(openAlone(dir.file(name))) << name;
}

TEST(ToolInProcess, EveryCommandRunsTwiceInOneProcessAndLeavesNothingOpen) {
    TempDir dir;
    const Pair pair;
    writeBytes(dir.file("a.smp"), pair.first.bytes);
    writeBytes(dir.file("b.smp"), pair.second.bytes);
    testing::internal::CaptureStderr();
    const std::size_t before = openCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first run" : "second run");
        runEveryCommand(dir, pair);
        EXPECT_EQ(openCount(), before);
    }
    testing::internal::GetCapturedStderr();
}

TEST(ToolInProcess, MergesOnTwoThreadsAtOnceEachWriteTheirOwnFiles) {
    TempDir dirs[2];
    const Pair pair;
    for (const TempDir& dir : dirs) {
        writeBytes(dir.file("a.smp"), pair.first.bytes);
        writeBytes(dir.file("b.smp"), pair.second.bytes);
    }
    const std::size_t before = openCount();
    int failures[2] = {0, 0};
    auto mergeOften = [&](int k) {
        const TempDir& dir = dirs[k];
        for (int i = 0; i < 50; ++i) {
            const std::string out = dir.file("m" + std::to_string(i) + ".smp");
            if (runTool({"merge", "-q", dir.file("a.smp"), dir.file("b.smp"), "-o", out}) != 0 ||
                runTool({"split", "-q", out, "-o", dir.file("l" + std::to_string(i) + ".smp"), "-o",
                         dir.file("r" + std::to_string(i) + ".smp"), "--at", "3"}) != 0)
                ++failures[k];
        }
    };
    std::thread first(mergeOften, 0), second(mergeOften, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    EXPECT_EQ(openCount(), before);
    for (const TempDir& dir : dirs)
        for (int i = 0; i < 50; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(readBytes(dir.file("m" + n + ".smp")), pair.merged.bytes);
            EXPECT_EQ(readBytes(dir.file("l" + n + ".smp")).size(), pair.first.bytes.size());
            EXPECT_TRUE(openAlone(dir.file("m" + n + ".smp")));
        }
    // Nothing but the outputs: no temporary file is left.
    EXPECT_EQ(dirs[0].entries().size(), 2u + 3u * 50u);
}

}  // namespace
