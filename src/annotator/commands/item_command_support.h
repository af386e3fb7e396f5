#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class AnnotationRecord;
class ProjectManager;
class QGraphicsItem;
class QGraphicsScene;

// What the item commands share: records are found by id in the project, items by record id
// in the annotation scene, at every execute and undo, so that nothing survives a rebuild of
// the scene but ids and record copies. Interface thread only.
namespace item_commands {

// The project's record with this id, or null.
std::shared_ptr<AnnotationRecord> find_project_record(ProjectManager &project, const QString &record_id);
// Removes the project's record with this id through remove_annotation (which also cuts the
// ZPSO links to it). False when there is none.
bool remove_project_record(ProjectManager &project, const QString &record_id);
// The record with this id held by the project, in its list or inside a group, or null.
std::shared_ptr<AnnotationRecord> find_held_record(ProjectManager &project, const QString &record_id);
// Takes the project's record with this id out of the list without touching the links to it,
// for a record that lives on elsewhere (inside a group, or out of one). False when there is none.
bool take_project_record(ProjectManager &project, const QString &record_id);
// The place of the project's record with this id in the list, or -1.
int project_record_index(const ProjectManager &project, const QString &record_id);
// Id to place in the list of every record of the project's list (first place for an id), read
// once for a whole batch.
QHash<QString, int> project_record_places(const ProjectManager &project);
// Adds the record to the project (add_annotation) and moves it to `index` in the list (the end
// when the index lies past it), so an undo puts a record back where it stood.
void insert_project_record(ProjectManager &project, const std::shared_ptr<AnnotationRecord> &record, int index);
// The entries ordered by their former place in the project's list (their `index`), so that
// putting them back one by one with insert_project_record lands each where it stood.
template <class Entry> std::vector<const Entry *> by_former_place(const std::vector<Entry> &entries)
{
    std::vector<const Entry *> ordered;
    ordered.reserve(entries.size());
    for (const Entry &entry : entries)
        ordered.push_back(&entry);
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const Entry *a, const Entry *b) { return a->index < b->index; });
    return ordered;
}
// Every record id the project holds, group members at any depth included.
QSet<QString> held_record_ids(const ProjectManager &project);

// Ends a step whose records are not where the history left them (some gone, or already back):
// logs which command and why, then throws CommandRefused, so nothing is changed and the
// history keeps its entries as they are rather than acting on the records still there.
[[noreturn]] void refuse_out_of_step(const QString &command_name, const QString &reason);
// Refuses (as above) unless every id names a record of the project's list.
void require_project_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) unless the project holds every id, in its list or inside a group.
void require_held_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) when the project holds any of the ids, group members included.
void require_absent_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) when any of the ids names a record of the project's list itself: members
// that must live inside their group only.
void require_not_top_level(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);

// A new item for the record from the item factory, or null when its kind has none yet.
QGraphicsItem *make_item(const std::shared_ptr<AnnotationRecord> &record, ProjectManager *project);
// Takes every item of the scene showing this record id out of the scene and deletes it
// (group children go with their group). The depth of the first one, or none.
std::optional<double> discard_items_for(QGraphicsScene *scene, const QString &record_id);
// Takes the item out of its scene and deletes it; a dead item is left alone.
void discard_item(QGraphicsItem *item);

// Items of the scene at the annotation depths or above, group children included.
int count_annotation_items(QGraphicsScene *scene);
// The item and every descendant of it.
int count_with_descendants(const QGraphicsItem *item);
// One above the highest annotation depth, counting from 0.
double next_batch_depth(QGraphicsScene *scene);

// The stacking of the canvas and the order of the project's list are one order: a save and a
// reopen draw the records in list order, so what the canvas shows over what must be what the
// file keeps. The commands that move records inside the list keep both in step through these.
//
// Gives the top-level items new depths along the list when the canvas stacks them otherwise
// (records put back at former depths that no longer fit, ties among equal depths); depths
// that already follow the list are left as they are.
void stack_as_listed(const ProjectManager &project, QGraphicsScene *scene);
// The ids of the project's list, in list order.
QStringList project_record_ids(const ProjectManager &project);
// Moves the records with these ids, in this order, to the end of the list (or to its start);
// the others keep their order.
void move_project_records_to_edge(ProjectManager &project, const QStringList &record_ids, bool to_end);
// Puts the list's records in the order of these ids; records whose id is not named follow, in
// their order.
void reorder_project_records(ProjectManager &project, const QStringList &order);

// Clears the scene's selection, then selects the items in order.
void select_only(QGraphicsScene *scene, const QList<QGraphicsItem *> &items);

// The links of the ZPSO boxes that point at some of these records, taken before the records
// leave the project, so that putting the records back can put the links back as they were.
struct ZpsoLinks
{
    QString zpso_id;
    QStringList linked_probe_ids;
};
std::vector<ZpsoLinks> links_to(const ProjectManager &project, const QSet<QString> &record_ids);
// Writes the saved links back into the boxes still in the project and refreshes their items.
void restore_links(ProjectManager &project, QGraphicsScene *scene, const std::vector<ZpsoLinks> &links);
// Refreshes the items of these boxes, whose links were just cut: their colour follows the
// samples still linked.
void refresh_boxes(QGraphicsScene *scene, const std::vector<ZpsoLinks> &links);

// Adds to `ids` what a stored copy of the record names: its id, the ids it links to and, for a
// group, the same for every member at any depth.
void append_referenced_ids(const AnnotationRecord &record, QStringList &ids);
// Adds the text ids held by a field value (one text, or a list of texts) or by the "id" and
// "linked_probe_ids" keys of a property map.
void append_ids_in_value(const nlohmann::ordered_json &value, QStringList &ids);
void append_ids_in_links(const std::vector<ZpsoLinks> &links, QStringList &ids);

} // namespace item_commands
