/*
 * Vertices are snapped to the walls held in walls_, and a finished outline reaches build_room.
 * There the base makes a first record with its id, points and name, and NextObjectValues builds
 * the final room from these three and the remembered values.
 */
#include "plan/tools/create_room_tool.h"

#include "plan/plan_drawer_tab.h"
#include "plan/tools/wall_snapping.h"
#include "project/plan_models.h"
#include "project/record_conversions.h"

#include <QGraphicsView>

const BasePolygonTool::NamePrompt CreateRoomTool::ROOM_PROMPT { QStringLiteral("Nom de la Pièce"),
    QStringLiteral("Nom\u00a0:"), QStringLiteral("Pièce") };

CreateRoomTool::CreateRoomTool(PlanDrawerTab *owner, const ToolServices &services)
    : CreatePolygonTool(owner, &RoomModel::record_schema(), ROOM_PROMPT, &CreateRoomTool::build_room, 3, services)
{ }

void CreateRoomTool::activate()
{
    if (QGraphicsView *canvas = view()) {
        canvas->setMouseTracking(true);
        // The viewport is the widget that receives the mouse events, so tracking on the view alone
        // would not bring moves without a button.
        canvas->viewport()->setMouseTracking(true);
    }
    CreatePolygonTool::activate();
    // After a rebuild of the scene the points are kept and the destroyed outline drawn again.
    if (!points().isEmpty())
        update_preview();
}

void CreateRoomTool::deactivate()
{
    CreatePolygonTool::deactivate();
    walls_.forget();
}

QPointF CreateRoomTool::vertex_at(const QPointF &scene_point)
{
    QGraphicsView *canvas = view();
    // The step is read at each call, so a changed grid_size counts from the next vertex; without a
    // tab or a positive step the default of the rules stays.
    WallSnapRules rules;
    if (PlanDrawerTab *tab = plan_tab(); tab && tab->grid_size > 0)
        rules.grid_size = tab->grid_size;
    return snap_room_point(
        scene_point, walls_.lines(scene()), canvas ? canvas->viewportTransform() : QTransform(), rules)
        .point;
}

const RecordSchema *CreateRoomTool::next_object_schema() const
{
    return &RoomModel::record_schema();
}

Json CreateRoomTool::next_object_fields() const
{
    // A placeholder outline: the record wants points, the panel shows none of them.
    const Json points = Json::array({ record_conversion::point_json({ 0, 0 }), record_conversion::point_json({ 1, 0 }),
        record_conversion::point_json({ 0, 1 }) });
    return Json { { "id", "next" }, { "points", points } };
}

// Static, since it is handed to the base constructor as a plain function; the cast holds because
// only this class passes it.
std::shared_ptr<Record> CreateRoomTool::build_room(BasePolygonTool &tool, const PointList &vertices)
{
    auto &room_tool = static_cast<CreateRoomTool &>(tool);
    const std::shared_ptr<Record> asked = room_tool.build_default_model(vertices);
    if (!asked)
        return nullptr;
    // These fields win over the placeholder outline and over remembered values of the same name.
    return room_tool.build_new_object(Json { { "id", asked->get_field("id") }, { "points", asked->get_field("points") },
        { "name", asked->get_field("name") } });
}
