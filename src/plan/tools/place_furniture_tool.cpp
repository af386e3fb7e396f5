/*
 * Turns a left-button release on the plan into a furniture record centred on the pointer. Press
 * and double click just inform the filter that the release consults, so the three handlers must
 * see the events in order. The base class merges this tool's fields, the remembered values and the
 * release's own id, symbol and position, the last winning, and the built record goes to
 * add_plan_record.
 */
#include "plan/tools/place_furniture_tool.h"

#include "foundation/logger.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "project/plan_models.h"
#include "project/record.h"

#include <QMouseEvent>

#include <exception>

PlaceFurnitureTool::PlaceFurnitureTool(PlanDrawerTab *owner, const ToolServices &services,
    const QString &symbol, double width, double height)
    : BaseTool(owner, services)
    , symbol_type(symbol)
    , default_width(width)
    , default_height(height)
    , plan_tab_(owner)
{ }

QSizeF PlaceFurnitureTool::symbol_size() const
{
    // The defaults answer both when no record could be built and when the cast fails.
    const auto next = std::dynamic_pointer_cast<FurnitureModel>(next_object());
    return next ? QSizeF(next->width, next->height) : QSizeF(default_width, default_height);
}

const RecordSchema *PlaceFurnitureTool::next_object_schema() const
{
    return &FurnitureModel::record_schema();
}

Json PlaceFurnitureTool::next_object_fields() const
{
    return Json { { "id", "next" }, { "symbol_type", symbol_type.toStdString() }, { "x", 0.0 }, { "y", 0.0 },
        { "width", default_width }, { "height", default_height } };
}

void PlaceFurnitureTool::on_press(QMouseEvent *)
{
    double_clicks_.on_press();
}

void PlaceFurnitureTool::on_double_click(QMouseEvent *)
{
    double_clicks_.on_double_click();
}

void PlaceFurnitureTool::on_release(QMouseEvent *event)
{
    // The button is tested first, so releasing another button does not consult the filter.
    if (event->button() != Qt::LeftButton || double_clicks_.release_ends_double_click())
        return;
    const QPointF centre = scene_pos(event);
    std::shared_ptr<PlanRecord> record;
    try {
        // The symbol and the size are the tool's; only the place is the click's.
        record = build_new_object(Json { { "id", new_record_id().toStdString() }, { "symbol_type",
            symbol_type.toStdString() }, { "x", centre.x() }, { "y", centre.y() } });
    } catch (const std::exception &e) {
        // A refused record ends the click here, with nothing added.
        logger().error(QStringLiteral("Création du mobilier impossible : %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    add_plan_record(*this, plan_tab_, std::move(record));
}
