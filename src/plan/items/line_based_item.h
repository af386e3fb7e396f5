#pragma once

#include "plan/items/base_plan_item.h"

#include <QPointF>

#include <memory>
#include <utility>

class QPainter;

// Base of the plan items drawn between two points (walls, stairs, dimension lines). The
// record's `p1` and `p2` are scene points and the item stays at the origin, unturned, so its
// own coordinates are the scene's and nothing is mapped.
class LineBasedItem : public BasePlanItem
{
public:
    // The record must hold `p1` and `p2` (a wall, stairs or dimension line).
    explicit LineBasedItem(std::shared_ptr<PlanRecord> record, QGraphicsItem *parent = nullptr);

    // The 8 x 8 square on `p1`, then the one on `p2`, then the item's shape.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    // 8 x 8 squares on both ends, in the handle colours.
    void _draw_endpoint_handles(QPainter *painter) const;

    // The record's end points.
    std::pair<QPointF, QPointF> line_points() const;
    // Announces the geometry change and repaints: everything drawn is computed from the
    // record at each request.
    void update_from_model() override;

protected:
    // The endpoint squares with their pen, for the bounds.
    QRectF endpoint_handles_extent() const;
};
