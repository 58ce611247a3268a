/*
 * Wraps the wide Windows file calls for names in the extended form, and builds a chain of nested
 * folders with them. DeepFolder keeps each level's converted name in parts_, outermost first, and
 * its destructor walks them backwards, using entriesOf to find the files to delete.
 */
#include "support/windows_files.h"

#include <windows.h>

#include <algorithm>

std::wstring wide(const std::string& text) {
    std::wstring result;
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (char c : text) result += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
}

std::wstring longForm(const std::string& name) {
    std::wstring result = L"\\\\?\\" + wide(name);
    // Windows does not turn forward slashes into backslashes in names of this form.
    for (wchar_t& c : result)
        if (c == L'/') c = L'\\';
    return result;
}

std::vector<unsigned char> readLong(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<unsigned char> bytes(1 << 16);
    DWORD got = 0;
    // One read fills at most the 65536 bytes of the buffer; a failed read ends as an empty result.
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

bool writeLong(const std::wstring& name, const std::vector<unsigned char>& bytes) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // CloseHandle stands first so that the handle is closed even when the write failed.
    return CloseHandle(file) && ok;
}

std::vector<std::wstring> entriesOf(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

DeepFolder::DeepFolder(const TempDir& dir, std::size_t length) {
    std::string name = dir.path();
    // Each turn adds 101 characters: from a path of 30, a length of 300 takes three turns, to 131,
    // 232 and 333. The length must exceed that of dir's path, or parts_ stays empty and longName
    // has no last part.
    while (name.size() < length) {
        name += "/" + std::string(100, 'd');
        parts_.push_back(longForm(name));
        CreateDirectoryW(parts_.back().c_str(), nullptr);
    }
    name_ = name;
}

DeepFolder::~DeepFolder() {
    // Deepest first, as RemoveDirectoryW removes only empty folders.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
        for (const std::wstring& entry : entriesOf(*part)) {
            const std::wstring file = *part + L"\\" + entry;
            // DeleteFileW refuses read-only files, so the attribute is cleared first.
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(part->c_str());
    }
}
