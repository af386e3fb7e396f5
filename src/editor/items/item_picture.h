#pragma once

#include "editor/items/draw_call.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPoint>
#include <QRectF>

#include <optional>
#include <vector>

// What an annotation item drew (its shadow included), kept as device pixels for the device
// scale and turn it was drawn at, so that a frame that only pans, or a move of the item, shows
// it by one copy instead of drawing and blurring it anew. A few pictures are kept, the ones
// last used: the canvas and an export draw the same item at two scales, and a selected item
// looks otherwise. On a direct-paint device (an export, DirectPaintScope) nothing is kept or
// shown from the kept pictures: the item paints itself. The pixels live in QPixmapCache, which
// bounds their memory: a picture it has dropped is drawn again. Interface thread only.
class ItemPicture
{
public:
    // A frame painted while the zoom of a canvas settles. While one is open, a picture kept for
    // another scale of the same turn stands in, scaled (shrunk without smoothing), for one not
    // drawn yet at the painter's scale: a zoom step then costs a copy per mark, not a drawing
    // and a blur of each (the shadow meanwhile reaches a pixel or two more or less than its
    // own, a shrunk mark's edges a little rougher). Exact pictures are still drawn while the
    // frame's budget of drawing time lasts, and at least one per frame when the budget is not
    // zero, so that the frames that follow converge on the exact look; where stand-ins showed is
    // noted for the canvas to paint again. Stand-ins show only on the frame's own device:
    // outside a frame, or on any other device (an export, another view's render, an effect's
    // offscreen picture), every picture is exact. Interface thread only.
    class SettlingFrame
    {
    public:
        SettlingFrame(const QPaintDevice *device, double exact_budget_ms);
        ~SettlingFrame();
        SettlingFrame(const SettlingFrame &) = delete;
        SettlingFrame &operator=(const SettlingFrame &) = delete;

        // Where stand-ins showed, in the logical pixels of the frame's device.
        const std::vector<QRect> &stand_ins() const { return stand_ins_; }
        int stand_in_count() const { return int(stand_ins_.size()); }
        int exact_count() const { return exact_count_; }

    private:
        friend class ItemPicture;
        static SettlingFrame *open_;

        bool may_draw_exact() const;

        const QPaintDevice *device_;
        qint64 budget_ns_;
        qint64 spent_ns_ = 0;
        int exact_count_ = 0;
        std::vector<QRect> stand_ins_;
        SettlingFrame *outer_;
    };

    // Device pixels a picture may hold at most by default; a larger drawing (an item seen very
    // close) is painted directly at every frame.
    static constexpr int MAX_PICTURE_PIXELS = 2048 * 2048;
    static constexpr std::size_t KEPT_PICTURES = 4;
    // What QPixmapCache may hold at least, in kB: the pictures of a few thousand marks.
    static constexpr int PIXMAP_CACHE_KB = 128 * 1024;

    ItemPicture() = default;
    ItemPicture(const ItemPicture &) = delete;
    ItemPicture &operator=(const ItemPicture &) = delete;
    ~ItemPicture();

    // Shows the kept picture drawn for the painter's device scale and turn, this `variant` (the
    // caller's states that change the drawing, such as the selection) and these render hints,
    // or in a SettlingFrame one that stands in for it; false, with nothing painted, when there
    // is none: the caller then paints through draw_new.
    bool show(QPainter *painter, int variant);
    // In a SettlingFrame that may draw no exact picture now, an item with none to stand in for
    // it (one never drawn yet, which a zoom out brings into view) is painted plainly by its
    // caller, without what makes it costly (its shadow), and the place is noted as a stand-in's
    // for the frames that follow: true when the caller should. `bounds` and `reach` as for
    // draw_new. Call it when show() answered false.
    bool stands_in_plainly(QPainter *painter, const QRectF &bounds, int reach);
    // Paints what `draw` paints in the painter's current frame into a new picture and shows it
    // (directly, keeping nothing, when it would be too large). `bounds` holds the drawing in
    // that frame, up to `reach` device pixels past it.
    void draw_new(QPainter *painter, const QRectF &bounds, int reach, int variant, DrawCall draw);
    // Forgets every picture: the item will look otherwise.
    void drop();
    // Drawings above this many device pixels are painted directly: an area drawn from its
    // outline costs less than copying a picture as large as the area.
    void set_max_pixels(qint64 pixels) { max_pixels_ = pixels; }

    // How many pictures are kept, and how many were drawn since the item was made (for tests).
    int kept_count() const { return int(pictures_.size()); }
    int drawn_count() const { return drawn_count_; }

private:
    struct Picture
    {
        QPixmapCache::Key key;
        qreal m11 = 1, m12 = 0, m21 = 0, m22 = 1;
        qreal ratio = 1;
        QPainter::RenderHints hints;
        int variant = 0;
        // The picture's top-left corner from the device pixel holding the item's origin.
        QPoint offset;
        // Where in that pixel the origin stood.
        QPointF fraction;
    };

    // A kept picture of another scale, placed for the device.
    struct StandIn
    {
        QPixmap pixels;
        QTransform placed;
        QRectF shown;
        bool shrunk = false; // drawn at a larger scale than the device's
    };

    bool matches(
        const Picture &picture, const QTransform &device, qreal ratio, QPainter::RenderHints hints, int variant) const;
    std::optional<StandIn> find_stand_in(
        const QTransform &device, qreal ratio, QPainter::RenderHints hints, int variant);

    std::vector<Picture> pictures_; // last used first
    qint64 max_pixels_ = MAX_PICTURE_PIXELS;
    int drawn_count_ = 0;
    // show() left the drawing to draw_new where a stand-in could have shown.
    bool replacing_stand_in_ = false;
};
