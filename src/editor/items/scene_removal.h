#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>

// Takes the items out of the scene in the order given, the items they hold with them; `staying`
// is how many items of the same kind stay. The scene's area index finds each item under the
// bounds it was filed under, since our items hold their bounds until they have told the scene
// of a change (the item bases' hold_bounds): a few items leave it one by one, as Qt takes them.
// When most of a large scene goes at once, the items leave through a plain list and the index is
// built anew for those that stay, at the scene's next use of it: for thousands of items that
// costs no more than taking each out of the index's cells, and varies less.
inline void remove_items_from_scene(QGraphicsScene &scene, const QList<QGraphicsItem *> &items, qsizetype staying)
{
    constexpr qsizetype BULK_REMOVAL = 500;
    if (items.isEmpty())
        return;
    const bool bulk = scene.itemIndexMethod() == QGraphicsScene::BspTreeIndex && items.size() >= BULK_REMOVAL
        && items.size() > staying;
    if (bulk)
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    for (QGraphicsItem *item : items) {
        if (item && item->scene() == &scene)
            scene.removeItem(item);
    }
    if (bulk)
        scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
}
