// Ending on signals: each signal that stops a program from outside removes
// the file named for it and then ends the program as that signal does; a
// hold keeps them off, and once it ends they wait to be asked for; a
// file-size limit fails the write instead of ending the program. Each case
// runs in a child process, which the signal ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/signals.h"
#include "support/fake_host.h"

namespace {

// The status of a child process that ran body and then _exit(0).
template <class Body>
int inChild(Body&& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child process";
    return status;
}

TEST(Signals, AnInterruptRemovesTheNamedFileAndEndsAsTheSignalDoes) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        writeBytes(dir.file("kept"), {'k'});
        const int status = inChild([&] {
            cleanUpOnSignals();
            std::string name;
            std::FILE* file = createTempFile(dir.path() + "/", name);
            if (!file || !removeOnSignal(name.c_str())) _exit(2);
            std::fputs("part of a file", file);
            std::fflush(file);
            raise(signal);
            _exit(3);  // not reached: the signal ends the process
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept"});
    }
}

TEST(Signals, NoFileNamedAnyMoreIsRemoved) {
    TempDir dir;
    const std::string name = dir.file("moved");
    writeBytes(name, {'m'});
    const int status = inChild([&] {
        cleanUpOnSignals();
        removeOnSignal(name.c_str());
        removeOnSignal(nullptr);
        raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(fileExists(name));
    EXPECT_FALSE(removeOnSignal(std::string(5000, 'x').c_str()));
}

// Several temporary files at once (the parts of a split): each one named is
// removed, but not one forgotten once it has its final name.
TEST(Signals, EveryFileNamedIsRemovedButOneKept) {
    TempDir dir;
    const int status = inChild([&] {
        cleanUpOnSignals();
        for (const char* name : {"first", "second", "moved", "third"}) {
            writeBytes(dir.file(name), {'t'});
            if (!removeOnSignal(dir.file(name).c_str())) _exit(2);
        }
        keepOnSignal(dir.file("moved").c_str());
        raise(SIGINT);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"moved"});
}

// While the signals are held, one that comes removes nothing and ends
// nothing, nor does it at the end of the hold; a later one acts again.
TEST(Signals, ASignalWhileTheyAreHeldActsOnlyWithALaterOne) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string name = dir.file("temporary");
        const int status = inChild([&] {
            cleanUpOnSignals();
            writeBytes(name, {'t'});
            if (!removeOnSignal(name.c_str())) _exit(2);
            {
                const SignalsHeld held;
                raise(signal);
                if (!fileExists(name)) _exit(3);
            }
            if (!fileExists(name)) _exit(4);
            raise(signal);
            _exit(5);  // not reached: the later signal ends the process
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(fileExists(name));
    }
}

// A signal that came while they were held ends the program when asked
// for, as it would have when it came: the file named removed, the report
// written, by that signal. Asked for with none pending, nothing happens.
TEST(Signals, AHeldSignalEndsTheProgramWhenAskedFor) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string name = dir.file("temporary");
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        const int status = inChild([&] {
            dup2(errors[1], STDERR_FILENO);
            cleanUpOnSignals();
            reportOnSignal("ended\n");
            writeBytes(name, {'t'});
            if (!removeOnSignal(name.c_str())) _exit(2);
            endOnHeldSignal();
            {
                const SignalsHeld held;
                raise(signal);
            }
            if (!fileExists(name)) _exit(3);
            endOnHeldSignal();
            _exit(4);  // not reached
        });
        close(errors[1]);
        char text[16] = {};
        const ssize_t got = read(errors[0], text, sizeof text - 1);
        close(errors[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(fileExists(name));
        EXPECT_EQ(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0), "ended\n");
    }
}

// Asked for while another thread holds the signals, the end is left to that
// thread, which asks once its hold has ended (as a batch asks once a job is
// told of): what it moved is whole, and a hold that would begin meanwhile
// does not.
TEST(Signals, AHeldSignalIsLeftToTheLastThreadThatHeldThem) {
    TempDir dir;
    const std::string name = dir.file("temporary");
    const std::string moved = dir.file("moved");
    const std::string late = dir.file("late");
    const int status = inChild([&] {
        cleanUpOnSignals();
        writeBytes(name, {'t'});
        if (!removeOnSignal(name.c_str())) _exit(2);
        std::atomic<int> stage{0};
        std::thread mover([&] {
            {
                const SignalsHeld held;
                stage = 1;
                while (stage != 2) std::this_thread::yield();
                // Long after the end was asked for.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                writeBytes(moved, {'m'});
            }
            endOnHeldSignal();
            _exit(5);  // not reached
        });
        while (stage != 1) std::this_thread::yield();
        // Taken by this thread, the only one that lets it through: the hold
        // on the other keeps it pending.
        raise(SIGINT);
        endOnHeldSignal();
        if (!fileExists(name)) _exit(3);
        std::thread beginning([&] {
            const SignalsHeld held;
            writeBytes(late, {'l'});
        });
        stage = 2;
        mover.join();
        beginning.join();
        _exit(4);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_FALSE(fileExists(name));
    EXPECT_TRUE(fileExists(moved));
    EXPECT_FALSE(fileExists(late));
}

// With endOnlyWhenAsked, a signal that comes after a hold, before its
// thread asks, waits for the ask (a batch tells of the job meanwhile), and
// that thread may still begin a hold (its report's); a hold in a hold is
// part of it. Without it, the same signal ends the program at once.
TEST(Signals, AfterAHoldASignalWaitsForTheAskWhenAskedOnly) {
    for (bool askedOnly : {true, false}) {
        SCOPED_TRACE(askedOnly ? "asked only" : "not asked only");
        TempDir dir;
        const std::string name = dir.file("temporary");
        const std::string told = dir.file("told");
        const std::string errors = dir.file("errors");
        const int status = inChild([&] {
            std::FILE* file = std::fopen(errors.c_str(), "wb");
            if (!file || dup2(fileno(file), STDERR_FILENO) < 0) _exit(2);
            cleanUpOnSignals();
            endOnlyWhenAsked(askedOnly);
            reportOnSignal("none told\n");
            writeBytes(name, {'t'});
            if (!removeOnSignal(name.c_str())) _exit(2);
            {
                const SignalsHeld moves;
                const SignalsHeld oneMove;
            }
            raise(SIGTERM);
            {
                const SignalsHeld report;
                writeBytes(told, {'t'});
                reportOnSignal(std::string(100000, 'x') + "\n");
            }
            if (!fileExists(name)) _exit(3);
            endOnHeldSignal();
            _exit(4);  // not reached
        });
        const std::vector<unsigned char> written = readBytes(errors);
        const std::string text(written.begin(), written.end());
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_FALSE(fileExists(name));
        EXPECT_EQ(fileExists(told), askedOnly);
        EXPECT_EQ(text, askedOnly ? std::string(100000, 'x') + "\n" : "none told\n");
    }
}

// A broken pipe ends the program as the other signals do, with the files
// named removed.
TEST(Signals, ABrokenPipeRemovesTheNamedFile) {
    TempDir dir;
    const std::string name = dir.file("temporary");
    const int status = inChild([&] {
        cleanUpOnSignals();
        writeBytes(name, {'t'});
        if (!removeOnSignal(name.c_str())) _exit(2);
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        close(ends[0]);
        const char byte = 'x';
        if (write(ends[1], &byte, 1) < 0) _exit(3);  // not reached: SIGPIPE
        _exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_FALSE(fileExists(name));
}

TEST(Signals, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    TempDir dir;
    const int status = inChild([&] {
        cleanUpOnSignals();
        rlimit limit = {1000, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        std::FILE* file = std::fopen(dir.file("large").c_str(), "wb");
        if (!file) _exit(2);
        const std::vector<char> bytes(5000, 'x');
        const bool failed = std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                            std::fflush(file) != 0;
        _exit(failed ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
}

}  // namespace
