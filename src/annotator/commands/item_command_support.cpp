/*
 * Looks up, checks, counts and selects records and items by id for the commands that edit a
 * project. The lookups and the require functions ask the project's document; a check refuses at
 * the first offending id, so a command runs its checks before its first change. Selection goes
 * from ids to scene items in select_records, then through select_only, which swaps the whole
 * selection under one signal. The id gathering walks records and group members down to their JSON
 * values, appending to one list.
 */
#include "annotator/commands/item_command_support.h"

#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QSignalBlocker>

namespace item_commands {

std::shared_ptr<AnnotationRecord> find_project_record(ProjectManager &project, const QString &record_id)
{
    return project.document().find_top_level(record_id);
}

std::shared_ptr<AnnotationRecord> find_held_record(ProjectManager &project, const QString &record_id)
{
    return project.document().find(record_id);
}

int project_record_index(const ProjectManager &project, const QString &record_id)
{
    return project.document().place_of(record_id);
}

void require_project_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    for (const QString &id : record_ids) {
        if (!project.document().holds_top_level(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
    }
}

void require_not_top_level(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    // An id the project does not hold at all passes here too; require_held_records covers that
    // case.
    for (const QString &id : record_ids) {
        if (project.document().holds_top_level(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 est déjà hors de son groupe").arg(id));
    }
}

void require_held_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    for (const QString &id : record_ids) {
        if (!project.document().holds(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
    }
}

void require_absent_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    for (const QString &id : record_ids) {
        if (project.document().holds(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 est déjà dans le projet").arg(id));
    }
}

int count_annotation_items(QGraphicsScene *scene)
{
    if (!scene)
        return 0;
    // The scene lists child items beside their parents, and each is judged by its own depth value.
    const QList<QGraphicsItem *> items = scene->items();
    return int(std::count_if(items.cbegin(), items.cend(),
        [](const QGraphicsItem *item) { return item->zValue() >= ANNOTATION_DEPTH_FLOOR; }));
}

int item_count_of(const AnnotationRecord &record)
{
    // A group of two marks and a nested group holding one mark gives 1 + 1 + 1 + (1 + 1) = 5; null
    // members add nothing.
    int count = 1;
    if (record.kind() == AnnotationKind::Group) {
        for (const auto &member : static_cast<const GroupModel &>(record).child_models) {
            if (member)
                count += item_count_of(*member);
        }
    }
    return count;
}

void select_only(QGraphicsScene *scene, const QList<QGraphicsItem *> &items)
{
    if (!scene)
        return;
    const QList<QGraphicsItem *> before = scene->selectedItems();
    {
        // Without this, the clear and each setSelected could notify listeners of a half-made
        // selection. The inner block ends before the emit below, which would otherwise be silenced
        // too.
        const QSignalBlocker quiet(scene);
        scene->clearSelection();
        for (QGraphicsItem *item : items) {
            if (is_qt_object_valid(item) && item->scene() == scene)
                item->setSelected(true);
        }
    }
    // Selecting again what was already the whole selection, such as one item alone, stays silent.
    if (scene->selectedItems() != before)
        emit scene->selectionChanged();
}

void select_records(QGraphicsScene *scene, const QStringList &record_ids)
{
    QList<QGraphicsItem *> items;
    items.reserve(record_ids.size());
    for (const QString &id : record_ids) {
        for (QGraphicsItem *item : find_annotation_items(scene, id)) {
            // Only the first parentless item found for an id is taken. An id without one is
            // skipped, so if none is found the selection ends up empty.
            if (!item->parentItem()) {
                items << item;
                break;
            }
        }
    }
    select_only(scene, items);
}

void append_ids_in_value(const nlohmann::ordered_json &value, QStringList &ids)
{
    if (value.is_string()) {
        ids << QString::fromStdString(value.get<std::string>());
    } else if (value.is_array()) {
        for (const auto &element : value)
            append_ids_in_value(element, ids);
    } else if (value.is_object()) {
        // Other keys are ignored: {"id": "a", "layer_id": "L", "linked_probe_ids": ["b", "c"]}
        // appends a, b, c, L, in the order of this key list. Numbers and nulls append nothing.
        for (const char *key : { "id", "linked_probe_ids", "layer_id" }) {
            if (const auto found = value.find(key); found != value.end())
                append_ids_in_value(*found, ids);
        }
    }
}

// Repeats are kept: two members on one layer append its id twice.
void append_referenced_ids(const AnnotationRecord &record, QStringList &ids)
{
    append_ids_in_value(record.get_field("id"), ids);
    append_ids_in_value(record.get_field("linked_probe_ids"), ids);
    // A step that would put a record back on a layer needs that layer.
    append_ids_in_value(record.get_field("layer_id"), ids);
    if (record.kind() != AnnotationKind::Group)
        return;
    for (const auto &member : static_cast<const GroupModel &>(record).child_models) {
        if (member)
            append_referenced_ids(*member, ids);
    }
}

QStringList referenced_ids(const std::vector<std::shared_ptr<AnnotationRecord>> &records)
{
    QStringList ids;
    for (const auto &record : records) {
        if (record)
            append_referenced_ids(*record, ids);
    }
    return ids;
}

} // namespace item_commands
