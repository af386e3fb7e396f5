#pragma once

// Wheel and key input as the window system delivers it: it enters at the top-level window, which
// hands it on (the wheel to the widget under the pointer, giving that widget the wheel focus by
// its focus policy; a key to the focused widget, after the window's shortcuts had their turn).
// A wheel that a widget ignores goes on to its parents, as it does on screen.

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdlib>

// Turns the wheel over `at` in the widget, one event per notch; positive notches turn it away from
// the user (a page scrolls up, a step box steps up).
inline void turn_wheel(QWidget *widget, QPoint at, int notches)
{
    QWidget *top = widget->window();
    const QPoint in_window = widget->mapTo(top, at);
    const QPoint delta(0, notches > 0 ? 120 : -120);
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(QPointF(in_window), QPointF(widget->mapToGlobal(at)), QPoint(), delta, Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(top->windowHandle(), &event);
    }
}

// A key pressed in the window and held: the press, then `repeats` auto-repeated presses a few
// milliseconds apart (with an auto-repeated release before each when `releases_between`, as X11
// sends them). The key is still down afterwards.
inline void hold_key_down(QWidget *window, Qt::Key key, int repeats, bool releases_between)
{
    QWindow *handle = window->window()->windowHandle();
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, Qt::NoModifier);
    for (int i = 0; i < repeats; ++i) {
        QTest::qWait(5);
        if (releases_between)
            qt_handleKeyEvent(handle, QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        qt_handleKeyEvent(handle, QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    }
}

// The held key let go.
inline void release_key(QWidget *window, Qt::Key key)
{
    qt_handleKeyEvent(window->window()->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier);
}
