#pragma once

#include <QString>
#include <QStringList>

// Qt's own texts (the file and colour choosers, the overwrite question and its buttons, the
// context menus of text fields) in French, whatever the system's language.

// Where Qt's catalogues are looked for, in this order: the folder "translations" beside the
// executable and the executable's own folder (the Windows package ships them there), then
// Qt's translations folder (QLibraryInfo::TranslationsPath; on Debian /usr/share/qt6/translations,
// filled by the package qt6-translations-l10n).
QStringList qt_translation_folders();

// Installs Qt's French catalogue on the application from the first folder that holds one
// ("qtbase_fr.qm", else the combined "qt_fr.qm"). The folder it came from, or an empty text
// (logged as a warning; Qt then speaks English) when no folder holds one. Call once, after the
// application object exists.
QString install_qt_translations(const QStringList &folders = qt_translation_folders());
