/*
 * Gives doors and windows their shared placement, selection and bounds. The hit shape from
 * _build_shape is cached, and the grab test, the rotation handle and the bounds are all derived
 * from it.
 */
#include "plan/items/plan_opening_item.h"

#include "project/plan_models.h"

BaseOpeningItem::BaseOpeningItem(std::shared_ptr<OpeningModel> record, QGraphicsItem *parent)
    : BasePlanItem(std::move(record), parent)
{ }

const OpeningModel &BaseOpeningItem::opening() const
{
    return static_cast<const OpeningModel &>(*model());
}

std::optional<HandleType> BaseOpeningItem::get_handle_at(const QPointF &scene_point)
{
    const QPainterPath hit = shape();
    return resolve_rotation_or_body_handle(scene_point, hit, hit.boundingRect());
}

QRectF BaseOpeningItem::_rotation_handle_bounds() const
{
    return shape().boundingRect();
}

void BaseOpeningItem::_draw_selection_handles(QPainter *painter) const
{
    draw_rotation_handle(painter, _rotation_handle_bounds());
}

void BaseOpeningItem::draw_selection_if_needed(QPainter *painter) const
{
    if (isSelected())
        _draw_selection_handles(painter);
}

QRectF BaseOpeningItem::bounds_of_look() const
{
    // controlPointRect is quicker to compute than boundingRect and encloses it; being too large
    // for curves does no harm in bounds.
    const QRectF bounds = shape().controlPointRect().adjusted(-BOUNDS_LEFT, -BOUNDS_TOP, BOUNDS_RIGHT, BOUNDS_BOTTOM);
    return bounds.united(_drawing_extent()).united(rotation_handle_extent(_rotation_handle_bounds()));
}

void BaseOpeningItem::update_from_model()
{
    // The shape is rebuilt first because bounds_of_look and the rotation handle read the cached
    // copy, and a stale one would give them the old size.
    _recompute_shape();
    _refresh_transform();
    hold_bounds();
    update();
}

void BaseOpeningItem::_refresh_transform()
{
    const OpeningModel &record = opening();
    setTransformOriginPoint(0, 0);
    setPos(record.x, record.y);
    setRotation(record.angle);
}

void BaseOpeningItem::_recompute_shape()
{
    shape_cache_ = _build_shape();
}

QPainterPath BaseOpeningItem::shape() const
{
    if (!shape_cache_)
        shape_cache_ = _build_shape();
    return *shape_cache_;
}
