// Names that are no regular file: a FIFO (on Windows a named pipe), a
// device, a socket, or a link to one. The reader refuses them at once as
// files that cannot be opened, without waiting for a writer or for data; a
// save refuses them as a target that cannot be written and leaves them as
// they are.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/host_reporter.h"
#include "smp/smp_file.h"
#include "smp_bytes.h"
#include "support/fake_host.h"

namespace {

using Texts = std::vector<std::string>;

const char accessFailed[] = "File could not be accessed.\nPlease check if it is opened in other programs.";
const char writeError[] = "Error while writing SMP file";
const char notSaved[] =
    "File could not be saved.\nPlease check the folder, its write permission and the free disk space.";

// Runs action on a thread of its own and waits up to five seconds for it.
// When it does not end, release is run to let it go, and the test fails.
template <class Action, class Release>
void endsAtOnce(Action action, Release release) {
    std::packaged_task<void()> task(action);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after five seconds";
        release();
    }
    thread.join();
}

// Reads input with the plug-in's context on a thread of its own (see
// endsAtOnce) and expects the refusal of a file that cannot be opened, at
// once: no record, nothing printed, the one message.
template <class Release>
void expectRefusedAtOnce(const std::string& input, Release release) {
    FakeHost host;
    bool read = true;
    std::string printed;
    endsAtOnce(
        [&] {
            SMPFile record;
            printed = printedBy([&] { read = bool(readSMPFile(input.c_str(), record, pluginContext())); });
        },
        release);
    EXPECT_FALSE(read);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(host.messages(), Texts{accessFailed});
}

#if defined(_WIN32)
// A named pipe whose server never writes: the reader refuses it at once,
// as a file that cannot be opened, rather than wait in a read.
TEST(SpecialFiles, ANamedPipeAsInputIsRefusedAtOnceAsAFileThatCannotBeOpened) {
    const std::string name = "\\\\.\\pipe\\tessaweld-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    expectRefusedAtOnce(name, [&] {
        // What the server writes, and its going, end a waiting read.
        DWORD wrote = 0;
        WriteFile(server, "x", 1, &wrote, nullptr);
        DisconnectNamedPipe(server);
    });
    CloseHandle(server);
}
#else
// What a test puts at a name.
enum class Kind { fifo, device, socket };

// Makes a thing of kind at name; the socket's descriptor stays open until
// the thing goes away.
struct SpecialFile {
    // A device is one like the system's null device, made at name where this
    // process may make devices (as root), a link to the system's own where
    // it may not.
    SpecialFile(Kind kind, const std::string& name) : name(name) {
        switch (kind) {
        case Kind::fifo:
            made = mkfifo(name.c_str(), 0666) == 0;
            break;
        case Kind::device:
            made = mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                   symlink("/dev/null", name.c_str()) == 0;
            break;
        case Kind::socket: {
            socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            made = socketDescriptor >= 0 && name.size() < sizeof address.sun_path;
            if (made) {
                std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
                made = bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            }
            break;
        }
        }
        if (made) made = lstat(name.c_str(), &status) == 0;
    }
    ~SpecialFile() {
        if (socketDescriptor >= 0) close(socketDescriptor);
    }
    SpecialFile(const SpecialFile&) = delete;
    SpecialFile& operator=(const SpecialFile&) = delete;

    // Whether name still holds the very thing made there.
    bool untouched() const {
        struct stat now;
        return lstat(name.c_str(), &now) == 0 && now.st_ino == status.st_ino && now.st_mode == status.st_mode &&
               now.st_rdev == status.st_rdev;
    }

    std::string name;
    bool made = false;
    struct stat status = {};
    int socketDescriptor = -1;
};

const char* kindName(Kind kind) {
    return kind == Kind::fifo ? "a FIFO" : kind == Kind::device ? "a device" : "a socket";
}

// Opening the FIFO for writing, and closing it again, lets a reader that
// waits in open or in read go on.
void releaseReaderOf(const std::string& fifo) {
    int descriptor = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (descriptor >= 0) close(descriptor);
}

TEST(SpecialFiles, AnInputThatIsNoRegularFileIsRefusedAtOnceAsAFileThatCannotBeOpened) {
    struct Case {
        const char* what;
        Kind kind;
        bool idleWriter;  // a FIFO that a writer holds open without writing
        bool throughLink;
    };
    const Case cases[] = {
        {"a FIFO without a writer", Kind::fifo, false, false},
        {"a FIFO whose writer writes nothing", Kind::fifo, true, false},
        {"a link to a FIFO", Kind::fifo, false, true},
        {"a device", Kind::device, false, false},
        {"a socket", Kind::socket, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SpecialFile special(c.kind, dir.file("special.smp"));
        ASSERT_TRUE(special.made);
        std::string input = special.name;
        if (c.throughLink) {
            input = dir.file("link.smp");
            ASSERT_EQ(symlink(special.name.c_str(), input.c_str()), 0);
        }
        // O_RDWR: a writer that never writes, without waiting for a reader.
        int writer = c.idleWriter ? open(special.name.c_str(), O_RDWR) : -1;
        expectRefusedAtOnce(input, [&] {
            if (writer >= 0) close(writer);
            writer = -1;
            releaseReaderOf(special.name);
        });
        if (writer >= 0) close(writer);
        EXPECT_TRUE(special.untouched());
    }
}

TEST(SpecialFiles, ASaveToANameThatIsOrLeadsToNoRegularFileIsRefusedAndLeavesItAlone) {
    for (Kind kind : {Kind::fifo, Kind::device, Kind::socket}) {
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(kindName(kind)) + (throughLink ? ", through a link" : ""));
            TempDir dir;
            LoadedFile loaded(dir, layOut(FileSpec().vertexCount(2).mapTypes({1, 3})).bytes);
            SpecialFile special(kind, dir.file(throughLink ? "special" : "out.smp"));
            ASSERT_TRUE(special.made);
            const std::string output = dir.file("out.smp");
            if (throughLink) {
                ASSERT_EQ(symlink(special.name.c_str(), output.c_str()), 0);
            }
            loaded.record.path = output.c_str();
            FakeHost host;
            bool written = true;
            std::string printed;
            const auto write = [&] { written = bool(writeSMPFile(loaded.record, pluginContext())); };
            endsAtOnce([&] { printed = printedBy(write); },
                       [&] { releaseReaderOf(special.name); });
            EXPECT_FALSE(written);
            EXPECT_EQ(printed, writeError);
            EXPECT_EQ(host.messages(), Texts{notSaved});
            EXPECT_TRUE(special.untouched());
            Texts expected = {"in.smp", "out.smp"};
            if (throughLink) expected.push_back("special");
            EXPECT_EQ(dir.entries(), expected);
        }
    }
}

#endif

}  // namespace
