/*
 * Derives two handle points from the record's end points and width, then uses the same points for
 * the hit test and for painting. Nothing is cached: each call reads the record again, so the
 * handles follow an edit at the next paint or mouse event.
 */
#include "editor/items/width_handle_mixin.h"

#include "project/record.h"
#include "project/record_conversions.h"

#include <QBrush>
#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

std::pair<QPointF, QPointF> WidthHandleMixin::_line_points_for_width() const
{
    QPointF p1;
    QPointF p2;
    // Without a record both points stay at the origin, and _width_handle_positions then reports no
    // handles.
    if (const Record *record = width_record()) {
        record_conversion::point_from(record->get_field("p1"), p1);
        record_conversion::point_from(record->get_field("p2"), p2);
    }
    return { p1, p2 };
}

double WidthHandleMixin::_width_value() const
{
    const Record *record = width_record();
    if (!record)
        return 0.0;
    const Json value = record->get_field(width_attr());
    // A missing or non-numeric field counts as 0.0, which puts both handles on the middle of the
    // axis.
    return value.is_number() ? value.get<double>() : 0.0;
}

std::optional<std::pair<QPointF, QPointF>> WidthHandleMixin::_width_handle_positions() const
{
    const auto [p1, p2] = _line_points_for_width();
    const double length = QLineF(p1, p2).length();
    // Guards the division by length below.
    if (p1 == p2 || length <= 0.0)
        return std::nullopt;
    const QPointF unit = (p2 - p1) / length;
    // The axis direction turned by a quarter. From (0, 0) to (100, 0) with width 20, the normal is
    // (0, 1), the middle (50, 0) and the handles (50, 10) and (50, -10).
    const QPointF normal(-unit.y(), unit.x());
    const QPointF middle = (p1 + p2) / 2.0;
    const double half = _width_value() / 2.0;
    return std::make_pair(middle + normal * half, middle - normal * half);
}

std::optional<HandleType> WidthHandleMixin::resolve_width_handle(
    const QPointF &scene_point, const std::optional<HandleType> &current) const
{
    // Another handle already hit keeps its priority, even where a width handle overlaps it.
    if (current && *current != HandleType::BODY)
        return current;
    const auto positions = _width_handle_positions();
    if (!positions)
        return current;
    const double limit = std::max(16.0, 2.0 * width_handle_size());
    for (const QPointF &handle : { positions->first, positions->second }) {
        // With a limit of 16, an offset of (10, 5) sums to 15 and hits; (8, 8) sums to 16 and
        // misses.
        if ((scene_point - handle).manhattanLength() < limit)
            return HandleType::WIDTH;
    }
    return current;
}

void WidthHandleMixin::_draw_width_handles(QPainter *painter) const
{
    const auto positions = _width_handle_positions();
    if (!painter || !positions)
        return;
    const double side = width_handle_size();
    painter->save();
    painter->setPen(QPen(QColor(QString::fromLatin1(WIDTH_HANDLE_PEN_COLOR)), 2));
    painter->setBrush(QBrush(QColor(QString::fromLatin1(WIDTH_HANDLE_BRUSH_COLOR))));
    for (const QPointF &handle : { positions->first, positions->second })
        painter->drawRect(QRectF(handle.x() - side / 2.0, handle.y() - side / 2.0, side, side));
    painter->restore();
}
