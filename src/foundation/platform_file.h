#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// File operations whose safe form differs between systems. Each returns false with a
// French reason in `error` (when given) on failure, and never throws. A failure's system
// error number (errno values, ENOSPC for a full disk) goes to `system_error` when given.

// Forces the content of the file at path to stable storage, so that a power cut after a
// later rename cannot leave a renamed but empty file.
bool flush_file_to_disk(const QString &path, QString *error = nullptr, int *system_error = nullptr);

// Puts source in target's place in one step: either target keeps its old content or it
// holds source's, never neither. Both lie in the same folder. On Windows this replaces
// with write-through (never delete-then-rename); elsewhere rename(2), followed by a flush
// of the folder so the new name itself survives a crash. A target that exists passes its
// permissions, and its owner and group as far as this user may give them, to source first:
// whoever could read the old file reads the new one, and nobody else.
bool replace_file(const QString &source, const QString &target, QString *error = nullptr, int *system_error = nullptr);

// Whether a file lies at path that must not be replaced: marked read-only (no write
// permission for anybody, or the read-only attribute on Windows), or one this user may not
// write. A rename would replace it all the same, so writers ask first.
bool file_is_read_only(const QString &path);

// What the system tells of a file, enough to see whether it was written or replaced since it
// was last looked at: its size, its last write and, where the system numbers files, its
// number (a save that replaces the file gives it a new one).
struct FileIdentity
{
    bool exists = false;
    qint64 size = -1;
    qint64 modified_ns = 0;
    quint64 file_number = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
FileIdentity file_identity(const QString &path);

// Why a file could not be written at path, found by looking at its folder once the write
// failed, as a system error number: ENOENT when the folder is gone, EROFS when it lies on a
// read-only file system or nobody may write into it, EACCES when this user may not, ENOSPC
// when its disk has less than `bytes` (and less than one block) free; 0 when none of these
// holds, the write then failed for a reason the folder does not show.
int diagnose_write_failure(const QString &path, qint64 bytes = 0);

// Test seam standing in for a hostile disk: answers the system error number a write at path
// meets (ENOSPC, EROFS...), or 0 to let it through. While one is installed, the program's
// writers ask it before they write (through write_fault) and fail with its number, and
// diagnose_write_failure gives that number too.
using WriteFault = std::function<int(const QString &path)>;
void set_write_fault(WriteFault fault);
// The number the installed seam gives for a write at path; 0 without one.
int write_fault(const QString &path);

// The system's own words for an error number.
QString system_error_text(int number);
