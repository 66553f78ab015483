#pragma once
// Helpers of the Windows tests: scratch folders in the prefix, raw registry reads
// (independent of the code under test), files as bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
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

// A value under HKEY_CURRENT_USER, read with the raw API; "" is the default value.
inline std::optional<RegValue> reg_value(const std::string& key, const std::string& name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegValue v;
    std::vector<BYTE> buffer(65536);
    DWORD size = static_cast<DWORD>(buffer.size());
    const LSTATUS status = RegQueryValueExW(h, platform::to_utf16(name).c_str(), nullptr, &v.type, buffer.data(), &size);
    RegCloseKey(h);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    v.bytes = size;
    v.data.assign(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t));
    if (!v.data.empty() && v.data.back() == L'\0') {
        v.data.pop_back();
    }
    return v;
}

// The text of a value, or "<missing>" when it cannot be read.
inline std::string reg_text(const std::string& key, const std::string& name)
{
    const auto v = reg_value(key, name);
    return v ? platform::to_utf8(v->data) : std::string("<missing>");
}

inline bool reg_key_exists(const std::string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(h);
    return true;
}

// Counts of values and subkeys of a key.
inline std::pair<DWORD, DWORD> reg_counts(const std::string& key)
{
    HKEY h = nullptr;
    DWORD subkeys = 0;
    DWORD values = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(h);
    }
    return {values, subkeys};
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
    RegDeleteTreeW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, platform::to_utf16(key).c_str());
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

