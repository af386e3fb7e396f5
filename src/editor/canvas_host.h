#pragma once

#include <QList>
#include <QPointF>

class QGraphicsItem;
class QImage;
class QKeyEvent;
class QString;

// What a canvas asks of the window it treats as its main window (and, for drops, of its
// top-level window). Every answer has a do-nothing default, so a host offers only its parts.
class CanvasHost
{
public:
    virtual ~CanvasHost() = default;

    // The pointer's scene position, after every move outside a pan (the status bar's "X, Y").
    virtual void canvas_cursor_position_changed(const QPointF &) { }
    // The zoom in per cent, after every wheel step and before the first repaint after any other
    // change of the scale, a fit included (the status bar's "Zoom").
    virtual void canvas_zoom_changed(double) { }
    // A key that reached the canvas, offered to the window's shortcut manager before the view
    // handles it. True when the key was handled; then the view does nothing more with it.
    virtual bool canvas_offer_key(QKeyEvent *) { return false; }
    // A right press at the items whose shape holds the pointer, before a pan may start. True
    // consumes the press (no pan, no tool): a press on a lead letter restarts the lettering.
    virtual bool canvas_right_press_on_items(const QList<QGraphicsItem *> &) { return false; }
    // An image dropped on a canvas, already converted to RGBA and not null, to become the
    // project's background. True when it was taken; false leaves the drop to Qt.
    virtual bool canvas_image_dropped(const QImage &) { return false; }
    // An image file dropped on a canvas, not read yet: the host reads and decodes it (the photo
    // loader's road, off the interface thread) and tells a refusal itself. True when the drop
    // was dealt with (replaced, refused with a box, or kept out by the user).
    virtual bool canvas_image_file_dropped(const QString &) { return false; }
};
