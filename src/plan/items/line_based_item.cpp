/*
 * Serves items defined by two end points, replacing the base's rectangle handles with a square at
 * each end. Hit testing, handle drawing and the handles' extent all start from line_points, which
 * reads the current record at each call. A changed record thus moves them together, while the held
 * bounds wait for update_from_model.
 */
#include "plan/items/line_based_item.h"

#include "project/plan_models.h"

#include <QPainter>

#include <stdexcept>

LineBasedItem::LineBasedItem(std::shared_ptr<PlanRecord> record, QGraphicsItem *parent)
    : BasePlanItem(std::move(record), parent)
{
    const PlanKind kind = model()->kind();
    // line_points handles just these three kinds, and set_model refuses a change of kind
    // afterwards.
    if (kind != PlanKind::Wall && kind != PlanKind::Stairs && kind != PlanKind::DimensionLine)
        throw std::invalid_argument("LineBasedItem needs a record with two points");
}

std::pair<QPointF, QPointF> LineBasedItem::line_points() const
{
    // Read at every paint and bounds request: typed, without the map form.
    switch (model()->kind()) {
    case PlanKind::Wall: {
        const auto &wall = typed_model<WallModel>();
        return { wall.p1, wall.p2 };
    }
    case PlanKind::Stairs: {
        const auto &stairs = typed_model<StairsModel>();
        return { stairs.p1, stairs.p2 };
    }
    case PlanKind::DimensionLine: {
        const auto &line = typed_model<DimensionLineModel>();
        return { line.p1, line.p2 };
    }
    default:
        // Two points at the origin; the constructor's check keeps valid items from getting here.
        return {};
    }
}

std::optional<HandleType> LineBasedItem::get_handle_at(const QPointF &scene_point)
{
    const auto [p1, p2] = line_points();
    // On a very short line the squares overlap and p1 wins: with ends at (0, 0) and (4, 0), the
    // point (2, 0) lies in both and gives P1.
    if (square_at(p1, HANDLE_SIZE).contains(scene_point))
        return HandleType::P1;
    if (square_at(p2, HANDLE_SIZE).contains(scene_point))
        return HandleType::P2;
    if (shape().contains(scene_point))
        return HandleType::BODY;
    return std::nullopt;
}

void LineBasedItem::_draw_endpoint_handles(QPainter *painter) const
{
    if (!painter)
        return;
    const auto [p1, p2] = line_points();
    painter->save();
    set_selection_pen(painter);
    painter->drawRect(square_at(p1, HANDLE_SIZE));
    painter->drawRect(square_at(p2, HANDLE_SIZE));
    painter->restore();
}

QRectF LineBasedItem::endpoint_handles_extent() const
{
    const auto [p1, p2] = line_points();
    // The pen is centred on the outline and reaches 1 beyond it on each side, so the 8-unit square
    // needs 10.
    const double side = HANDLE_SIZE + SELECTION_PEN_WIDTH;
    return square_at(p1, side).united(square_at(p2, side));
}

void LineBasedItem::update_from_model()
{
    hold_bounds();
    update();
}
