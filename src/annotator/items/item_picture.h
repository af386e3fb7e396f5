#pragma once

#include "annotator/items/draw_call.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPoint>
#include <QRectF>

#include <vector>

// What an annotation item drew (its shadow included), kept as device pixels for the device
// scale and turn it was drawn at, so that a frame that only pans, or a move of the item, shows
// it by one copy instead of drawing and blurring it anew. A few pictures are kept, the ones
// last used: the canvas and an export draw the same item at two scales, and a selected item
// looks otherwise. The pixels live in QPixmapCache, which bounds their memory: a picture it
// has dropped is drawn again. Interface thread only.
class ItemPicture
{
public:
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
    // caller's states that change the drawing, such as the selection) and these render hints;
    // false, with nothing painted, when there is none: the caller then paints through draw_new.
    bool show(QPainter *painter, int variant);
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
    };

    bool matches(
        const Picture &picture, const QTransform &device, qreal ratio, QPainter::RenderHints hints, int variant) const;

    std::vector<Picture> pictures_; // last used first
    qint64 max_pixels_ = MAX_PICTURE_PIXELS;
    int drawn_count_ = 0;
};
