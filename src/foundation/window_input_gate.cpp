/*
 * Filters the events of the whole application from construction until open() or destruction, and
 * swallows those that are user input meant for one window. eventFilter first asks is_input about
 * the event's type, then belongs_to_window about its receiver, so painting and timers go through.
 * A close request is only noted, and open() replays it.
 */
#include "foundation/window_input_gate.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

namespace {

bool is_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

} // namespace

WindowInputGate::WindowInputGate(QWidget *window, QWidget *spared)
    : window_(window ? window->window() : nullptr)
    , spared_(spared)
{
    // Installed on the application because a filter on the window would not see the events sent to
    // its child widgets.
    if (qApp)
        qApp->installEventFilter(this);
}

WindowInputGate::~WindowInputGate()
{
    open();
}

void WindowInputGate::open()
{
    // Makes a second call harmless, such as the destructor's after an explicit open().
    if (!closed_)
        return;
    closed_ = false;
    if (qApp)
        qApp->removeEventFilter(this);
    if (close_held_ && window_) {
        close_held_ = false;
        // The close waits for the event loop, so it does not run inside the caller. The lambda
        // holds the window's guarded pointer and not the gate, which may be destroyed by then.
        QTimer::singleShot(0, window_.data(), [window = window_] {
            if (window)
                window->close();
        });
    }
}

bool WindowInputGate::belongs_to_window(QObject *receiver) const
{
    QWidget *widget = qobject_cast<QWidget *>(receiver);
    if (!widget) {
        // A shortcut reaches its action or QShortcut, not a widget.
        if (const auto *action = qobject_cast<QAction *>(receiver)) {
            // One action can sit in several menus and bars; a single one in the window is enough.
            for (QObject *user : action->associatedObjects()) {
                if (belongs_to_window(user))
                    return true;
            }
            return false;
        }
        if (const auto *shortcut = qobject_cast<QShortcut *>(receiver))
            return belongs_to_window(shortcut->parent());
        return false;
    }
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // Tested before window_, because climbing on from a spared child of the window would reach
        // the window and block it.
        if (spared_ && w == spared_)
            return false;
        if (w == window_)
            return true;
        // A window of its own (a question) takes its input; the window's menus do not.
        if (w->isWindow() && !qobject_cast<QMenu *>(w))
            return false;
    }
    return false;
}

bool WindowInputGate::eventFilter(QObject *watched, QEvent *event)
{
    if (!closed_ || !window_)
        return false;
    if (event->type() == QEvent::Close && watched == window_) {
        close_held_ = true;
        // An ignored close event tells Qt to keep the window open.
        event->ignore();
        return true;
    }
    if (is_input(event->type()) && belongs_to_window(watched)) {
        // Accepted as well as filtered: Qt offers unaccepted key and mouse events to the parent
        // widget next.
        event->accept();
        return true;
    }
    return false;
}

#include "moc_window_input_gate.cpp"
