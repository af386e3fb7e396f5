#include "annotator/commands/change_z_order_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "project/project_manager.h"

#include <algorithm>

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

void ChangeZOrderCommand::execute()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    // Restacking the others alone would leave the history and the project apart.
    item_commands::require_project_records(*project, ids_, QStringLiteral("ChangeZOrderCommand"));
    RecordDocument &document = project->document();
    order_before_ = document.top_level_ids();
    QStringList order;
    if (bring_to_front_) {
        // The others first, in their order, then the moved ones in the order given.
        for (const QString &id : std::as_const(order_before_)) {
            if (!ids_.contains(id))
                order << id;
        }
        order << ids_;
    } else {
        // Each one given goes below the one before it: the last given ends lowest.
        QStringList moved = ids_;
        std::reverse(moved.begin(), moved.end());
        order = moved;
        for (const QString &id : std::as_const(order_before_)) {
            if (!ids_.contains(id))
                order << id;
        }
    }
    document.reorder_annotations(order, ids_);
}

void ChangeZOrderCommand::undo()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_project_records(*project, ids_, QStringLiteral("ChangeZOrderCommand"));
    project->document().reorder_annotations(order_before_, ids_);
}

QStringList ChangeZOrderCommand::touched_record_ids() const
{
    return ids_;
}
