/*
 * Flushes, replaces and inspects files through the Windows API or POSIX calls, and turns their
 * failures into a text and an errno number. A durable save flushes the new file first and then
 * calls replace_file(), since the rename must not reach the disk before the content. Both ask the
 * installed fault first, so a simulated failure returns before the disk is touched. On Windows,
 * where the system's codes are not errno values, the number comes from diagnose_write_failure(),
 * which looks at the folder afterwards. The installed fault is the one piece of shared state, and
 * it has no lock.
 */
#include "foundation/platform_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void set_number(int *system_error, int number)
{
    if (system_error)
        *system_error = number;
}

// Holds the fault that set_write_fault() replaces and write_fault() calls. As a local static it is
// built on first use, so it is ready even for code that runs during static initialisation.
WriteFault &installed_fault()
{
    static WriteFault fault;
    return fault;
}

// The seam's failure for a write at path, reported as the operation's own.
bool fails_by_seam(const QString &path, const QString &what, QString *error, int *system_error)
{
    const int number = write_fault(path);
    if (number == 0)
        return false;
    set_error(error, QStringLiteral("%1 de %2 impossible\u00a0: %3").arg(what, path, system_error_text(number)));
    set_number(system_error, number);
    return true;
}

#ifdef Q_OS_WIN
QString last_windows_error()
{
    // Read before anything else, because a later system call may overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    wchar_t *buffer = nullptr;
    // The system allocates the text and stores its address in buffer. If it has no message, buffer
    // stays null, the number is shown instead, and LocalFree accepts the null.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("erreur %1").arg(code);
    LocalFree(buffer);
    return text;
}
#else
QString errno_text(int number)
{
    return system_error_text(number);
}

bool fsync_path(const QString &path, int flags, QString *error, int *system_error = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread
    // meanwhile.
    const int fd = ::open(native.constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        const int saved = errno;
        set_error(error, QStringLiteral("ouverture de %1 impossible\u00a0: %2").arg(path, errno_text(saved)));
        set_number(system_error, saved);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    // Saved before close(), which may change errno; the value means something only when fsync
    // failed.
    const int saved = errno;
    ::close(fd);
    if (!ok) {
        set_error(error, QStringLiteral("écriture sur disque de %1 impossible\u00a0: %2").arg(path, errno_text(saved)));
        set_number(system_error, saved);
    }
    return ok;
}
#endif

} // namespace

bool flush_file_to_disk(const QString &path, QString *error, int *system_error)
{
    if (fails_by_seam(path, QStringLiteral("écriture sur disque"), error, system_error))
        return false;
#ifdef Q_OS_WIN
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE although nothing is
    // written. OPEN_EXISTING makes a missing file an error instead of creating an empty one.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_error(error, QStringLiteral("ouverture de %1 impossible\u00a0: %2").arg(path, last_windows_error()));
        // Comes after the text has been taken, since the diagnosis makes system calls of its own.
        // It may give 0 even though the flush failed, so callers must judge by the returned bool.
        set_number(system_error, diagnose_write_failure(path));
        return false;
    }
    const bool ok = FlushFileBuffers(handle) != 0;
    if (!ok) {
        set_error(
            error, QStringLiteral("écriture sur disque de %1 impossible\u00a0: %2").arg(path, last_windows_error()));
        set_number(system_error, diagnose_write_failure(path));
    }
    CloseHandle(handle);
    return ok;
#else
    return fsync_path(path, O_RDONLY, error, system_error);
#endif
}

bool replace_file(const QString &source, const QString &target, QString *error, int *system_error)
{
    // The fault is asked about the target, not the source, because the target is the path the
    // caller wants written.
    if (fails_by_seam(target, QStringLiteral("remplacement"), error, system_error))
        return false;
#ifdef Q_OS_WIN
    const bool ok = MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
                        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
    if (!ok) {
        set_error(error,
            QStringLiteral("remplacement de %1 impossible\u00a0: %2")
                .arg(QDir::toNativeSeparators(target), last_windows_error()));
        set_number(system_error, diagnose_write_failure(target));
    }
    return ok;
#else
    const QByteArray native_source = QFile::encodeName(source);
    struct stat former;
    // Only a regular file passes its rights on; with no former target, source keeps the rights it
    // was created with.
    if (::stat(QFile::encodeName(target).constData(), &former) == 0 && S_ISREG(former.st_mode)) {
        // Done before the rename, so the new content never appears under target's name with other
        // rights. A failure returns here with target untouched. The mask drops the file type bits:
        // 0100644 becomes 0644.
        if (::chmod(native_source.constData(), former.st_mode & 07777) != 0) {
            const int saved = errno;
            set_error(error,
                QStringLiteral("droits de %1 impossibles à reprendre : %2").arg(target, errno_text(saved)));
            set_number(system_error, saved);
            return false;
        }
        // Owner and group: all of them for an administrator, the group alone for its members,
        // nothing otherwise (the new file is then this user's, as any file he writes).
        if (::chown(native_source.constData(), former.st_uid, former.st_gid) != 0)
            (void)::chown(native_source.constData(), uid_t(-1), former.st_gid);
    }
    // rename() swaps the name in one step within a file system; across two it fails with EXDEV,
    // which is why both paths must share a folder.
    if (std::rename(native_source.constData(), QFile::encodeName(target).constData()) != 0) {
        const int saved = errno;
        set_error(error, QStringLiteral("remplacement de %1 impossible\u00a0: %2").arg(target, errno_text(saved)));
        set_number(system_error, saved);
        return false;
    }
    // The rename is done; a folder that cannot be flushed only weakens crash safety.
    fsync_path(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY, nullptr);
    return true;
#endif
}

