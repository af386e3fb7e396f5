/*
 * Builds a problem report from the user's description, a system line and the end of the log, then
 * hands it to the mail client as a link. The log is read once, at construction, into a read-only
 * preview, and the message body is taken from that preview, so the user sees the log text that
 * goes out. Sending checks the description, builds the link and measures it; a link over the limit
 * is opened without its body, which travels by the clipboard. The dialog is accepted only once a
 * link has been opened.
 */
#include "shell/bug_report_dialog.h"

#include "foundation/desktop_services.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *make_label(const QString &text, bool bold, bool italic, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Left on automatic, QLabel would guess from the content whether the text is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

// The last `count` lines of text with their line ends, all of them when there are fewer.
QString last_lines(const QString &text, int count)
{
    qsizetype start = text.size();
    // A final line end closes the last line; it does not open an empty one.
    qsizetype search_from = text.endsWith(QLatin1Char('\n')) ? text.size() - 2 : text.size() - 1;
    // Each turn steps back over one line. For "a\nb\nc\n" and a count of 2, the search starts at
    // index 4, finds the newlines at 3 and 1, and leaves start at 2: the result is "b\nc\n".
    for (int found = 0; found < count; ++found) {
        // A negative position would make lastIndexOf count from the end of the text and find the
        // same newlines again.
        if (search_from < 0)
            return text;
        const qsizetype newline = text.lastIndexOf(QLatin1Char('\n'), search_from);
        if (newline < 0)
            return text;
        start = newline + 1;
        search_from = newline - 1;
    }
    return text.mid(start);
}

} // namespace

