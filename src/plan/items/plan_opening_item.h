#pragma once

#include "plan/items/base_plan_item.h"

#include <QPainterPath>
#include <QRectF>

#include <memory>
#include <optional>

class OpeningModel;

// Base of the openings set into walls (doors, windows). The item sits on the record's
// placement point on the wall's axis and is turned by the wall's direction, so in its own
// coordinates x runs along the wall and y across it. It is grabbed by its body and turned by
// its rotation handle; its hit shape is built from the record and kept until the next update.
class BaseOpeningItem : public BasePlanItem
{
public:
    // Room around the hit shape's control points: left, top (the rotation handle), right, bottom.
    static constexpr double BOUNDS_LEFT = 5.0;
    static constexpr double BOUNDS_TOP = 35.0;
    static constexpr double BOUNDS_RIGHT = 5.0;
    static constexpr double BOUNDS_BOTTOM = 5.0;

    // Concrete openings end their constructors with update_from_model().
    explicit BaseOpeningItem(std::shared_ptr<OpeningModel> record, QGraphicsItem *parent = nullptr);

    // The rotation handle 20 above the hit shape's bounds, else the hit shape, else none.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    // The bounds of the hit shape.
    QRectF _rotation_handle_bounds() const override;
    // The rotation handle over the hit shape's bounds: openings show no outline nor corners.
    void _draw_selection_handles(QPainter *painter) const;
    void draw_selection_if_needed(QPainter *painter) const;

    // Rebuilds the hit shape, then places and turns the item, then repaints.
    void update_from_model() override;
    // Places the item at (x, y) and turns it by `angle` about its own origin, the placement
    // point, so it stays on the wall's axis whatever the angle.
    void _refresh_transform();
    void _recompute_shape();
    // The cached hit shape, built on first use.
    QPainterPath shape() const override;

protected:
    // The hit shape's control points grown by the room above, and by whatever the drawing
    // reaches beyond that (wide garage rails, the fills of thick walls).
    QRectF bounds_of_look() const override;
    // The hit shape in item coordinates, from the record alone.
    virtual QPainterPath _build_shape() const = 0;
    // Everything the opening paints apart from its selection, pens included, in item coordinates.
    virtual QRectF _drawing_extent() const = 0;
    const OpeningModel &opening() const;

private:
    mutable std::optional<QPainterPath> shape_cache_;
};
