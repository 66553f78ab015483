#include "main/self_check.h"

#include <windows.h>
#include <softpub.h>
#include <wintrust.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codec/image_digest.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/shell.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

// The slot the build fills after linking (the digest tool finds it by its first 16
// bytes). Volatile, so the compiler reads the bytes the file brought instead of the
// zeros written here.
extern "C" {
alignas(16) const volatile unsigned char kestrune_image_seal[kestrune::kDigestSlotSize] = "kestrune:seal:v1";
}

namespace kestrune {

namespace {


// Failures that mean the signature's bytes are not what was signed. Anything else
// (an unknown or untrusted root, an expired or revoked certificate, no way to ask)
// says nothing about the download being damaged, and the install goes on.
bool signature_damaged(LONG status)
{
    const auto code = static_cast<std::uint32_t>(status);
    switch (code) {
    case static_cast<std::uint32_t>(TRUST_E_BAD_DIGEST):
    case static_cast<std::uint32_t>(TRUST_E_NOSIGNATURE):
    case static_cast<std::uint32_t>(TRUST_E_CERT_SIGNATURE):
    case static_cast<std::uint32_t>(TRUST_E_SUBJECT_FORM_UNKNOWN):
    case static_cast<std::uint32_t>(CRYPT_E_BAD_ENCODE):
    case static_cast<std::uint32_t>(CRYPT_E_BAD_MSG):
    case static_cast<std::uint32_t>(NTE_BAD_SIGNATURE):
        return true;
    default:
        // The signed message's own failures (malformed, wrong type, a hash that does
        // not match: 0x800910xx) and the ASN.1 decoder's (0x800931xx): the bytes of
        // the signature themselves are broken.
        return (code & 0xFFFFFF00u) == 0x80091000u || (code & 0xFFFFFF00u) == 0x80093100u;
    }
}

SelfCheck verify_signature(const std::wstring& path)
{
    const auto verify = platform::system_function<decltype(&WinVerifyTrust)>(L"wintrust.dll", "WinVerifyTrust");
    if (verify == nullptr) {
        return {false, "no se pudo comprobar la firma: falta WinVerifyTrust"};
    }
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Nothing is fetched from the network before the first window: revocation is
    // a matter of trust, not of damage, and would cost seconds offline.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    (void)verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (status == 0) {
        return {};
    }
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(status));
    if (signature_damaged(status)) {
        return {true, std::string("la firma no corresponde al archivo (WinVerifyTrust ") + code + ")"};
    }
    return {false, std::string("firma no comprobada como de confianza (WinVerifyTrust ") + code + ")"};
}

} // namespace

#ifdef KESTRUNE_FAULT_INJECTION
void hold_verdict_for_tests()
{
    const auto release = platform::environment_variable("KESTRUNE_TEST_SELF_CHECK_RELEASE");
    while (release && !platform::path_exists(*release)) {
        Sleep(50);
    }
}
#endif

Outcome verdict_of(const SelfCheck& check)
{
    if (check.damaged) {
        return explained({Step::damaged_installer, std::nullopt, check.detail, 0, {}, {}});
    }
    return {};
}

SelfCheck check_own_file()
{
    const auto path = platform::own_executable_path();
    if (!path) {
        return {false, "no se pudo comprobar el instalador: " + platform::describe(path.error())};
    }
    const std::wstring wide = platform::to_utf16(*path);
    const platform::UniqueFile file(CreateFileW(wide.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        return {false, "no se pudo leer el instalador: " + platform::describe(platform::last_failure("CreateFileW").error())};
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) == FALSE) {
        return {false, "no se pudo leer el instalador: " +
                           platform::describe(platform::last_failure("GetFileSizeEx").error())};
    }
    if (size.QuadPart < static_cast<LONGLONG>(kDigestSlotSize)) {
        return {true, "el archivo está cortado"};
    }
    const auto file_size = static_cast<std::uint64_t>(size.QuadPart);
    // Read a piece at a time, never mapped whole: a 32-bit process whose own image
    // holds a large program has no room for a second view of it.
    const FileReader read = [&file](std::uint64_t at, std::span<unsigned char> into) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        return ReadFile(file.get(), into.data(), static_cast<DWORD>(into.size()), &got, &where) != FALSE &&
               got == into.size();
    };
    std::vector<unsigned char> headers(static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kHeaderBytes)));
    if (!read(0, headers)) {
        return {false, "no se pudo leer el instalador: " +
                           platform::describe(platform::last_failure("ReadFile").error())};
    }

    // Where the slot lies in the file: from its place in the loaded image.
    const auto* seal = const_cast<const unsigned char*>(kestrune_image_seal);
    const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(seal) -
                                                reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
    const auto layout = read_image_layout(headers);
    if (!layout) {
        return {true, layout.error()};
    }
    const auto at = file_offset_of(*layout, rva);
    if (!at || *at > file_size || file_size - *at < kDigestSlotSize) {
        return {true, "la marca de comprobación no está donde debe"};
    }
    std::array<unsigned char, kDigestMarkerSize> marker{};
    for (std::size_t i = 0; i < marker.size(); ++i) {
        marker[i] = kestrune_image_seal[i];
    }
    std::array<unsigned char, kDigestMarkerSize> found{};
    if (!read(*at, found) || found != marker) {
        return {true, "la marca de comprobación no está donde debe"};
    }
    const auto checked = check_image(file_size, read, *at);
    if (!checked) {
        return {true, checked.error()};
    }
    if (*checked == Signature::present) {
        return verify_signature(wide);
    }
    return {};
}

} // namespace kestrune
