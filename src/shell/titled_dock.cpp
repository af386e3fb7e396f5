/*
 * Paints a docked title bar with a title shortened to the room left of the buttons. paintEvent
 * asks shown_title for the text, which measures it against _title_text_rect; event offers the full
 * title as tooltip over the same bar. Both leave the work to QDockWidget when _draws_own_title
 * says no.
 */
#include "shell/titled_dock.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyleOptionDockWidget>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

TitledDock::TitledDock(const QString &title, QWidget *parent)
    : QDockWidget(title, parent)
{ }

bool TitledDock::_draws_own_title() const
{
    // A floating dock wears the window system's frame and title.
    return !titleBarWidget() && !isFloating();
}

QRect TitledDock::_title_text_rect() const
{
    QStyleOptionDockWidget option;
    initStyleOption(&option);
    QRect text = option.rect;
    // QRect::right() is the last column inside, so the +1 stands for a button just past the edge
    // when none is visible.
    int left_of_buttons = text.right() + 1;
    for (const char *name : { "qt_dockwidget_closebutton", "qt_dockwidget_floatbutton" }) {
        const auto *button = findChild<QAbstractButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        if (button && button->isVisible())
            left_of_buttons = std::min(left_of_buttons, button->geometry().left());
    }
    // For a bar 200 wide from 0 with buttons at 160 and 180, the right edge becomes 160 - 1 - 4 =
    // 155: 156 columns, of which shown_title uses 148 after the padding.
    text.setRight(left_of_buttons - 1 - TITLE_GAP);
    return text;
}

QString TitledDock::shown_title() const
{
    const int room = std::max(0, _title_text_rect().width() - TITLE_PADDING);
    const QFontMetrics metrics = fontMetrics();
    const QString title = windowTitle();
    if (metrics.horizontalAdvance(title) <= room)
        return title;
    // A narrow bar gives up the part every page shares ("Propriétés - ") before it cuts the
    // words that tell this page from the others.
    const qsizetype dash = title.indexOf(TITLE_SEPARATOR);
    // In "Propriétés - Ouverture" the separator is at 10, so the text from 13 on remains. Only the
    // first separator counts, and a title that begins with one stays whole.
    const QString telling = dash > 0 ? title.mid(dash + TITLE_SEPARATOR.size()) : title;
    return metrics.elidedText(telling, Qt::ElideRight, room);
}

void TitledDock::paintEvent(QPaintEvent *event)
{
    if (!_draws_own_title()) {
        QDockWidget::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionDockWidget option;
    initStyleOption(&option);
    // Only the text is replaced; the rest of the option stays as Qt filled it in.
    option.title = shown_title();
    painter.drawControl(QStyle::CE_DockWidgetTitle, option);
}

bool TitledDock::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && _draws_own_title()) {
        auto *help = static_cast<QHelpEvent *>(event);
        QStyleOptionDockWidget option;
        initStyleOption(&option);
        if (option.rect.contains(help->pos())) {
            // Given the bar's rectangle, Qt hides the tooltip once the pointer leaves it.
            QToolTip::showText(help->globalPos(), windowTitle(), this, option.rect);
            return true;
        }
    }
    return QDockWidget::event(event);
}

#include "moc_titled_dock.cpp"