bool file_is_read_only(const QString &path)
{
#ifdef Q_OS_WIN
    // A missing file gives INVALID_FILE_ATTRIBUTES, which has all bits set and would pass for
    // read-only if it were not excluded first.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)
        && (attributes & FILE_ATTRIBUTE_READONLY);
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // The mode itself: an administrator may write anything, yet a file marked read-only is
    // not to be replaced by anybody.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    // access() judges by this user's rights. ENOENT means the file vanished after stat(), so
    // nothing is left to protect.
    return ::access(native.constData(), W_OK) != 0 && errno != ENOENT;
#endif
}

FileIdentity file_identity(const QString &path)
{
    // A missing path, or one that is not a regular file, returns these defaults, so two looks at
    // an absent file compare equal.
    FileIdentity identity;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.isFile())
        return identity;
    identity.exists = true;
    identity.size = info.size();
    // Milliseconds scaled to nanoseconds, so two writes within the same millisecond show the same
    // time here. file_number stays 0 on this system.
    identity.modified_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
#else
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return identity;
    identity.exists = true;
    identity.size = qint64(status.st_size);
    // Whole seconds plus the remainder: 2 s and 5 ns give 2000000005.
    identity.modified_ns = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Inode numbers are unique only within one device, so the device number is mixed into the top
    // 16 bits: device 1 and inode 10 give 2^48 + 10.
    identity.file_number = quint64(status.st_ino) ^ (quint64(status.st_dev) << 48);
#endif
    return identity;
}

int diagnose_write_failure(const QString &path, qint64 bytes)
{
    // An injected fault wins over the real state of the folder, so the diagnosis agrees with the
    // failure the writer reported.
    if (const int injected = write_fault(path))
        return injected;
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_WIN
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return ENOENT;
    // The order of the checks decides the answer when several hold: a full disk that is also
    // read-only reports EROFS, as freeing space would not help.
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReadOnly())
        return EROFS;
    if (!info.isWritable())
        return EACCES;
    // With bytes at 0 the disk counts as full only when nothing at all is free.
    if (storage.isValid() && storage.bytesAvailable() < std::max<qint64>(bytes, 1))
        return ENOSPC;
    return 0;
#else
    const QByteArray native = QFile::encodeName(folder);
    struct stat status;
    // ENOTDIR means that a parent in the path is a file, so the folder cannot exist and is
    // reported as gone.
    if (::stat(native.constData(), &status) != 0)
        return errno == ENOTDIR ? ENOENT : errno;
    if (!S_ISDIR(status.st_mode))
        return ENOENT;
    struct statvfs volume;
    const bool known_volume = ::statvfs(native.constData(), &volume) == 0;
    if (known_volume && (volume.f_flag & ST_RDONLY))
        return EROFS;
    // Creating an entry in a folder takes both write and search permission on it.
    if (::access(native.constData(), W_OK | X_OK) != 0) {
        if (errno == EROFS)
            return EROFS;
        // A folder nobody may write into is read-only, whoever asks.
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? EROFS : EACCES;
    }
    // A file system of the system's own (/proc) has no blocks at all: it is not full.
    if (known_volume && volume.f_blocks > 0) {
        const qint64 block = qint64(volume.f_frsize ? volume.f_frsize : volume.f_bsize);
        // f_bavail leaves out the blocks reserved for the administrator, which an ordinary user
        // cannot fill.
        const qint64 available = qint64(volume.f_bavail) * block;
        // At least one whole block must be free. With 4096-byte blocks and two of them free, 8192
        // bytes are available: a request for 0 passes, one for 10000 gives ENOSPC.
        if (available < std::max(bytes, block))
            return ENOSPC;
    }
    return 0;
#endif
}

void set_write_fault(WriteFault fault)
{
    // An empty function removes the fault, since write_fault() then answers 0.
    installed_fault() = std::move(fault);
}

int write_fault(const QString &path)
{
    const WriteFault &fault = installed_fault();
    return fault ? fault(path) : 0;
}

QString system_error_text(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}
