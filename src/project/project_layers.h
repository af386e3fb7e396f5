#pragma once

#include "project/layer_record.h"
#include "project/probe_report.h"
#include "project/project_state.h"

#include <QString>
#include <QStringList>

#include <memory>

class AnnotationModel;
class ProjectManager;
class RecordDocument;

// The operations on a project's annotation and layer lists that the commands, the layer
// panel and the asbestos results use. They touch no graphics item, emit nothing, record
// nothing in the history and do not mark the project unsaved: the caller refreshes the
// interface. LayerService offers them for one manager.
namespace project_layers {

void add_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record);
// Removes the first record equal to the given one (same kind, same fields); nothing when
// there is none.
void remove_annotation(ProjectManager &project_manager, const std::shared_ptr<AnnotationRecord> &record);
// Points into the manager's layers; valid until that list changes. Null when absent.
const LayerRecord *find_layer_by_id(const ProjectManager &project_manager, const QString &layer_id);
// Removes the layers of that id and every record of that layer at any depth (an empty
// layer_id counts as "default"): top-level records with their members, and members of other
// layers' groups, a group emptied so going too. The links to every removed record are dropped,
// as a deletion drops them. One batch of changes.
void remove_layer_and_contents(ProjectManager &project_manager, const QString &layer_id);
// The same on a document of its own.
void remove_layer_and_contents(RecordDocument &document, const QString &layer_id);
// The ids of every record that remove_layer_and_contents takes out of the project: the records
// of that layer at any depth, their members, and the groups it empties.
QStringList record_ids_in_layer(const ProjectManager &project_manager, const QString &layer_id);
// The ids of the records that name that layer, at any depth, in walk order.
QStringList records_naming_layer(const ProjectManager &project_manager, const QString &layer_id);
// One row per sample or probe held, group members included, sorted by type text (by character codes), then
// by the natural order of the label.
ProbeReport get_probes_for_report(const ProjectManager &project_manager);
// Name of the smallest top-level zone that holds the record's start point, or "N/A".
QString _find_zone_for_probe(const ProjectManager &project_manager, const AnnotationModel &probe);

// The layer a record belongs to: its layer_id, or "default" when that is empty.
QString layer_of(const AnnotationRecord &record);

} // namespace project_layers
