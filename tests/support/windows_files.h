// Windows file calls for tests that must reach every name, also past the
// classic limit of the system's file calls: the wide calls with names in the
// \\?\ form, and a deep folder made and removed with them.
#ifndef TESSAWELD_TESTS_WINDOWS_FILES_H
#define TESSAWELD_TESTS_WINDOWS_FILES_H

#include <string>
#include <vector>

#include "support/fake_host.h"

// An 8-bit ASCII text as a wide one, character by character.
std::wstring wide(const std::string& text);

// A full name in the \\?\ form, with backslashes; ASCII only.
std::wstring longForm(const std::string& name);

// The whole file, or nothing when it cannot be read (at most 64 KiB).
std::vector<unsigned char> readLong(const std::wstring& name);
// Creates or replaces the file with bytes; false when that failed.
bool writeLong(const std::wstring& name, const std::vector<unsigned char>& bytes);

// The names in a folder, sorted.
std::vector<std::wstring> entriesOf(const std::wstring& folder);

// A folder inside dir whose full name has at least length characters, made
// of parts of 100; removed again with its files at the end.
class DeepFolder {
public:
    DeepFolder(const TempDir& dir, std::size_t length);
    ~DeepFolder();
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;
    // The name as the plug-in gets it, with forward slashes.
    const std::string& name() const { return name_; }
    std::wstring longName() const { return parts_.back(); }

private:
    std::vector<std::wstring> parts_;
    std::string name_;
};

#endif
