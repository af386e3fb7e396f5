/*
 * Computes a file's SHA-256 and checks the entries of a ZIP archive before anything is unpacked.
 * check_update_archive_entries walks the archive and gives each name to is_safe_update_entry_name,
 * which tests the path part by part and then the resolved path against the installation folder; an
 * entry whose name passes is then tested for being a symbolic link. The first entry that fails
 * ends the walk and decides the result.
 */
#include "shell/update_archive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <zip.h>

namespace {

constexpr zip_uint32_t UNIX_FILE_TYPE_MASK = 0170000;
constexpr zip_uint32_t UNIX_SYMBOLIC_LINK = 0120000;

// The upper 16 bits of the external attributes hold the Unix mode when the entry was made on a
// Unix system. A link of mode 0120777 masks to 0120000 and matches; a plain file of mode 0100644
// masks to 0100000 and does not.
bool is_link(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & UNIX_FILE_TYPE_MASK) == UNIX_SYMBOLIC_LINK;
}

// Windows opens these as devices whatever the folder and extension ("lib/NUL.txt" is NUL).
bool is_windows_device_name(const QString &part)
{
    static const QStringList devices { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"), QStringLiteral("CLOCK$") };
    // Windows ignores the spaces before the extension: "CON .txt" is CON too.
    const QString stem = part.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (devices.contains(stem))
        return true;
    // Only a four-character stem can still match: "COM1.log" has the stem COM1 and goes on, while
    // COM10 has five characters and is no device here.
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits Windows takes for them too.
    const QChar digit = stem.at(3);
    return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) || digit == QChar(0x00B2)
        || digit == QChar(0x00B3);
}

// Windows drops a trailing dot or space from every part of a path: "a." is "a" and ".. " is "..".
bool is_changed_by_windows(const QString &part)
{
    // An empty part comes from a doubled or final slash ("lib/") and must leave before back(),
    // which needs a character. A lone "." is dropped later by cleanPath.
    if (part.isEmpty() || part == QLatin1String("."))
        return false;
    const QChar last = part.back();
    return last == QLatin1Char('.') || last == QLatin1Char(' ');
}

bool is_update_own_file(const QString &relative_path)
{
    for (const char *own : { UPDATE_ARCHIVE_FILE_NAME, UPDATER_SCRIPT_FILE_NAME, UPDATE_ERROR_LOG_FILE_NAME }) {
        if (relative_path.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
    // addData reads to the end of the file and returns false when a read fails, so the digest of a
    // partial read is not returned.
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
    // Both separators are made one before the split; otherwise "lib\..\x" would be a single part
    // and its ".." would go unseen.
    QString portable = name;
    portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &part : portable.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..") || is_changed_by_windows(part) || is_windows_device_name(part))
            return false;
    }
    const QString root = QDir::cleanPath(QDir(install_dir).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + portable);
    // The slash after the root matters: with the folder /opt/app, a bare prefix test would accept
    // /opt/app2/x. A name such as "./" resolves to the root itself and is refused here too.
    if (!target.startsWith(root + QLatin1Char('/')))
        return false;
    // The path below the root is compared whole: "./UPDATER.BAT" becomes "UPDATER.BAT" and is
    // refused, "lib/updater.bat" is not.
    return !is_update_own_file(target.mid(root.size() + 1));
}

UpdateArchiveCheck check_update_archive_entries(const QString &archive_path, const QString &install_dir)
{
    int error_code = 0;
    zip_t *archive = zip_open(QFile::encodeName(archive_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error_code);
    if (!archive)
        return UpdateArchiveCheck::Unreadable;
    UpdateArchiveCheck result = UpdateArchiveCheck::Ok;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // An archive without entries is reported like a damaged one.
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
    // The loop ends through `result` instead of returning, so an opened archive is closed here
    // whatever the outcome. zip_discard closes it without writing.
    zip_discard(archive);
    return result;
}
