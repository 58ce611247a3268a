// What a merge's save may replace, end to end on Linux: the tool, and the
// plug-in run by the host stand-in. Without -f nothing that takes the output
// name during the merge is written through or replaced, a link that leads
// nowhere included; with -f, and in the host, only a regular file is
// replaced, never a device or a FIFO, even one that a link leads to.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "smp/smp_bytes.h"
#include "support/fake_host.h"
#include "support/run_host.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

const std::string tool = TESSAWELD_TOOL;

const char notSaved[] =
    "File could not be saved.\nPlease check the folder, its write permission and the free disk space.";
// Two inputs without maps (a pipe has no size to hold a value block
// against) and their merge, laid out by the test.
struct Inputs {
    Inputs() {
        const SMPBytes firstFile = layOut(FileSpec().version(5).vertexCount(7).surfaceFileName("lh.srf"));
        const SMPBytes secondFile = layOut(FileSpec().version(5).vertexCount(2).surfaceFileName("rh.srf"));
        first = firstFile.bytes;
        second = secondFile.bytes;
        merged = expectedMerge(firstFile, secondFile).bytes;
    }
    Bytes first, second, merged;
};

bool isLink(const std::string& name) {
    struct stat status;
    return lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A link that leads nowhere appears at the output name while the merge
// runs, after the tool's check of the name: the second input is a pipe, and
// the link is made once the tool has opened it. Without -f the link stays,
// nothing is made where it leads, and the refusal reads as the check's.
TEST(ToolSave, ALinkThatAppearsDuringTheMergeIsNeverWrittenThroughWithoutForce) {
    const Inputs inputs;
    TempDir dir;
    const std::string pipe = dir.file("second.smp");
    const std::string merged = dir.file("merged.smp");
    const std::string leadsTo = dir.file("elsewhere.smp");
    writeBytes(dir.file("first.smp"), inputs.first);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the pipe waits for the tool's load of the second input.
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        if (symlink(leadsTo.c_str(), merged.c_str()) != 0) ADD_FAILURE() << "no link made";
        out.write(reinterpret_cast<const char*>(inputs.second.data()),
                  static_cast<std::streamsize>(inputs.second.size()));
    });
    const SplitRun run = runProgramSplit({tool, "merge", dir.file("first.smp"), pipe, "-o", merged});
    writer.join();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, "tessaweld: " + merged + " exists already; use -f to replace it\n");
    EXPECT_TRUE(isLink(merged));
    EXPECT_FALSE(fileExists(leadsTo));
    EXPECT_EQ(dir.entries(), (Lines{"first.smp", "merged.smp", "second.smp"}));
}

// A character device like the system's null device, made by the test (which
// runs as root), and a FIFO: at the output name, or where a link there
// leads. The plug-in in the host refuses the save with the message for a
// target that cannot be written; the tool with -f writes a device as it is
// (and would wait for a FIFO's reader, so it gets devices only). Neither
// ever puts a file in the thing's place.
TEST(ToolSave, ADeviceOrAFifoAtTheOutputNameIsNeverReplaced) {
    const Inputs inputs;
    struct Case {
        const char* what;
        bool device;
        bool throughLink;
    };
    const Case cases[] = {
        {"a device", true, false},
        {"a link to a device", true, true},
        {"a FIFO", false, false},
        {"a link to a FIFO", false, true},
    };
    for (const Case& c : cases) {
        for (bool byTool : {true, false}) {
            if (byTool && !c.device) continue;
            SCOPED_TRACE(std::string(c.what) + (byTool ? ", the tool with -f" : ", the plug-in in the host"));
            TempDir dir;
            writeBytes(dir.file("first.smp"), inputs.first);
            writeBytes(dir.file("second.smp"), inputs.second);
            const std::string merged = dir.file("merged.smp");
            const std::string special = c.throughLink ? dir.file("special") : merged;
            if (c.device) {
                if (mknod(special.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no devices made here";
            } else {
                ASSERT_EQ(mkfifo(special.c_str(), 0666), 0);
            }
            if (c.throughLink) {
                ASSERT_EQ(symlink("special", merged.c_str()), 0);
            }
            struct stat before, after;
            ASSERT_EQ(lstat(special.c_str(), &before), 0);
            if (byTool) {
                runProgramSplit({tool, "merge", dir.file("first.smp"), dir.file("second.smp"), "-f", "-o", merged});
            } else {
                const HostRun run = runHost({TESSAWELD_HOST_STANDIN, "--choose", dir.file("first.smp"), "--choose",
                                             dir.file("second.smp"), "--choose", merged, TESSAWELD_PLUGIN_LIBRARY});
                EXPECT_EQ(run.results("execute"), Lines{"false"}) << run.output;
                // The three dialogs, then the one message.
                const std::vector<HostEvent> calls = run.calls("execute");
                EXPECT_EQ(calls.size(), 4u);
                if (!calls.empty()) {
                    EXPECT_EQ(calls.back(), (HostEvent{"ztMessageBox", notSaved}));
                }
            }
            ASSERT_EQ(lstat(special.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            Lines entries = {"first.smp", "merged.smp", "second.smp"};
            if (c.throughLink) entries.push_back("special");
            EXPECT_EQ(dir.entries(), entries);
        }
    }
}

// A file without a write permission bit is not replaced, by the tool with
// -f nor by the plug-in, also when they run as root (as this test does where
// it can), who could write it.
TEST(ToolSave, AReadOnlyFileIsNotReplacedAlsoByRoot) {
    const Inputs inputs;
    const Bytes old = {'o', 'l', 'd'};
    for (bool byTool : {true, false}) {
        SCOPED_TRACE(byTool ? "the tool with -f" : "the plug-in in the host");
        TempDir dir;
        writeBytes(dir.file("first.smp"), inputs.first);
        writeBytes(dir.file("second.smp"), inputs.second);
        const std::string merged = dir.file("merged.smp");
        writeBytes(merged, old);
        ASSERT_EQ(chmod(merged.c_str(), 0444), 0);
        if (byTool) {
            const SplitRun run =
                runProgramSplit({tool, "merge", dir.file("first.smp"), dir.file("second.smp"), "-f", "-o", merged});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.error.find("Permission denied"), std::string::npos) << run.error;
        } else {
            const HostRun run = runHost({TESSAWELD_HOST_STANDIN, "--choose", dir.file("first.smp"), "--choose",
                                         dir.file("second.smp"), "--choose", merged, TESSAWELD_PLUGIN_LIBRARY});
            EXPECT_EQ(run.results("execute"), Lines{"false"}) << run.output;
            const std::vector<HostEvent> calls = run.calls("execute");
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back(), (HostEvent{"ztMessageBox", notSaved}));
        }
        EXPECT_EQ(readBytes(merged), old);
        EXPECT_EQ(dir.entries(), (Lines{"first.smp", "merged.smp", "second.smp"}));
    }
}

}  // namespace
#endif
