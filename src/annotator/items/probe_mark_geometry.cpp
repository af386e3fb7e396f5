/*
 * Works out where an arrow leaves its label box and answers bounds, hit tests and painting from
 * that one result. Coordinates are relative to the item's origin, from which every arrow's ray
 * starts. exit_point finds the border crossing through ray_exit; midpoint builds on it, and
 * handle_at, paint_arrows and paint_selection use these, so what is grabbed follows what is drawn.
 * The paint methods leave their pen, brush and font set on the painter, so a caller that needs its
 * own state must save it.
 */
#include "annotator/items/probe_mark_geometry.h"

#include "project/mark_layout.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace probe_mark_geometry_detail {

constexpr double BOX_CORNER_RADIUS = 5.0;
constexpr double HEAD_SPREAD = 0.35; // radians either side of the shaft
constexpr QColor HANDLE_COLOR { 96, 165, 250 };

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Where the ray from the origin along `direction` first meets a side of the box at a positive
// distance, ends of the sides included.
std::optional<QPointF> ray_exit(const QRectF &box, const QPointF &direction)
{
    // Smallest factor s for which direction * s lies on a side; infinity means no side was met.
    // For a box from (-20, -10) to (20, 10) and direction (40, 10), the right side gives s = 0.5
    // at y = 5, which counts, while the bottom gives s = 1 at x = 40, beyond the corner. The left
    // and top give negative factors, behind the origin. The answer is (20, 5).
    double best = std::numeric_limits<double>::infinity();
    const auto try_vertical = [&](double x) {
        // A ray parallel to this side never crosses it, and the division below would be by zero.
        if (direction.x() == 0.0)
            return;
        const double s = x / direction.x();
        const double y = s * direction.y();
        if (s > 0.0 && y >= box.top() && y <= box.bottom())
            best = std::min(best, s);
    };
    const auto try_horizontal = [&](double y) {
        if (direction.y() == 0.0)
            return;
        const double s = y / direction.y();
        const double x = s * direction.x();
        if (s > 0.0 && x >= box.left() && x <= box.right())
            best = std::min(best, s);
    };
    try_vertical(box.left());
    try_vertical(box.right());
    try_horizontal(box.top());
    try_horizontal(box.bottom());
    if (!std::isfinite(best))
        return std::nullopt;
    return direction * best;
}

} // namespace probe_mark_geometry_detail

using namespace probe_mark_geometry_detail;

// bounds_ is computed from the other four members, so it must stay declared after them: members
// are initialised in declaration order.
ProbeMarkGeometry::ProbeMarkGeometry(std::optional<QRectF> box, QList<QPointF> tips, int box_size, int line_width)
    : box_(box)
    , tips_(std::move(tips))
    , box_size_(box_size)
    , line_width_(line_width)
    , bounds_(compute_bounding_rect())
{ }

Qt::PenStyle ProbeMarkGeometry::shaft_pen_style(const QString &line_style)
{
    if (line_style == QLatin1String("Tirets"))
        return Qt::DashLine;
    // The accented letter needs a UTF-16 literal: QLatin1String would read its UTF-8 bytes as two
    // characters and never match.
    if (line_style == QStringLiteral("Pointillés"))
        return Qt::DotLine;
    return Qt::SolidLine;
}

bool ProbeMarkGeometry::has_tips(const QList<QPointF> &tips) const
{
    // Far below a pixel of the largest photo, far above the rounding of a difference of points.
    constexpr double TOLERANCE = 1e-6;
    const auto near = [](const QPointF &a, const QPointF &b) {
        return std::abs(a.x() - b.x()) <= TOLERANCE && std::abs(a.y() - b.y()) <= TOLERANCE;
    };
    // The form with both ends also answers false when the numbers of tips differ.
    return std::equal(tips_.cbegin(), tips_.cend(), tips.cbegin(), tips.cend(), near);
}

