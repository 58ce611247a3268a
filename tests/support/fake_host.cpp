/*
 * Routes calls made through the host function pointers to the one current FakeHost, and gives
 * tests temporary folders and whole-file access. The constructor points the called entries at free
 * functions, which find their object through the file-wide pointer current. Each of these
 * functions opens a HostCallScope, appends to calls and then takes any reply from the object's
 * version or answers. Tests queue dialog answers before the plug-in's code runs and read calls
 * afterwards.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/host_functions.h"

namespace {

// Set by the constructor and set to null by the destructor, which restores no earlier object:
// FakeHost objects must not overlap in time.
FakeHost* current = nullptr;
// A plain counter shared by the whole process, so the recording functions are meant for one thread
// at a time.
int hostCallDepth = 0;

// Marks one call of a recording function, for insideFakeHost.
struct HostCallScope {
    HostCallScope() { ++hostCallDepth; }
    ~HostCallScope() { --hostCallDepth; }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;
};

// Without a current FakeHost the call is dropped.
void record(const char* name, std::vector<std::string> args) {
    if (current) current->calls.push_back({name, std::move(args)});
}

void fakeGetVersion(int* major, int* minor, int* third) {
    // Opened before the arguments are built, so that the strings and vectors made for the record
    // already count as the host's.
    HostCallScope scope;
    record("ztGetVersionOfGyroLumenZT", {});
    *major = current->version[0];
    *minor = current->version[1];
    *third = current->version[2];
}

void fakeShowLogTab() {
    HostCallScope scope;
    record("ztShowLogTab", {});
}
void fakeLogText(const char* text) {
    HostCallScope scope;
    record("ztLogText", {text});
}
void fakeMessageBox(const char* text) {
    HostCallScope scope;
    record("ztMessageBox", {text});
}

// Returns 1 with path filled, or 0 with path untouched. The call is recorded before the answer is
// looked up, so cancelled dialogs appear in calls too.
int answerDialog(const char* name, const char* title, const char* second, const char* filter,
                 char* path) {
    HostCallScope scope;
    record(name, {title, second, filter});
    if (current->answers.empty()) return 0;
    std::string answer = current->answers.front();
    current->answers.pop_front();
    if (answer == FakeHost::cancelled) return 0;
    // The terminating null needs a byte as well: the longest answer that fits has
    // hostPathBufferSize - 1 characters.
    if (answer.size() >= hostPathBufferSize) throw std::length_error("dialog answer too long");
    std::memcpy(path, answer.c_str(), answer.size() + 1);
    return 1;
}

int fakeOpen(const char* title, const char* second, const char* filter, char* path) {
    return answerDialog("ztGetOpenFileName", title, second, filter, path);
}

int fakeSave(const char* title, const char* second, const char* filter, char* path) {
    return answerDialog("ztGetSaveFileName", title, second, filter, path);
}

}  // namespace

// The leading control byte keeps this mark apart from ordinary paths. It is compared by content,
// since answers holds copies.
const char* const FakeHost::cancelled = "\x01<cancel>";

FakeHost::FakeHost() {
    // Empties the entries that get no recording function below, so none keeps a pointer from
    // earlier.
    clearHostFunctions();
    current = this;
    ztGetVersionOfGyroLumenZT = fakeGetVersion;
    ztShowLogTab = fakeShowLogTab;
    ztLogText = fakeLogText;
    ztMessageBox = fakeMessageBox;
    ztGetOpenFileName = fakeOpen;
    ztGetSaveFileName = fakeSave;
}

FakeHost::~FakeHost() {
    clearHostFunctions();
    current = nullptr;
}

bool insideFakeHost() {
    return hostCallDepth > 0;
}

// Calls without arguments are skipped, so asking for "ztShowLogTab" gives an empty list; callNames
// does show them.
std::vector<std::string> FakeHost::texts(const std::string& name) const {
    std::vector<std::string> result;
    for (const HostCall& call : calls)
        if (call.name == name && !call.args.empty()) result.push_back(call.args[0]);
    return result;
}

std::vector<std::string> FakeHost::callNames() const {
    std::vector<std::string> result;
    for (const HostCall& call : calls) result.push_back(call.name);
    return result;
}

void clearHostFunctions() {
#define GLZT_CLEAR_HOST_FUNCTION(name, type) name = nullptr;
    GLZT_HOST_FUNCTIONS(GLZT_CLEAR_HOST_FUNCTION)
#undef GLZT_CLEAR_HOST_FUNCTION
}

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() /
                             ("tessaweld-test-" + std::to_string(random()) + std::to_string(attempt));
        // False means the directory already exists, and another name is tried. Other errors throw
        // from here at once.
        if (fs::create_directory(candidate)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem_error, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().generic_string());
    // The directory iterator promises no order, and tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    // An empty vector may have a null data pointer; the file is still created, with no bytes.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}
