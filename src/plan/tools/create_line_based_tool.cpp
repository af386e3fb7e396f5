#include "plan/tools/create_line_based_tool.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "plan/plan_drawer_tab.h"
#include "plan/tools/plan_record_add.h"
#include "project/record.h"
#include "project/record_conversions.h"
#include "project/record_schema.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>

#include <cmath>
#include <exception>

namespace {

// Nearest whole number, an exact half going to the even one, whatever the rounding mode.
double line_tool_round_half_even(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

} // namespace

CreateLineBasedTool::CreateLineBasedTool(
    PlanDrawerTab *owner, const ToolServices &services, const RecordSchema *model_class)
    : BaseTool(owner, services)
    , plan_tab_(owner)
    , model_class_(model_class)
    , grid_size_(owner && owner->grid_size > 0 ? owner->grid_size : PLAN_GRID_SIZE)
{ }

CreateLineBasedTool::~CreateLineBasedTool()
{
    remove_preview();
}

void CreateLineBasedTool::activate()
{
    show_status_message(QString::fromUtf8(STATUS_TEXT));
}

void CreateLineBasedTool::deactivate()
{
    remove_preview();
    start_pos_.reset();
    clear_status_message();
}

QPointF CreateLineBasedTool::snap_to_grid(const QPointF &scene_point, double grid_size)
{
    if (grid_size <= 0.0)
        return scene_point;
    return { line_tool_round_half_even(scene_point.x() / grid_size) * grid_size,
        line_tool_round_half_even(scene_point.y() / grid_size) * grid_size };
}

QPointF CreateLineBasedTool::get_snapped_pos(const QPointF &scene_point) const
{
    return snap_to_grid(scene_point, grid_size_);
}

void CreateLineBasedTool::on_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    remove_preview();
    QGraphicsScene *target = scene();
    if (!target)
        return;
    const QPointF start = get_snapped_pos(scene_pos(event));
    start_pos_ = start;
    auto *line = new TrackedGraphicsItem<QGraphicsLineItem>(QLineF(start, start));
    QPen pen(Qt::cyan, PREVIEW_WIDTH);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    target->addItem(line);
    preview_line_ = line;
}

void CreateLineBasedTool::on_move(QMouseEvent *event)
{
    QGraphicsLineItem *line = preview_line_.get();
    if (!line || !start_pos_)
        return;
    line->setLine(QLineF(*start_pos_, get_snapped_pos(scene_pos(event))));
}

void CreateLineBasedTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A drag whose line a rebuild destroyed ends without a record.
    const bool dragging = preview_line_.get() != nullptr && start_pos_.has_value();
    const std::optional<QPointF> start = start_pos_;
    remove_preview();
    start_pos_.reset();
    if (!dragging || !model_class_)
        return;
    const QPointF end = get_snapped_pos(scene_pos(event));
    // Both ends are on the grid: closer than one step means the same grid point.
    if ((end - *start).manhattanLength() < grid_size_)
        return;

    std::shared_ptr<PlanRecord> record;
    try {
        record = build_new_object(Json { { "id", new_record_id().toStdString() },
            { "p1", record_conversion::point_json(*start) }, { "p2", record_conversion::point_json(end) } });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Création de l'objet du plan impossible : %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (record)
        add_plan_record(*this, plan_tab_, std::move(record));
}

Json CreateLineBasedTool::next_object_fields() const
{
    return Json { { "id", "next" }, { "p1", record_conversion::point_json({}) },
        { "p2", record_conversion::point_json({}) } };
}

void CreateLineBasedTool::remove_preview()
{
    QGraphicsLineItem *line = preview_line_.get();
    preview_line_ = {};
    if (!line)
        return;
    if (QGraphicsScene *owner_scene = line->scene())
        owner_scene->removeItem(line);
    delete line;
}
