#include "platform/registry.h"

#include "base/try.h"
#include "platform/faults.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace kestrune::platform {

namespace {

constexpr REGSAM kKeyRead = KEY_READ;           // 0x20019
constexpr REGSAM kKeyAllAccess = KEY_ALL_ACCESS; // 0xF003F

// Registry functions return their error code instead of setting the thread's last error, so the
// status has to be passed in here; GetLastError would give an unrelated code.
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

// The new handle lands in owned_, which handle() prefers over borrowed_, so the result serves as a
// parent for further calls just as the root does. The path is relative to this key.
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

// Full access is requested even when the key already exists, so a key that this user may only read
// fails here although open_for_reading would succeed. The disposition is dropped, so callers
// cannot tell a new key from an old one.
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
    // The registry counts bytes, not characters, and the terminating NUL belongs to the data:
    // "abc" gives (3 + 1) * 2 = 8.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegSetValueExW");
    }
    return {};
}

std::expected<void, OsError> RegistryKey::set_lines(std::string_view name, const std::vector<std::string>& lines) const
{
    std::wstring value;
    for (const std::string& line : lines) {
        value += to_utf16(line);
        value += L'\0';
    }
    // One more NUL ends the whole list. The lines "ab" and "c" become ab, NUL, c, NUL, NUL: 6
    // units, 12 bytes. An empty vector still stores this single NUL. Since value.size() already
    // counts these NULs, no + 1 is added below.
    value += L'\0';
    const auto bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ 0,
                                             REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()), bytes);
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

std::expected<void, OsError> RegistryKey::set_marker(std::string_view name) const
{
    const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, handle(), to_utf16(name).c_str(), /*reserved*/ 0, REG_NONE,
                                             /*data: none*/ nullptr, 0);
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
        // The call overwrites size with the data's length, so it must be set back to the buffer's
        // capacity before every attempt.
        size = static_cast<DWORD>(buffer.size());
        const LSTATUS status = KESTRUNE_REG_CALL(RegQueryValueExW, handle(), wide_name.c_str(), /*reserved*/ nullptr, &type,
                                                buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // Growing to the larger of the two ensures progress even if the value is being
            // lengthened between calls: from 2048 bytes, a reported 3000 gives 4096, and a
            // reported 10000 gives 10000.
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
    // The division rounds down, so a stray odd byte at the end is ignored. Copying the bytes into
    // a wide string avoids reading the BYTE buffer through a wchar_t pointer.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), buffer.data(), text.size() * sizeof(wchar_t));
    // The registry does not enforce termination, so stored text may end in no NUL, one or several.
    // This must run before the replacement below, or the list's end marks would turn into line
    // feeds: a, NUL, b, NUL, NUL is first cut to a, NUL, b and then becomes "a\nb".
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
    // The type is only a label to the registry, and a REG_DWORD can be stored with fewer than four
    // bytes; such a value is refused, not returned half filled.
    if (type != REG_DWORD || size != sizeof(value)) {
        return failed(ERROR_BAD_FILE_TYPE, "RegQueryValueExW");
    }
    return value;
}

// Removes the named subkey itself along with everything beneath it. A subkey that is absent comes
// back as ERROR_FILE_NOT_FOUND, which restore depends on to recognise that nothing had to be
// removed.
std::expected<void, OsError> RegistryKey::delete_tree(std::string_view subkey) const
{
    const LSTATUS status = KESTRUNE_REG_CALL(RegDeleteTreeW, handle(), to_utf16(subkey).c_str());
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegDeleteTreeW");
    }
    return {};
}

// Only subkeys make this call fail; values are deleted with the key. A caller that wants to spare
// a key still holding values must ask empty() first.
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

