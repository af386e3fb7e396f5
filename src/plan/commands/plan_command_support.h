#pragma once

#include "project/project_state.h"

#include <QString>

class PlanDrawerTab;
class QGraphicsScene;
class RecordDocument;

// What the plan commands share. A command keeps records and ids only and changes records only,
// through the project's document; the plan scene follows the document (PlanSceneSync), so
// nothing a command holds is lost when the plan scene is rebuilt. Interface thread only.
namespace plan_commands {

// The tab the command works on; StaleObjectError once the tab is gone.
PlanDrawerTab &live_tab(PlanDrawerTab *tab);
// The document holding the tab's plan records.
RecordDocument &document_of(PlanDrawerTab &tab);

// The items the scene limit counts: everything at depth -97 or above (plan items, a room's
// label, the grid lines, tool previews), not the reference image.
int count_limited_items(QGraphicsScene *scene);

} // namespace plan_commands
