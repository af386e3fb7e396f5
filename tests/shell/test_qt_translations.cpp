// Qt's own dialogs in French: the catalogue found where the program looks for it, and the
// program's real file chooser, overwrite question, colour chooser and text-field menu showing
// French once it is installed.

#include "foundation/message_box_provider.h"
#include "shell/qt_translations.h"
#include "support/modal_helpers.h"
#include "support/test_registry.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Collects the captions of every label and button below the widget, at any depth and hidden ones
// included. text() keeps the mnemonic mark, so the expected strings carry it too, as in "&Nom de
// fichier :".
QStringList label_texts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>())
        texts << label->text();
    // Some of the strings checked sit on buttons, not labels, such as the colour chooser's
    // "&Sélectionner une couleur à l'écran".
    for (const QAbstractButton *button : widget->findChildren<QAbstractButton *>())
        texts << button->text();
    return texts;
}

} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folders_beside_the_program_come_first();
    void first_folder_with_a_catalogue_wins();
    void file_chooser_is_french();
    void overwrite_question_is_french();
    void colour_chooser_is_french();
    void text_field_menu_is_french();

private:
    QString installed_from_;
};

void TestQtTranslations::initTestCase()
{
    // As the program does at start-up; the install script puts Qt's catalogues there.
    installed_from_ = install_qt_translations();
    // Qt Test runs none of the other test slots when initTestCase() fails, so a missing catalogue
    // gives this one message instead of a failure for each dialog.
    QVERIFY2(!installed_from_.isEmpty(), "Qt's French catalogue (package qt6-translations-l10n) is missing");
}

