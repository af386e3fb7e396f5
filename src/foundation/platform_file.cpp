#include "foundation/platform_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_WIN
QString last_windows_error()
{
    const DWORD code = GetLastError();
    wchar_t *buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("erreur %1").arg(code);
    LocalFree(buffer);
    return text;
}
#else
QString errno_text(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

bool fsync_path(const QString &path, int flags, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, QStringLiteral("ouverture de %1 impossible\u00a0: %2").arg(path, errno_text(errno)));
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!ok)
        set_error(error, QStringLiteral("écriture sur disque de %1 impossible\u00a0: %2").arg(path, errno_text(saved)));
    return ok;
}
#endif

} // namespace

bool flush_file_to_disk(const QString &path, QString *error)
{
#ifdef Q_OS_WIN
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_error(error, QStringLiteral("ouverture de %1 impossible\u00a0: %2").arg(path, last_windows_error()));
        return false;
    }
    const bool ok = FlushFileBuffers(handle) != 0;
    if (!ok)
        set_error(
            error, QStringLiteral("écriture sur disque de %1 impossible\u00a0: %2").arg(path, last_windows_error()));
    CloseHandle(handle);
    return ok;
#else
    return fsync_path(path, O_RDONLY, error);
#endif
}

bool replace_file(const QString &source, const QString &target, QString *error)
{
#ifdef Q_OS_WIN
    const bool ok = MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(source).utf16()),
                        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
    if (!ok)
        set_error(error,
            QStringLiteral("remplacement de %1 impossible\u00a0: %2")
                .arg(QDir::toNativeSeparators(target), last_windows_error()));
    return ok;
#else
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        set_error(error, QStringLiteral("remplacement de %1 impossible\u00a0: %2").arg(target, errno_text(errno)));
        return false;
    }
    // The rename is done; a folder that cannot be flushed only weakens crash safety.
    fsync_path(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY, nullptr);
    return true;
#endif
}
