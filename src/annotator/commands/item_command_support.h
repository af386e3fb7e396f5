#pragma once

#include "editor/commands/step_refusal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

class AnnotationRecord;
class ProjectManager;
class QGraphicsItem;
class QGraphicsScene;
class RecordDocument;

// What the item commands share. A command changes records only, through the project's document,
// by record id; the scene follows the document on its own (AnnotationSceneSync), so a command
// never makes, removes, restacks or hides an item, and nothing it keeps outlives a rebuild of the
// scene but ids and record copies. Interface thread only.
namespace item_commands {

// The project's top-level record with this id, or null.
std::shared_ptr<AnnotationRecord> find_project_record(ProjectManager &project, const QString &record_id);
// The record with this id held by the project, in its list or inside a group, or null.
std::shared_ptr<AnnotationRecord> find_held_record(ProjectManager &project, const QString &record_id);
// The place of the project's top-level record with this id in the list, or -1.
int project_record_index(const ProjectManager &project, const QString &record_id);
// The entries ordered by their former place in the project's list (their `index`), so that
// putting them back one by one at those places lands each where it stood.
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

// Refuses (refuse_out_of_step) unless every id names a record of the project's list.
void require_project_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) unless the project holds every id, in its list or inside a group.
void require_held_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) when the project holds any of the ids, group members included.
void require_absent_records(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);
// Refuses (as above) when any of the ids names a record of the project's list itself: members
// that must live inside their group only.
void require_not_top_level(const ProjectManager &project, const QStringList &record_ids, const QString &command_name);

// Items of the scene at the annotation depths or above, group children included.
int count_annotation_items(QGraphicsScene *scene);
// How many items the record brings to the scene: itself and, for a group, every member.
int item_count_of(const AnnotationRecord &record);

// Clears the scene's selection, then selects the items in order, telling the scene's listeners
// once for the whole selection.
void select_only(QGraphicsScene *scene, const QList<QGraphicsItem *> &items);
// The same with the items showing these top-level records, found by id.
void select_records(QGraphicsScene *scene, const QStringList &record_ids);

// Adds to `ids` what a stored copy of the record names: its id, the ids it links to, its layer
// and, for a group, the same for every member at any depth.
void append_referenced_ids(const AnnotationRecord &record, QStringList &ids);
// The same for every stored copy, in order; null entries name nothing.
QStringList referenced_ids(const std::vector<std::shared_ptr<AnnotationRecord>> &records);
// Adds the text ids held by a field value (one text, or a list of texts) or by the "id",
// "linked_probe_ids" and "layer_id" keys of a property map.
void append_ids_in_value(const nlohmann::ordered_json &value, QStringList &ids);

} // namespace item_commands
