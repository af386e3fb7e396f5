#pragma once

#include "annotator/tools/click_placement_tool.h"

// Places a shape in the remembered shape style, sized from the background.
class CreateShapeTool : public ClickPlacementTool
{
public:
    explicit CreateShapeTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    void place_at(const QPointF &scene_point) override;
};
