#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPolygonF>

// A scene whose area index is cut into many cells: small items spread over 2000 x 2000, and the
// index brought up to date at every look-up. An item filed under bounds other than those it
// reports when it leaves stays in the cells of the former ones, where a look-up finds it.
struct IndexedScene
{
    static constexpr QRectF AREA { 0, 0, 2000, 2000 };

    QGraphicsScene scene { AREA };

    IndexedScene()
    {
        for (int i = 0; i < 64; ++i)
            scene.addRect(QRectF(31.0 * (i % 8) * 8, 31.0 * (i / 8) * 8, 4, 4));
        index();
    }
    // Any look-up files the items that wait for the index.
    void index() { scene.items(QRectF(0, 0, 1, 1)); }
    // Whether a look-up over the whole area, and well past it, still finds the item.
    bool finds(QGraphicsItem *item)
    {
        return scene.items(QPolygonF(AREA.adjusted(-1000, -1000, 1000, 1000))).contains(item);
    }
};
