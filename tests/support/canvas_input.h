#pragma once

// Mouse input on a canvas as the user gives it: events sent to the view's viewport, in its pixels.

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>

// A press, move or release at a viewport position; a move carries the held button, a release
// none.
inline void send_canvas_mouse(QGraphicsView *view, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// The same at the viewport pixel showing a scene point.
inline void send_canvas_mouse_at(QGraphicsView *view, QEvent::Type type, QPointF scene_point, Qt::MouseButton button)
{
    send_canvas_mouse(view, type, view->mapFromScene(scene_point), button);
}