QPointF ProbeMarkGeometry::exit_point(int arrow_index) const
{
    // value() gives the null point for an index out of range, which then takes the same way out as
    // a tip on the origin: no direction, so no exit.
    const QPointF tip = tips_.value(arrow_index);
    if (!box_ || tip.isNull())
        return {};
    return ray_exit(*box_, tip).value_or(QPointF());
}

QPointF ProbeMarkGeometry::midpoint(int arrow_index) const
{
    return (exit_point(arrow_index) + tips_.value(arrow_index)) / 2.0;
}

std::optional<QRectF> ProbeMarkGeometry::grown_box() const
{
    if (!box_)
        return std::nullopt;
    // The cast drops the fraction before the comparison: a shorter side of 90 gives 22.5, so 22,
    // and one of 40 gives 10, raised to 15.
    const double m = std::max(15, static_cast<int>(0.25 * std::min(box_->width(), box_->height())));
    return box_->adjusted(-m, -m, m, m);
}

bool ProbeMarkGeometry::draws_arrow(int arrow_index) const
{
    // The comparison is strict: with a box size of 30, a tip exactly 15 from the origin gets no
    // arrow.
    const double threshold = box_ ? box_size_ / 2.0 : 0.0;
    return distance(tips_.value(arrow_index), QPointF()) > threshold;
}

QRectF ProbeMarkGeometry::compute_bounding_rect() const
{
    // Without a box this starts as an empty rectangle at the origin, where the arrows begin. Each
    // setter below moves one edge and leaves the opposite one. A box from (-20, -10) to (20, 10)
    // with a tip at (60, -30) gives (-20, -30) to (60, 10); a line width of 2 then adds 12 on
    // every side.
    QRectF rect = box_.value_or(QRectF());
    for (const QPointF &tip : tips_) {
        // A tip left of or above the origin gives a negative width or height; normalising puts the
        // edges in order for the comparisons.
        const QRectF span = QRectF(QPointF(), tip).normalized();
        rect.setLeft(std::min(rect.left(), span.left()));
        rect.setTop(std::min(rect.top(), span.top()));
        rect.setRight(std::max(rect.right(), span.right()));
        rect.setBottom(std::max(rect.bottom(), span.bottom()));
    }
    const double grow = line_width_ + 10.0;
    return rect.adjusted(-grow, -grow, grow, grow);
}

QPainterPath ProbeMarkGeometry::shape() const
{
    QPainterPath path;
    if (const auto grown = grown_box())
        path.addRect(*grown);
    QPainterPathStroker stroker;
    // The width is shared between both sides of the line, so a thin shaft can be hit from half of
    // this away.
    stroker.setWidth(line_width_ + 10.0);
    stroker.setCapStyle(Qt::SquareCap);
    for (const QPointF &tip : tips_) {
        QPainterPath segment;
        segment.moveTo(0.0, 0.0);
        segment.lineTo(tip);
        path.addPath(stroker.createStroke(segment));
    }
    // The box and the strokes overlap around the origin; the default odd-even rule would turn some
    // overlaps into holes that cannot be clicked.
    path.setFillRule(Qt::WindingFill);
    return path;
}

std::optional<ProbeMarkGeometry::HandleHit> ProbeMarkGeometry::handle_at(const QPointF &point) const
{
    // The hit circles keep a minimum size for small labels: a box size of 30 gives s = 20 and r =
    // 14, one of 50 gives s = 30 and r = 21.
    const double s = std::max(20.0, 0.6 * box_size_);
    const double r = 0.7 * s;
    // Tips first: one that lies on its label (a box grown over it, a file made so) is still
    // taken out by its own handle instead of dragging the whole mark.
    for (int i = 0; i < tips_.size(); ++i) {
        if (distance(point, tips_[i]) <= r)
            return HandleHit { HandleType::END, i };
    }
    if (box_) {
        // Tested before the grown box, which covers the same corner and would otherwise answer
        // BODY there.
        const QPointF start_centre(box_->right() - s / 2.0, box_->top() + s / 2.0);
        if (distance(point, start_centre) <= r)
            return HandleHit { HandleType::START, std::nullopt };
        const QRectF grown = *grown_box();
        if (point.x() >= grown.left() && point.x() <= grown.right() && point.y() >= grown.top()
            && point.y() <= grown.bottom())
            return HandleHit { HandleType::BODY, std::nullopt };
    }
    for (int i = 0; i < tips_.size(); ++i) {
        if (!tips_[i].isNull() && distance(point, midpoint(i)) <= r)
            return HandleHit { HandleType::BODY, std::nullopt };
    }
    return std::nullopt;
}

