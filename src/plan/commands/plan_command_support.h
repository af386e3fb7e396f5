#pragma once

#include "project/project_state.h"

#include <QSet>
#include <QString>

#include <memory>

class PlanDrawerTab;
class PlanRecord;
class QGraphicsItem;
class QGraphicsScene;

// What the plan commands share. A command keeps records and ids only: at every execute and
// undo it finds the list entry and the live item of a record by the record's id, so nothing it
// holds is lost when the plan scene is rebuilt. Interface thread only.
namespace plan_commands {

// The tab the command works on; StaleObjectError once the tab is gone.
PlanDrawerTab &live_tab(PlanDrawerTab *tab);

// The position of the first entry of the list with this id, or -1.
int index_of_record(const PlanObjectList &records, const QString &record_id);
// Removes the first entry with this id; false when there is none.
bool remove_record(PlanObjectList &records, const QString &record_id);
// Takes the first item of the scene that shows this id out of the scene and deletes it; false
// when there is none.
bool discard_live_item(QGraphicsScene *scene, const QString &record_id);
// Builds the record's item with the tab's factory and adds it on top of the plan; null (and
// nothing added) for a kind the factory does not know.
QGraphicsItem *add_item_for(PlanDrawerTab &tab, const std::shared_ptr<PlanRecord> &record);

// Builds the items of the records with these ids that the scene does not show, each stacked
// where its record stands in the plan list: under the item of the next record that shows one.
// One pass over the scene and one over the list, whatever the number of records.
void add_items_in_list_order(PlanDrawerTab &tab, const QSet<QString> &record_ids);

// The items the scene limit counts: everything at depth -97 or above (plan items, a room's
// label, the grid lines, tool previews), not the reference image.
int count_limited_items(QGraphicsScene *scene);

} // namespace plan_commands
