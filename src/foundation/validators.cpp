/*
 * Checks coordinates, texts, paths and file sizes, and answers with a result object carrying
 * either the value or a French message. Paths go through normalise_path, which works on the text
 * alone: it hands over to the Windows or POSIX rules, and both share fold_components for "." and
 * "..". validate_file_path then tests the normalised path, not the typed one, and looks at the
 * disk only as its last step. validate_file_size does not normalise; it asks the file system
 * through calls that report errors by code rather than by exception.
 */
#include "foundation/validators.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

// Compared with the code points of the normalised path, so repeated separators and folded
// components do not count.
constexpr qsizetype MAX_PATH_LENGTH = 260;
// 1024 × 1024: a file of 1572864 bytes is shown as 1.5 MB.
constexpr double BYTES_PER_MB = 1048576.0;

// Code points, a surrogate pair counting once.
qsizetype character_count(const QString &text)
{
    // Starts from the UTF-16 length and takes one off per pair: a letter followed by an emoji
    // outside the basic plane is 3 units and counts 2. A lone surrogate still counts as one.
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --count;
            // Steps over the low half, already accounted for.
            ++i;
        }
    }
    return count;
}

QString one_decimal(double value)
{
    return QString::number(value, 'f', 1);
}

// Folds "." and ".." into the components; ".." directly under a root has nowhere to go.
QStringList fold_components(const QStringList &parts, bool rooted)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." removes the component before it, but not another "..", which has to pile up.
            // Unrooted, "a/../../b" gives "../b": the first ".." removes "a", the second finds
            // nothing and is kept. Rooted, the second is dropped and "b" is left.
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (!rooted)
                kept.append(part);
            continue;
        }
        kept.append(part);
    }
    return kept;
}

// Length of the drive part: "C:" or the UNC share "\\server\share"; 0 when there is none.
qsizetype windows_drive_length(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        const char16_t letter = path.at(0).unicode();
        if ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))
            return 2;
    }
    // Three leading backslashes leave no server name, so they do not start a share.
    if (path.startsWith(QLatin1String("\\\\")) && !path.startsWith(QLatin1String("\\\\\\"))) {
        const qsizetype server_end = path.indexOf(QLatin1Char('\\'), 2);
        // A server without a share after it does not count as a drive part.
        if (server_end < 0 || server_end + 1 >= path.size() || path.at(server_end + 1) == QLatin1Char('\\'))
            return 0;
        // For "\\srv\data\x" the server ends at index 5 and the share at 10, so the drive part is
        // the 10 characters "\\srv\data". Without a further separator the whole path is the share.
        const qsizetype share_end = path.indexOf(QLatin1Char('\\'), server_end + 1);
        return share_end < 0 ? path.size() : share_end;
    }
    return 0;
}

bool is_reserved_windows_name(const QString &component)
{
    // The device names stay reserved with any extension and trailing spaces: "con.txt", "NUL ".
    const QString stem = component.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL") };
    if (devices.contains(stem))
        return true;
    // COM1 to COM9 and LPT1 to LPT9 are reserved here; "COM0" fails the digit test and "COM10" the
    // length test.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
    return false;
}

std::optional<QString> windows_component_problem(const QString &component)
{
    for (const QChar c : component) {
        if (c.unicode() < 0x20) {
            // Padded to four hexadecimal digits: a tab is reported as U+0009, the unit 0x1F as
            // U+001F.
            return QStringLiteral("caractère de contrôle U+%1 dans le chemin")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
        // The drive's colon does not get here, since normalise_windows cuts it off first; a later
        // one, as in "C:\a:b", is refused.
        if (QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("caractère interdit « %1 » dans le chemin").arg(c);
    }
    if (is_reserved_windows_name(component))
        return QStringLiteral("nom réservé par le système « %1 »").arg(component);
    return std::nullopt;
}

NormalisedPath normalise_windows(const QString &original)
{
    QString path = original;
    // Done before the prefix and drive tests, which look for backslashes only.
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Device and long-path prefixes are taken as written.
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\")))
        return { path, std::nullopt };

    const qsizetype drive_length = windows_drive_length(path);
    QString prefix = path.left(drive_length);
    QString rest = path.mid(drive_length);
    // Tested after the drive is cut off, because "C:a" and "C:\a" are different paths: the first
    // is relative to the drive's current folder and must not gain a separator.
    const bool rooted = rest.startsWith(QLatin1Char('\\'));
    if (rooted)
        prefix += QLatin1Char('\\');
    const QStringList parts = fold_components(rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts), rooted);
    // Runs on the folded components, so a name removed by a following ".." is not examined. The
    // ".." still left are skipped here and are for the caller to judge.
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            continue;
        if (std::optional<QString> problem = windows_component_problem(part))
            return { {}, problem };
    }
    const QString normalised = prefix + parts.join(QLatin1Char('\\'));
    return { normalised.isEmpty() ? QStringLiteral(".") : normalised, std::nullopt };
}

