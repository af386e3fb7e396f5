#pragma once

#include "annotator/tools/click_placement_tool.h"

#include <QString>

#include <optional>

// Places the next lead letter in the remembered lead-letter style: the tab's override letter
// when one is set (a sequence restarted by the user), else the letter after the highest in use.
class CreatePlombTool : public ClickPlacementTool
{
public:
    explicit CreatePlombTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    void place_at(const QPointF &scene_point) override;

private:
    // The letter to place, advancing the override; none after an error toast at the limit.
    std::optional<QString> take_next_letter();
};
