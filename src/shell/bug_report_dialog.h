#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// Lets the user describe a problem and hands the description, the system line and the last
// lines of the error log to the mail client as a "mailto:" link. Nothing is sent by the
// program: the user sends the message from the mail client.
class BugReportDialog : public QDialog
{
    Q_OBJECT

public:
    // Reserved ".example" domain until the maker has a real support address.
    static constexpr char SUPPORT_EMAIL[] = "support@quorvin.example";
    static constexpr int MAILTO_CHAR_LIMIT = 2000;
    static constexpr int LOG_LINES_TO_INCLUDE = 25;
    // Only this much of the log's end is read, so a log of any size opens at once.
    static constexpr qint64 LOG_TAIL_BYTES = 64 * 1024;
    static constexpr char SUBJECT[] = "Rapport de Bug - Quorvin V2";

    // log_file_path may be empty (the logger writes no file): the preview then shows the error.
    explicit BugReportDialog(const QString &log_file_path, QWidget *parent = nullptr);

    // Fills log_preview with the log's last lines, or with the reading error.
    void _load_log_content();
    // The message body: description, system line, log lines.
    QString _build_email_body() const;

    // Percent-encodes the UTF-8 bytes of text, keeping ASCII letters, digits and "_.-~/".
    static QString encode_mailto_component(const QString &text);
    // "mailto:<address>?subject=...", with "&body=..." when body is not null.
    static QString build_mailto_link(const QString &subject, const QString &body = QString());
    // "OS: " line content: the system's name and release ("Windows 10", "Linux 6.1.0").
    static QString os_description();

    QString log_file_path;
    QPlainTextEdit *description_edit = nullptr;
    QPlainTextEdit *log_preview = nullptr;

    // The error box's text when the mail client cannot be opened.
    static QString mail_client_failure_text();

public slots:
    // The send button: refuses an empty description, else hands the report to the mail client
    // and closes the dialog as accepted. When the mail client cannot be opened the report goes
    // to the clipboard instead and the dialog stays open with its text.
    void send_report();
};
