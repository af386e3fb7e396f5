/*
 * Each help dialog is prepared from its source, then run on the stack through the message box
 * provider. The about picture is decoded from text and may come out null, which does not stop its
 * dialog. The guide is located, checked for size, read and decoded in full before its dialog
 * exists, so a failure on the way shows no partial text.
 */
#include "shell/help_dialogs.h"

#include "foundation/app_errors.h"
#include "foundation/info_logo.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "shell/about_dialog.h"
#include "shell/bug_report_dialog.h"
#include "shell/readme_dialog.h"
#include "shell/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QString README_NAME = QStringLiteral("README.txt");
// A guide is a few dozen kilobytes; anything far larger is not ours.
constexpr qint64 README_MAX_BYTES = 4 * 1024 * 1024;

} // namespace

void show_bug_report_dialog(QWidget *main_window)
{
    BugReportDialog dialog(logger().error_log_path(), main_window);
    message_box_provider().run_dialog(dialog);
}

QPixmap decode_about_logo(const char *base64_png)
{
    if (!base64_png || !*base64_png)
        return {};
    // By default Qt skips characters that are not base64; the abort option makes a damaged text
    // fail here. The result is tested before it is dereferenced below.
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(QByteArray(base64_png), QByteArray::AbortOnBase64DecodingErrors);
    QPixmap logo;
    if (!decoded || !logo.loadFromData(*decoded, "PNG")) {
        logger().warning(QStringLiteral("Logo de la boîte À propos illisible"));
        return {};
    }
    return logo;
}

void show_about_dialog(QWidget *main_window)
{
    AboutDialog dialog(decode_about_logo(INFO_LOGO_B64), main_window);
    message_box_provider().run_dialog(dialog);
}

QString readme_file_path()
{
    QStringList candidates;
    const QString root = resource_root();
    // A root starting with a colon is a Qt resource path, not a folder on disk.
    if (!root.startsWith(QLatin1Char(':')))
        candidates << QDir(root).filePath(README_NAME);
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(README_NAME);
    candidates.removeDuplicates();
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    // When neither place gave a candidate, the bare file name is returned, so the path is never
    // empty.
    return candidates.value(0, README_NAME);
}

void show_readme_dialog(QWidget *main_window)
{
    const QString path = readme_file_path();
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        logger().warning(QStringLiteral("Guide introuvable : %1").arg(path));
        show_warning(
            main_window, QStringLiteral("Fichier Manquant"), QStringLiteral("Le fichier README.txt est introuvable."));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw OsError(QStringLiteral("Impossible de lire le guide %1\u00a0: %2").arg(path, file.errorString()));
    // Checked before reading, so an oversized file is never loaded into memory; exactly 4194304
    // bytes still passes.
    if (file.size() > README_MAX_BYTES)
        throw AppError(QStringLiteral("Le guide %1 est trop volumineux pour être affiché.").arg(path));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got when a read fails, so only the file's error state tells a
    // cut text from a whole one.
    if (file.error() != QFileDevice::NoError)
        throw OsError(QStringLiteral("Impossible de lire le guide %1\u00a0: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The decoder puts replacement characters for invalid bytes and carries on; the error flag is
    // what reveals them.
    if (decoder.hasError())
        throw AppError(QStringLiteral("Le guide %1 n'est pas un texte UTF-8 valide.").arg(path));

    ReadmeDialog dialog(text, main_window);
    message_box_provider().run_dialog(dialog);
}
