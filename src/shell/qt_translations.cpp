/*
 * Finds a French catalogue for Qt's own texts and installs it on the application. Folders are
 * tried in order and both catalogue names are tried in each, so an earlier folder wins even with
 * the second name.
 */
#include "shell/qt_translations.h"

#include "foundation/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// Debian ships one catalogue per module; windeployqt may merge them into "qt_fr.qm".
constexpr const char *CATALOGUES[] = { "qtbase", "qt" };

} // namespace

QStringList qt_translation_folders()
{
    const QString beside = QCoreApplication::applicationDirPath();
    QStringList folders { QDir(beside).filePath(QStringLiteral("translations")), beside,
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) };
    // Keeps the first of two equal paths, so the search order holds.
    folders.removeDuplicates();
    return folders;
}

QString install_qt_translations(const QStringList &folders)
{
    const QLocale french(QLocale::French, QLocale::France);
    for (const QString &folder : folders) {
        for (const char *catalogue : CATALOGUES) {
            // A translator that fails to load is freed before the next try.
            auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
            if (!translator->load(french, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
                continue;
            // Ownership passes to the application, its parent, because the translator must outlive
            // this function.
            QCoreApplication::installTranslator(translator.release());
            logger().info(QStringLiteral("Traductions de Qt chargées depuis %1").arg(QDir::toNativeSeparators(folder)));
            return folder;
        }
    }
    logger().warning(QStringLiteral("Traductions françaises de Qt introuvables (%1) : les dialogues standard "
                                    "resteront en anglais")
                         .arg(folders.join(QStringLiteral(", "))));
    return {};
}
