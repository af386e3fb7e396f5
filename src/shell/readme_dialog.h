#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QListWidgetItem;
class QTextBrowser;
class QUrl;

// The user guide: the Markdown text of the carried guide file beside a clickable table of
// contents of its headings.
class ReadmeDialog : public QDialog
{
    Q_OBJECT

public:
    // The guide text is Markdown; its "#" lines make the table of contents.
    explicit ReadmeDialog(const QString &guide_text, QWidget *parent = nullptr);

    // Refills toc_list with one entry per non-empty "#" heading of the text, in order; the
    // entry shows 3 spaces per level below the first, and keeps the bare heading as its data.
    void _build_toc(const QString &guide_text);

    QListWidget *toc_list = nullptr;
    QTextBrowser *browser = nullptr;

public slots:
    // Selects and scrolls to the chosen heading; nothing for no entry or one without heading.
    void _on_heading_selected(QListWidgetItem *entry);

private:
    void open_link(const QUrl &url);
};
