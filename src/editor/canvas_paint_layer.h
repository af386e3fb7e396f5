#pragma once

#include "editor/zoom_settling.h"

class QGraphicsItem;
class QPainter;
class QPaintEvent;
class QStyleOptionGraphicsItem;

// A way of painting a canvas's frames other than item by item, plugged into the canvas
// (InteractiveGraphicsView::set_paint_layer): the annotation canvas shows its settled marks from
// one kept picture. The canvas offers it every frame first and paints its items as usual where
// it declines. Interface thread only.
class CanvasPaintLayer
{
public:
    virtual ~CanvasPaintLayer() = default;

    // A frame of the canvas; `settling` while a zoom settles. True when the layer painted the
    // whole frame; false, with nothing painted, to let the canvas paint its items.
    virtual bool paint_frame(QPaintEvent *event, bool settling) = 0;
    // The canvas painted a steady frame of its own, the layer having declined it.
    virtual void note_plain_frame() = 0;
    // The canvas was restyled: what the layer keeps shows the old look.
    virtual void restyled() = 0;
    // While the layer draws its own picture through the canvas's render: the canvas then leaves
    // out its background and foreground and hands the items to draw_items.
    virtual bool drawing_own_picture() const = 0;
    // The items of a render while drawing_own_picture(); draws those of the layer through
    // InteractiveGraphicsView::draw_items_plainly.
    virtual void draw_items(
        QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
        = 0;
    // Between the frames of a settling zoom: draws part of the picture for the new zoom
    // (ZoomSettling's refiner).
    virtual ZoomSettling::Refined refine() = 0;
};
