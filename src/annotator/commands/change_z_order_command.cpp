#include "annotator/commands/change_z_order_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "project/project_manager.h"

#include <QGraphicsScene>
#include <QSet>

#include <algorithm>
#include <limits>

ChangeZOrderCommand::ChangeZOrderCommand(
    const ItemCommandTarget &target, const QList<QGraphicsItem *> &items, bool bring_to_front)
    : target_(target)
    , bring_to_front_(bring_to_front)
{
    for (QGraphicsItem *item : items) {
        const QString id = is_qt_object_valid(item) ? record_id_of_item(item) : QString();
        if (!id.isEmpty() && !ids_.contains(id))
            ids_ << id;
    }
}

QList<QGraphicsItem *> ChangeZOrderCommand::live_items() const
{
    QGraphicsScene *scene = target_.scene;
    QList<QGraphicsItem *> items;
    for (const QString &id : ids_) {
        QGraphicsItem *item = find_annotation_item(scene, id);
        // Restacking the others alone would leave the history and the scene apart.
        if (!item)
            item_commands::refuse_out_of_step(
                QStringLiteral("ChangeZOrderCommand"), QStringLiteral("l'objet %1 n'est plus affiché").arg(id));
        items << item;
    }
    return items;
}

void ChangeZOrderCommand::execute()
{
    const QList<QGraphicsItem *> items = live_items();
    QGraphicsScene *scene = target_.scene;
    const QSet<QGraphicsItem *> moving(items.cbegin(), items.cend());
    bool any_other = false;
    double highest = 0.0;
    double lowest = std::numeric_limits<double>::max();
    for (QGraphicsItem *other : scene->items()) {
        if (moving.contains(other) || other->zValue() < ANNOTATION_DEPTH_FLOOR)
            continue;
        any_other = true;
        highest = std::max(highest, other->zValue());
        lowest = std::min(lowest, other->zValue());
    }
    if (!any_other)
        lowest = 0.0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QGraphicsItem *item = items[i];
        const QString id = record_id_of_item(item);
        if (!depths_before_.contains(id))
            depths_before_.insert(id, item->zValue());
        const double depth
            = bring_to_front_ ? highest + 1.0 + double(i) : std::max(ANNOTATION_DEPTH_FLOOR, lowest - 1.0 - double(i));
        item->setZValue(depth);
    }
    if (ProjectManager *project = target_.project) {
        order_before_ = item_commands::project_record_ids(*project);
        // Bottom to top, as the depths above stack them.
        QStringList moved = ids_;
        if (!bring_to_front_)
            std::reverse(moved.begin(), moved.end());
        item_commands::move_project_records_to_edge(*project, moved, bring_to_front_);
        item_commands::stack_as_listed(*project, scene);
    }
}

void ChangeZOrderCommand::undo()
{
    for (QGraphicsItem *item : live_items()) {
        const auto found = depths_before_.constFind(record_id_of_item(item));
        if (found != depths_before_.constEnd())
            item->setZValue(found.value());
    }
    if (ProjectManager *project = target_.project) {
        item_commands::reorder_project_records(*project, order_before_);
        item_commands::stack_as_listed(*project, target_.scene);
    }
}

QStringList ChangeZOrderCommand::touched_record_ids() const
{
    return ids_;
}
