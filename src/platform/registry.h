#pragma once
// Keys under HKEY_CURRENT_USER. Every key opened or created is owned and closed;
// the predefined root is only ever borrowed.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

// Everything a key held (values with their exact types and bytes, and its subkeys),
// to put it back as it was when an operation is undone.
struct KeySnapshot {
    struct Value {
        std::wstring name;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    bool existed = false;
    std::vector<Value> values;
    std::vector<std::pair<std::wstring, KeySnapshot>> subkeys;
};

class RegistryKey {
public:
    // The predefined HKEY_CURRENT_USER; never closed.
    [[nodiscard]] static RegistryKey current_user() noexcept;

    // RegOpenKeyExW with KEY_READ (0x20019) or KEY_ALL_ACCESS (0xF003F).
    [[nodiscard]] std::expected<RegistryKey, OsError> open_for_reading(std::string_view path) const;
    [[nodiscard]] std::expected<RegistryKey, OsError> open_for_all_access(std::string_view path) const;
    // RegCreateKeyExW: options 0, no class, KEY_ALL_ACCESS, no security attributes;
    // an existing key is opened, missing intermediate keys are created.
    [[nodiscard]] std::expected<RegistryKey, OsError> create(std::string_view path) const;

    // REG_SZ, UTF-16LE with its NUL, size in bytes including the NUL; "" is the default value.
    [[nodiscard]] std::expected<void, OsError> set_string(std::string_view name, std::string_view data) const;
    // REG_MULTI_SZ: each line one string.
    [[nodiscard]] std::expected<void, OsError> set_lines(std::string_view name,
                                                         const std::vector<std::string>& lines) const;
    // REG_NONE with no data: a value whose name is all it says (a list's entry).
    [[nodiscard]] std::expected<void, OsError> set_marker(std::string_view name) const;
    // REG_DWORD.
    [[nodiscard]] std::expected<void, OsError> set_dword(std::string_view name, std::uint32_t data) const;
    // REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (inner NULs become line
    // feeds), trailing NULs dropped, invalid UTF-16 replaced; any other type is
    // ERROR_BAD_FILE_TYPE.
    [[nodiscard]] std::expected<std::string, OsError> read_string(std::string_view name) const;

    // REG_DWORD; any other type is ERROR_BAD_FILE_TYPE.
    [[nodiscard]] std::expected<std::uint32_t, OsError> read_dword(std::string_view name) const;

    // RegDeleteTreeW on a subkey, and RegDeleteKeyExW (view flags 0) on a subkey without subkeys.
    [[nodiscard]] std::expected<void, OsError> delete_tree(std::string_view subkey) const;
    [[nodiscard]] std::expected<void, OsError> delete_key(std::string_view subkey) const;

    // RegDeleteValueW; "" is the default value.
    [[nodiscard]] std::expected<void, OsError> delete_value(std::string_view name) const;
    // The subkey's whole content; a subkey that is not there is a snapshot too.
    [[nodiscard]] std::expected<KeySnapshot, OsError> snapshot(std::string_view subkey) const;
    // Makes the subkey hold exactly what the snapshot held (or removes it).
    [[nodiscard]] std::expected<void, OsError> restore(std::string_view subkey, const KeySnapshot& content) const;

    // Whether the key holds no value and no subkey.
    [[nodiscard]] bool empty() const;

    [[nodiscard]] HKEY handle() const noexcept { return owned_ ? owned_.get() : borrowed_; }

private:
    RegistryKey() = default;
    [[nodiscard]] std::expected<RegistryKey, OsError> open(std::string_view path, REGSAM access) const;

    UniqueKey owned_;
    HKEY borrowed_ = nullptr;
};

} // namespace kestrune::platform
