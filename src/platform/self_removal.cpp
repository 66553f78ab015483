#define _CRT_RAND_S
#include "platform/self_removal.h"

#include <windows.h>
#include <sddl.h>

#include <cstdlib>
#include <cstdio>
#include <utility>

#include "base/product_files.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kestrune::platform {

namespace {

constexpr std::string_view kFolderPrefix = "kestrune-";
constexpr std::string_view kCleanerName = "kestrune_cleanup.exe";
// The running file's name once it has stepped aside, whatever it was called.
// The copy keeps its name where it steps aside to.
constexpr std::string_view kMovedName = kSetupCopyName;

struct Moved {
    std::string original; // where the running file was
    std::string folder;   // the private folder
    std::string now;      // where it is
};
// Where this process's own file went. The one state kept outside an owner: it is a
// fact about the process itself (one running file per process), and every way the
// process ends must find it, ExitProcess from the Exit button included, which
// carries nothing.
std::optional<Moved> g_moved;

std::string without_trailing_separators(std::string_view path)
{
    while (path.size() > root_length(path) && (path.back() == '\\' || path.back() == '/')) {
        path.remove_suffix(1);
    }
    return std::string(path);
}

// "kestrune-" and 32 hex digits from the system's random numbers.
std::optional<std::string> random_name()
{
    std::string name(kFolderPrefix);
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        if (rand_s(&value) != 0) {
            return std::nullopt;
        }
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08x", value);
        name += hex;
    }
    return name;
}

// The root of the volume that holds `path` ("D:\", or a folder a volume is mounted
// on), with its separator.
std::optional<std::string> volume_root(const std::string& path)
{
    wchar_t buffer[MAX_PATH + 1];
    if (GetVolumePathNameW(to_utf16(path).c_str(), buffer, MAX_PATH + 1) == FALSE) {
        return std::nullopt;
    }
    std::string root = to_utf8(buffer);
    if (!root.empty() && root.back() != '\\') {
        root += '\\';
    }
    return root;
}

// Where the running file can step aside to: a rename never crosses volumes, so the
// temporary folder serves only a file on its own volume; a file on another drive (an
// install on D: with the profile on C:) waits at the root of its own volume.
std::optional<std::string> aside_parent(const std::string& running)
{
    const auto temp = temporary_folder();
    const auto running_volume = volume_root(running);
    if (!temp || !running_volume) {
        return std::nullopt;
    }
    const auto temp_volume = volume_root(*temp + "\\");
    if (temp_volume && same_windows_path(*temp_volume, *running_volume)) {
        return temp;
    }
    return running_volume;
}

// Whether `parent` is where aside_parent puts a private folder: the temporary
// folder, or the root of the private folder's own volume.
bool is_aside_parent(const std::string& parent, const std::string& folder)
{
    const auto temp = temporary_folder();
    if (temp && same_windows_path(parent, *temp)) {
        return true;
    }
    // A root keeps its separator (H:\); the parent cut from a path has none (H:).
    const auto root = volume_root(folder);
    return root && same_windows_path(*root, parent + "\\");
}

std::string child_of(const std::string& parent, std::string_view name)
{
    return parent.ends_with('\\') ? parent + std::string(name) : parent + "\\" + std::string(name);
}

// A new folder under `parent` whose only entry grants this user full control,
// nothing inherited.
std::optional<std::string> make_private_folder(const std::optional<std::string>& parent)
{
    if (!parent) {
        return std::nullopt;
    }
    UniqueHandle token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) == FALSE) {
        return std::nullopt;
    }
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, /*buffer: size only*/ nullptr, 0, &size);
    std::string user(size, '\0');
    if (size == 0 || GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) == FALSE) {
        return std::nullopt;
    }
    UniqueLocal<LPWSTR> sid_text;
    if (ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, sid_text.put()) == FALSE) {
        return std::nullopt;
    }
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid_text.get()) + L")";
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                             /*size: not needed*/ nullptr) == FALSE) {
        return std::nullopt;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
    std::optional<std::string> made;
    for (int attempt = 0; attempt < 4 && !made; ++attempt) {
        const auto name = random_name();
        if (!name) {
            break;
        }
        const std::string folder = child_of(*parent, *name);
        if (CreateDirectoryW(to_utf16(folder).c_str(), &attributes) != FALSE) {
            made = folder;
        }
    }
    return made;
}

bool move(const std::string& from, const std::string& to)
{
    return KESTRUNE_CALL(FALSE, MoveFileExW, to_utf16(from).c_str(), to_utf16(to).c_str(), /*flags: same volume*/ 0) !=
           FALSE;
}

} // namespace

