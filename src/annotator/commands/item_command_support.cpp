#include "annotator/commands/item_command_support.h"

#include "annotator/items/annotation_depths.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "foundation/command.h"
#include "foundation/logger.h"
#include "foundation/qt_safety.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

namespace item_commands {

std::shared_ptr<AnnotationRecord> find_project_record(ProjectManager &project, const QString &record_id)
{
    return project.annotation_index().find(record_id);
}

bool remove_project_record(ProjectManager &project, const QString &record_id)
{
    const std::shared_ptr<AnnotationRecord> record = find_project_record(project, record_id);
    if (!record)
        return false;
    project.remove_annotation(record);
    return true;
}

std::shared_ptr<AnnotationRecord> find_held_record(ProjectManager &project, const QString &record_id)
{
    if (std::shared_ptr<AnnotationRecord> top = find_project_record(project, record_id))
        return top;
    return ::find_held_record(project.annotations(), record_id);
}

bool take_project_record(ProjectManager &project, const QString &record_id)
{
    const int place = project_record_index(project, record_id);
    if (place < 0)
        return false;
    AnnotationList &records = project.annotations();
    records.erase(records.begin() + place);
    return true;
}

int project_record_index(const ProjectManager &project, const QString &record_id)
{
    return project.annotation_index().place_of(record_id);
}

void insert_project_record(ProjectManager &project, const std::shared_ptr<AnnotationRecord> &record, int index)
{
    project.add_annotation(record);
    AnnotationList &records = project.annotations();
    if (records.empty() || records.back() != record || index < 0 || std::size_t(index) >= records.size() - 1)
        return;
    std::rotate(records.begin() + index, records.end() - 1, records.end());
}

QSet<QString> held_record_ids(const ProjectManager &project)
{
    QSet<QString> ids;
    for (const std::shared_ptr<AnnotationRecord> &record : project.annotations()) {
        if (!record)
            continue;
        for (const QString &id : record_and_member_ids(*record))
            ids.insert(id);
    }
    return ids;
}

void refuse_out_of_step(const QString &command_name, const QString &reason)
{
    logger().warning(QStringLiteral("%1 : étape refusée, %2").arg(command_name, reason));
    throw CommandRefused(reason);
}

QHash<QString, int> project_record_places(const ProjectManager &project)
{
    QHash<QString, int> places;
    const AnnotationList &records = project.annotations();
    places.reserve(qsizetype(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i])
            continue;
        const QString id = annotation_record_id(*records[i]);
        if (!places.contains(id))
            places.insert(id, int(i));
    }
    return places;
}

void require_project_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    const QHash<QString, int> places = project_record_places(project);
    for (const QString &id : record_ids) {
        if (!places.contains(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
    }
}

void require_not_top_level(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    const QHash<QString, int> places = project_record_places(project);
    for (const QString &id : record_ids) {
        if (places.contains(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 est déjà hors de son groupe").arg(id));
    }
}

void require_held_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    const QSet<QString> held = held_record_ids(project);
    for (const QString &id : record_ids) {
        if (!held.contains(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 n'est plus dans le projet").arg(id));
    }
}

void require_absent_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name)
{
    const QSet<QString> held = held_record_ids(project);
    for (const QString &id : record_ids) {
        if (held.contains(id))
            refuse_out_of_step(command_name, QStringLiteral("l'objet %1 est déjà dans le projet").arg(id));
    }
}

QGraphicsItem *make_item(const std::shared_ptr<AnnotationRecord> &record, ProjectManager *project)
{
    return create_annotation_item(record, project);
}

void discard_item(QGraphicsItem *item)
{
    if (!is_qt_object_valid(item))
        return;
    if (QGraphicsScene *scene = item->scene())
        scene->removeItem(item);
    delete item;
}

std::optional<double> discard_items_for(QGraphicsScene *scene, const QString &record_id)
{
    if (!scene || record_id.isEmpty())
        return std::nullopt;
    std::optional<double> depth;
    // Top-level items only: a child with the id belongs to a group that owns it.
    QList<QGraphicsItem *> doomed = find_annotation_items(scene, record_id);
    doomed.removeIf([](const QGraphicsItem *item) { return item->parentItem() != nullptr; });
    for (QGraphicsItem *item : doomed) {
        if (!depth)
            depth = item->zValue();
        discard_item(item);
    }
    return depth;
}

int count_annotation_items(QGraphicsScene *scene)
{
    if (!scene)
        return 0;
    const QList<QGraphicsItem *> items = scene->items();
    return int(std::count_if(items.cbegin(), items.cend(),
        [](const QGraphicsItem *item) { return item->zValue() >= ANNOTATION_DEPTH_FLOOR; }));
}

int count_with_descendants(const QGraphicsItem *item)
{
    if (!item)
        return 0;
    int count = 1;
    for (const QGraphicsItem *child : item->childItems())
        count += count_with_descendants(child);
    return count;
}

double next_batch_depth(QGraphicsScene *scene)
{
    double highest = 0.0;
    if (scene) {
        for (const QGraphicsItem *item : scene->items()) {
            if (item->zValue() >= ANNOTATION_DEPTH_FLOOR)
                highest = std::max(highest, item->zValue());
        }
    }
    return highest + 1.0;
}

namespace {

// Top-level items showing a record, bottom first, as the canvas stacks them.
QList<QGraphicsItem *> stacked_record_items(QGraphicsScene *scene)
{
    QList<QGraphicsItem *> stacked;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (!item->parentItem() && item->zValue() >= ANNOTATION_DEPTH_FLOOR && record_of_item(item))
            stacked << item;
    }
    return stacked;
}

} // namespace

void stack_as_listed(const ProjectManager &project, QGraphicsScene *scene)
{
    if (!scene)
        return;
    const QList<QGraphicsItem *> stacked = stacked_record_items(scene);
    QHash<QString, QGraphicsItem *> by_id;
    for (QGraphicsItem *item : stacked) {
        const QString id = record_id_of_item(item);
        if (!by_id.contains(id))
            by_id.insert(id, item);
    }
    QList<QGraphicsItem *> listed;
    QSet<QGraphicsItem *> seen;
    for (const std::shared_ptr<AnnotationRecord> &record : project.annotations()) {
        QGraphicsItem *item = record ? by_id.value(annotation_record_id(*record)) : nullptr;
        if (item && !seen.contains(item)) {
            listed << item;
            seen.insert(item);
        }
    }
    QList<QGraphicsItem *> shown_in_list;
    for (QGraphicsItem *item : stacked) {
        if (seen.contains(item))
            shown_in_list << item;
    }
    if (shown_in_list == listed)
        return;
    double depth = 0.0;
    for (QGraphicsItem *item : std::as_const(listed))
        item->setZValue(depth += 1.0);
}

QStringList project_record_ids(const ProjectManager &project)
{
    QStringList ids;
    ids.reserve(qsizetype(project.annotations().size()));
    for (const std::shared_ptr<AnnotationRecord> &record : project.annotations())
        ids << (record ? annotation_record_id(*record) : QString());
    return ids;
}

namespace {

// Stable sort of the list by a rank per id; ids without one rank as `unranked`.
void sort_project_records(ProjectManager &project, const QHash<QString, int> &rank, int unranked)
{
    AnnotationList &records = project.annotations();
    std::stable_sort(records.begin(), records.end(),
        [&rank, unranked](const std::shared_ptr<AnnotationRecord> &a, const std::shared_ptr<AnnotationRecord> &b) {
            const int at_a = a ? rank.value(annotation_record_id(*a), unranked) : unranked;
            const int at_b = b ? rank.value(annotation_record_id(*b), unranked) : unranked;
            return at_a < at_b;
        });
}

} // namespace

void move_project_records_to_edge(ProjectManager &project, const QStringList &record_ids, bool to_end)
{
    QHash<QString, int> rank;
    for (qsizetype i = 0; i < record_ids.size(); ++i) {
        if (!rank.contains(record_ids[i]))
            rank.insert(record_ids[i], to_end ? int(i) + 1 : int(i) - int(record_ids.size()));
    }
    sort_project_records(project, rank, 0);
}

void reorder_project_records(ProjectManager &project, const QStringList &order)
{
    QHash<QString, int> rank;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!rank.contains(order[i]))
            rank.insert(order[i], int(i));
    }
    sort_project_records(project, rank, int(order.size()));
}

