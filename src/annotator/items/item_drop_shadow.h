#pragma once

#include "editor/items/draw_call.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class LayerSink;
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
// that frame) holds it; only the part the painter's device can show is blurred.
// The caller then paints the item itself over it. The steps of Qt's filter on the drawing's
// alpha alone: within a level or two of paint_drop_shadow_as_effect, at a fraction of its cost.
void paint_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw);
// The shadow and the drawing over it, the drawing painted once: into a picture whose alpha,
// moved, is the silhouette, then laid down whole. Within a level of paint_drop_shadow followed
// by `draw`, at about half the cost: where the picture could change the look (a group opacity,
// a clip, an offset of a fraction of a pixel) it paints those two instead.
void paint_with_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw);
// On a device whose layers another thread lays (LayerSink): what `draw` paints drawn here, once,
// into a picture of its own, handed to the sink, which lays it (over its shadow when `style` is
// given, made as paint_with_drop_shadow makes it) in its turn. False, with nothing drawn, where
// one picture could change the look or a plain one would be larger than MAX_PLAIN_LAYER_PIXELS:
// the caller then paints directly, once the sink has laid all it took before.
inline constexpr qint64 MAX_PLAIN_LAYER_PIXELS = 4 * 1024 * 1024;
bool hand_over_layer(QPainter *painter, const QRectF &bounds, const DropShadowStyle *style, DrawCall draw, LayerSink &sink);
// The same shadow as Qt's drop-shadow effect made it, on full colour pictures: the reference
// the shadow above is held to.
void paint_drop_shadow_as_effect(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw);

// What the items paint their shadow with: paint_drop_shadow. Test hook: a test puts the
// effect's own in its place to hold the two side by side (null restores paint_drop_shadow).
using ShadowPainter = void (*)(QPainter *, const QRectF &, const DropShadowStyle &, DrawCall);
void set_shadow_painter(ShadowPainter painter);
ShadowPainter shadow_painter();
