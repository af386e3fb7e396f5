#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPolygonF>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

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

// A record of one kind, and a change of it made in place, as the document makes it, that takes
// the record's drawing far within its former bounds.
template <class Record> struct InPlaceChange
{
    const char *name;
    std::function<std::shared_ptr<Record>()> make;
    std::function<void(Record &)> change;
};

// One row per change, named after it, by its index in the list.
template <class Record> void add_in_place_change_rows(const std::vector<InPlaceChange<Record>> &changes)
{
    QTest::addColumn<int>("kind");
    for (int i = 0; i < int(changes.size()); ++i)
        QTest::newRow(changes[std::size_t(i)].name) << i;
}

// A record changes before its item hears of it. The item `make_item` gives for the record,
// filed in an indexed scene, keeps the bounds the scene filed it under while the change writes
// the record, takes new ones when `follow` has it follow the record, and leaves the scene's
// index whole when removed.
template <class Record, class MakeItem, class Follow>
void check_in_place_change(const InPlaceChange<Record> &c, MakeItem make_item, Follow follow)
{
    const std::shared_ptr<Record> record = c.make();
    const std::unique_ptr<QGraphicsItem> item(make_item(record));
    QVERIFY(item);
    IndexedScene indexed;
    indexed.scene.addItem(item.get());
    indexed.index();
    const QRectF filed = item->sceneBoundingRect();
    c.change(*record);
    QCOMPARE(item->sceneBoundingRect(), filed);
    follow(item.get());
    QVERIFY(item->sceneBoundingRect() != filed);
    indexed.index();
    indexed.scene.removeItem(item.get());
    QVERIFY(!indexed.finds(item.get()));
}
