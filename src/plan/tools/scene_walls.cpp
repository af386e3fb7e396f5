#include "plan/tools/scene_walls.h"

#include "plan/items/plan_wall_item.h"
#include "plan/tools/wall_snapping.h"

QList<QLineF> scene_wall_lines(QGraphicsScene *scene)
{
    QList<QLineF> walls;
    if (!scene)
        return walls;
    const QList<QGraphicsItem *> items = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        // Thousands of items: the stock items (grid lines, aids, the reference image) are told
        // apart by their type before any cast.
        if (item->type() < QGraphicsItem::UserType)
            continue;
        if (const auto *wall = dynamic_cast<WallItem *>(item)) {
            const auto [p1, p2] = wall->line_points();
            walls << QLineF(p1, p2);
        }
    }
    return walls;
}

const QList<QLineF> &SceneWalls::lines(QGraphicsScene *scene)
{
    read_if_changed(scene);
    return lines_;
}

const QList<QPointF> &SceneWalls::endpoints(QGraphicsScene *scene)
{
    read_if_changed(scene);
    return endpoints_;
}

void SceneWalls::forget()
{
    read_ = false;
    scene_ = nullptr;
    lines_ = {};
    endpoints_ = {};
}

void SceneWalls::read_if_changed(QGraphicsScene *scene)
{
    // A scene that died, and another made at its address, read as another scene.
    if (read_ && scene_ == scene && serial_ == WallItem::walls_serial())
        return;
    lines_ = scene_wall_lines(scene);
    endpoints_ = wall_endpoints(lines_);
    scene_ = scene;
    serial_ = WallItem::walls_serial();
    read_ = true;
}
