#pragma once

#include "editor/tools/base_polygon_tool.h"

class PlanDrawerTab;

// The plan's polygon tool: the shared click-by-click polygon drawing, whose finished record is
// added to the plan through one undoable add on the plan history.
class CreatePolygonTool : public BasePolygonTool
{
public:
    CreatePolygonTool(PlanDrawerTab *owner, const RecordSchema *model_class, std::optional<NamePrompt> prompt,
        ModelBuilder model_builder, int min_vertices, const ToolServices &services);

    PlanDrawerTab *plan_tab() const { return plan_tab_; }

private:
    PlanDrawerTab *plan_tab_;
};
