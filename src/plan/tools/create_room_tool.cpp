#include "plan/tools/create_room_tool.h"

#include "plan/plan_drawer_tab.h"
#include "project/plan_models.h"

#include <QGraphicsView>

const BasePolygonTool::NamePrompt CreateRoomTool::ROOM_PROMPT { QStringLiteral("Nom de la Pièce"),
    QStringLiteral("Nom :"), QStringLiteral("Pièce") };

CreateRoomTool::CreateRoomTool(PlanDrawerTab *owner, const ToolServices &services)
    : CreatePolygonTool(owner, &RoomModel::record_schema(), ROOM_PROMPT, {}, 3, services)
{ }

void CreateRoomTool::activate()
{
    if (QGraphicsView *canvas = view()) {
        canvas->setMouseTracking(true);
        canvas->viewport()->setMouseTracking(true);
    }
    CreatePolygonTool::activate();
}
