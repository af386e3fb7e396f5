#pragma once

#include "editor/items/draw_call.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// The drop shadow of an annotation item, as Qt's drop-shadow effect draws it: the item's
// drawing in one colour, moved by the offset, blurred by the radius, under the item, all in
// device pixels (the same few pixels whatever the zoom). The item draws it itself from its own
// paint, so that it can be kept in the item's picture (ItemPicture) instead of being redrawn
// and blurred at every frame as the effect did.
struct DropShadowStyle
{
    double blur_radius = 0.0;
    QColor color;
    QPointF offset;

    // How far the shadow reaches past the drawing, in device pixels.
    int reach() const;
};

// The shadows of the item kinds: marks, shapes and logos; texts and lead letters.
inline constexpr DropShadowStyle MARK_DROP_SHADOW { 8.0, QColor(0, 0, 0, 100), QPointF(2.0, 2.0) };
inline constexpr DropShadowStyle TEXT_DROP_SHADOW { 5.0, QColor(0, 0, 0, 80), QPointF(1.0, 1.0) };

// Paints the shadow of what `draw` paints in the painter's current frame, where `bounds` (in
// that frame) holds it; only the part the painter's device can show is blurred. The caller
// then paints the item itself over it.
void paint_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw);