namespace {

// Copies the key depth first, with one open handle per level of nesting. Any failure abandons the
// whole copy, so a partial snapshot is never returned as a success.
std::expected<KeySnapshot, OsError> snapshot_of(HKEY key)
{
    KeySnapshot content;
    content.existed = true;
    DWORD subkeys = 0;
    DWORD values = 0;
    DWORD longest_subkey = 0;
    DWORD longest_name = 0;
    DWORD longest_data = 0;
    // The longest lengths size the buffers below: names are counted in characters without their
    // NUL, data in bytes.
    LSTATUS status = KESTRUNE_REG_CALL(RegQueryInfoKeyW, key, /*class*/ nullptr, nullptr, /*reserved*/ nullptr,
                                       &subkeys, &longest_subkey, nullptr, &values, &longest_name, &longest_data,
                                       nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        return failed(status, "RegQueryInfoKeyW");
    }
    for (DWORD i = 0; i < values; ++i) {
        std::wstring name(longest_name + 1, L'\0');
        KeySnapshot::Value value;
        value.data.resize(longest_data);
        // On input this counts room for the NUL, on output it leaves the NUL out. With a longest
        // name of 7 the buffer holds 8, and a value called "Path" reports 4, to which the name is
        // then trimmed.
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(value.data.size());
        status = KESTRUNE_REG_CALL(RegEnumValueW, key, i, name.data(), &name_size, /*reserved*/ nullptr, &value.type,
                                   value.data.data(), &data_size);
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegEnumValueW");
        }
        name.resize(name_size);
        value.name = std::move(name);
        value.data.resize(data_size);
        content.values.push_back(std::move(value));
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        std::wstring name(longest_subkey + 1, L'\0');
        DWORD name_size = static_cast<DWORD>(name.size());
        status = KESTRUNE_REG_CALL(RegEnumKeyExW, key, i, name.data(), &name_size, /*reserved*/ nullptr,
                                   /*class*/ nullptr, nullptr, /*last write*/ nullptr);
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegEnumKeyExW");
        }
        name.resize(name_size);
        UniqueKey child;
        status = KESTRUNE_REG_CALL(RegOpenKeyExW, key, name.c_str(), /*options*/ 0, kKeyRead, child.put());
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegOpenKeyExW");
        }
        auto inner = KESTRUNE_TRY(snapshot_of(child.get()));
        content.subkeys.emplace_back(std::move(name), std::move(inner));
    }
    return content;
}

// Only adds or overwrites and never deletes, so the result matches the snapshot only if the key
// starts out empty; restore sees to that. Types and bytes are written as captured, including
// strings stored without a NUL.
std::expected<void, OsError> write_snapshot(HKEY key, const KeySnapshot& content)
{
    for (const KeySnapshot::Value& value : content.values) {
        const LSTATUS status = KESTRUNE_REG_CALL(RegSetValueExW, key, value.name.c_str(), /*reserved*/ 0, value.type,
                                                 value.data.data(), static_cast<DWORD>(value.data.size()));
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegSetValueExW");
        }
    }
    for (const auto& [name, inner] : content.subkeys) {
        UniqueKey child;
        const LSTATUS status = KESTRUNE_REG_CALL(RegCreateKeyExW, key, name.c_str(), /*reserved*/ 0,
                                                 /*class: none*/ nullptr, REG_OPTION_NON_VOLATILE, kKeyAllAccess,
                                                 /*security attributes: default*/ nullptr, child.put(),
                                                 /*disposition: not looked at*/ nullptr);
        if (status != ERROR_SUCCESS) {
            return failed(status, "RegCreateKeyExW");
        }
        if (auto written = write_snapshot(child.get(), inner); !written) {
            return written;
        }
    }
    return {};
}

} // namespace

std::expected<KeySnapshot, OsError> RegistryKey::snapshot(std::string_view subkey) const
{
    const auto key = open_for_reading(subkey);
    if (!key) {
        // Only a missing subkey counts as an empty snapshot, with existed left false. Treating,
        // say, a denied access the same way would make a later restore delete a key that was
        // really there.
        if (key.error().code == ERROR_FILE_NOT_FOUND) {
            return KeySnapshot{};
        }
        return std::unexpected(key.error());
    }
    return snapshot_of(key->handle());
}

std::expected<void, OsError> RegistryKey::restore(std::string_view subkey, const KeySnapshot& content) const
{
    // Deleting first gets rid of values and subkeys added since the snapshot, which writing alone
    // would leave behind.
    if (auto removed = delete_tree(subkey); !removed && removed.error().code != ERROR_FILE_NOT_FOUND) {
        return removed;
    }
    // This flag separates a key that was absent, which stays removed, from one that was present
    // but empty, which is created again below.
    if (!content.existed) {
        return {};
    }
    const auto key = KESTRUNE_TRY(create(subkey));
    return write_snapshot(key.handle(), content);
}

// A failed query answers false, just like a key with content, so true means that both counts were
// actually read as zero.
bool RegistryKey::empty() const
{
    DWORD subkeys = 0;
    DWORD values = 0;
    const LSTATUS status = KESTRUNE_REG_CALL(RegQueryInfoKeyW, handle(), /*class*/ nullptr, nullptr, /*reserved*/ nullptr, &subkeys,
                                            nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

} // namespace kestrune::platform