void TestQtTranslations::folders_beside_the_program_come_first()
{
    const QString beside = QCoreApplication::applicationDirPath();
    const QStringList folders = qt_translation_folders();
    // value() yields an empty string for an index past the end, so a list that is too short fails
    // these comparisons instead of asserting; last() is reached only once they have passed.
    QCOMPARE(folders.value(0), QDir(beside).filePath(QStringLiteral("translations")));
    QCOMPARE(folders.value(1), beside);
    QCOMPARE(folders.last(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Holds only while no catalogue lies beside the test program: those folders come earlier in
    // the list and would win.
    QCOMPARE(installed_from_, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void TestQtTranslations::first_folder_with_a_catalogue_wins()
{
    // The layout of the Windows package: the catalogue in "translations" beside the program.
    QTemporaryDir package;
    QVERIFY(package.isValid());
    const QString shipped = QDir(package.path()).filePath(QStringLiteral("translations"));
    QVERIFY(QDir().mkpath(shipped));
    const QString system = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QVERIFY(QFile::copy(
        QDir(system).filePath(QStringLiteral("qtbase_fr.qm")), QDir(shipped).filePath(QStringLiteral("qtbase_fr.qm"))));
    // The package root is listed first but holds no catalogue, so it must be passed over. The
    // system folder does hold one, as the copy has just proved, yet it comes after the shipped
    // folder and must lose.
    QCOMPARE(install_qt_translations({ package.path(), shipped, system }), shipped);
    // No folder with a catalogue: nothing installed, the caller is told.
    QCOMPARE(install_qt_translations({ package.path(), QDir(package.path()).filePath("nothing") }), QString());
}

void TestQtTranslations::file_chooser_is_french()
{
    QStringList shown;
    // Armed before the call, because get_open_file_name() does not return until the chooser has
    // closed. The captions are copied while the dialog still exists.
    when_modal_shows([&](QWidget *dialog) { shown = label_texts(dialog); },
        [](QWidget *widget) { return qobject_cast<QFileDialog *>(widget) != nullptr; });
    WidgetMessageBoxProvider provider;
    const QString chosen = provider.get_open_file_name(
        { nullptr, QStringLiteral("Ouvrir"), QDir::tempPath(), QStringLiteral("Projets (*.qvproj)") });
    QVERIFY(chosen.isEmpty());
    QVERIFY2(shown.contains(QStringLiteral("Voir dans :")), qPrintable(shown.join(" | ")));
    QVERIFY2(shown.contains(QStringLiteral("&Nom de fichier :")), qPrintable(shown.join(" | ")));
    QVERIFY(!shown.contains(QStringLiteral("Look in:")));
}

void TestQtTranslations::overwrite_question_is_french()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = QDir(folder.path()).filePath(QStringLiteral("plan.png"));
    QFile file(existing);
    // Opening for writing creates the empty file; without it on disk there would be nothing to
    // overwrite and no question.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString question;
    QStringList buttons;
    bool title_fits = false;
    when_modal_shows(
        [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            // A QVERIFY in a lambda leaves only the lambda: on failure the test is marked as
            // failed, but the test function itself goes on.
            QVERIFY(type_file_name(dialog, existing));
            // The inner handler must be in place before accept() runs, since accept() opens the
            // question and waits for its answer. That call goes through QDialog because
            // QFileDialog declares accept() protected; being virtual, it still runs the file
            // dialog's override.
            when_modal_shows(
                [&](QWidget *box_widget) {
                    auto *box = static_cast<QMessageBox *>(box_widget);
                    question = box->text();
                    buttons = button_texts(box);
                    // A box as narrow as its text cut a longer title ("Enregistre…ojet sous...").
                    title_fits = box->width() > QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
                    if (QAbstractButton *no = button_with_text(box, QStringLiteral("Non")))
                        no->click();
                },
                [](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) != nullptr; });
            // Runs the overwrite question; answered "Non", the chooser stays open and is closed.
            static_cast<QDialog *>(dialog)->accept();
        },
        [](QWidget *widget) { return qobject_cast<QFileDialog *>(widget) != nullptr; });
    WidgetMessageBoxProvider provider;
    const QString chosen = provider.get_save_file_name(
        { nullptr, QStringLiteral("Enregistrer"), folder.path(), QStringLiteral("Images PNG (*.png)"), "png" });
    // Answering "Non" must not hand the existing path back to the caller.
    QVERIFY(chosen.isEmpty());
    // The program's own question, a sentence at a time, about the very file.
    QCOMPARE(
        question, QStringLiteral("Le fichier «\u00a0plan.png\u00a0» existe déjà.\nVoulez-vous le remplacer\u00a0?"));
    QVERIFY2(buttons.size() == 2 && buttons.contains(QStringLiteral("Oui")) && buttons.contains(QStringLiteral("Non")),
        qPrintable(buttons.join(" | ")));
    QVERIFY(title_fits);
}

void TestQtTranslations::colour_chooser_is_french()
{
    QStringList shown;
    when_modal_shows([&](QWidget *dialog) { shown = label_texts(dialog); },
        [](QWidget *widget) { return qobject_cast<QColorDialog *>(widget) != nullptr; });
    WidgetMessageBoxProvider provider;
    QVERIFY(!provider.run_color_dialog(Qt::red, nullptr, QStringLiteral("Choisir une couleur")));
    QVERIFY2(shown.contains(QStringLiteral("Couleurs de &base")), qPrintable(shown.join(" | ")));
    QVERIFY2(shown.contains(QStringLiteral("&Sélectionner une couleur à l'écran")), qPrintable(shown.join(" | ")));
    QVERIFY(!shown.contains(QStringLiteral("&Basic colors")));
}

void TestQtTranslations::text_field_menu_is_french()
{
    QLineEdit field(QStringLiteral("Cuisine"));
    // The caller owns the menu that Qt builds here; declared after the field, it is destroyed
    // before it. The menu is only read, not shown, so no event loop is needed.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    // Qt may append the shortcut to the action text after a tab: "&Annuler", a tab and "Ctrl+Z"
    // are cut to "&Annuler".
    for (const QAction *action : menu->actions())
        entries << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(entries.contains(QStringLiteral("&Annuler")), qPrintable(entries.join(" | ")));
    QVERIFY2(entries.contains(QStringLiteral("Tout sélectionner")), qPrintable(entries.join(" | ")));
}

QUORVIN_TEST_MAIN(TestQtTranslations)
#include "test_qt_translations.moc"
