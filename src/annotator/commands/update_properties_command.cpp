#include "annotator/commands/update_properties_command.h"

#include "annotator/annotator_tab.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/logger.h"
#include "foundation/toast_notification.h"
#include "project/annotation_limits.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/project_manager.h"

#include <QGraphicsScene>

#include <QHash>

namespace update_properties_detail {

void write_fields(Record &record, const PropertyChanges &map)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (record.has_field(it.key()))
            record.set_field(it.key(), it.value());
    }
}

// Whether writing the map would change the record: each known field compared after the
// record's own conversion.
bool would_change(const Record &record, const PropertyChanges &map)
{
    const std::shared_ptr<Record> written = record.copy_with(map);
    return written && !written->equals(record);
}

} // namespace update_properties_detail

UpdatePropertiesCommand::UpdatePropertiesCommand(const ItemCommandTarget &target,
    const QList<QGraphicsItem *> &items_to_update, std::vector<PropertyChanges> new_props_list)
    : target_(target)
    , new_props_list_(std::move(new_props_list))
{
    for (QGraphicsItem *item : items_to_update)
        ids_ << (is_qt_object_valid(item) ? record_id_of_item(item) : QString());
}

bool UpdatePropertiesCommand::changes_anything() const
{
    QGraphicsScene *scene = target_.scene;
    ProjectManager *project = target_.project;
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        if (size_t(i) >= new_props_list_.size() || !new_props_list_[size_t(i)].is_object() || ids_[i].isEmpty())
            continue;
        const PropertyChanges &map = new_props_list_[size_t(i)];
        if (auto *item = annotation_item_of(find_annotation_item(scene, ids_[i]))) {
            if (update_properties_detail::would_change(*item->model(), map))
                return true;
        }
        if (project) {
            if (auto record = item_commands::find_held_record(*project, ids_[i]))
                if (update_properties_detail::would_change(*record, map))
                    return true;
        }
    }
    return false;
}

QStringList UpdatePropertiesCommand::edited_ids() const
{
    QStringList ids;
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        if (size_t(i) < new_props_list_.size() && new_props_list_[size_t(i)].is_object() && !ids_[i].isEmpty())
            ids << ids_[i];
    }
    return ids;
}

void UpdatePropertiesCommand::require_records() const
{
    if (ProjectManager *project = target_.project)
        item_commands::require_held_records(*project, edited_ids(), QStringLiteral("UpdatePropertiesCommand"));
}

void UpdatePropertiesCommand::refuse_beyond_limits() const
{
    ProjectManager *project = target_.project;
    if (!project)
        return;
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        if (size_t(i) >= new_props_list_.size() || !new_props_list_[size_t(i)].is_object() || ids_[i].isEmpty())
            continue;
        const auto record = item_commands::find_held_record(*project, ids_[i]);
        const auto written = record ? record->copy_with(new_props_list_[size_t(i)]) : nullptr;
        const std::optional<QString> why = written ? annotation_limits::limit_violation(*written) : std::nullopt;
        if (!why)
            continue;
        const QString message = QStringLiteral("Modification refusée\u00a0: %1").arg(*why);
        logger().warning(message);
        if (target_.toasts)
            target_.toasts->show_warning(message, target_.window);
        throw CommandRefused(message);
    }
}

void UpdatePropertiesCommand::execute()
{
    if (!executed_once_ && !changes_anything())
        throw CommandRefused(QStringLiteral("Aucune propriété modifiée"));
    if (!executed_once_)
        refuse_beyond_limits();
    require_records();
    executed_once_ = true;

    QGraphicsScene *scene = target_.scene;
    ProjectManager *project = target_.project;
    snapshots_.assign(size_t(ids_.size()), PropertyChanges::object());
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        if (size_t(i) >= new_props_list_.size() || !new_props_list_[size_t(i)].is_object() || ids_[i].isEmpty())
            continue;
        std::shared_ptr<Record> source;
        if (auto *item = annotation_item_of(find_annotation_item(scene, ids_[i])))
            source = item->model();
        else if (project)
            source = item_commands::find_held_record(*project, ids_[i]);
        if (!source)
            continue;
        PropertyChanges &snapshot = snapshots_[size_t(i)];
        const PropertyChanges &map = new_props_list_[size_t(i)];
        for (auto it = map.begin(); it != map.end(); ++it)
            snapshot[it.key()] = source->get_field(it.key()); // null for a field it lacks
    }
    apply(new_props_list_);
}

void UpdatePropertiesCommand::undo()
{
    require_records();
    apply(snapshots_);
}

bool UpdatePropertiesCommand::apply(const std::vector<PropertyChanges> &maps)
{
    QGraphicsScene *scene = target_.scene;
    ProjectManager *project = target_.project;
    // Group members too: a grouped sample takes its result like any other.
    QHash<QString, std::shared_ptr<AnnotationRecord>> project_records;
    if (project) {
        for_each_held_record(
            project->annotations(), [&project_records](const std::shared_ptr<AnnotationRecord> &record) {
                const QString id = annotation_record_id(*record);
                if (!project_records.contains(id))
                    project_records.insert(id, record);
            });
    }
    int processed = 0;
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        if (size_t(i) >= maps.size() || !maps[size_t(i)].is_object() || ids_[i].isEmpty())
            continue;
        const PropertyChanges &map = maps[size_t(i)];
        auto *item = annotation_item_of(find_annotation_item(scene, ids_[i]));
        if (item)
            update_properties_detail::write_fields(*item->model(), map);
        // Also without an item: the record is the truth, the scene only shows it.
        const auto found = project_records.find(ids_[i]);
        if (found != project_records.end() && (!item || found.value() != item->model()))
            update_properties_detail::write_fields(*found.value(), map);
        if (item && is_qt_object_valid(item->graphics_item())) {
            item->update_from_model();
            ++processed;
        }
    }
    if (!ids_.isEmpty())
        announce();
    if (processed == 0)
        logger().warning(QStringLiteral("UpdatePropertiesCommand: Aucun item valide à traiter"));
    return processed > 0;
}

void UpdatePropertiesCommand::announce()
{
    if (target_.tab)
        emit target_.tab->selection_or_tool_changed();
}

QStringList UpdatePropertiesCommand::touched_record_ids() const
{
    QStringList ids = ids_;
    for (const auto *maps : { &new_props_list_, &snapshots_ }) {
        for (const PropertyChanges &changes : *maps)
            item_commands::append_ids_in_value(changes, ids);
    }
    return ids;
}
