/*
 * Draws one shape record as a named figure in a base rectangle centred on the item's origin, so
 * that position and angle are left to Qt's item transform and the drawing code works unturned.
 * update_from_model places the item and, when more than the position changed, renews its bounds
 * and look. paint then hands paint_item two callbacks, one for the figure and one for the
 * selection marks. The base rectangle is worked out from the record at each call and feeds bounds,
 * hit area, handles and drawing alike, which keeps them in agreement.
 */
#include "annotator/items/annotator_shape_item.h"

#include "project/annotation_models.h"
#include "project/record.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace annotator_shape_detail {

// Puts the corners on a circle around the origin, the i-th at start_degrees + i * step_degrees. As
// y points down in Qt, growing angles turn clockwise on screen: count 6, radius 50, start 0 and
// step 60 give (50, 0), then about (25, 43.3).
QPolygonF regular_polygon(int count, double radius, double start_degrees, double step_degrees)
{
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) {
        const double angle = (start_degrees + i * step_degrees) * std::numbers::pi / 180.0;
        polygon << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

QPolygonF triangle(double s)
{
    // Height of an equilateral triangle of side s. Half of it goes above the origin and half
    // below, so the triangle's box is centred, not its centre of gravity: s = 100 puts the apex at
    // y -43.3 and the base at y 43.3.
    const double t = std::sqrt(3.0) / 2.0 * s;
    return QPolygonF({ QPointF(0, -t / 2), QPointF(-s / 2, t / 2), QPointF(s / 2, t / 2) });
}

} // namespace annotator_shape_detail

bool ShapeItem::never_filled(const QString &shape_type)
{
    // The names are compared exactly, accents and case included.
    return shape_type == QStringLiteral("croix") || shape_type == QStringLiteral("chevron")
        || shape_type == QStringLiteral("flèche") || shape_type == QStringLiteral("trait");
}

QRectF ShapeItem::base_rect(const ShapeModel &record)
{
    const double s = record.size;
    // Size 100 gives these two a box from (-50, -30) to (50, 30), and the other figures one from
    // (-50, -50) to (50, 50).
    if (record.shape_type == QStringLiteral("ellipse") || record.shape_type == QStringLiteral("rectangle"))
        return QRectF(-s / 2.0, -0.3 * s, s, 0.6 * s);
    return QRectF(-s / 2.0, -s / 2.0, s, s);
}

ShapeItem::ShapeItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
{
    // Checked before update_from_model reads the record as a ShapeModel.
    if (model()->kind() != AnnotationKind::Shape)
        throw std::invalid_argument("ShapeItem needs a ShapeModel");
    set_drop_shadow(MARK_DROP_SHADOW);
    update_from_model();
}

QRectF ShapeItem::base_rect() const
{
    return base_rect(typed_model<ShapeModel>());
}

void ShapeItem::update_from_model()
{
    const ShapeModel &record = typed_model<ShapeModel>();
    // The field named is the one allowed to differ: a move changes nothing in the item's own
    // frame, while a new angle, size or colour takes the full path below.
    if (draws_as_before({ "position" })) {
        setPos(record.position); // moved only: bounds and pictures hold
        return;
    }
    // The base rectangle is centred on (0, 0), so turning about that point keeps the figure's
    // centre on the record's position.
    setTransformOriginPoint(0, 0);
    setPos(record.position);
    setRotation(record.angle);
    hold_bounds();
    note_look_taken();
    update();
}

std::optional<HandleType> ShapeItem::get_handle_at(const QPointF &scene_point)
{
    return resize_rotation_or_body_handle(scene_point, base_rect());
}

QRectF ShapeItem::bounds_of_look() const
{
    // Qt expects all painting to stay inside the bounds, and the selection handles reach past the
    // base rectangle. The same margin is taken on all four sides, though only one carries the
    // rotation handle.
    const double margin = HANDLE_SIZE + ROTATION_HANDLE_OFFSET;
    return base_rect().adjusted(-margin, -margin, margin, margin);
}

QPainterPath ShapeItem::shape() const
{
    QPainterPath path;
    path.addRect(base_rect());
    return path;
}

void ShapeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(
        painter, [this](QPainter *target) { draw_item(target); },
        [this](QPainter *target) {
            target->save();
            target->setRenderHint(QPainter::Antialiasing, true);
            const QRectF rect = base_rect();
            _draw_selection_outline(target, rect);
            _draw_selection_handles(target, rect);
            target->restore();
        });
}

void ShapeItem::draw_item(QPainter *painter) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect = base_rect();
    _draw_shape(painter, rect);
    painter->restore();
}

