// Writing SMP files: the output name, replacing a file, and failures that
// must be reported and must leave whatever had the target name untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#endif

#include "smp/smp_file.h"
#include "smp/smp_stdio.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

const char* const writeError = "Error while writing SMP file";
const char* const notSaved =
    "File could not be saved.\nPlease check the folder, its write permission and the free disk space.";

const std::vector<unsigned char> oldContents = {'o', 'l', 'd'};

TEST(OutputNames, TheLastExtensionOfTheFileNameIsReplaced) {
    struct Case { const char* path; const char* stem; };
    const Case cases[] = {
        {"out/merged.smp", "out/merged"},
        {"out/merged.txt", "out/merged"},
        {"out/merged.old.smp", "out/merged.old"},
        {"out/merged", "out/merged"},
        {"out.v2/merged", "out.v2/merged"},
        {"merged.", "merged"},
#if defined(_WIN32)
        // Backslashes separate too, and a drive prefix ends the folder.
        {"C:\\data.v2\\merged", "C:\\data.v2\\merged"},
        {"C:\\data\\merged.x.txt", "C:\\data\\merged.x"},
        {"a.b/c\\d", "a.b/c\\d"},
        {"C:merged.txt", "C:merged"},
#else
        // A backslash and a colon are characters of a name like any other.
        {"out/data.v2\\merged", "out/data"},
        {"x:y.smp", "x:y"},
#endif
        {"", "''"},
        {nullptr, "''"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path ? row.path : "(absent)");
        EXPECT_EQ(stripExtension(row.path), row.stem);
        EXPECT_EQ(replaceExtension(row.path, ".smp"), std::string(row.stem) + ".smp");
    }
}

// A record loaded from a small fixture, and the bytes it was read from.
struct Loaded {
    explicit Loaded(const TempDir& dir, std::int32_t vertexCount = 2)
        : file(layOut(FileSpec().version(5).vertexCount(vertexCount).surfaceFileName("s.srf").maps(
              {MapSpec().type(3).text1("a").text2("b"), MapSpec().type(1).text2("c")}))),
          input(dir, file.bytes) {}
    SMPBytes file;
    LoadedFile input;
    SMPFile& record = input.record;
};

// A loaded record whose path names a file in the same folder.
struct Scene {
    explicit Scene(const char* name, std::int32_t vertexCount = 2)
        : loaded(dir, vertexCount), target(dir.file(name)) {
        loaded.record.path = target.c_str();
    }
    // writeSMPFile's result in the plug-in's context with calls; what it
    // printed goes to printed.
    bool write(const SMPFileCalls& calls = SMPFileCalls()) {
        bool written = false;
        printed = printedBy([&] { written = bool(writeSMPFile(loaded.record, pluginContextWith(calls))); });
        return written;
    }
    TempDir dir;
    FakeHost host;
    Loaded loaded;
    const std::string target;
    std::string printed;
};

// A scene whose target is out.smp, a file that exists already.
struct OverExistingFile : Scene {
    explicit OverExistingFile(std::int32_t vertexCount = 2) : Scene("out.smp", vertexCount) {
        writeBytes(target, oldContents);
    }
};

TEST(WriteSMPFile, WritesToTheSmpNameAndLeavesThePathAsItWas) {
    Scene scene("merged.dat");
    const char* const chosen = scene.loaded.record.path;
    EXPECT_TRUE(scene.write());
    EXPECT_EQ(scene.printed, "");
    EXPECT_TRUE(scene.host.calls.empty());
    EXPECT_EQ(scene.loaded.record.path, chosen);
    EXPECT_EQ(scene.target, scene.dir.file("merged.dat"));
    EXPECT_EQ(readBytes(scene.dir.file("merged.smp")), scene.loaded.file.bytes);
    EXPECT_EQ(scene.dir.entries(), (Texts{"in.smp", "merged.smp"}));
}

TEST(WriteSMPFile, ReplacesAFileOfTheSameName) {
    OverExistingFile scene;
    writeBytes(scene.target, std::vector<unsigned char>(10000, 'x'));
    EXPECT_TRUE(scene.write());
    EXPECT_EQ(readBytes(scene.target), scene.loaded.file.bytes);
    EXPECT_EQ(scene.dir.entries(), (Texts{"in.smp", "out.smp"}));
}

