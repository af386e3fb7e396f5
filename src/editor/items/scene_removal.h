#pragma once

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>

// Takes the scene's items out of it in the order given, the items they hold with them. Qt takes
// an item out of its area index under the bounds it reports at that moment, which for an item
// drawn from a record may have changed before the item could announce it (the record changes
// first, or an effect on its parent came and went): the item would stay filed under its former
// bounds, and the scene would read it there once freed. So the items leave through a plain
// list, and the index is built anew for those that stay, at the scene's next use of it.
inline void remove_items_through_fresh_index(QGraphicsScene &scene, const QList<QGraphicsItem *> &items)
{
    if (items.isEmpty())
        return;
    const bool indexed = scene.itemIndexMethod() == QGraphicsScene::BspTreeIndex;
    if (indexed)
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    for (QGraphicsItem *item : items) {
        if (item && item->scene() == &scene)
            scene.removeItem(item);
    }
    if (indexed)
        scene.setItemIndexMethod(QGraphicsScene::BspTreeIndex);
}
