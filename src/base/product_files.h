#pragma once
// The names of the files the installer leaves on a machine, for every layer that
// makes, finds or removes one (the operations, and the uninstaller's copy that
// steps aside to delete its own folder).
namespace kestrune {

// The installer's own copy in the install folder: the uninstaller.
inline constexpr const char* kSetupCopyName = "kestrune_setup.exe";
// The desktop shortcut to the program.
inline constexpr const char* kShortcutName = "kestrune.lnk";
// The Start menu entry, at the root of the user's Programs folder, named like the
// program as Start and Search show it; its path never changes, so a pin stays.
inline constexpr const char* kStartMenuEntryName = "KESTRUNE-STUDIO.lnk";

} // namespace kestrune
