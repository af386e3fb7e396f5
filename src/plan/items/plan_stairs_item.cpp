/*
 * Draws a flight of stairs from its record and answers hit tests on it. The geometry is worked out
 * from the record's two points and width on each call and nothing is cached, so the look follows
 * the record as it stands. Painting takes its lines from one helper, while the hit shape and the
 * bounds read the record themselves, so a change to the band's form has to be made in each of
 * them.
 */
#include "plan/items/plan_stairs_item.h"

#include "project/plan_models.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

StairsItem::StairsItem(std::shared_ptr<StairsModel> record, QGraphicsItem *parent)
    : LineBasedItem(std::move(record), parent)
{
    update_from_model();
}

StairsItem::Drawing StairsItem::_drawing() const
{
    const auto &stairs = typed_model<StairsModel>();
    const QPointF delta = stairs.p2 - stairs.p1;
    const double length = std::hypot(delta.x(), delta.y());
    Drawing drawing;
    // Written as a negation so that a NaN length is refused as well as zero; the divisions below
    // rely on it.
    if (!(length > 0.0))
        return drawing;
    const QPointF unit = delta / length;
    const QPointF normal(-unit.y(), unit.x());
    const QPointF offset = normal * (stairs.width / 2.0);
    const QPointF &p1 = stairs.p1;
    const QPointF &p2 = stairs.p2;
    drawing.sides = { QLineF(p1 + offset, p2 + offset), QLineF(p1 - offset, p2 - offset),
        QLineF(p1 + offset, p1 - offset), QLineF(p2 + offset, p2 - offset) };
    // The cast drops the fraction and the loop skips both ends, which the sides already draw. A
    // length of 110 gives 5 treads of 22 and so 4 inner lines; below 40 there are none.
    const int treads = int(length / TREAD_DEPTH);
    for (int i = 1; i < treads; ++i) {
        const QPointF q = p1 + delta * (double(i) / treads);
        drawing.steps << QLineF(q + offset, q - offset);
    }
    const QPointF middle = (p1 + p2) / 2.0;
    // The arrow takes half the flight's length, centred: 60 long gives 30, reaching 15 either side
    // of the middle. From 80 on it stays at 40.
    const double arrow = std::min(length * 0.5, MAX_ARROW_LENGTH);
    const QPointF tip = middle + unit * (arrow / 2.0);
    drawing.arrow_shaft = QLineF(middle - unit * (arrow / 2.0), tip);
    const QPointF base = tip - unit * ARROW_HEAD_LENGTH;
    drawing.arrow_head
        = QPolygonF({ tip, base + normal * ARROW_HEAD_HALF_WIDTH, base - normal * ARROW_HEAD_HALF_WIDTH });
    return drawing;
}

QRectF StairsItem::bounds_of_look() const
{
    const auto &stairs = typed_model<StairsModel>();
    // The band reaches half the width from its axis, so the whole width plus 10 leaves ample room
    // for the pen. The absolute value keeps a negative width from shrinking the rectangle.
    const double margin = std::abs(stairs.width) + 10.0;
    return QRectF(stairs.p1, stairs.p2).normalized().adjusted(-margin, -margin, margin, margin);
}

QPainterPath StairsItem::shape() const
{
    const auto &stairs = typed_model<StairsModel>();
    QPainterPath path;
    const QPointF delta = stairs.p2 - stairs.p1;
    const double length = std::hypot(delta.x(), delta.y());
    if (!(length > 0.0))
        return path;
    const QPointF offset = QPointF(-delta.y(), delta.x()) / length * (stairs.width / 2.0);
    path.addPolygon(QPolygonF({ stairs.p1 + offset, stairs.p2 + offset, stairs.p2 - offset, stairs.p1 - offset }));
    path.closeSubpath();
    return path;
}

std::optional<HandleType> StairsItem::get_handle_at(const QPointF &scene_point)
{
    return resolve_width_handle(scene_point, LineBasedItem::get_handle_at(scene_point));
}

void StairsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const Drawing drawing = _drawing();
    // Without length the handles are left out too, even on a selected item.
    if (drawing.sides.isEmpty())
        return;
    const QColor colour(typed_model<StairsModel>().color_hex);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawLines(drawing.sides);
    painter->drawLines(drawing.steps);
    pen.setWidthF(1);
    painter->setPen(pen);
    painter->drawLine(drawing.arrow_shaft);
    painter->setBrush(QBrush(colour));
    painter->drawPolygon(drawing.arrow_head);
    painter->restore();
    if (isSelected()) {
        _draw_endpoint_handles(painter);
        _draw_width_handles(painter);
    }
}

const Record *StairsItem::width_record() const
{
    return model().get();
}
