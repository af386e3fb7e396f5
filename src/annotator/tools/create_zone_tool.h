#pragma once

#include "editor/tools/base_polygon_tool.h"

// Draws a named zone (a room) click by click on the shared polygon tool: at least three
// vertices, then the name question; the zone is added by one add command.
class CreateZoneTool : public BasePolygonTool
{
public:
    static const NamePrompt ZONE_PROMPT;

    explicit CreateZoneTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);

    // Turns off the view's own dragging and keeps the pointer tracked, then the base activation.
    void activate() override;

    // The zone preview of the points (rubber point included), added to the scene; none with
    // fewer than two points.
    static QGraphicsItem *zone_preview(BasePolygonTool &tool, const QList<QPointF> &points);
};