std::optional<HandleType> ProbeMarkGeometry::handle_noting_arrow(
    const QPointF &point, std::optional<int> &selected_arrow) const
{
    const auto hit = handle_at(point);
    if (!hit)
        return std::nullopt;
    if (hit->handle == HandleType::END)
        selected_arrow = hit->arrow_index;
    return hit->handle;
}

void ProbeMarkGeometry::paint_box(
    QPainter *painter, const QColor &color, bool background, const QString &label, const QString &family) const
{
    if (!box_)
        return;
    painter->setPen(QPen(color, line_width_));
    painter->setBrush(background ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(*box_, BOX_CORNER_RADIUS, BOX_CORNER_RADIUS);
    painter->setFont(mark_layout::label_font(family, box_size_));
    painter->setPen(QPen(color, 1));
    painter->drawText(*box_, Qt::AlignCenter, label);
}

void ProbeMarkGeometry::paint_arrows(QPainter *painter, const ArrowStyle &style) const
{
    QPen shaft_pen(style.color, line_width_, shaft_pen_style(style.line_style));
    const QPen head_pen(style.color, line_width_, Qt::SolidLine);
    // Length of the head's two edges. With a box size of 30 it is 12: for a tip at (40, 0) the
    // back points fall near (28.7, -4.1) and (28.7, 4.1).
    const double a = box_size_ / 2.5;
    for (int i = 0; i < tips_.size(); ++i) {
        if (!draws_arrow(i))
            continue;
        const QPointF tip = tips_[i];
        painter->setPen(shaft_pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLine(exit_point(i), tip);

        // The shaft lies on the ray from the origin, so the tip's own angle is the arrow's
        // direction, whatever the exit point.
        const double theta = std::atan2(tip.y(), tip.x());
        const QPointF back1 = tip - a * QPointF(std::cos(theta + HEAD_SPREAD), std::sin(theta + HEAD_SPREAD));
        const QPointF back2 = tip - a * QPointF(std::cos(theta - HEAD_SPREAD), std::sin(theta - HEAD_SPREAD));
        painter->setPen(head_pen);
        if (style.arrowhead_style == QLatin1String("Plein")) {
            painter->setBrush(style.color);
            painter->drawPolygon(QPolygonF({ tip, back1, back2 }));
        } else if (style.arrowhead_style == QLatin1String("Ouvert")) {
            painter->setBrush(Qt::NoBrush);
            painter->drawLine(back1, tip);
            painter->drawLine(back2, tip);
        } else if (style.arrowhead_style == QLatin1String("Point")) {
            painter->setBrush(style.color);
            // The dot follows the line width, not the box size as the other heads do.
            const double radius = 1.5 * line_width_;
            painter->drawEllipse(tip, radius, radius);
        }
    }
}

void ProbeMarkGeometry::paint_selection(QPainter *painter) const
{
    // Diameter of the drawn circles, without the minimum that handle_at applies to its hit
    // circles.
    const double k = 0.4 * box_size_;
    painter->setPen(QPen(HANDLE_COLOR, 2));
    painter->setBrush(Qt::NoBrush);
    if (box_)
        painter->drawEllipse(QPointF(box_->right() - k / 2.0, box_->top() + k / 2.0), k / 2.0, k / 2.0);
    for (int i = 0; i < tips_.size(); ++i) {
        painter->drawEllipse(tips_[i], k / 2.0, k / 2.0);
        painter->drawEllipse(midpoint(i), k / 2.0, k / 2.0);
    }
}
