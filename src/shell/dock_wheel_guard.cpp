#include "shell/dock_wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace {

// What WheelFocus adds to StrongFocus.
constexpr int WHEEL_FOCUS_BIT = Qt::WheelFocus & ~Qt::StrongFocus;

bool takes_the_wheel(const QWidget *widget)
{
    // A scroll bar is how the page scrolls: it always takes the wheel.
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
        || (qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget));
}

bool holds_focus(const QWidget *field)
{
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == field || field->isAncestorOf(focused));
}

QWidget *top_level_of(const QObject *window_handle)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window_handle)
            return top;
    }
    return nullptr;
}

} // namespace

DockWheelGuard::DockWheelGuard(QMainWindow *window)
    : QObject(window)
    , window_(window)
{
    qApp->installEventFilter(this);
}

DockWheelGuard::~DockWheelGuard()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QWidget *DockWheelGuard::_dock_field_at(QWidget *widget) const
{
    QWidget *field = nullptr;
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (!field && takes_the_wheel(w))
            field = w;
        // A floating dock is a window of its own but still the main window's child.
        if (auto *dock = qobject_cast<QDockWidget *>(w))
            return dock->parentWidget() == window_ ? field : nullptr;
        // A popup (a combo box's list) scrolls itself.
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

bool DockWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    if (watched->isWindowType()) {
        _stop_wheel_focus(watched, static_cast<QWheelEvent *>(event)->position());
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !takes_the_wheel(widget) || _dock_field_at(widget) != widget || holds_focus(widget))
        return false;
    // Ignored, the wheel goes on to the field's parents and so to the page's scroll area.
    event->ignore();
    return true;
}

void DockWheelGuard::_stop_wheel_focus(QObject *window_handle, const QPointF &position) const
{
    QWidget *top = top_level_of(window_handle);
    QWidget *under = top ? top->childAt(position.toPoint()) : nullptr;
    QWidget *field = under ? _dock_field_at(under) : nullptr;
    if (!field || holds_focus(field))
        return;
    for (QWidget *w = under; w; w = w->parentWidget()) {
        if (w->focusPolicy() & WHEEL_FOCUS_BIT)
            w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() & ~WHEEL_FOCUS_BIT));
        if (w == field)
            break;
    }
}

#include "moc_dock_wheel_guard.cpp"
