#pragma once
// The names of the files the installer leaves on a machine, for every layer that
// makes, finds or removes one (the operations, and the uninstaller's copy that
// steps aside to delete its own folder).
namespace kestrune {

inline constexpr const char* kProgramFileName = "kestrune.exe";
// The installer's own copy in the install folder: the uninstaller.
inline constexpr const char* kSetupCopyName = "kestrune_setup.exe";
// The program's name in versions before it was renamed; an install removes it.
inline constexpr const char* kStaleProgramFileName = "kestrune_studio.exe";
// The files an install puts in a folder, the program first.
inline constexpr const char* kProductFiles[] = {kProgramFileName, kSetupCopyName, kStaleProgramFileName};

// The names a file of ours has while it is written, while it stands in for the
// earlier version (ops/install.cpp), and while the uninstall holds the program
// aside (ops/uninstall.cpp): a failed run whose file was held may leave one, so
// every run that removes the product's files removes these too.
inline constexpr const char* kPartialSuffix = ".kestrune-partial";
inline constexpr const char* kBackupSuffix = ".kestrune-backup";
inline constexpr const char* kRemovingSuffix = ".kestrune-removing";
inline constexpr const char* kLeftoverFiles[] = {"kestrune.exe.kestrune-partial",       "kestrune.exe.kestrune-backup",
                                                 "kestrune_setup.exe.kestrune-partial", "kestrune_setup.exe.kestrune-backup",
                                                 "kestrune.exe.kestrune-removing"};

// The desktop shortcut to the program.
inline constexpr const char* kShortcutName = "kestrune.lnk";
// The Start menu entry, at the root of the user's Programs folder, named like the
// program as Start and Search show it; its path never changes, so a pin stays.
inline constexpr const char* kStartMenuEntryName = "KESTRUNE-STUDIO.lnk";

} // namespace kestrune
