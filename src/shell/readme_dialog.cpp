/*
 * Shows a Markdown text in a browser pane next to a list of its headings, and turns clicks into
 * scrolling or system calls. The constructor renders the text and fills the list from the same
 * source, so a list entry and a rendered heading are two separate readings of it. Choosing an
 * entry therefore looks the heading up again in the rendered document, by text and rank, with a
 * plain text search as the fallback. Link clicks come back through a slot, which sorts them by
 * scheme.
 */
#include "shell/readme_dialog.h"

#include "foundation/desktop_services.h"
#include "foundation/logger.h"

#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Keeps the bare heading apart from the indented display text, so lookups compare it without the
// leading spaces.
constexpr int HEADING_ROLE = Qt::UserRole;

} // namespace

ReadmeDialog::ReadmeDialog(const QString &guide_text, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Guide d'Utilisation (README)"));
    setMinimumSize(600, 500);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Guide d'utilisation"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(title);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("panelSection"));
    auto *frame_layout = new QVBoxLayout(frame);
    frame_layout->setSpacing(8);

    auto *splitter = new QSplitter(Qt::Horizontal, frame);
    toc_list = new QListWidget(splitter);
    toc_list->setObjectName(QStringLiteral("panelSection"));
    browser = new QTextBrowser(splitter);
    browser->setReadOnly(true);
    // Links are ours to route: web and mail links go to the system, the guide never navigates away.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setMarkdown(guide_text);
    connect(browser, &QTextBrowser::anchorClicked, this, &ReadmeDialog::open_link);
    splitter->addWidget(toc_list);
    splitter->addWidget(browser);
    // Extra width goes to the guide when the window grows; the list keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 250, 650 });
    frame_layout->addWidget(splitter, 1);
    layout->addWidget(frame, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    // Close has the reject role in a QDialogButtonBox, so it emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Filled before the connection below is made, so a change of current item during filling
    // cannot scroll the guide.
    _build_toc(guide_text);
    connect(toc_list, &QListWidget::currentItemChanged, this,
        [this](QListWidgetItem *current, QListWidgetItem *) { _on_heading_selected(current); });
}

void ReadmeDialog::_build_toc(const QString &guide_text)
{
    toc_list->clear();
    const QStringList lines = guide_text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        // The line starts with "#", so the level is at least 1 and the indent below is never
        // negative: "## Export" gives level 2, the heading "Export" and 3 spaces.
        qsizetype level = 0;
        while (level < line.size() && line.at(level) == QLatin1Char('#'))
            ++level;
        const QString heading = line.mid(level).trimmed();
        if (heading.isEmpty())
            continue;
        // Passing the list as parent appends the entry and gives the list its ownership.
        auto *entry = new QListWidgetItem(QString(3 * (level - 1), QLatin1Char(' ')) + heading, toc_list);
        entry->setData(HEADING_ROLE, heading);
    }
}

void ReadmeDialog::_on_heading_selected(QListWidgetItem *entry)
{
    if (!entry)
        return;
    const QString heading = entry->data(HEADING_ROLE).toString();
    if (heading.isEmpty())
        return;

    // Several entries may carry one text: the k-th of them belongs to the k-th heading with it.
    int occurrence = 0;
    for (int row = 0; row < toc_list->row(entry); ++row) {
        if (toc_list->item(row)->data(HEADING_ROLE).toString() == heading)
            ++occurrence;
    }

    QTextDocument *document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() <= 0 || block.text().trimmed() != heading)
            continue;
        // With occurrence 2, the first two matching blocks are passed over and the third, which
        // sees 0, is used.
        if (occurrence-- > 0)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Selecting the heading may itself scroll the view, so it comes before the scroll bar is
        // set.
        browser->setTextCursor(cursor);
        // Bring the heading to the top of the view, where the reader's eye starts.
        const qreal top = document->documentLayout()->blockBoundingRect(block).top();
        // QScrollBar limits the value to its range, so a heading near the end may stay below the
        // top.
        browser->verticalScrollBar()->setValue(static_cast<int>(top));
        return;
    }

    // No heading block carries the text (markup inside the heading, say): the first mention wins.
    browser->moveCursor(QTextCursor::Start);
    // The search runs forward from the cursor, hence the move to the start; a hit is selected and
    // scrolled into view.
    if (!browser->find(heading))
        logger().debug(QStringLiteral("Titre introuvable dans le guide : %1").arg(heading));
}

void ReadmeDialog::open_link(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        if (!url_opener().open_link(QString::fromUtf8(url.toEncoded())))
            logger().warning(QStringLiteral("Lien du guide non ouvert : %1").arg(url.toDisplayString()));
        return;
    }
    // "#export" has only a fragment and scrolls within the guide; "other.md#export" also has a
    // path, so it is just logged.
    if (scheme.isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        browser->scrollToAnchor(url.fragment());
        return;
    }
    logger().info(QStringLiteral("Lien du guide ignoré : %1").arg(url.toDisplayString()));
}

#include "moc_readme_dialog.cpp"
