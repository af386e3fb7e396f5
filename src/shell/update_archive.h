#pragma once

#include <QString>

// The lower-case SHA-256 of a file's bytes, read in pieces; empty with the reason in `error`
// when the file cannot be read.
QString file_sha256_hex(const QString &path, QString *error);

enum class UpdateArchiveCheck { Ok, Unreadable, ForbiddenEntries };

// Reads the archive's entries without unpacking anything. ForbiddenEntries for a name that is
// empty, absolute, holds a drive or stream colon or a ".." part, a symbolic link, or any entry
// that would land outside `install_dir`; Unreadable when it is not a ZIP archive.
UpdateArchiveCheck check_update_archive_entries(const QString &archive_path, const QString &install_dir);

// Whether one entry name stays inside `install_dir` once unpacked there.
bool is_safe_update_entry_name(const QString &name, const QString &install_dir);