void ShapeItem::_draw_shape(QPainter *painter, const QRectF &rect) const
{
    using namespace annotator_shape_detail;
    const ShapeModel &record = typed_model<ShapeModel>();
    const QString &type = record.shape_type;
    const QColor color(record.color_hex);
    const QPen pen(color, record.line_width);
    const bool filled = record.is_filled && !never_filled(type);
    painter->setPen(pen);
    painter->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));

    const double s = record.size;
    const double w = rect.width();
    const double h = rect.height();

    // A name that matches no branch draws nothing, yet the item keeps its bounds and hit area.
    if (type == QStringLiteral("cercle") || type == QStringLiteral("ellipse")) {
        painter->drawEllipse(rect);
    } else if (type == QStringLiteral("carré") || type == QStringLiteral("rectangle")) {
        painter->drawRect(rect);
    } else if (type == QStringLiteral("triangle")) {
        painter->drawPolygon(triangle(s));
    } else if (type == QStringLiteral("étoile")) {
        QPolygonF star;
        // Ten corners 36 degrees apart, alternately on the outer radius and on one 2.5 times
        // smaller; the -90 puts the first at the top. Size 100 gives (0, -50), then radius 20 at
        // -54 degrees, about (11.8, -16.2).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? s / 2.0 : s / 2.0 / 2.5;
            const double angle = (i * 36.0 - 90.0) * std::numbers::pi / 180.0;
            star << QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        painter->drawPolygon(star);
    } else if (type == QStringLiteral("losange")) {
        painter->drawPolygon(
            QPolygonF({ QPointF(0, -h / 2), QPointF(w / 2, 0), QPointF(0, h / 2), QPointF(-w / 2, 0) }));
    } else if (type == QStringLiteral("hexagone")) {
        painter->drawPolygon(regular_polygon(6, s / 2.0, 0.0, 60.0));
    } else if (type == QStringLiteral("octogone")) {
        painter->drawPolygon(regular_polygon(8, s / 2.0, 0.0, 45.0));
    } else if (type == QStringLiteral("croix")) {
        painter->drawLine(QPointF(-w / 2, -h / 2), QPointF(w / 2, h / 2));
        painter->drawLine(QPointF(w / 2, -h / 2), QPointF(-w / 2, h / 2));
    } else if (type == QStringLiteral("chevron")) {
        painter->drawPolyline(QPolygonF({ QPointF(w / 2, -h / 2), QPointF(-w / 2, 0), QPointF(w / 2, h / 2) }));
    } else if (type == QStringLiteral("eclair")) {
        // The last three corners are the first three mirrored through the centre.
        painter->drawPolygon(QPolygonF({ QPointF(w / 4, -h / 2), QPointF(-w / 2, h / 10), QPointF(0, h / 10),
            QPointF(-w / 4, h / 2), QPointF(w / 2, -h / 10), QPointF(0, -h / 10) }));
    } else if (type == QStringLiteral("danger")) {
        painter->drawPolygon(triangle(s));
        if (filled) {
            // The mark must stand out of the coloured triangle.
            painter->setPen(QPen(color, 1));
            painter->setBrush(QBrush(Qt::white));
        } else {
            painter->setBrush(QBrush(color));
        }
        // The bar and dot of an exclamation mark: at size 100 the bar runs from y -10 to 25 and
        // the dot from y 30 to 44. The dot takes both its sides from w, which keeps it round.
        painter->drawRect(QRectF(-0.05 * w, -0.1 * h, 0.1 * w, 0.35 * h));
        painter->drawEllipse(QRectF(-0.07 * w, 0.3 * h, 0.14 * w, 0.14 * w));
    } else if (type == QStringLiteral("goutte")) {
        QPainterPath drop(QPointF(0, -h / 2));
        // Down the right side, then back up the left with mirrored control points. The curves
        // leave the top level and meet at a slant below, so the drop's point is at the bottom.
        drop.cubicTo(QPointF(w / 2, -h / 2), QPointF(w / 2, h / 4), QPointF(0, h / 2));
        drop.cubicTo(QPointF(-w / 2, h / 4), QPointF(-w / 2, -h / 2), QPointF(0, -h / 2));
        drop.closeSubpath();
        painter->drawPath(drop);
    } else if (type == QStringLiteral("ventilation")) {
        for (const QPointF &tip : regular_polygon(3, s / 2.0, 0.0, 120.0))
            painter->drawLine(QPointF(0, 0), tip);
    } else if (type == QStringLiteral("flèche")) {
        // The head's strokes are a fifth of the width, capped at 12: size 40 gives 8, size 100
        // gives 12. Each leans 0.5 radian, about 29 degrees, from the shaft.
        const double a = std::min(0.2 * w, 12.0);
        const QPointF tip(w / 2, 0);
        painter->drawLine(QPointF(-w / 2, 0), tip);
        painter->drawLine(tip, tip - a * QPointF(std::cos(0.5), std::sin(0.5)));
        painter->drawLine(tip, tip - a * QPointF(std::cos(0.5), -std::sin(0.5)));
    } else if (type == QStringLiteral("trait")) {
        painter->drawLine(QPointF(-w / 2, 0), QPointF(w / 2, 0));
    }
}
