#pragma once

#include "foundation/json.h"
#include "project/project_state.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <optional>

class ProjectManager;

// The clipboard's text forms of annotation and plan records, and the records a paste builds
// from them. No widget, scene or history here: the clipboard service and the duplicate put
// these pieces together.
namespace clipboard_records {

inline constexpr const char ANNOTATION_KEY[] = "app_clipboard_v1";
inline constexpr const char PLAN_KEY[] = "app_clipboard_plan_v1";
// How far a paste that is not in place moves the copies, on both axes.
inline constexpr double PASTE_OFFSET = 20.0;

// {"app_clipboard_v1": [tagged dump, ...]}: each record carries its kind under `type`, so a
// lead letter pastes as a lead letter whatever its colour.
QString annotation_clipboard_text(const AnnotationList &records);
// {"app_clipboard_plan_v1": [dump, ...]}; plan dumps carry their `type` already.
QString plan_clipboard_text(const PlanObjectList &records);

// The array under the key, when the text is a JSON object (of bounded size and nesting) that
// holds one; anything else answers none, without a message.
std::optional<Json> read_clipboard_array(const QString &text, const char *key);

// The annotation kind a clipboard map describes: its `type` tag when it names one, else
// inferred from the keys it holds (untagged dumps). None: the map is dropped.
std::optional<std::string> annotation_tag_for_map(const Json &map);

// New annotation records from the array, in order: new ids (group members too, at every
// depth), the target layer (group members too), shifted by `offset` on both axes, samples and
// probes numbered after the project's records in the order of the numbers they were copied
// with. A link stays on a record the project holds, follows a record copied along to its copy,
// and goes otherwise; made labels follow (record_links::relink_incoming). Raises
// RecordValidationError for a map that does not fit its kind and NumberingLimitError; nothing
// is added to the project either way.
AnnotationList build_pasted_annotations(
    const Json &array, const QString &layer_id, double offset, ProjectManager &project_manager);

// Duplicates of annotation records, in order: new ids (group members too, at every depth),
// the same layer and links, moved `dx` to the right (groups stay), numbered as a paste is.
// Raises RecordValidationError and NumberingLimitError; nothing is added to the project.
AnnotationList build_duplicated_annotations(const AnnotationList &records, double dx, ProjectManager &project_manager);

// New plan records from the array, in order: new ids, shifted by `offset` on both axes.
// Maps without a known `type` are dropped; those that fail to build are dropped with a
// warning in the log.
PlanObjectList build_pasted_plan_records(const Json &array, double offset);

// Gives every sample and probe of the list, group members included, the next number of its
// type, counting the project's records, in the order of the numbers they hold, so copies of
// one batch follow each other as the copied records did. A probe whose label is made from its
// links ("SV: 1, 2") keeps it. Raises NumberingLimitError.
void number_new_records(AnnotationList &records, ProjectManager &project_manager);

// Fresh ids for a group's members and their own members, at every depth, in the map form;
// `copies`, when given, receives each former id with the id that replaced it.
void renew_member_ids(Json &map, QHash<QString, QString> *copies);

} // namespace clipboard_records
