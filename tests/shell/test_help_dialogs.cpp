/*
 * Checks the program's help windows through their public fields and the boxes they raise: the
 * about box with its logo presses, the guide with its list of headings, and the problem report.
 * Dialogs are either built directly, to read their widgets, or opened through the `show_...`
 * functions, where the scripted box provider records them and hands them to a callback. That
 * provider is renewed around every test function and data row, so the requests a test counts are
 * its own. Tests that need a guide file of their own point the resource root at a temporary
 * folder, and cleanup takes that setting back. One test also compares the words quoted in the
 * carried guide with the texts of the real window.
 */
#include "foundation/app_errors.h"
#include "foundation/app_settings_manager.h"
#include "foundation/desktop_services.h"
#include "foundation/info_logo.h"
#include "foundation/message_box_provider.h"
#include "foundation/theme.h"
#include "project/export_preview_dialog.h"
#include "shell/about_dialog.h"
#include "shell/bug_report_dialog.h"
#include "shell/help_dialogs.h"
#include "shell/preferences_dialog.h"
#include "shell/readme_dialog.h"
#include "shell/resource_path.h"
#include "shell/ui_main_window.h"
#include "support/colour_contrast.h"
#include "support/main_window_fixture.h"
#include "support/recording_desktop.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>

namespace {

QPixmap make_logo(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::darkBlue);
    return pixmap;
}

