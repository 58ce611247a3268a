// An in-process stand-in for the host, for tests that call the plug-in's code
// directly: it fills the six called entries of the host function table with
// recording functions, and empties the whole table again when it goes away.
#ifndef TESSAWELD_TESTS_FAKE_HOST_H
#define TESSAWELD_TESTS_FAKE_HOST_H

#include <deque>
#include <string>
#include <vector>

struct HostCall {
    std::string name;               // "ztLogText", "ztMessageBox", ...
    std::vector<std::string> args;  // text arguments as passed
};

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Dialog answers, in the order the dialogs come: a path, or cancel().
    // A dialog with no answer left is cancelled.
    void choose(const std::string& path) { answers.push_back(path); }
    void cancel() { answers.push_back(cancelled); }

    // The texts of every call of one operation, in order.
    std::vector<std::string> texts(const std::string& name) const;
    std::vector<std::string> logs() const { return texts("ztLogText"); }
    std::vector<std::string> messages() const { return texts("ztMessageBox"); }
    std::vector<std::string> callNames() const;

    int version[3] = {2, 8, 0};
    std::vector<HostCall> calls;
    std::deque<std::string> answers;
    static const char* const cancelled;
};

// True while one of the fake host's recording functions runs. What they
// allocate is the host's, not the plug-in's: a test that counts the plug-in's
// allocations leaves these out.
bool insideFakeHost();

// Empties every entry of the host function table.
void clearHostFunctions();

// A fresh, empty directory for one test, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Whole-file helpers for fixtures: bytes in, bytes out, by plain stdio.
std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool fileExists(const std::string& path);

#endif
