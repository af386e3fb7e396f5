/*
 * Drives BugReportDialog against temporary log files and checks the log preview, the report body,
 * the mailto link and what sending does. Before each test and data row, fresh recorders are
 * installed for link opening, the clipboard and message boxes, so a send is judged by the links,
 * texts and box requests they hold. The log tests write a file, close it, then build the dialog,
 * whose preview is already filled when the constructor returns. The sending tests call the
 * dialog's own body and link builders to compute what the recorders should have received.
 */
#include "foundation/desktop_services.h"
#include "foundation/message_box_provider.h"
#include "shell/bug_report_dialog.h"
#include "support/recording_desktop.h"
#include "support/test_registry.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Numbering starts at 1 and each line ends with a line break, so a count of 2 gives "ligne
// 1\nligne 2\n" and 0 gives an empty string.
QString numbered_lines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("ligne %1\n").arg(i);
    return text;
}

// Only the fixed start of the error text is compared; the reason that follows it differs from one
// failure to the next.
const QString READ_ERROR_START = QStringLiteral("Impossible de lire le fichier de log.\nErreur: ");

} // namespace

class TestBugReportDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so the recorded lists
    // start empty each time. The recorders come first because the scoped objects are built on
    // them.
    void init()
    {
        opener = std::make_unique<RecordingOpener>();
        clipboard = std::make_unique<RecordingClipboard>();
        services = std::make_unique<ScopedDesktopServices>(*opener, *clipboard);
        boxes = std::make_unique<ScriptedMessageBoxProvider>();
        scoped_boxes = std::make_unique<ScopedMessageBoxProvider>(*boxes);
    }
    // Takes down in the reverse order of init(): each scoped object goes before what it was built
    // on. The opener and the clipboard stay until the next init() replaces them, by which time
    // nothing scoped refers to them.
    void cleanup()
    {
        scoped_boxes.reset();
        boxes.reset();
        services.reset();
    }

    void builds_the_dialog()
    {
        // The braces matter: with QString() in their place, this line would declare a function
        // instead of a dialog.
        BugReportDialog dialog(QString {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Signaler un Problème"));
        QCOMPARE(dialog.minimumSize(), QSize(500, 450));
        QVERIFY(dialog.log_preview->isReadOnly());
        QCOMPARE(dialog.description_edit->placeholderText(),
            QStringLiteral("Veuillez décrire les étapes pour reproduire le problème..."));
        QStringList buttons;
        for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
            buttons << button->text();
        // Sorted so that the comparison doesn't depend on the order in which the button box
        // returns its buttons.
        buttons.sort();
        QCOMPARE(buttons, QStringList({ QStringLiteral("Annuler"), QStringLiteral("Ouvrir l'email pour envoyer") }));
    }

    void log_tail_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("expected");
        QTest::newRow("10 lines, all shown") << 10 << numbered_lines(10);
        QTest::newRow("25 lines, all shown") << 25 << numbered_lines(25);
        QTest::newRow("400 lines, the last 25") << 400 << numbered_lines(400).section(QLatin1Char('\n'), 375);
        // An existing but empty log gives an empty preview, not the reading error that a missing
        // file gives.
        QTest::newRow("empty file") << 0 << QString();
    }
    void log_tail()
    {
        QFETCH(int, written);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("error_log.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numbered_lines(written).toUtf8());
        // Closing flushes the buffered writes, so the dialog built next reads the complete file.
        file.close();

        BugReportDialog dialog(path);
        QCOMPARE(dialog.log_preview->toPlainText(), expected);
        // Checks the expected value itself: a field index off by one in the data row would show up
        // here.
        if (written == 400)
            QVERIFY(expected.startsWith(QStringLiteral("ligne 376\n")));
    }

    // A log far larger than the part read still gives its last whole lines, accents intact.
    void large_log_gives_its_last_lines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("error_log.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray line = QStringLiteral("2026-12-15 10:00:00 - ERROR - unité - échec %1\n").toUtf8();
        // The numbers run from 0 to 39999, so the last 25 lines are 39975 to 39999. The template
        // is decoded before the number goes in and encoded again for writing, which keeps the
        // accents as UTF-8.
        for (int i = 0; i < 40000; ++i)
            file.write(QString::fromUtf8(line).arg(i).toUtf8());
        file.close();
        // Makes sure the file, about 2 MB, really is much larger than the tail; with a small one
        // the test would pass without a partial read.
        QVERIFY(file.size() > 4 * BugReportDialog::LOG_TAIL_BYTES);

        BugReportDialog dialog(path);
        // Skipping empty parts drops the piece after the final line break, which would otherwise
        // count as a 26th line.
        const QStringList shown = dialog.log_preview->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), BugReportDialog::LOG_LINES_TO_INCLUDE);
        QCOMPARE(shown.first(), QStringLiteral("2026-12-15 10:00:00 - ERROR - unité - échec 39975"));
        QCOMPARE(shown.last(), QStringLiteral("2026-12-15 10:00:00 - ERROR - unité - échec 39999"));
    }

    void unreadable_log_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << QString();
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/folder/error_log.txt");
        // A path that exists but can't be read as a file must end in the same error as a missing
        // one.
        QTest::newRow("a folder") << QStringLiteral("/");
    }
    // The error takes the log's place, in the preview and under the log heading of the body.
    void unreadable_log()
    {
        QFETCH(QString, path);
        BugReportDialog dialog(path);
        const QString preview = dialog.log_preview->toPlainText();
        QVERIFY2(preview.startsWith(READ_ERROR_START), qPrintable(preview));
        // Something must follow the fixed start, so the user also sees the reason for the failure.
        QVERIFY(preview.size() > READ_ERROR_START.size());
        QVERIFY(
            dialog._build_email_body().endsWith(QStringLiteral("--- LES 25 DERNIÈRES LIGNES DU LOG ---\n") + preview));
    }

    void invalid_utf8_log_is_a_reading_error()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("error_log.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The byte 0xFF never occurs in UTF-8. One bad line makes the whole log a reading error:
        // the valid "ok" before it isn't shown, and no replacement characters are put in.
        file.write("ok\n\xff\xfe broken\n");
        file.close();
        BugReportDialog dialog(path);
        QVERIFY(dialog.log_preview->toPlainText().startsWith(READ_ERROR_START));
    }

    void body_sections_in_order()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("error_log.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("premier\ndeuxième\n");
        file.close();

        BugReportDialog dialog(path);
        // Outer spaces, a blank line, "&" and "?" must all reach the body unchanged: the body is
        // neither trimmed nor encoded, as escaping belongs to the link.
        const QString description = QStringLiteral("  Plantage & crash ?\n\nà l'ouverture  ");
        dialog.description_edit->setPlainText(description);
        const QString expected = QStringLiteral("--- DESCRIPTION DU PROBLÈME ---\n") + description
            + QStringLiteral("\n\n--- INFORMATIONS SYSTÈME ---\nOS: ") + BugReportDialog::os_description()
            + QStringLiteral("\n\n--- LES 25 DERNIÈRES LIGNES DU LOG ---\npremier\ndeuxième\n");
        QCOMPARE(dialog._build_email_body(), expected);
        // The comparison above uses os_description() on both sides, so it would also pass with an
        // empty text; this rules that out.
        QVERIFY(!BugReportDialog::os_description().trimmed().isEmpty());
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("a%20b");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("a%0Ab");
        // Each UTF-8 byte is escaped by itself: é is the two bytes C3 A9, hence %C3%A9.
        QTest::newRow("e acute from UTF-8") << QStringLiteral("é") << QStringLiteral("%C3%A9");
        QTest::newRow("ampersand") << QStringLiteral("a&b") << QStringLiteral("a%26b");
        QTest::newRow("question mark") << QStringLiteral("a?b") << QStringLiteral("a%3Fb");
        QTest::newRow("equals and plus") << QStringLiteral("=+") << QStringLiteral("%3D%2B");
        QTest::newRow("kept as they are") << QStringLiteral("Az09_.-~/") << QStringLiteral("Az09_.-~/");
    }
    void encoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(BugReportDialog::encode_mailto_component(text), encoded);
    }

    void link_form()
    {
        QCOMPARE(
            BugReportDialog::build_mailto_link(QStringLiteral("Rapport de Bug - Quorvin V2"), QStringLiteral("a b")),
            QStringLiteral("mailto:support@quorvin.example?subject=Rapport%20de%20Bug%20-%20Quorvin%20V2&body=a%20b"));
        // Without a body argument the link stops after the subject, with no empty "&body=". Long
        // reports are sent with this form.
        QCOMPARE(BugReportDialog::build_mailto_link(QStringLiteral("S")),
            QStringLiteral("mailto:support@quorvin.example?subject=S"));
    }

    void link_length_data()
    {
        // Number of characters by which the full link exceeds the limit: 0 is the longest link
        // still sent whole, 1 the shortest that is too long.
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("opener_succeeds");
        QTest::newRow("2000 characters") << 0 << true;
        QTest::newRow("2000 characters, opener fails") << 0 << false;
        QTest::newRow("2001 characters") << 1 << true;
        QTest::newRow("2001 characters, opener fails") << 1 << false;
    }
    void link_length()
    {
        QFETCH(int, extra);
        QFETCH(bool, opener_succeeds);
        opener->succeed = opener_succeeds;

        BugReportDialog dialog(QString {});
        const QString subject = QString::fromUtf8(BugReportDialog::SUBJECT);
        dialog.description_edit->setPlainText(QStringLiteral("x"));
        // Measures the link with a one-letter description. As "x" isn't escaped, each further "x"
        // lengthens the link by exactly one. If base were 400, the next line would use 1 + 2000 -
        // 400 = 1601 letters for a link of 2000.
        const qsizetype base = BugReportDialog::build_mailto_link(subject, dialog._build_email_body()).size();
        dialog.description_edit->setPlainText(QString(1 + BugReportDialog::MAILTO_CHAR_LIMIT - base + extra, 'x'));
        const QString body = dialog._build_email_body();
        const QString full = BugReportDialog::build_mailto_link(subject, body);
        QCOMPARE(full.size(), BugReportDialog::MAILTO_CHAR_LIMIT + extra);

        // The dialog has to be visible first, or the later check that sending closed it would pass
        // without proving anything.
        dialog.show();
        dialog.send_report();

        QStringList titles;
        for (const MessageBoxRequest &request : boxes->requests())
            titles << request.title;
        if (extra == 0) {
            QCOMPARE(opener->links, QStringList { full });
            // A short report reaches the clipboard only when the mail client failed.
            QCOMPARE(clipboard->texts, opener_succeeds ? QStringList() : QStringList { body });
        } else {
            QCOMPARE(opener->links, QStringList { BugReportDialog::build_mailto_link(subject) });
            QCOMPARE(clipboard->texts.first(), body);
            QVERIFY(!titles.isEmpty());
            // Taking the notice off the list leaves the same titles for short and long reports, so
            // the checks below serve both: none on success, one error on failure.
            QCOMPARE(titles.takeFirst(), QStringLiteral("Rapport trop long"));
            QCOMPARE(boxes->requests().first().text,
                QStringLiteral(
                    "Le rapport de bug est trop long pour être envoyé automatiquement.\n\n"
                    "1. Le corps de l'email a été **copié dans votre presse-papiers**.\n"
                    "2. Votre client de messagerie va s'ouvrir avec l'adresse et le sujet pré-remplis.\n"
                    "3. Veuillez **coller (Ctrl+V)** le contenu dans le corps de l'email avant de l'envoyer."));
        }
        if (opener_succeeds) {
            QVERIFY(titles.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            return;
        }
        // Nothing could be sent: the report is on the clipboard, the box says so, and the
        // dialog stays open with the user's text.
        QCOMPARE(titles, QStringList { QStringLiteral("Erreur") });
        const MessageBoxRequest &error = boxes->requests().last();
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.text,
            QStringLiteral(
                "Impossible d'ouvrir votre client de messagerie.\n"
                "Le rapport a été copié dans votre presse-papiers\u00a0: collez-le (Ctrl+V) dans un e-mail à "
                "support@quorvin.example.\nVotre description reste dans cette fenêtre."));
        QCOMPARE(clipboard->texts.last(), body);
        QVERIFY(dialog.isVisible());
        // Rejected is also the result a dialog starts with, so a failed send must leave it
        // untouched.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.description_edit->toPlainText(),
            QString(1 + BugReportDialog::MAILTO_CHAR_LIMIT - base + extra, 'x'));
        // A second try once the mail client works sends the same text and closes the dialog.
        opener->succeed = true;
        // The opener records links even when it fails, so the last link alone wouldn't prove a
        // second attempt; the closed dialog and the accepted result do.
        dialog.send_report();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(opener->links.last(), extra == 0 ? full : BugReportDialog::build_mailto_link(subject));
    }

    void blank_description_is_refused_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("empty") << QString();
        // A description made only of white space counts as missing, just like an empty one.
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t\n   ");
    }
    void blank_description_is_refused()
    {
        QFETCH(QString, description);
        BugReportDialog dialog(QString {});
        dialog.description_edit->setPlainText(description);
        dialog.show();
        // Through the button, as the user would.
        QPushButton *send = nullptr;
        for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
            if (button->text() == QStringLiteral("Ouvrir l'email pour envoyer"))
                send = qobject_cast<QPushButton *>(button);
        // The button is found by its label, so a changed label stops the test here instead of
        // clicking a null pointer.
        QVERIFY(send);
        send->click();

        QCOMPARE(boxes->requests().size(), 1);
        QCOMPARE(boxes->requests().first().title, QStringLiteral("Description manquante"));
        QCOMPARE(boxes->requests().first().text, QStringLiteral("Veuillez décrire le problème avant d'envoyer."));
        QCOMPARE(boxes->requests().first().icon, QMessageBox::Warning);
        // The refusal comes before any sending step: no link is opened, and the user's clipboard
        // is left as it was.
        QVERIFY(opener->links.isEmpty());
        QVERIFY(clipboard->texts.isEmpty());
        QVERIFY(dialog.isVisible());
        dialog.close();
    }

private:
    // Members are destroyed in reverse order of declaration, so the scoped objects must stay
    // declared after the recorders they're built on.
    std::unique_ptr<RecordingOpener> opener;
    std::unique_ptr<RecordingClipboard> clipboard;
    std::unique_ptr<ScopedDesktopServices> services;
    std::unique_ptr<ScriptedMessageBoxProvider> boxes;
    std::unique_ptr<ScopedMessageBoxProvider> scoped_boxes;
};

// Q_OBJECT is used in a .cpp file here, so moc's output has to be included after the class
// definition, as is done just below.
QUORVIN_TEST_MAIN(TestBugReportDialog)
#include "test_bug_report_dialog.moc"