void select_only(QGraphicsScene *scene, const QList<QGraphicsItem *> &items)
{
    if (!scene)
        return;
    scene->clearSelection();
    for (QGraphicsItem *item : items) {
        if (is_qt_object_valid(item) && item->scene() == scene)
            item->setSelected(true);
    }
}

std::vector<ZpsoLinks> links_to(const ProjectManager &project, const QSet<QString> &record_ids)
{
    std::vector<ZpsoLinks> links;
    for (const std::shared_ptr<AnnotationRecord> &record : project.annotations()) {
        if (!record || record->kind() != AnnotationKind::Zpso)
            continue;
        const auto &box = static_cast<const ZPSOModel &>(*record);
        const bool touched = std::any_of(box.linked_probe_ids.cbegin(), box.linked_probe_ids.cend(),
            [&record_ids](const QString &id) { return record_ids.contains(id); });
        if (touched)
            links.push_back({ box.id, box.linked_probe_ids });
    }
    return links;
}

void restore_links(ProjectManager &project, QGraphicsScene *scene, const std::vector<ZpsoLinks> &links)
{
    for (const ZpsoLinks &saved : links) {
        const std::shared_ptr<AnnotationRecord> record = find_project_record(project, saved.zpso_id);
        if (!record || record->kind() != AnnotationKind::Zpso)
            continue;
        static_cast<ZPSOModel &>(*record).linked_probe_ids = saved.linked_probe_ids;
    }
    refresh_boxes(scene, links);
}

void refresh_boxes(QGraphicsScene *scene, const std::vector<ZpsoLinks> &links)
{
    for (const ZpsoLinks &box : links) {
        if (auto *item = annotation_item_of(find_annotation_item(scene, box.zpso_id)))
            item->update_from_model();
    }
}

void append_ids_in_value(const nlohmann::ordered_json &value, QStringList &ids)
{
    if (value.is_string()) {
        ids << QString::fromStdString(value.get<std::string>());
    } else if (value.is_array()) {
        for (const auto &element : value)
            append_ids_in_value(element, ids);
    } else if (value.is_object()) {
        for (const char *key : { "id", "linked_probe_ids" }) {
            if (const auto found = value.find(key); found != value.end())
                append_ids_in_value(*found, ids);
        }
    }
}

void append_referenced_ids(const AnnotationRecord &record, QStringList &ids)
{
    append_ids_in_value(record.get_field("id"), ids);
    append_ids_in_value(record.get_field("linked_probe_ids"), ids);
    if (record.kind() != AnnotationKind::Group)
        return;
    for (const auto &member : static_cast<const GroupModel &>(record).child_models) {
        if (member)
            append_referenced_ids(*member, ids);
    }
}

void append_ids_in_links(const std::vector<ZpsoLinks> &links, QStringList &ids)
{
    for (const ZpsoLinks &link : links)
        ids << link.zpso_id << link.linked_probe_ids;
}

} // namespace item_commands
