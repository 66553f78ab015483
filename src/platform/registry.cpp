#include "platform/registry.h"

#include "platform/faults.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace kestrune::platform {

namespace {

constexpr REGSAM kKeyRead = KEY_READ;           // 0x20019
constexpr REGSAM kKeyAllAccess = KEY_ALL_ACCESS; // 0xF003F

std::unexpected<OsError> failed(LSTATUS status, const char* call)
{
    return std::unexpected(OsError{static_cast<std::uint32_t>(status), call});
}

} // namespace

RegistryKey RegistryKey::current_user() noexcept
{
    RegistryKey key;
    key.borrowed_ = HKEY_CURRENT_USER;
    return key;
}

std::expected<RegistryKey, OsError> RegistryKey::open(std::string_view path, REGSAM access) const
{
    RegistryKey key;
    const LSTATUS status = KESTRUNE_REG_CALL(RegOpenKeyExW, handle(), to_utf16(path).c_str(), /*options*/ 0, access, key.owned_.put());
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegOpenKeyExW");
    }
    return key;
}

std::expected<RegistryKey, OsError> RegistryKey::open_for_reading(std::string_view path) const
{
    return open(path, kKeyRead);
}

std::expected<RegistryKey, OsError> RegistryKey::open_for_all_access(std::string_view path) const
{
    return open(path, kKeyAllAccess);
}

std::expected<RegistryKey, OsError> RegistryKey::create(std::string_view path) const
{
    RegistryKey key;
    const LSTATUS status = KESTRUNE_REG_CALL(RegCreateKeyExW, handle(), to_utf16(path).c_str(), /*reserved*/ 0, /*class: none*/ nullptr,
                                           REG_OPTION_NON_VOLATILE, kKeyAllAccess,
                                           /*security attributes: default*/ nullptr, key.owned_.put(),
                                           /*disposition: not looked at*/ nullptr);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegCreateKeyExW");
    }
    return key;
}

std::expected<void, OsError> RegistryKey::set_string(std::string_view name, std::string_view data) const
{
    const std::wstring value = to_utf16(data);
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegSetValueExW");
    }
    return {};
}

std::expected<void, OsError> RegistryKey::set_dword(std::string_view name, std::uint32_t data) const
{
    const DWORD value = data;
    const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ 0, REG_DWORD,
                                             reinterpret_cast<const BYTE*>(&value), sizeof(value));
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegSetValueExW");
    }
    return {};
}

std::expected<std::string, OsError> RegistryKey::read_string(std::string_view name) const
{
    const std::wstring wide_name = to_utf16(name);
    std::vector<BYTE> buffer(2048);
    DWORD type = 0;
    DWORD size = 0;
    for (;;) {
        size = static_cast<DWORD>(buffer.size());
        const LSTATUS status = KESTRUNE_REG_CALL(RegQueryValueExW, handle(), wide_name.c_str(), /*reserved*/ nullptr, &type,
                                                buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, size));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegQueryValueExW");
        }
        break;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
        return failed(ERROR_BAD_FILE_TYPE, "RegQueryValueExW");
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), buffer.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    if (type == REG_MULTI_SZ) {
        for (wchar_t& c : text) {
            if (c == L'\0') {
                c = L'\n';
            }
        }
    }
    return to_utf8(text);
}

std::expected<std::uint32_t, OsError> RegistryKey::read_dword(std::string_view name) const
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = KESTRUNE_REG_CALL(RegQueryValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ nullptr,
                                             &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegQueryValueExW");
    }
    if (type != REG_DWORD || size != sizeof(value)) {
        return failed(ERROR_BAD_FILE_TYPE, "RegQueryValueExW");
    }
    return value;
}

std::expected<void, OsError> RegistryKey::delete_tree(std::string_view subkey) const
{
    const LSTATUS status = KESTRUNE_REG_CALL(RegDeleteTreeW, handle(), to_utf16(subkey).c_str());
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegDeleteTreeW");
    }
    return {};
}

std::expected<void, OsError> RegistryKey::delete_key(std::string_view subkey) const
{
    const LSTATUS status = KESTRUNE_REG_CALL(RegDeleteKeyExW, handle(), to_utf16(subkey).c_str(), /*view flags*/ 0, /*reserved*/ 0);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegDeleteKeyExW");
    }
    return {};
}

std::expected<void, OsError> RegistryKey::delete_value(std::string_view name) const
{
    const LSTATUS status = KESTRUNE_REG_CALL(RegDeleteValueW, handle(), to_utf16(name).c_str());
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegDeleteValueW");
    }
    return {};
}

bool RegistryKey::empty() const
{
    DWORD subkeys = 0;
    DWORD values = 0;
    const LSTATUS status = KESTRUNE_REG_CALL(RegQueryInfoKeyW, handle(), /*class*/ nullptr, nullptr, /*reserved*/ nullptr, &subkeys,
                                            nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

} // namespace kestrune::platform
