#include "annotator/commands/group_command.h"

#include "annotator/commands/item_command_support.h"

#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "foundation/stale_object_error.h"
#include "foundation/toast_notification.h"
#include "project/annotation_models.h"
#include "project/layer_record.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSet>

#include <algorithm>

GroupCommand::GroupCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_group)
    : target_(target)
{
    ProjectManager *project = target_.project;
    QSet<QString> seen;
    for (QGraphicsItem *item : items_to_group) {
        if (!is_qt_object_valid(item))
            continue;
        std::shared_ptr<AnnotationRecord> record = record_of_item(item);
        if (!record)
            continue;
        const QString id = annotation_record_id(*record);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // The project's record is the truth when the item shows an older copy.
        if (project) {
            if (auto current = item_commands::find_project_record(*project, id))
                record = current;
        }
        members_.push_back({ id, record->deep_copy() });
    }
}

void GroupCommand::refuse(const QString &message)
{
    logger().warning(message);
    if (target_.toasts)
        target_.toasts->show_warning(message, target_.window);
    throw CommandRefused(message);
}

void GroupCommand::execute()
{
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    if (members_.empty())
        refuse(QStringLiteral("Aucun objet à grouper"));

    order_before_ = project->document().top_level_ids();
    // All places first: taking one member out moves the later ones up.
    for (Member &member : members_)
        member.index = item_commands::project_record_index(*project, member.id);
    std::shared_ptr<GroupModel> group;
    if (made_group_) {
        group = made_group_->deep_copy();
    } else {
        // Members in the order they are stacked, whatever the order they were chosen in, so
        // the grouping changes nothing of what is drawn over what among them.
        std::stable_sort(
            members_.begin(), members_.end(), [](const Member &a, const Member &b) { return a.index < b.index; });
        // The group is built before anything changes, so a refused grouping leaves no trace.
        MemberList children;
        for (const Member &member : members_)
            children.push_back(member.saved->deep_copy());
        try {
            group = GroupModel::from_members(std::move(children));
        } catch (const RecordValidationError &) {
            refuse(QStringLiteral("Les lettres Plomb et les ZPSO ne peuvent pas être groupées"));
        }
        group->layer_id = shared_layer_of(members_);
        // The members share their group's layer, so that hiding, merging or removing it acts on
        // the group whole; their own layers come back with them when the grouping is undone.
        set_members_layer(*group, group->layer_id);
    }
    QStringList member_ids;
    for (const Member &member : members_)
        member_ids << member.id;
    item_commands::require_project_records(*project, member_ids, QStringLiteral("GroupCommand"));
    item_commands::require_absent_records(*project, { group->id }, QStringLiteral("GroupCommand"));

    // The group takes the place of its topmost member, in the list and on the canvas; the
    // members only move into it, so they keep their ids and every link to them.
    const Member *topmost = &members_.front();
    for (const Member &member : members_) {
        if (member.index > topmost->index)
            topmost = &member;
    }
    if (!made_group_)
        made_group_ = group->deep_copy();
    {
        RecordDocument &document = project->document();
        RecordDocument::Batch batch(document);
        document.take_annotations(member_ids);
        document.insert_annotation(group, topmost->index - int(members_.size()) + 1);
    }
    group_id_ = group->id;
    item_commands::select_records(target_.scene, { group_id_ });
}

void GroupCommand::set_members_layer(GroupModel &group, const QString &layer_id)
{
    for (const std::shared_ptr<AnnotationRecord> &member : group.child_models) {
        if (!member)
            continue;
        member->set_field("layer_id", layer_id.toStdString());
        if (member->kind() == AnnotationKind::Group)
            set_members_layer(static_cast<GroupModel &>(*member), layer_id);
    }
}

QString GroupCommand::shared_layer_of(const std::vector<Member> &members)
{
    // Hiding or removing the members' layer must act on their group too.
    const QString first = annotation_record_layer_id(*members.front().saved);
    for (const Member &member : members) {
        if (annotation_record_layer_id(*member.saved) != first)
            return QString::fromLatin1(LayerRecord::DEFAULT_ID);
    }
    return first.isEmpty() ? QString::fromLatin1(LayerRecord::DEFAULT_ID) : first;
}

void GroupCommand::undo()
{
    if (group_id_.isEmpty())
        return;
    ProjectManager *project = target_.project;
    if (!project)
        throw StaleObjectError(QStringLiteral("Projet absent"));
    QStringList member_ids;
    for (const Member &member : members_)
        member_ids << member.id;
    item_commands::require_project_records(*project, { group_id_ }, QStringLiteral("GroupCommand"));
    // The members live in the group only; a copy of one at the top level would be held twice.
    item_commands::require_not_top_level(*project, member_ids, QStringLiteral("GroupCommand"));

    // The members come out of the group as they went in: the links to them stay.
    {
        RecordDocument &document = project->document();
        RecordDocument::Batch batch(document);
        document.take_annotation(group_id_);
        // In the order they stood, so each lands at its former place.
        for (const Member *member : item_commands::by_former_place(members_))
            document.insert_annotation(member->saved->deep_copy(), member->index);
        // Records that left below them since (a layer removed) moved the places up.
        document.reorder_annotations(order_before_, member_ids);
    }
    item_commands::select_records(target_.scene, member_ids);
}

QStringList GroupCommand::touched_record_ids() const
{
    QStringList ids { group_id_ };
    for (const Member &member : members_) {
        ids << member.id;
        if (member.saved)
            item_commands::append_referenced_ids(*member.saved, ids);
    }
    return ids;
}
