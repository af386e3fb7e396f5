#include "annotator/commands/ungroup_command.h"

#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QList>

UngroupCommand::UngroupCommand(const ItemCommandTarget &target, QGraphicsItem *group_to_ungroup)
    : target_(target)
{
    if (!is_qt_object_valid(group_to_ungroup))
        return;
    std::shared_ptr<AnnotationRecord> record = record_of_item(group_to_ungroup);
    if (!record || record->kind() != AnnotationKind::Group)
        return;
    group_id_ = annotation_record_id(*record);
    if (ProjectManager *project = target_.project) {
        if (auto current = item_commands::find_project_record(*project, group_id_))
            record = current;
    }
    saved_group_ = std::static_pointer_cast<GroupModel>(record)->deep_copy();
    for (const std::shared_ptr<AnnotationRecord> &member : saved_group_->child_models) {
        if (member)
            member_ids_ << annotation_record_id(*member);
    }
    group_depth_ = group_to_ungroup->zValue();
}

void UngroupCommand::execute()
{
    if (!saved_group_)
        throw CommandRefused(QStringLiteral("Aucun groupe à dégrouper"));
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    QGraphicsScene *scene = target_.scene;
    item_commands::require_project_records(*project, { group_id_ }, QStringLiteral("UngroupCommand"));
    // The members live in the group only; a copy of one elsewhere would be held twice.
    item_commands::require_not_top_level(*project, member_ids_, QStringLiteral("UngroupCommand"));

    if (const auto depth = item_commands::discard_items_for(scene, group_id_))
        group_depth_ = *depth;
    group_index_ = item_commands::project_record_index(*project, group_id_);
    item_commands::take_project_record(*project, group_id_);
    // The members take the group's place, in the list and on the canvas, in their group's
    // order; they only move out of it, so the links to them stay.
    QList<QGraphicsItem *> members;
    int place = group_index_;
    for (const std::shared_ptr<AnnotationRecord> &member : saved_group_->child_models) {
        if (!member)
            continue;
        const std::shared_ptr<AnnotationRecord> record = member->deep_copy();
        item_commands::insert_project_record(*project, record, place++);
        QGraphicsItem *item = item_commands::make_item(record, project);
        if (item && scene) {
            item->setZValue(group_depth_);
            scene->addItem(item);
            members << item;
        } else {
            delete item;
        }
    }
    item_commands::stack_as_listed(*project, scene);
    item_commands::select_only(scene, members);
}

void UngroupCommand::undo()
{
    if (!saved_group_)
        return;
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    QGraphicsScene *scene = target_.scene;

    item_commands::require_project_records(*project, member_ids_, QStringLiteral("UngroupCommand"));
    item_commands::require_absent_records(*project, { group_id_ }, QStringLiteral("UngroupCommand"));

    // The members only go back into their group: links to them stay.
    for (const QString &id : std::as_const(member_ids_)) {
        item_commands::take_project_record(*project, id);
        item_commands::discard_items_for(scene, id);
    }
    const std::shared_ptr<GroupModel> group = saved_group_->deep_copy();
    item_commands::insert_project_record(*project, group, group_index_);
    QGraphicsItem *item = item_commands::make_item(group, project);
    if (item && scene) {
        item->setZValue(group_depth_);
        scene->addItem(item);
        item_commands::stack_as_listed(*project, scene);
        item_commands::select_only(scene, { item });
    } else {
        delete item;
        if (scene)
            scene->clearSelection();
    }
}

QStringList UngroupCommand::touched_record_ids() const
{
    QStringList ids { group_id_ };
    ids << member_ids_;
    if (saved_group_)
        item_commands::append_referenced_ids(*saved_group_, ids);
    return ids;
}
