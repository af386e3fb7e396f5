#pragma once

#include <QString>

// The files the update writes into the installation folder beside the program.
inline constexpr char UPDATE_ARCHIVE_FILE_NAME[] = "update_temp.zip";
inline constexpr char UPDATER_SCRIPT_FILE_NAME[] = "updater.bat";
inline constexpr char UPDATE_ERROR_LOG_FILE_NAME[] = "update_error.log";

// The lower-case SHA-256 of a file's bytes, read in pieces; empty with the reason in `error`
// when the file cannot be read.
QString file_sha256_hex(const QString &path, QString *error);

enum class UpdateArchiveCheck { Ok, Unreadable, ForbiddenEntries };

// Reads the archive's entries without unpacking anything. ForbiddenEntries for a symbolic link
// or a name is_safe_update_entry_name refuses; Unreadable when it is not a ZIP archive.
UpdateArchiveCheck check_update_archive_entries(const QString &archive_path, const QString &install_dir);

// Whether one entry name unpacks, on Windows as anywhere, to a plain file inside `install_dir`.
// Refused: an empty or absolute name, a drive or stream colon, a ".." part, a part that
// Windows would change (ending in a dot or a space, so ".. " is ".."), a device name (CON,
// NUL.txt, COM1...), and the update's own files in the installation folder, whose names are
// compared as Windows does, without regard to case.
bool is_safe_update_entry_name(const QString &name, const QString &install_dir);
