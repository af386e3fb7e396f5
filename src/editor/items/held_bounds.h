#pragma once

#include <QRectF>

// The bounds an item reports to its scene, held between the moments it takes new ones. Read
// anew at every call from a record that changes before its item hears of it, they would change
// before the item could tell the scene, which files the item in its area index under them and
// takes it out under those it reports then.
class HeldBounds
{
public:
    const QRectF &rect() const { return rect_; }
    // Holds `bounds`; when they differ from those held, calls `announce` first (the item's
    // prepareGeometryChange), while the scene still files the item under the old ones.
    template <class Announce> void take(const QRectF &bounds, Announce &&announce)
    {
        if (bounds == rect_)
            return;
        announce();
        rect_ = bounds;
    }

private:
    QRectF rect_;
};