std::optional<StepAside> plan_step_aside(std::string_view folder)
{
    if (g_moved) {
        return std::nullopt;
    }
    const auto running = own_executable_path();
    if (!running) {
        return std::nullopt;
    }
    const std::size_t slash = running->find_last_of("\\/");
    if (slash == std::string::npos ||
        !same_windows_path(running->substr(0, slash), without_trailing_separators(folder))) {
        return std::nullopt;
    }
    const auto aside = make_private_folder(aside_parent(*running));
    if (!aside) {
        return std::nullopt;
    }
    return StepAside{*running, *aside, child_of(*aside, kMovedName)};
}

bool step_aside(const StepAside& plan)
{
    if (!move(plan.original, plan.now)) {
        (void)RemoveDirectoryW(to_utf16(plan.folder).c_str());
        return false;
    }
    g_moved = Moved{plan.original, plan.folder, plan.now};
    return true;
}

namespace {

bool is_hex_name(std::string_view name)
{
    if (name.size() != kFolderPrefix.size() + 32 || !name.starts_with(kFolderPrefix)) {
        return false;
    }
    for (const char c : name.substr(kFolderPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

void remove_stepped_aside_leftovers()
{
    const auto parent = temporary_folder();
    if (!parent) {
        return;
    }
    const auto names = list_folder(*parent);
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        const std::string path = *parent + "\\" + name;
        if (g_moved && same_windows_path(path, g_moved->folder)) {
            continue;
        }
        if (is_hex_name(name)) {
            (void)remove_tree(path);
        } else if (name.ends_with(".tmp") && is_hex_name(std::string_view(name).substr(0, name.size() - 4))) {
            (void)delete_file(path);
        }
    }
}

void remove_after_exit() noexcept
{
    if (!g_moved) {
        return;
    }
    const std::string cleaner = child_of(g_moved->folder, kCleanerName);
    if (!copy_file(g_moved->now, cleaner)) {
        return;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), /*security descriptor: default*/ nullptr, TRUE};
    // The cleaner's own file goes when the handle opened here for deletion on close,
    // before it ran, closes as the cleaner ends. Whatever fails here leaves the
    // private folder to the next install or uninstall (remove_stepped_aside_leftovers).
    UniqueFile file(KESTRUNE_CALL(INVALID_HANDLE_VALUE, CreateFileW, to_utf16(cleaner).c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE, /*template: none*/ nullptr));
    if (!file) {
        return;
    }
    auto handed_self = inheritable_self_handle();
    if (!handed_self) {
        return;
    }
    const UniqueHandle self = std::move(*handed_self);
    char handoff[80];
    std::snprintf(handoff, sizeof(handoff), " /HANDOFF=%llu,%llu",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self.get())),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(file.get())));
    void* const handed[] = {self.get(), file.get()};
    (void)start_handing_over(cleaner, "\"" + cleaner + "\"" + handoff, handed);
}

bool finish_removal(std::string_view handoff)
{
    unsigned long long parent_value = 0;
    unsigned long long file_value = 0;
    if (std::sscanf(std::string(handoff).c_str(), "%llu,%llu", &parent_value, &file_value) != 2) {
        return false;
    }
    const auto running = own_executable_path();
    if (!running) {
        return false;
    }
    // Only ever a folder of ours, made as above: TEMP\kestrune-<32 hex>\kestrune_cleanup.exe,
    // or the same at the root of the install's own volume.
    const std::size_t slash = running->find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : running->substr(0, slash);
    const std::size_t folder_slash = folder.find_last_of('\\');
    if (folder_slash == std::string::npos) {
        return false;
    }
    const std::string name = folder.substr(folder_slash + 1);
    if (!same_windows_path(running->substr(slash + 1), kCleanerName) ||
        !is_aside_parent(folder.substr(0, folder_slash), folder) || !is_hex_name(name)) {
        return false;
    }
    const UniqueHandle parent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(parent_value)));
    (void)WaitForSingleObject(parent.get(), 60'000);
    // The first process's file, free now (the folder cannot be listed: it is open for
    // deletion). This one's file and the folder go as this process ends, with the
    // handles it was given.
    const std::string moved = child_of(folder, kMovedName);
    for (int attempt = 0; attempt < 50 && !delete_file(moved) && path_exists(moved); ++attempt) {
        Sleep(100);
    }
    // This file goes as this process ends, through the inherited handle opened for
    // deletion on close before it ran. A running file can be renamed, so it leaves the
    // folder first, through that same handle (the deletion follows the file), as a
    // sibling with the folder's random name; the folder, empty now, goes at once.
    const std::wstring sibling = L"\\??\\" + to_utf16(folder) + L".tmp";
    std::string storage(sizeof(FILE_RENAME_INFO) + sibling.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(sibling.size() * sizeof(wchar_t));
    sibling.copy(rename->FileName, sibling.size());
    const HANDLE own_file = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(file_value));
    if (SetFileInformationByHandle(own_file, FileRenameInfo, rename, static_cast<DWORD>(storage.size())) != FALSE) {
        (void)RemoveDirectoryW(to_utf16(folder).c_str());
    }
    return true;
}

} // namespace kestrune::platform
