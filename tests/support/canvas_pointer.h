#pragma once

#include "editor/canvas_view.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointF>

// A left-button mouse on a canvas, at scene points: presses, moves and releases reach the
// viewport as the user's mouse events would, through the view and its active tool.
struct CanvasPointer
{
    InteractiveGraphicsView &canvas;

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers mods)
    {
        const QPoint local = canvas.mapFromScene(at);
        QMouseEvent event(type, QPointF(local), canvas.viewport()->mapToGlobal(QPointF(local)), button, held, mods);
        QCoreApplication::sendEvent(canvas.viewport(), &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void move(QPointF at, bool held = true)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier); }
    void click(QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(at, mods);
        release(at);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, mods);
        move((from + to) / 2.0);
        move(to);
        release(to);
    }
};
