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
}

void UngroupCommand::execute()
{
    if (!saved_group_)
        throw CommandRefused(QStringLiteral("Aucun groupe à dégrouper"));
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_project_records(*project, { group_id_ }, QStringLiteral("UngroupCommand"));
    // The members live in the group only; a copy of one elsewhere would be held twice.
    item_commands::require_not_top_level(*project, member_ids_, QStringLiteral("UngroupCommand"));

    group_index_ = item_commands::project_record_index(*project, group_id_);
    order_before_ = project->document().top_level_ids();
    // The members take the group's place, in the list and on the canvas, in their group's
    // order; they only move out of it, so the links to them stay.
    {
        RecordDocument &document = project->document();
        RecordDocument::Batch batch(document);
        document.take_annotation(group_id_);
        int place = group_index_;
        for (const std::shared_ptr<AnnotationRecord> &member : saved_group_->child_models) {
            if (member)
                document.insert_annotation(member->deep_copy(), place++);
        }
    }
    item_commands::select_records(target_.scene, member_ids_);
}

void UngroupCommand::undo()
{
    if (!saved_group_)
        return;
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    item_commands::require_project_records(*project, member_ids_, QStringLiteral("UngroupCommand"));
    item_commands::require_absent_records(*project, { group_id_ }, QStringLiteral("UngroupCommand"));

    // The members only go back into their group: links to them stay.
    {
        RecordDocument &document = project->document();
        RecordDocument::Batch batch(document);
        document.take_annotations(member_ids_);
        document.insert_annotation(saved_group_->deep_copy(), group_index_);
        // Records that left below it since (a layer removed) moved the place up.
        document.reorder_annotations(order_before_, { group_id_ });
    }
    item_commands::select_records(target_.scene, { group_id_ });
}

QStringList UngroupCommand::touched_record_ids() const
{
    QStringList ids { group_id_ };
    ids << member_ids_;
    if (saved_group_)
        item_commands::append_referenced_ids(*saved_group_, ids);
    return ids;
}
