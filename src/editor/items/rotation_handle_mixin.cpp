/*
 * Places, hit-tests and paints the turning handle of a graphics item. The work starts from a
 * reference rectangle in the host's local frame, passed in or taken from the host. The hit square
 * and the drawn ring share one centre above that rectangle, so they move together. Scene points
 * are mapped into the local frame before a test, so a turned host needs no special case.
 */
#include "editor/items/rotation_handle_mixin.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsItem>
#include <QPainter>
#include <QPen>

#include <algorithm>

QRectF RotationHandleMixin::_rotation_handle_bounds() const
{
    return rotation_host()->shape().boundingRect();
}

double RotationHandleMixin::hit_side() const
{
    return std::max(MIN_HIT_SIDE, 2.0 * handle_size());
}

QRectF RotationHandleMixin::_rotation_handle_rect(const std::optional<QRectF> &reference) const
{
    // value_or evaluates its argument first, so the host's bounds are computed even when a
    // reference is given.
    const QRectF bounds = reference.value_or(_rotation_handle_bounds());
    const double side = hit_side();
    // Local y grows downwards, hence the subtraction. Bounds (0, 0, 100 x 40) with offset 15 and
    // side 16 give the centre (50, -15) and a square from (42, -23) to (58, -7).
    const QPointF centre(bounds.center().x(), bounds.top() - rotation_handle_offset());
    return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

QPointF RotationHandleMixin::_map_scene_to_local(const QPointF &scene_point) const
{
    bool invertible = false;
    const QTransform inverse = rotation_host()->sceneTransform().inverted(&invertible);
    // A transform without an inverse, such as a scale of zero, leaves the answer to Qt's own
    // mapping.
    return invertible ? inverse.map(scene_point) : rotation_host()->mapFromScene(scene_point);
}

bool RotationHandleMixin::rotation_handle_hit(const QPointF &scene_point, const std::optional<QRectF> &reference) const
{
    // QRectF::contains counts the edges as inside.
    return _rotation_handle_rect(reference).contains(_map_scene_to_local(scene_point));
}

bool RotationHandleMixin::body_hit(const QPointF &scene_point, const std::optional<QPainterPath> &path) const
{
    const QPainterPath area = path ? *path : rotation_host()->shape();
    return area.contains(_map_scene_to_local(scene_point));
}

std::optional<HandleType> RotationHandleMixin::resolve_rotation_or_body_handle(
    const QPointF &scene_point, const std::optional<QPainterPath> &path, const std::optional<QRectF> &reference) const
{
    // The handle is tested before the body and wins where they overlap: a handle size of 20 makes
    // a side of 40, which reaches 5 below the top edge at offset 15.
    if (rotation_handle_hit(scene_point, reference))
        return HandleType::ROTATION;
    if (body_hit(scene_point, path))
        return HandleType::BODY;
    return std::nullopt;
}

double RotationHandleMixin::_rotation_handle_visual_radius(const QRectF &reference) const
{
    if (reference.isEmpty())
        return 6.0;
    const double shorter = std::min(reference.width(), reference.height());
    // 12% of the shorter side, held between 3 and 8: 10 gives 3, 40 gives 4.8, 100 gives 8.
    return std::min(8.0, std::max(3.0, 0.12 * shorter));
}

void RotationHandleMixin::draw_rotation_handle(QPainter *painter, const std::optional<QRectF> &reference) const
{
    if (!painter)
        return;
    const QRectF bounds = reference.value_or(_rotation_handle_bounds());
    const QPointF handle_centre = _rotation_handle_rect(bounds).center();
    const double radius = _rotation_handle_visual_radius(bounds);
    painter->save();
    painter->setPen(QPen(QColor(QString::fromLatin1(ROTATION_HANDLE_PEN_COLOR)), 2));
    // The stem ends at the ring's centre; drawn first, its end is covered by the filled ring.
    painter->drawLine(bounds.center(), handle_centre);
    painter->setBrush(QBrush(QColor(QString::fromLatin1(ROTATION_HANDLE_BRUSH_COLOR))));
    painter->drawEllipse(handle_centre, radius, radius);
    painter->restore();
}
