/*
 * Sets up the shared polygon tool to draw zones: the options give it the record schema, the name
 * question, the vertex minimum, a preview factory and the step that adds the finished record. The
 * base class calls back into the last two, so little drawing logic lives here.
 */
#include "annotator/tools/create_zone_tool.h"

#include "annotator/items/annotator_zone_item.h"
#include "annotator/tools/mark_placement.h"
#include "foundation/logger.h"
#include "project/annotation_models.h"

#include <QGraphicsScene>
#include <QGraphicsView>

const BasePolygonTool::NamePrompt CreateZoneTool::ZONE_PROMPT { QStringLiteral("Nom de la Zone"),
    QStringLiteral("Entrez le nom de la zone/pièce\u00a0:"), QString() };

namespace {

BasePolygonTool::Options zone_tool_options(std::optional<ToolServices> services)
{
    BasePolygonTool::Options options;
    options.model_class = &ZoneModel::record_schema();
    options.prompt = CreateZoneTool::ZONE_PROMPT;
    options.min_vertices = 3;
    options.preview_factory = &CreateZoneTool::zone_preview;
    // The base tool hands over a plain Record, so it is cast first; a record of another kind, or a
    // missing context, is logged and dropped.
    options.command_executor = [](BasePolygonTool &tool, const std::shared_ptr<Record> &record) {
        auto zone = std::dynamic_pointer_cast<AnnotationRecord>(record);
        EditorContext *ctx = tool.context();
        if (!zone || !ctx) {
            logger().error(QStringLiteral("Zone non créée : aucun contexte d'application"));
            return;
        }
        mark_placement::add_marks(tool, { zone });
    };
    options.services = std::move(services);
    return options;
}

} // namespace

CreateZoneTool::CreateZoneTool(ToolOwner *owner, std::optional<ToolServices> services)
    : BasePolygonTool(owner, zone_tool_options(std::move(services)))
{ }

void CreateZoneTool::activate()
{
    if (QGraphicsView *canvas = view()) {
        // The canvas must not pan or rubber-band on the clicks that set vertices. Tracking brings
        // in moves made with no button held, which the preview needs between clicks.
        canvas->setDragMode(QGraphicsView::NoDrag);
        canvas->setMouseTracking(true);
        canvas->viewport()->setMouseTracking(true);
    }
    BasePolygonTool::activate();
}

QGraphicsItem *CreateZoneTool::zone_preview(BasePolygonTool &tool, const QList<QPointF> &points)
{
    QGraphicsScene *target = tool.scene();
    if (!target || points.size() < 2)
        return nullptr;
    auto record = std::make_shared<ZoneModel>();
    // A fixed id is enough here: the record only feeds the preview item and is not added to the
    // project.
    record->id = QStringLiteral("preview_zone");
    record->points = PointList(points.cbegin(), points.cend());
    auto *item = new ZoneItem(record, true);
    target->addItem(item);
    return item;
}
