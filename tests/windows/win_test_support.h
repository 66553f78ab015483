#pragma once
// Helpers of the Windows tests: scratch folders in the prefix, raw registry reads
// (independent of the code under test), files as bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/outcome.h"
#include "platform/text.h"

namespace kestrune {

// A failure in a test's message: its step (the enum's number), the system's code,
// and the text when it has one.
inline std::ostream& operator<<(std::ostream& out, const Failure& failure)
{
    out << "step " << static_cast<int>(failure.step);
    if (failure.os) {
        out << ", os error " << failure.os->code << " in " << failure.os->call;
    }
    if (!failure.detail.empty()) {
        out << ", " << failure.detail;
    }
    return out << ": " << failure.message;
}

} // namespace kestrune

namespace kestrune::testing {

// A fresh folder under the temporary folder, as UTF-8.
inline std::string scratch_folder(const std::string& name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string base = platform::to_utf8(temp) + "kestrune-tests\\";
    CreateDirectoryW(platform::to_utf16(base).c_str(), nullptr);
    const std::string folder = base + name + "-" + std::to_string(GetTickCount64()) + "-" + std::to_string(rand());
    return folder;
}

inline bool exists(const std::string& path)
{
    return GetFileAttributesW(platform::to_utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Calls visit(path, data) for every file and folder under `root`, recursively, a
// folder before what it holds.
template <typename Visit> void walk_tree(const std::string& root, const Visit& visit)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(platform::to_utf16(root + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::string path = root + "\\" + platform::to_utf8(name);
        visit(path, data);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            walk_tree(path, visit);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

inline std::vector<unsigned char> read_file(const std::string& path)
{
    std::vector<unsigned char> out;
    HANDLE file = CreateFileW(platform::to_utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return out;
    }
    unsigned char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    CloseHandle(file);
    return out;
}

inline void write_file(const std::string& path, const std::string& content)
{
    HANDLE file = CreateFileW(platform::to_utf16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
    CloseHandle(file);
}

struct RegValue {
    DWORD type = 0;
    std::wstring data; // for text types, without the terminating NUL
    DWORD bytes = 0;
};

// The raw registry reads below tell "not there" from "could not be read": only
// ERROR_FILE_NOT_FOUND is absent; any other error fails the test that asked, so
// that no "key gone" or "value gone" can pass on a read that failed.
inline bool absent_or_failed(LSTATUS status, const char* call, const std::string& what)
{
    if (status != ERROR_FILE_NOT_FOUND) {
        ADD_FAILURE() << call << "(" << what << ") failed with " << status;
    }
    return false;
}

// A key under HKEY_CURRENT_USER opened for reading, closed when it goes.
class ReadKey {
public:
    explicit ReadKey(const std::string& key)
    {
        const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str(), 0, KEY_READ, &h_);
        if (status != ERROR_SUCCESS) {
            h_ = nullptr;
            absent_or_failed(status, "RegOpenKeyExW", key);
        }
    }
    ReadKey(const ReadKey&) = delete;
    ReadKey& operator=(const ReadKey&) = delete;
    ~ReadKey()
    {
        if (h_ != nullptr) {
            RegCloseKey(h_);
        }
    }
    explicit operator bool() const { return h_ != nullptr; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// A value under HKEY_CURRENT_USER, read with the raw API; "" is the default value.
inline std::optional<RegValue> reg_value(const std::string& key, const std::string& name)
{
    const ReadKey h(key);
    if (!h) {
        return std::nullopt;
    }
    const std::wstring wide = platform::to_utf16(name);
    RegValue v;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(h.get(), wide.c_str(), nullptr, &v.type, nullptr, &size);
    std::vector<BYTE> buffer(size + sizeof(wchar_t));
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExW(h.get(), wide.c_str(), nullptr, &v.type, buffer.data(), &size);
    }
    if (status != ERROR_SUCCESS) {
        absent_or_failed(status, "RegQueryValueExW", key + "\\" + name);
        return std::nullopt;
    }
    v.bytes = size;
    v.data.assign(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t));
    if (!v.data.empty() && v.data.back() == L'\0') {
        v.data.pop_back();
    }
    return v;
}

// The text of a value, or "<missing>" when it is not there.
inline std::string reg_text(const std::string& key, const std::string& name)
{
    const auto v = reg_value(key, name);
    return v ? platform::to_utf8(v->data) : std::string("<missing>");
}

inline bool reg_key_exists(const std::string& key)
{
    return static_cast<bool>(ReadKey(key));
}

// Counts of values and subkeys of a key ({0, 0} when it is not there).
inline std::pair<DWORD, DWORD> reg_counts(const std::string& key)
{
    DWORD subkeys = 0;
    DWORD values = 0;
    if (const ReadKey h(key); h) {
        const LSTATUS status = RegQueryInfoKeyW(h.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                &values, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            ADD_FAILURE() << "RegQueryInfoKeyW(" << key << ") failed with " << status;
        }
    }
    return {values, subkeys};
}

// A key whole, as text: each value's name, type and bytes, then each subkey the same
// way, in the order of their names; "(absent)" when the key is not there.
inline std::string reg_dump(const std::string& key)
{
    const ReadKey h(key);
    if (!h) {
        return key + " (absent)\n";
    }
    std::map<std::wstring, std::string> values;
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD name_size = 16384;
        DWORD type = 0;
        DWORD size = 0;
        LSTATUS status = RegEnumValueW(h.get(), i, name, &name_size, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        std::vector<BYTE> data(size);
        name_size = 16384;
        if (status == ERROR_SUCCESS) {
            status = RegEnumValueW(h.get(), i, name, &name_size, nullptr, &type, data.data(), &size);
        }
        if (status != ERROR_SUCCESS) {
            ADD_FAILURE() << "RegEnumValueW(" << key << ", " << i << ") failed with " << status;
            break;
        }
        std::string text = " type " + std::to_string(type) + ":";
        if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && size % sizeof(wchar_t) == 0) {
            // Text as text, each NUL shown as |, so that a difference reads.
            std::wstring wide(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            std::ranges::replace(wide, L'\0', L'|');
            text += " \"" + platform::to_utf8(wide) + "\"";
        } else {
            char hex[4];
            for (DWORD b = 0; b < size; ++b) {
                std::snprintf(hex, sizeof hex, " %02x", data[b]);
                text += hex;
            }
        }
        values[std::wstring(name, name_size)] = text;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_size = 256;
        const LSTATUS status = RegEnumKeyExW(h.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            ADD_FAILURE() << "RegEnumKeyExW(" << key << ", " << i << ") failed with " << status;
            break;
        }
        subkeys.emplace_back(name, name_size);
    }
    std::sort(subkeys.begin(), subkeys.end());
    std::string out = key + "\n";
    for (const auto& [name, text] : values) {
        out += "  \"" + platform::to_utf8(name) + "\"" + text + "\n";
    }
    for (const std::wstring& sub : subkeys) {
        out += reg_dump(key + "\\" + platform::to_utf8(sub));
    }
    return out;
}

inline void reg_set(const std::string& key, const std::string& name, DWORD type, const void* data, DWORD bytes)
{
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, platform::to_utf16(name).c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

inline void reg_set_text(const std::string& key, const std::string& name, const std::wstring& text, DWORD type = REG_SZ)
{
    reg_set(key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline void reg_delete_tree(const std::string& key)
{
    const std::wstring wide = platform::to_utf16(key);
    if (const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str()); status != ERROR_SUCCESS) {
        absent_or_failed(status, "RegDeleteTreeW", key);
    }
    if (const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, wide.c_str()); status != ERROR_SUCCESS) {
        absent_or_failed(status, "RegDeleteKeyW", key);
    }
}

// Removes every record an install writes, so each test starts from a clean profile.
inline void clear_install_records(const std::vector<std::string>& extensions)
{
    reg_delete_tree("Software\\Quorvel");
    reg_delete_tree("Software\\Classes\\KESTRUNE.STUDIO.File");
    reg_delete_tree("Software\\Classes\\Applications\\kestrune.exe");
    for (const std::string& e : extensions) {
        reg_delete_tree("Software\\Classes\\" + e);
    }
}

} // namespace kestrune::testing

