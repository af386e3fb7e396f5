#pragma once

#include "plan/tools/create_polygon_tool.h"
#include "plan/tools/unfinished_drawing.h"

// Outlines a room point by point, asks for its name and adds it: at least three vertices,
// Return, a double click or a right press that reaches it finish, Escape drops the outline.
// The room item shows its area.
class CreateRoomTool : public CreatePolygonTool, public UnfinishedDrawing
{
public:
    static const NamePrompt ROOM_PROMPT;

    CreateRoomTool(PlanDrawerTab *owner, const ToolServices &services);

    // Keeps the pointer tracked, so the rubber point follows it without a button, then the
    // base activation.
    void activate() override;
    bool has_unfinished_drawing() const override { return !points().isEmpty(); }
};
