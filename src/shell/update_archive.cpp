#include "shell/update_archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <zip.h>

namespace {

constexpr zip_uint32_t UNIX_FILE_TYPE_MASK = 0170000;
constexpr zip_uint32_t UNIX_SYMBOLIC_LINK = 0120000;

bool is_link(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & UNIX_FILE_TYPE_MASK) == UNIX_SYMBOLIC_LINK;
}

} // namespace

QString file_sha256_hex(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *error = file.errorString();
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool is_safe_update_entry_name(const QString &name, const QString &install_dir)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A colon is a drive ("C:/x") or an NTFS stream ("x.dll:hidden"); neither belongs here.
    if (name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    QString portable = name;
    portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &part : portable.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return false;
    }
    const QString root = QDir::cleanPath(QDir(install_dir).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + portable);
    return target.startsWith(root + QLatin1Char('/'));
}

UpdateArchiveCheck check_update_archive_entries(const QString &archive_path, const QString &install_dir)
{
    int error_code = 0;
    zip_t *archive = zip_open(QFile::encodeName(archive_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error_code);
    if (!archive)
        return UpdateArchiveCheck::Unreadable;
    UpdateArchiveCheck result = UpdateArchiveCheck::Ok;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count <= 0)
        result = UpdateArchiveCheck::Unreadable;
    for (zip_int64_t i = 0; i < count && result == UpdateArchiveCheck::Ok; ++i) {
        const auto index = zip_uint64_t(i);
        const char *raw = zip_get_name(archive, index, 0);
        if (!raw) {
            result = UpdateArchiveCheck::Unreadable;
        } else if (!is_safe_update_entry_name(QString::fromUtf8(raw), install_dir) || is_link(archive, index)) {
            result = UpdateArchiveCheck::ForbiddenEntries;
        }
    }
    zip_discard(archive);
    return result;
}
