/*
 * Two side docks are built on one scrollable base that holds a single content widget. Swapping the
 * content detaches the old widget without destroying it and, where the dock asks for it, raises
 * the minimum width to fit the new one. Showing a dock starts a fade, unless one is already
 * running. The properties dock also reports its docked width after each resize and, on its first
 * show with an opening width pending, asks the main window for that width once.
 */
#include "shell/dock_widgets.h"

#include <QEasingCurve>
#include <QLayoutItem>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

ScrollableContentDock::ScrollableContentDock(const QString &title, QWidget *parent)
    : TitledDock(title, parent)
{
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    scroll_area = new QScrollArea(this);
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll_area);
    content_layout = new QVBoxLayout(inner);
    content_layout->setContentsMargins(0, 0, 0, 0);
    scroll_area->setWidget(inner);
    setWidget(scroll_area);
    connect(this, &QDockWidget::visibilityChanged, this, &ScrollableContentDock::_on_visibility_changed);
}

void ScrollableContentDock::set_content_widget(QWidget *widget)
{
    // takeAt() hands the layout item over, so it is deleted here; deleting it leaves the widget
    // alone. The widget is hidden first because one without a parent counts as a window of its
    // own.
    while (content_layout->count() > 0) {
        QLayoutItem *item = content_layout->takeAt(0);
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
        }
        delete item;
    }
    if (!widget)
        return;
    content_layout->addWidget(widget);
    widget->show();
    if (fit_content_width) {
        // The style sheet's fonts and paddings count in the size hint only once the widget is
        // polished. With a hint of 180, a bar of 12 and no frame, needed is 192: a minimum of 170
        // rises to 192, and a narrower content shown later leaves it there.
        widget->ensurePolished();
        const int needed = widget->sizeHint().width() + scroll_area->verticalScrollBar()->sizeHint().width()
            + 2 * scroll_area->frameWidth();
        if (needed > minimumWidth())
            setMinimumWidth(needed);
    }
}

QWidget *ScrollableContentDock::content_widget() const
{
    QLayoutItem *item = content_layout->count() > 0 ? content_layout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

void ScrollableContentDock::_on_visibility_changed(bool visible)
{
    if (!visible)
        return;
    if (fade_animation && fade_animation->state() == QAbstractAnimation::Running)
        return;
    // Window opacity only acts on a floating dock; a docked one simply shows.
    setWindowOpacity(0.0);
    auto *animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(FADE_MS);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation deletes itself when it stops, which empties this QPointer, so the test above
    // never reads a dead object.
    fade_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

ToolsDockWidget::ToolsDockWidget(const QString &title, QWidget *parent)
    : ScrollableContentDock(title, parent)
{
    setObjectName(QStringLiteral("ToolsDock"));
    fit_content_width = true;
}

PropertiesDockWidget::PropertiesDockWidget(const QString &title, QWidget *parent)
    : ScrollableContentDock(title, parent)
{
    setObjectName(QStringLiteral("PropertiesDock"));
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void PropertiesDockWidget::resizeEvent(QResizeEvent *event)
{
    QDockWidget::resizeEvent(event);
    if (isFloating())
        return;
    // Provisional widths given by the window's layout are reported too; opening_width_pending() is
    // still true for those that come before the first show.
    emit widthChanged(event->size().width());
}

void PropertiesDockWidget::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    // An opening width of 320 is requested at the first show and leaves 0 behind, so later shows
    // stop here. A dock that is floating at that first show uses the width up without applying it.
    if (opening_width_ <= 0)
        return;
    // The window's first layout on screen has placed the dock: it asks for its width now (the
    // layout applies it at its next pass, before any later request), and every width after that
    // is the user's.
    const int width = std::exchange(opening_width_, 0);
    if (auto *window = qobject_cast<QMainWindow *>(parentWidget()); window && !isFloating())
        window->resizeDocks({ this }, { width }, Qt::Horizontal);
}

#include "moc_dock_widgets.cpp"
