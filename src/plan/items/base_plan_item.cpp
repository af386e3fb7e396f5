/*
 * Holds the record of a hand-drawn plan item and derives its rectangle, handle squares and hit
 * tests from it. Hit testing and drawing share the same square geometry, so what is drawn is what
 * can be grabbed. After set_model or an edit of the record, update_from_model must run to renew
 * the held bounds, which boundingRect returns until then.
 */
#include "plan/items/base_plan_item.h"

#include "project/record.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

#include <stdexcept>

BasePlanItem::BasePlanItem(std::shared_ptr<PlanRecord> record, QGraphicsItem *parent)
    : QGraphicsItem(parent)
    , model_(std::move(record))
{
    // Later methods follow model_ without a test, so null is stopped here.
    if (!model_)
        throw std::invalid_argument("BasePlanItem without a record");
    // Selectable only: a Qt drag would move the item behind its record's back.
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
}

BasePlanItem::~BasePlanItem() = default;

bool BasePlanItem::set_model(std::shared_ptr<PlanRecord> record)
{
    // The kind must stay the same because typed_model casts without a check. A refused record
    // leaves the current one in place.
    if (!record || record->kind() != model_->kind())
        return false;
    model_ = std::move(record);
    return true;
}

void BasePlanItem::update_from_model()
{
    // Bounds first: update() repaints the area boundingRect reports.
    hold_bounds();
    update();
}

void BasePlanItem::hold_bounds()
{
    held_bounds_.take(bounds_of_look(), [this] { prepareGeometryChange(); });
}

QRectF BasePlanItem::record_rect() const
{
    const Json width = model_->get_field("width");
    const Json height = model_->get_field("height");
    if (!width.is_number() || !height.is_number())
        return QRectF();
    const double w = width.get<double>();
    const double h = height.get<double>();
    // Centred on the item's origin so that a rotation turns it about its centre: 120 by 60 gives
    // (-60, -30, 120, 60).
    return QRectF(-w / 2.0, -h / 2.0, w, h);
}

std::optional<HandleType> BasePlanItem::get_handle_at(const QPointF &scene_point)
{
    const QRectF rect = record_rect();
    const QPointF local = _map_scene_to_local(scene_point);
    // The first match wins. On a 10 by 10 rectangle the top-left square spans -13 to 3 on both
    // axes, so even the centre reports TOP_LEFT and not BODY.
    for (const auto &[handle, square] : _get_resize_handles_rects(rect)) {
        if (square.contains(local))
            return handle;
    }
    if (_get_rotation_handle_rect(rect).contains(local))
        return HandleType::ROTATION;
    if (rect.contains(local))
        return HandleType::BODY;
    return std::nullopt;
}

QRectF BasePlanItem::square_at(const QPointF &centre, double side)
{
    return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

BasePlanItem::ResizeHandleRects BasePlanItem::_get_resize_handles_rects(const QRectF &rect) const
{
    const double side = hit_side();
    return {
        { HandleType::TOP_LEFT, square_at(rect.topLeft(), side) },
        { HandleType::TOP_RIGHT, square_at(rect.topRight(), side) },
        { HandleType::BOTTOM_LEFT, square_at(rect.bottomLeft(), side) },
        { HandleType::BOTTOM_RIGHT, square_at(rect.bottomRight(), side) },
    };
}

void BasePlanItem::set_selection_pen(QPainter *painter)
{
    painter->setPen(QPen(SELECTION_COLOR, SELECTION_PEN_WIDTH));
    painter->setBrush(QBrush(Qt::white));
}

void BasePlanItem::_draw_selection_handles(QPainter *painter) const
{
    if (!painter)
        return;
    const QRectF rect = record_rect();
    painter->save();
    set_selection_pen(painter);
    for (const auto &[handle, square] : _get_resize_handles_rects(rect))
        painter->drawRect(square);
    painter->restore();
    // Drawn after the restore, so it starts from the caller's pen and brush.
    draw_rotation_handle(painter, rect);
}

QRectF BasePlanItem::rotation_handle_extent(const QRectF &rect) const
{
    const QPointF centre = _rotation_handle_rect(rect).center();
    // Half the pen lies outside the ring; adding its full width leaves one unit to spare.
    const double reach = _rotation_handle_visual_radius(rect) + SELECTION_PEN_WIDTH;
    // The stem runs from the rectangle's centre to the ring.
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)
        .united(QRectF(rect.center(), QSizeF(0, 0)).adjusted(-1, -1, 1, 1));
}
