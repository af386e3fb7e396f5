#pragma once

#include "plan/tools/create_polygon_tool.h"
#include "plan/tools/next_object_values.h"
#include "plan/tools/scene_walls.h"

// Outlines a room point by point, asks for its name and adds it: at least three vertices,
// Return, a double click or a right press that reaches it finish, Escape drops the outline.
// Each vertex snaps onto the walls (their ends, where two meet, along one), else to the grid,
// so that the area the room item shows is the walls' own. Its colour is the one set in the
// tool's panel, if any.
class CreateRoomTool : public CreatePolygonTool, public NextObjectValues
{
public:
    static const NamePrompt ROOM_PROMPT;

    CreateRoomTool(PlanDrawerTab *owner, const ToolServices &services);

    // Keeps the pointer tracked, so the rubber point follows it without a button, then the
    // base activation; an outline kept over a rebuild of the scene is drawn again.
    void activate() override;
    // Drops the outline (also once it is finished) and lets go of the walls read for it.
    void deactivate() override;

protected:
    // The vertex snapped onto the walls, else to the grid (snap_room_point), at the wall
    // tool's distance on screen.
    QPointF vertex_at(const QPointF &scene_point) override;
    const RecordSchema *next_object_schema() const override;
    Json next_object_fields() const override;

private:
    // The room asked for (name) and outlined, with the values set for the next room.
    static std::shared_ptr<Record> build_room(BasePolygonTool &tool, const PointList &vertices);

    // The walls the vertices snap to.
    SceneWalls walls_;
};
