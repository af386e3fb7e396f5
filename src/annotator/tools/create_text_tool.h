#pragma once

#include "annotator/tools/click_placement_tool.h"

// Places a free text: asks for it, checks the point and the text, and adds it centred there.
class CreateTextTool : public ClickPlacementTool
{
public:
    static constexpr int TEXT_MAX_LENGTH = 10000;

    explicit CreateTextTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    void place_at(const QPointF &scene_point) override;
};