BugReportDialog::BugReportDialog(const QString &log_file_path, QWidget *parent)
    : QDialog(parent)
    , log_file_path(log_file_path)
{
    setWindowTitle(QStringLiteral("Signaler un Problème"));
    setMinimumSize(500, 450);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        make_label(QStringLiteral("1. Décrivez le problème que vous avez rencontré\u00a0:"), true, false, this));
    layout->addWidget(
        make_label(QStringLiteral("(Ex: L'application a planté quand j'ai cliqué sur le bouton X après avoir fait Y.)"),
            false, true, this));

    description_edit = new QPlainTextEdit(this);
    description_edit->setPlaceholderText(QStringLiteral("Veuillez décrire les étapes pour reproduire le problème..."));
    layout->addWidget(description_edit);

    layout->addWidget(make_label(
        QStringLiteral("2. Les %1 dernières lignes techniques seront jointes\u00a0:").arg(LOG_LINES_TO_INCLUDE), true,
        false, this));

    log_preview = new QPlainTextEdit(this);
    log_preview->setReadOnly(true);
    log_preview->setStyleSheet(
        QStringLiteral("background-color: #2E2E2E; color: #E0E0E0; font-family: Consolas, monospace;"));
    layout->addWidget(log_preview);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *send = buttons->addButton(QStringLiteral("Ouvrir l'email pour envoyer"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Annuler"));
    // The send button validates first: the box's accepted signal would close the dialog at once.
    connect(send, &QPushButton::clicked, this, &BugReportDialog::send_report);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must come after log_preview is created, since both the log text and a reading error are
    // written into it.
    _load_log_content();
}

void BugReportDialog::_load_log_content()
{
    const auto show_failure = [this](const QString &reason) {
        log_preview->setPlainText(QStringLiteral("Impossible de lire le fichier de log.\nErreur: %1").arg(reason));
    };

    QFile file(log_file_path);
    // Tested before opening, so that a missing path gets its own wording instead of the system's
    // file error.
    if (log_file_path.isEmpty()) {
        show_failure(QStringLiteral("aucun fichier de log (chemin vide)"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        show_failure(file.errorString());
        return;
    }
    const qint64 size = file.size();
    const bool cut = size > LOG_TAIL_BYTES;
    // A log of 100000 bytes is read from offset 34464, leaving exactly the last 65536 bytes.
    if (cut && !file.seek(size - LOG_TAIL_BYTES)) {
        show_failure(file.errorString());
        return;
    }
    QByteArray tail = file.read(LOG_TAIL_BYTES);
    // An empty result alone is no failure: an empty log gives an empty preview.
    if (tail.isEmpty() && file.error() != QFileDevice::NoError) {
        show_failure(file.errorString());
        return;
    }
    if (cut) {
        // The read began inside a line (perhaps inside a character): start at the next whole one.
        const qsizetype newline = tail.indexOf('\n');
        // When the only newline is the tail's last byte, cutting after it would leave nothing, so
        // the tail is kept whole.
        if (newline >= 0 && newline + 1 < tail.size())
            tail.remove(0, newline + 1);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(tail);
    // One invalid sequence is enough to replace the whole preview with the error.
    if (decoder.hasError()) {
        show_failure(QStringLiteral("le fichier n'est pas un texte UTF-8 valide"));
        return;
    }
    // Very long lines can fill the bytes read before the line count is reached; fewer lines are
    // then shown.
    log_preview->setPlainText(last_lines(text, LOG_LINES_TO_INCLUDE));
}

// After a failed read, log_preview holds the error message, and that goes into the report in place
// of the log lines. The empty strings become blank lines between the sections.
QString BugReportDialog::_build_email_body() const
{
    const QStringList lines {
        QStringLiteral("--- DESCRIPTION DU PROBLÈME ---"),
        description_edit->toPlainText(),
        QString(),
        QStringLiteral("--- INFORMATIONS SYSTÈME ---"),
        QStringLiteral("OS: ") + os_description(),
        QString(),
        QStringLiteral("--- LES %1 DERNIÈRES LIGNES DU LOG ---").arg(LOG_LINES_TO_INCLUDE),
        log_preview->toPlainText(),
    };
    return lines.join(QLatin1Char('\n'));
}

// Encoding is what keeps the link's structure intact: an "&" in the description becomes "%26" and
// cannot start a new field, and a line feed becomes "%0A".
QString BugReportDialog::encode_mailto_component(const QString &text)
{
    // toPercentEncoding keeps the unreserved set (letters, digits, "-._~"); "/" is added to it.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("/")));
}

QString BugReportDialog::build_mailto_link(const QString &subject, const QString &body)
{
    // Both values go through a single arg call, which does not rescan inserted text, so a "%20" in
    // the encoded subject is not mistaken for a place marker.
    QString link = QStringLiteral("mailto:%1?subject=%2")
                       .arg(QString::fromLatin1(SUPPORT_EMAIL), encode_mailto_component(subject));
    // Null and empty differ here: an empty, non-null body still adds "&body=".
    if (!body.isNull())
        link += QStringLiteral("&body=") + encode_mailto_component(body);
    return link;
}

QString BugReportDialog::os_description()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows %1").arg(QSysInfo::productVersion());
#else
    QString name = QSysInfo::kernelType();
    // The kernel type comes in lower case, so "linux" becomes "Linux"; the test keeps the index
    // valid when the name is empty.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return QStringLiteral("%1 %2").arg(name, QSysInfo::kernelVersion());
#endif
}

void BugReportDialog::send_report()
{
    // Trimming serves only this test, so a description of blanks is refused while an accepted one
    // is sent as typed.
    if (description_edit->toPlainText().trimmed().isEmpty()) {
        show_warning(this, QStringLiteral("Description manquante"),
            QStringLiteral("Veuillez décrire le problème avant d'envoyer."));
        return;
    }

    const QString subject = QString::fromUtf8(SUBJECT);
    const QString body = _build_email_body();
    const QString full_link = build_mailto_link(subject, body);

    bool opened = false;
    // The limit applies to the encoded link, which grows faster than the text: "é" takes six
    // characters, "%C3%A9".
    if (full_link.size() > MAILTO_CHAR_LIMIT) {
        // The clipboard is filled before the message box, whose text tells the user the body is
        // already there.
        text_clipboard().set_text(body);
        show_information(this, QStringLiteral("Rapport trop long"),
            QStringLiteral("Le rapport de bug est trop long pour être envoyé automatiquement.\n\n"
                           "1. Le corps de l'email a été **copié dans votre presse-papiers**.\n"
                           "2. Votre client de messagerie va s'ouvrir avec l'adresse et le sujet pré-remplis.\n"
                           "3. Veuillez **coller (Ctrl+V)** le contenu dans le corps de l'email avant de l'envoyer."));
        // With no body argument the link carries only address and subject, and the user pastes the
        // rest.
        opened = url_opener().open_link(build_mailto_link(subject));
    } else {
        opened = url_opener().open_link(full_link);
    }
    if (!opened) {
        // Nothing has left the program: the text stays in the dialog and goes to the clipboard,
        // so the user can still send it by hand.
        logger().warning(QStringLiteral("Le client de messagerie n'a pas pu être ouvert pour le rapport de bug"));
        // Needed for the short link, whose body was not copied before; after the long path it just
        // sets the same text again.
        text_clipboard().set_text(body);
        show_error(this, QStringLiteral("Erreur"), mail_client_failure_text());
        return;
    }
    accept();
}

QString BugReportDialog::mail_client_failure_text()
{
    return QStringLiteral("Impossible d'ouvrir votre client de messagerie.\n"
                          "Le rapport a été copié dans votre presse-papiers\u00a0: collez-le (Ctrl+V) dans un e-mail "
                          "à %1.\nVotre description reste dans cette fenêtre.")
        .arg(QString::fromLatin1(SUPPORT_EMAIL));
}

#include "moc_bug_report_dialog.cpp"
