#include "annotator/commands/update_properties_command.h"

#include "annotator/annotator_tab.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "foundation/toast_notification.h"
#include "project/annotation_limits.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/mark_layout.h"
#include "project/project_manager.h"
#include "project/record_links.h"

namespace update_properties_detail {

// Whether writing the map would change the record: each known field compared after the
// record's own conversion.
bool would_change(const Record &record, const PropertyChanges &map)
{
    const std::shared_ptr<Record> written = record.copy_with(map);
    return written && !written->equals(record);
}

// The members of a group, at any depth, that take a layer with it.
void append_member_ids(const AnnotationRecord &record, QStringList &ids)
{
    if (record.kind() != AnnotationKind::Group)
        return;
    for (const auto &member : static_cast<const GroupModel &>(record).child_models) {
        if (!member)
            continue;
        ids << annotation_record_id(*member);
        append_member_ids(*member, ids);
    }
}

} // namespace update_properties_detail

UpdatePropertiesCommand::UpdatePropertiesCommand(const ItemCommandTarget &target,
    const QList<QGraphicsItem *> &items_to_update, std::vector<PropertyChanges> new_props_list)
    : target_(target)
{
    for (qsizetype i = 0; i < items_to_update.size(); ++i) {
        QGraphicsItem *item = items_to_update[i];
        const QString id = is_qt_object_valid(item) ? record_id_of_item(item) : QString();
        ids_ << id;
        const bool has_map = std::size_t(i) < new_props_list.size() && new_props_list[std::size_t(i)].is_object();
        if (!id.isEmpty() && has_map)
            writes_.push_back({ id, new_props_list[std::size_t(i)] });
    }
}

void UpdatePropertiesCommand::spread_group_layers()
{
    // A group and its members share their layer: a group moved to a layer takes them along, in
    // the same entry, so they hide, go and come out of the group with it.
    ProjectManager *project = target_.project;
    if (!project)
        return;
    std::vector<Write> spread;
    for (const Write &write : writes_) {
        const auto layer = write.changes.find("layer_id");
        const auto record = project->document().find(write.id);
        if (layer == write.changes.end() || !record)
            continue;
        QStringList members;
        update_properties_detail::append_member_ids(*record, members);
        for (const QString &member : std::as_const(members))
            spread.push_back({ member, PropertyChanges { { "layer_id", *layer } } });
    }
    writes_.insert(writes_.end(), spread.begin(), spread.end());
}

void UpdatePropertiesCommand::keep_tips_clear()
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    // Laid out once, at the first execute: the entry then undoes and redoes the very tips.
    for (Write &write : writes_) {
        if (const auto record = project->document().find(write.id))
            write.changes = mark_layout::with_tips_clear(*record, std::move(write.changes));
    }
}

bool UpdatePropertiesCommand::changes_anything() const
{
    ProjectManager *project = target_.project;
    if (!project)
        return false;
    for (const Write &write : writes_) {
        if (auto record = project->document().find(write.id))
            if (update_properties_detail::would_change(*record, write.changes))
                return true;
    }
    return false;
}

QStringList UpdatePropertiesCommand::edited_ids() const
{
    QStringList ids;
    for (const Write &write : writes_)
        ids << write.id;
    return ids;
}

void UpdatePropertiesCommand::require_records() const
{
    if (ProjectManager *project = target_.project)
        item_commands::require_held_records(*project, edited_ids(), QStringLiteral("UpdatePropertiesCommand"));
}

void UpdatePropertiesCommand::refuse(const QString &message) const
{
    logger().warning(message);
    if (target_.toasts)
        target_.toasts->show_warning(message, target_.window);
    throw CommandRefused(message);
}

void UpdatePropertiesCommand::refuse_what_the_reader_would_not_take() const
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    for (const Write &write : writes_) {
        const auto record = project->document().find(write.id);
        if (!record)
            continue;
        // The reader's own field table: a value a reopen would refuse, losing the whole record.
        if (const std::optional<QString> why = record_layer::edit_refusal(*record, write.changes))
            refuse(QStringLiteral("Modification refusée\u00a0: %1").arg(*why));
        const auto written = record->copy_with(write.changes);
        if (const std::optional<QString> why = written ? annotation_limits::limit_violation(*written) : std::nullopt)
            refuse(QStringLiteral("Modification refusée\u00a0: %1").arg(*why));
    }
}

void UpdatePropertiesCommand::leave_derived_fields()
{
    // A probe's colour and result follow its linked samples and a box's colour its samples'
    // results: the document writes them with the change that causes them, so an edit of them
    // would be taken back at once. They are left out; an edit of nothing else changes nothing.
    ProjectManager *project = target_.project;
    if (!project)
        return;
    for (Write &write : writes_) {
        const auto record = project->document().find(write.id);
        if (!record)
            continue;
        for (const QString &field : record_links::derived_fields(*record))
            write.changes.erase(field.toStdString());
    }
}

void UpdatePropertiesCommand::execute()
{
    if (!executed_once_) {
        leave_derived_fields();
        spread_group_layers();
        keep_tips_clear();
        if (!changes_anything())
            throw CommandRefused(QStringLiteral("Aucune propriété modifiée"));
        refuse_what_the_reader_would_not_take();
    }
    require_records();
    executed_once_ = true;

    ProjectManager *project = target_.project;
    snapshots_.clear();
    snapshots_.reserve(writes_.size());
    for (const Write &write : writes_) {
        PropertyChanges snapshot = PropertyChanges::object();
        if (const auto record = project ? project->document().find(write.id) : nullptr) {
            for (auto it = write.changes.begin(); it != write.changes.end(); ++it) {
                if (record->has_field(it.key()))
                    snapshot[it.key()] = record->get_field(it.key());
            }
        }
        snapshots_.push_back({ write.id, std::move(snapshot) });
    }
    apply(writes_);
}

void UpdatePropertiesCommand::undo()
{
    require_records();
    apply(snapshots_);
}

void UpdatePropertiesCommand::apply(const std::vector<Write> &writes)
{
    ProjectManager *project = target_.project;
    int processed = 0;
    if (project) {
        RecordDocument &document = project->document();
        RecordDocument::Batch batch(document);
        // In reverse for the undo would be the same: each write names other fields or records.
        for (const Write &write : writes) {
            if (document.find(write.id)) {
                document.update_fields(write.id, write.changes);
                ++processed;
            }
        }
    }
    if (!ids_.isEmpty())
        announce();
    if (processed == 0)
        logger().warning(QStringLiteral("UpdatePropertiesCommand: Aucun item valide à traiter"));
}

void UpdatePropertiesCommand::announce()
{
    if (target_.tab)
        emit target_.tab->selection_or_tool_changed();
}

QStringList UpdatePropertiesCommand::touched_record_ids() const
{
    QStringList ids = ids_;
    for (const auto *writes : { &writes_, &snapshots_ }) {
        for (const Write &write : *writes) {
            ids << write.id;
            item_commands::append_ids_in_value(write.changes, ids);
        }
    }
    return ids;
}
