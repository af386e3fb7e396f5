#include "plan/tools/scene_walls.h"

#include "plan/items/plan_wall_item.h"

#include <QGraphicsScene>

QList<QLineF> scene_wall_lines(QGraphicsScene *scene)
{
    QList<QLineF> walls;
    if (!scene)
        return walls;
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        // Runs at every pointer move over thousands of items: the stock items (grid lines,
        // aids, the reference image) are told apart by their type before any cast.
        if (item->type() < QGraphicsItem::UserType)
            continue;
        if (const auto *wall = dynamic_cast<WallItem *>(item)) {
            const auto [p1, p2] = wall->line_points();
            walls << QLineF(p1, p2);
        }
    }
    return walls;
}