// A disk with room for diskSpace more bytes.
std::size_t diskSpace = 0;
std::size_t writeToSmallDisk(const void* from, std::size_t size, std::size_t count, std::FILE* file) {
    std::size_t bytes = std::min(size * count, diskSpace);
    diskSpace -= bytes;
    return std::fwrite(from, 1, bytes, file) / size;
}

// The failure and what the user is told, then the folder: the file that had
// the target name is as it was, and no temporary file is left.
void expectFailedWrite(OverExistingFile& scene, const SMPFileCalls& calls = SMPFileCalls()) {
    EXPECT_FALSE(scene.write(calls));
    EXPECT_EQ(scene.printed, writeError);
    EXPECT_EQ(scene.host.messages(), Texts{notSaved});
    EXPECT_EQ(scene.host.logs(), Texts{});
    EXPECT_EQ(readBytes(scene.target), oldContents);
    EXPECT_EQ(scene.dir.entries(), (Texts{"in.smp", "out.smp"}));
}

TEST(WriteSMPFile, AFailureAtAnyStepLeavesTheExistingTargetAsItWas) {
    struct Fault {
        const char* name;
        void (*install)(std::size_t fileSize, SMPFileCalls& calls);
    };
    const Fault faults[] = {
        {"the disk is full from the start",
         [](std::size_t, SMPFileCalls& calls) {
             diskSpace = 0;
             calls.write = writeToSmallDisk;
         }},
        {"the last value block does not fit",
         [](std::size_t fileSize, SMPFileCalls& calls) {
             diskSpace = fileSize - 1;
             calls.write = writeToSmallDisk;
         }},
        {"closing the file fails",
         [](std::size_t, SMPFileCalls& calls) {
             calls.close = [](std::FILE* file) {
                 std::fclose(file);
                 return EOF;
             };
         }},
        {"moving the file over the target fails",
         [](std::size_t, SMPFileCalls& calls) {
             calls.moveOver = [](const char*, const char*) { return MoveResult::failed; };
         }},
        {"no temporary file can be made",
         [](std::size_t, SMPFileCalls& calls) {
             calls.createTemporary = [](const std::string&, std::string&) -> std::FILE* {
                 errno = ENOSPC;
                 return nullptr;
             };
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        OverExistingFile scene;
        SMPFileCalls calls;
        fault.install(scene.loaded.file.bytes.size(), calls);
        expectFailedWrite(scene, calls);
    }
}

TEST(WriteSMPFile, AFolderThatDoesNotExistIsReported) {
    Scene scene("missing/out.smp");
    EXPECT_FALSE(scene.write());
    EXPECT_EQ(scene.printed, writeError);
    EXPECT_EQ(scene.host.messages(), Texts{notSaved});
    EXPECT_EQ(scene.dir.entries(), Texts{"in.smp"});
}

TEST(WriteSMPFile, ARecordThatDoesNotHoldWhatItsCountsSayIsNotWritten) {
    struct Case {
        const char* name;
        void (*spoil)(SMPFile& record);
    };
    const Case cases[] = {
        {"more maps than mapCount", [](SMPFile& record) { record.mapCount = 1; }},
        {"fewer maps than mapCount", [](SMPFile& record) { record.mapCount = 3; }},
        {"a map without values", [](SMPFile& record) { record.maps[1].values.reset(); }},
        {"a vertexCount no value block can have", [](SMPFile& record) { record.vertexCount = -1; }},
        {"no maps, and a vertexCount past the bound", [](SMPFile& record) {
             record.maps.clear();
             record.mapCount = 0;
             record.vertexCount = 2147483647;
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        OverExistingFile scene;
        row.spoil(scene.loaded.record);
        expectFailedWrite(scene);
    }
}

#if defined(__linux__)
// A link at the target name stays a link; the file it leads to, through
// any chain of links, gets the content, and the temporary file is made
// beside that file, so neither folder keeps one.
TEST(WriteSMPFile, ALinkAtTheNameStaysALinkAndItsFileGetsTheContent) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name, text
        const char* file;  // where the content goes, in the test's folder
        bool fileExisted;
    };
    const Case cases[] = {
        {"relative, into another folder", {{"out.smp", "data/real.smp"}}, "data/real.smp", true},
        {"absolute", {{"out.smp", "@/data/real.smp"}}, "data/real.smp", true},
        {"a link to a link", {{"out.smp", "data/next.smp"}, {"data/next.smp", "real.smp"}}, "data/real.smp", true},
        {"leading nowhere yet", {{"out.smp", "data/new.smp"}}, "data/new.smp", false},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene("out.smp");
        fs::create_directory(scene.dir.file("data"));
        if (c.fileExisted) writeBytes(scene.dir.file(c.file), oldContents);
        for (const auto& [name, text] : c.links) {
            std::string target = text[0] == '@' ? scene.dir.path() + (text + 1) : text;
            fs::create_symlink(target, scene.dir.file(name));
        }
        EXPECT_TRUE(scene.write());
        EXPECT_TRUE(fs::is_symlink(scene.dir.file("out.smp")));
        EXPECT_EQ(readBytes(scene.dir.file(c.file)), scene.loaded.file.bytes);
        EXPECT_EQ(scene.dir.entries(), (Texts{"data", "in.smp", "out.smp"}));
        std::size_t inData = 0;
        for (const auto& entry : fs::directory_iterator(scene.dir.file("data")))
            if (entry.path().extension() == ".tmp") ++inData;
        EXPECT_EQ(inData, 0u);
    }
    // A loop of links cannot be written through.
    OverExistingFile loop;
    std::remove(loop.target.c_str());
    fs::create_symlink("out.smp", loop.target);
    EXPECT_FALSE(loop.write());
    EXPECT_EQ(loop.host.messages(), Texts{notSaved});
    EXPECT_EQ(loop.dir.entries(), (Texts{"in.smp", "out.smp"}));
}

TEST(WriteSMPFile, TheReplacedFileKeepsItsPermissionBitsOwnerAndGroup) {
    for (mode_t mode : {0600, 0640, 0755, 02770}) {
        SCOPED_TRACE(mode);
        OverExistingFile scene;
        ASSERT_EQ(chmod(scene.target.c_str(), mode), 0);
        // Another owner and group only where this process may give them.
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(scene.target.c_str(), 65534, 65534), 0);
        }
        struct stat before, after;
        ASSERT_EQ(stat(scene.target.c_str(), &before), 0);
        EXPECT_TRUE(scene.write());
        ASSERT_EQ(stat(scene.target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written into
        EXPECT_EQ(readBytes(scene.target), scene.loaded.file.bytes);
    }
}

// A file that its user may not write is refused as a folder that cannot be
// written is, whatever the folder allows. The save runs in a child process
// as a user who is not root (root may write any file), the nobody user when
// the test itself runs as root.
// A file without a write permission bit is read-only also for root, who
// may write any file; one that only its owner may write is written by root.
TEST(WriteSMPFile, AFileTheUserMayNotWriteIsRefused) {
    struct Case { const char* what; mode_t mode; bool written; bool asRoot; };
    const Case cases[] = {{"read-only", 0444, false, false},
                          {"writable", 0666, true, false},
                          {"read-only, saved by root when run as root", 0444, false, true},
                          {"the owner's only, saved by root when run as root", 0600, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverExistingFile scene;
        ASSERT_EQ(chmod(scene.dir.path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(scene.target.c_str(), c.mode), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!c.asRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            const bool written = scene.write();
            const bool told = written ? scene.host.messages().empty() && scene.printed.empty()
                                      : scene.host.messages() == Texts{notSaved} && scene.printed == writeError;
            _exit(written == c.written && told ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "cannot become the nobody user";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong result or messages";
        EXPECT_EQ(readBytes(scene.target), c.written ? scene.loaded.file.bytes : oldContents);
        EXPECT_EQ(scene.dir.entries(), (Texts{"in.smp", "out.smp"}));
    }
}

// A limit on the size of the files this process may write fails the
// writes themselves, as a full disk does, without a file system of its own.
TEST(WriteSMPFile, WritesThatTheSystemRefusesPartWayAreReported) {
    OverExistingFile scene(4096);  // value blocks of 16 KiB
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 6000;
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    expectFailedWrite(scene);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
}
#endif

}  // namespace