// Texts are returned untrimmed, because the leading spaces show the heading's level and the tests
// compare them too.
QStringList shown_entries(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// QVERIFY returns from this helper only: if the file cannot be opened the test is marked failed,
// but the caller goes on. The file is flushed and closed when `file` goes out of scope, so it can
// be read as soon as the call returns.
void write_text(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Counts the boxes that carry the expected title and one of the texts in JOKES. A box with another
// title or text is passed over, so a test that wants no other box must also check the total number
// of requests.
int joke_boxes(const ScriptedMessageBoxProvider &boxes)
{
    int count = 0;
    for (const MessageBoxRequest &request : boxes.requests()) {
        // The title has a no-break space before the exclamation mark; the comparison is exact, so
        // an ordinary space there would make the count zero.
        if (request.title != QStringLiteral("Secret Découvert\u00a0!"))
            continue;
        bool known = false;
        for (const char *joke : JOKES)
            known = known || request.text == QString::fromUtf8(joke);
        if (known)
            ++count;
    }
    return count;
}

} // namespace

class TestHelpDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        boxes = std::make_unique<ScriptedMessageBoxProvider>();
        scoped_boxes = std::make_unique<ScopedMessageBoxProvider>(*boxes);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), since the scoped object was built on the
        // provider that `boxes` owns.
        scoped_boxes.reset();
        boxes.reset();
        // Runs after a failed test too, so a temporary folder set as the root by one test is not
        // carried into the next.
        set_resource_root(QString());
    }

    void about_box_layout()
    {
        // Both sides go over the limit, and the wider one decides the scale: 200 / 400 = 0.5,
        // hence 300 becomes 150.
        AboutDialog dialog(make_logo(400, 300));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("À Propos de Quorvin"));
        QCOMPARE(dialog.minimumSize(), QSize(550, 450));
        QVERIFY(dialog.logo_label);
        // Scaled to fit within 200 x 200, keeping its shape.
        QCOMPARE(dialog.logo_label->pixmap().size(), QSize(200, 150));
        bool has_credits = false;
        bool has_version = false;
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            // Name and year must stand in the same label, with exactly one line break between its
            // two lines; finding them in two separate labels would not count.
            has_credits = has_credits
                || (label->text().contains(QStringLiteral("Ostrevik")) && label->text().contains(QStringLiteral("2026"))
                    && label->text().count(QLatin1Char('\n')) == 1);
            has_version = has_version || label->text().contains(QStringLiteral("Version 2.3.3"));
        }
        QVERIFY(has_credits);
        QVERIFY(has_version);
        QCOMPARE(JOKES.size(), std::size_t(5));
    }

    void about_version_reads_on_both_themes_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }
    void about_version_reads_on_both_themes()
    {
        QFETCH(QString, theme);
        MainWindowFixture f;
        // Set before the dialog is built, because the label's colour is read straight after
        // construction.
        f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
        AboutDialog dialog(make_logo(40, 30), f.window.get());
        QString version_color;
        // Captures the colour written in the label's rich text just before the word Version. If
        // the markup changes and nothing matches, `version_color` stays empty and the comparison
        // with the theme fails.
        static const QRegularExpression color(QStringLiteral("color:(#[0-9A-Fa-f]{3,6});\">Version"));
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            const QRegularExpressionMatch found = color.match(label->text());
            if (found.hasMatch())
                version_color = found.captured(1);
        }
        QCOMPARE(version_color, THEMES.value(theme).value(QStringLiteral("text_dim")));
        // Readable on the section it stands on, like the rest of the theme's dim text (the fixed
        // #aaa it replaces gave 2.2 on the light section).
        const double ratio = contrast(QColor(version_color), QColor(THEMES.value(theme).value("panel_section_bg")));
        QVERIFY2(ratio >= 4.0, qPrintable(QString::number(ratio)));
    }

    void about_presses_on_the_logo()
    {
        // The points pressed below all lie within 120 x 80, at the middle and near two corners, to
        // show that the place of a press on the logo does not matter.
        AboutDialog dialog(make_logo(120, 80));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        for (int press = 1; press <= 6; ++press)
            QTest::mouseClick(dialog.logo_label, Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(dialog.click_count, 6);
        QCOMPARE(joke_boxes(*boxes), 0);
        // The seventh press opens the box and puts the counter back to zero, so the next round
        // needs seven presses again.
        QTest::mouseClick(dialog.logo_label, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(joke_boxes(*boxes), 1);
        QCOMPARE(dialog.click_count, 0);
        // Presses 8 to 14 are the second full round of seven. The total of two requests checked
        // after it shows that no box other than the jokes was opened.
        for (int press = 8; press <= 14; ++press)
            QTest::mouseClick(dialog.logo_label, Qt::LeftButton, {}, QPoint(100, 70));
        QCOMPARE(joke_boxes(*boxes), 2);
        QCOMPARE(boxes->requests().size(), 2);
    }

    void about_presses_off_the_logo_count_nothing()
    {
        AboutDialog dialog(make_logo(120, 80));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.logo_label, Qt::LeftButton, {}, QPoint(60, 40));
        // Twenty presses would be enough for two boxes if they counted. The counter staying at 1
        // shows that they neither add to the earlier press nor reset it.
        for (int press = 0; press < 20; ++press)
            QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(dialog.click_count, 1);
        QVERIFY(boxes->requests().isEmpty());
    }

    void about_without_logo_data()
    {
        QTest::addColumn<bool>("null_pixmap");
        QTest::newRow("no logo") << false;
        QTest::newRow("null logo") << true;
    }
    void about_without_logo()
    {
        QFETCH(bool, null_pixmap);
        // A null pixmap must behave like no pixmap at all: no label is made, so there is nothing
        // to press.
        std::unique_ptr<AboutDialog> dialog
            = null_pixmap ? std::make_unique<AboutDialog>(QPixmap()) : std::make_unique<AboutDialog>();
        QVERIFY(!dialog->logo_label);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        for (int press = 0; press < 14; ++press)
            QTest::mouseClick(dialog.get(), Qt::LeftButton, {}, dialog->rect().center());
        QCOMPARE(dialog->click_count, 0);
        QVERIFY(boxes->requests().isEmpty());
    }

    void carried_logo_decodes()
    {
        // Text that gives no picture comes back as a null pixmap, not as an error;
        // about_without_logo() covers what the dialog does with one.
        const QPixmap logo = decode_about_logo(INFO_LOGO_B64);
        QCOMPARE(logo.size(), QSize(192, 174));
        QVERIFY(decode_about_logo("").isNull());
        QVERIFY(decode_about_logo("not*base64!").isNull());
        QVERIFY(decode_about_logo("aGVsbG8=").isNull());
    }

    void toc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        // Each level below the first adds three spaces: level 2 has three, level 3 six and level 4
        // nine.
        QTest::newRow("level 2 word") << QStringLiteral("## Mot") << QStringList { QStringLiteral("   Mot") };
        QTest::newRow("no space after hashes") << QStringLiteral("#Titre") << QStringList { QStringLiteral("Titre") };
        QTest::newRow("hashes and spaces only") << QStringLiteral("###  ") << QStringList {};
        QTest::newRow("hashes only") << QStringLiteral("##") << QStringList {};
        // Only hashes at the very start of a line make a heading, so the one inside a sentence and
        // the one after two spaces are left out. Trailing spaces and the carriage return are
        // dropped from the title.
        QTest::newRow("levels and trimming")
            << QStringLiteral("# Un\ntexte # pas un titre\n### Trois  \r\n  # indenté\n#### Quatre")
            << QStringList { QStringLiteral("Un"), QStringLiteral("      Trois"), QStringLiteral("         Quatre") };
    }
    void toc()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        ReadmeDialog dialog(text);
        QCOMPARE(shown_entries(dialog.toc_list), entries);
        // The item's data holds the bare title without the indent; heading_choice() expects that
        // same text to be selected in the guide.
        for (int row = 0; row < dialog.toc_list->count(); ++row)
            QCOMPARE(dialog.toc_list->item(row)->data(Qt::UserRole).toString(),
                dialog.toc_list->item(row)->text().trimmed());
    }

    void guide_layout()
    {
        ReadmeDialog dialog(QStringLiteral("# A\n\ntexte"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Guide d'Utilisation (README)"));
        QCOMPARE(dialog.minimumSize(), QSize(600, 500));
        QVERIFY(dialog.browser->isReadOnly());
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("panelTitle")));
        QCOMPARE(dialog.toc_list->objectName(), QStringLiteral("panelSection"));
        QVERIFY(
            dialog.findChild<QPushButton *>() && dialog.findChild<QPushButton *>()->text() == QStringLiteral("Fermer"));
    }

    // The chosen entry's own heading is selected, never an earlier mention of its words.
    void heading_choice_data()
    {
        QTest::addColumn<int>("row");
        // Counts the headings below level 1 only, whereas `row` counts the whole list. The title
        // "Guide" takes row 0, so row 1 goes with index 0.
        QTest::addColumn<int>("heading_index");
        QTest::newRow("words also earlier in the body") << 1 << 0;
        QTest::newRow("first of two equal headings") << 2 << 1;
        QTest::newRow("second of two equal headings") << 3 << 2;
    }
    void heading_choice()
    {
        QFETCH(int, row);
        QFETCH(int, heading_index);
        // This paragraph names Export and Notes ahead of their headings, so a plain search from
        // the top would stop here.
        QString text = QStringLiteral("# Guide\n\nPour exporter, voyez Export plus bas. Les Notes aussi.\n\n");
        // The filler puts every chosen heading well below the first screen of a 500-pixel window,
        // so reaching it has to move the scroll bar.
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Paragraphe de remplissage %1.\n\n").arg(i);
        text += QStringLiteral("## Export\n\nL'export en PNG.\n\n");
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Suite %1.\n\n").arg(i);
        text += QStringLiteral("## Notes\n\npremières notes\n\n");
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("Encore %1.\n\n").arg(i);
        text += QStringLiteral("### Notes\n\nsecondes notes\n");

        ReadmeDialog dialog(text);
        dialog.resize(700, 500);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.toc_list->count(), 4);

        QList<QTextBlock> headings;
        // Ordinary paragraphs have level 0 and the title has level 1, so three blocks remain:
        // Export and the two Notes.
        for (QTextBlock block = dialog.browser->document()->begin(); block.isValid(); block = block.next())
            if (block.blockFormat().headingLevel() > 1)
                headings << block;
        QCOMPARE(headings.size(), 3);

        dialog.toc_list->setCurrentRow(row);
        const QTextCursor cursor = dialog.browser->textCursor();
        QCOMPARE(cursor.selectedText(), dialog.toc_list->item(row)->data(Qt::UserRole).toString());
        // Both Notes headings give the same selected text; only the block number tells which one
        // was reached.
        QCOMPARE(cursor.block().blockNumber(), headings.at(heading_index).blockNumber());
        QVERIFY(dialog.browser->verticalScrollBar()->value() > 0);
    }

    void heading_choice_without_entry_changes_nothing()
    {
        ReadmeDialog dialog(QStringLiteral("# A\n\ntexte A"));
        const int position = dialog.browser->textCursor().position();
        dialog._on_heading_selected(nullptr);
        // The list owns this item and will delete it. It has a text but no title in its data, the
        // second case that must leave the cursor alone.
        auto *bare = new QListWidgetItem(QStringLiteral("sans donnée"), dialog.toc_list);
        dialog._on_heading_selected(bare);
        QCOMPARE(dialog.browser->textCursor().position(), position);
        QVERIFY(!dialog.browser->textCursor().hasSelection());
    }

    void external_links_go_to_the_system_browser()
    {
        // Declared before `services`, which is given both, so that they are destroyed after it.
        RecordingOpener opener;
        RecordingClipboard clipboard;
        ScopedDesktopServices services(opener, clipboard);
        ReadmeDialog dialog(QStringLiteral("[site](https://quorvin.example/aide) et [fichier](file:///etc/passwd)"));
        // The signal is emitted directly, so no link has to be found and clicked on screen.
        emit dialog.browser->anchorClicked(QUrl(QStringLiteral("https://quorvin.example/aide")));
        emit dialog.browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(opener.links, QStringList { QStringLiteral("https://quorvin.example/aide") });
        // An empty source shows that the guide's own view did not navigate to either address.
        QVERIFY(dialog.browser->source().isEmpty());
    }

    void carried_guide_lists_its_sections()
    {
        QFile file(QFINDTESTDATA("../../resources/README.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ReadmeDialog dialog(QString::fromUtf8(file.readAll()));
        const QStringList entries = shown_entries(dialog.toc_list);
        for (const char *section : { "   Démarrer", "   Les deux onglets", "   Repères et sondages", "   Calques",
                 "   Sauvegarde", "   Export", "   Raccourcis clavier" })
            QVERIFY2(entries.contains(QString::fromUtf8(section)), section);
    }

    void carried_guide_names_what_the_window_shows()
    {
        QFile file(QFINDTESTDATA("../../resources/README.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString guide = QString::fromUtf8(file.readAll());

        // What the user can find: menu entries, tabs, docks and their pages, the palette, the
        // welcome cards, buttons and lists, and the dialogs the guide sends them to.
        MainWindowFixture f;
        MainWindow &w = *f.window;
        w.tab_bar->setCurrentIndex(1);
        // Neither dialog is shown: gather() walks the object tree, which holds hidden widgets too.
        // Both are declared after the fixture, so they are destroyed before the window they were
        // given.
        ExportPreviewDialog export_options(&w);
        PreferencesDialog preferences(f.context.settings_manager.get(), &f.pm, &w);
        QSet<QString> shown;
        const auto gather = [&shown](QWidget *root) {
            for (const QMenu *menu : root->findChildren<QMenu *>()) {
                shown << menu->title();
                // A menu can list actions that are owned elsewhere, so its own list is read as
                // well as the children found below.
                for (const QAction *action : menu->actions())
                    shown << action->text();
            }
            for (const QAction *action : root->findChildren<QAction *>())
                shown << action->text();
            for (const QLabel *label : root->findChildren<QLabel *>())
                shown << label->text();
            // Button texts lose the ampersand that marks their shortcut key, since the guide
            // quotes them without it.
            for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
                shown << button->text().remove(QLatin1Char('&'));
            for (const QComboBox *combo : root->findChildren<QComboBox *>()) {
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            }
            for (const QListWidget *list : root->findChildren<QListWidget *>()) {
                for (int i = 0; i < list->count(); ++i)
                    shown << list->item(i)->text();
            }
            for (const QTabBar *tabs : root->findChildren<QTabBar *>()) {
                for (int i = 0; i < tabs->count(); ++i)
                    shown << tabs->tabText(i);
            }
            for (const QDockWidget *dock : root->findChildren<QDockWidget *>())
                shown << dock->windowTitle();
        };
        gather(&w);
        gather(&export_options);
        gather(&preferences);
        for (const char *title : { "Lier à des Prélèvements" }) // the SV and SD tools' question
            shown << QString::fromUtf8(title);
        // Words the guide quotes that are no control: a phrase, the probes' labels, the layer
        // list's right-click menu (built when it opens) and the results a sample can hold.
        for (const char *other : { "comment faire pour...", "SV", "SD", "Renommer", "Fusionner avec...", "Positif",
                 "Négatif", "Non analysé" })
            shown << QString::fromUtf8(other);

        static const QRegularExpression quoted(QStringLiteral("« ([^»]+) »"));
        QStringList unknown;
        // Works on a copy, as replace() changes the string in place. The pattern wants a space
        // beside each guillemet, so a quote wrapped just there, such as "« Export" with "»" on the
        // next line, is found only once line breaks are spaces.
        for (auto match = quoted.globalMatch(QString(guide).replace(QLatin1Char('\n'), QLatin1Char(' ')));
             match.hasNext();) {
            QString text = match.next().captured(1).simplified();
            if (!shown.contains(text))
                unknown << text;
        }
        // Every unmatched quote is collected first, so one run names them all.
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(" | "))));
    }

    void readme_from_the_program_folder()
    {
        QTemporaryDir dir;
        set_resource_root(dir.path());
        write_text(dir.filePath(QStringLiteral("README.txt")), "# Bienvenue\n\n## Étape\n");
        QString shown;
        // The dialog is reachable only while the call runs, so its entries are copied out here. A
        // QVERIFY failing in the callback leaves only the callback; the comparison after the call
        // still finds `shown` empty.
        boxes->on_dialog = [&shown](QDialog &dialog) {
            auto *guide = qobject_cast<ReadmeDialog *>(&dialog);
            QVERIFY(guide);
            shown = shown_entries(guide->toc_list).join(QLatin1Char('|'));
        };
        show_readme_dialog(nullptr);
        QCOMPARE(boxes->dialog_titles(), QStringList { QStringLiteral("Guide d'Utilisation (README)") });
        QCOMPARE(shown, QStringLiteral("Bienvenue|   Étape"));
        QVERIFY(boxes->requests().isEmpty());
    }

    void readme_missing()
    {
        QTemporaryDir dir;
        set_resource_root(dir.path());
        // The build copies the guide beside the application only, not beside the tests.
        if (QFile::exists(readme_file_path()))
            QSKIP("a guide lies beside this test binary");
        show_readme_dialog(nullptr);
        QVERIFY(boxes->dialog_titles().isEmpty());
        QCOMPARE(boxes->requests().size(), 1);
        QCOMPARE(boxes->requests().first().title, QStringLiteral("Fichier Manquant"));
        QCOMPARE(boxes->requests().first().text, QStringLiteral("Le fichier README.txt est introuvable."));
        QCOMPARE(boxes->requests().first().icon, QMessageBox::Warning);
    }

    void readme_not_utf8_is_thrown()
    {
        QTemporaryDir dir;
        set_resource_root(dir.path());
        // The bytes ff and fe never occur in UTF-8, so the text after the valid heading cannot be
        // decoded.
        write_text(dir.filePath(QStringLiteral("README.txt")), "# Titre\n\xff\xfe\n");
        QVERIFY_THROWS_EXCEPTION(AppError, show_readme_dialog(nullptr));
        // The error comes before any dialog is opened, so no half-read guide is shown.
        QVERIFY(boxes->dialog_titles().isEmpty());
    }

    void about_and_bug_report_run_modally()
    {
        // The same callback receives both dialogs, and the casts pick the check that applies.
        boxes->on_dialog = [](QDialog &dialog) {
            if (auto *about = qobject_cast<AboutDialog *>(&dialog))
                QVERIFY(about->logo_label);
            if (auto *report = qobject_cast<BugReportDialog *>(&dialog))
                // Quiet logging in tests writes no file: the preview tells so.
                QVERIFY(report->log_preview->toPlainText().startsWith(QStringLiteral("Impossible de lire")));
        };
        show_about_dialog(nullptr);
        show_bug_report_dialog(nullptr);
        // Also proves that both dialogs reached the callback; without this, checks that never ran
        // would pass unnoticed.
        QCOMPARE(boxes->dialog_titles(),
            QStringList({ QStringLiteral("À Propos de Quorvin"), QStringLiteral("Signaler un Problème") }));
    }

private:
    // Members are destroyed in reverse order, so the scoped object goes first here too, as in
    // cleanup().
    std::unique_ptr<ScriptedMessageBoxProvider> boxes;
    std::unique_ptr<ScopedMessageBoxProvider> scoped_boxes;
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it.
QUORVIN_TEST_MAIN(TestHelpDialogs)
#include "test_help_dialogs.moc"