NormalisedPath normalise_posix(const QString &path)
{
    // One slash, or three and more, become a single "/": "///a//b/../c" gives "/a/c".
    qsizetype slashes = 0;
    while (slashes < path.size() && path.at(slashes) == QLatin1Char('/'))
        ++slashes;
    // POSIX leaves the meaning of exactly two leading slashes to the system: keep them.
    const QString prefix = slashes == 0 ? QString() : slashes == 2 ? QStringLiteral("//") : QStringLiteral("/");
    const QStringList parts = fold_components(path.split(QLatin1Char('/'), Qt::SkipEmptyParts), slashes > 0);
    const QString normalised = prefix + parts.join(QLatin1Char('/'));
    return { normalised.isEmpty() ? QStringLiteral(".") : normalised, std::nullopt };
}

} // namespace

NormalisedPath normalise_path(const QString &path, PathStyle style)
{
    // System calls read a path up to its first NUL, so they would act on a shorter path than the
    // one checked here.
    if (path.contains(QChar(u'\0')))
        return { {}, QStringLiteral("caractère nul dans le chemin") };
    return style == PathStyle::Windows ? normalise_windows(path) : normalise_posix(path);
}

ValidationResult<QPointF> validate_coordinates(double x, double y, double min_val, double max_val)
{
    using Result = ValidationResult<QPointF>;
    // Must come before the range test: a comparison with NaN is false, so NaN would pass it as
    // being within the bounds.
    if (!std::isfinite(x) || !std::isfinite(y))
        return Result::refuse(QStringLiteral("Les coordonnées ne peuvent pas être NaN ou infinies"));
    if (x < min_val || x > max_val || y < min_val || y > max_val) {
        return Result::refuse(QStringLiteral("Les coordonnées doivent être entre %1 et %2")
                                  .arg(one_decimal(min_val), one_decimal(max_val)));
    }
    return Result::accept(QPointF(x, y));
}

ValidationResult<QString> validate_text_input(const QString &text, int max_length, const QString &field_name)
{
    using Result = ValidationResult<QString>;
    if (character_count(text) > max_length) {
        return Result::refuse(
            QStringLiteral("Le %1 est trop long (maximum %2 caractères)").arg(field_name).arg(max_length));
    }
    return Result::accept(text);
}

ValidationResult<QString> validate_file_path(const QString &path, bool must_exist)
{
    using Result = ValidationResult<QString>;
    if (path.isEmpty())
        return Result::refuse(QStringLiteral("Le chemin de fichier est vide"));
    const NormalisedPath normalised = normalise_path(path);
    if (normalised.error)
        return Result::refuse(QStringLiteral("Chemin invalide\u00a0: ") + *normalised.error);
    // normalise_path was called with its default style, so the separator has to follow the same
    // constant.
    const QChar separator = NATIVE_PATH_STYLE == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    // Whole components are compared, so a name such as "notes..txt" passes. Folding came first:
    // "a/../b" is accepted as "b", while "a/../../b" is refused because "../b" is left.
    if (normalised.path.split(separator).contains(QStringLiteral("..")))
        return Result::refuse(QStringLiteral("Chemin invalide\u00a0: tentative de path traversal détectée"));
    if (character_count(normalised.path) > MAX_PATH_LENGTH)
        return Result::refuse(QStringLiteral("Chemin trop long (maximum %1 caractères)").arg(MAX_PATH_LENGTH));
    // Any kind of entry will do, a folder included; a link whose target is gone counts as missing.
    if (must_exist && !QFileInfo::exists(normalised.path))
        return Result::refuse(QStringLiteral("Le fichier n'existe pas"));
    return Result::accept(normalised.path);
}

FileSizeCheck validate_file_size(const QString &path, qint64 max_size)
{
    const auto size_error = [](const std::error_code &code) {
        return FileSizeCheck { false,
            QStringLiteral("Erreur lors de la vérification de la taille\u00a0: ")
                + QString::fromLocal8Bit(code.message()) };
    };
    if (path.isEmpty())
        return { false, QStringLiteral("Le fichier n'existe pas") };
    const std::filesystem::path file = QFileInfo(path).filesystemFilePath();
    std::error_code code;
    // A file that is merely missing returns false with code clear; code is set when the question
    // could not be answered, for instance behind a folder that may not be searched. Hence the test
    // of code before that of exists.
    const bool exists = std::filesystem::exists(file, code);
    if (code)
        return size_error(code);
    if (!exists)
        return { false, QStringLiteral("Le fichier n'existe pas") };
    // Checked for errors again, since the file can disappear between the two calls.
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code)
        return size_error(code);
    // A negative limit is raised to 0 before the cast; -1 would otherwise become the largest
    // unsigned value and let every size through. With a limit of 0 an empty file is still
    // accepted.
    if (size > static_cast<std::uintmax_t>(qMax<qint64>(max_size, 0))) {
        return { false,
            QStringLiteral("Fichier trop volumineux (%1 MB, maximum %2 MB)")
                .arg(one_decimal(double(size) / BYTES_PER_MB), one_decimal(double(max_size) / BYTES_PER_MB)) };
    }
    return { true, std::nullopt };
}
