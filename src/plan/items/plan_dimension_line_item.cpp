/*
 * Measures the line between the item's two points and draws it with its length as a label. The
 * label's text, angle, frame and origin are worked out from the current points on each call, and
 * painting and bounds share those helpers, so a change to one of them reaches both. Only the text
 * measurement is kept between calls. Presses are tested against the padded line rectangle alone,
 * while the bounds also take in the label.
 */
#include "plan/items/plan_dimension_line_item.h"

#include "foundation/constants.h"
#include "project/plan_models.h"

#include <QColor>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <cmath>

DimensionLineItem::DimensionLineItem(std::shared_ptr<DimensionLineModel> record, QGraphicsItem *parent)
    : LineBasedItem(std::move(record), parent)
{
    update_from_model();
}

QString DimensionLineItem::_label_text() const
{
    const auto [p1, p2] = line_points();
    const double length = QLineF(p1, p2).length();
    // The negated comparison also turns a NaN length into the empty text.
    if (!(length > 0.0))
        return QString();
    // QString::number ignores the locale: a French system still reads "2.00 m".
    return QString::number(length / PIXELS_PER_METER, 'f', 2) + QStringLiteral(" m");
}

QFont DimensionLineItem::_label_font()
{
    return QFont(QStringLiteral("Arial"), LABEL_POINT_SIZE);
}

double DimensionLineItem::_label_angle() const
{
    const auto [p1, p2] = line_points();
    // From (0, 0) to (0, 100) this gives 90, and with the points swapped -90, so the reading
    // direction follows the order of the points.
    return std::atan2(p2.y() - p1.y(), p2.x() - p1.x()) * 180.0 / M_PI;
}

QTransform DimensionLineItem::_label_transform() const
{
    const auto [p1, p2] = line_points();
    const QPointF middle = (p1 + p2) / 2.0;
    QTransform transform;
    // Translating before rotating makes the text turn about the midpoint; in the other order the
    // offset itself would be turned about the origin.
    transform.translate(middle.x(), middle.y());
    transform.rotate(_label_angle());
    return transform;
}

QRectF DimensionLineItem::label_text_rect(const QString &text) const
{
    // One text is remembered, and the text alone can be the key because the label font is fixed.
    // Both members start empty, so an empty text gives an empty rectangle without measuring.
    if (text != measured_text_) {
        measured_text_ = text;
        measured_rect_ = QFontMetricsF(_label_font()).boundingRect(text);
    }
    return measured_rect_;
}

QPointF DimensionLineItem::_label_origin() const
{
    const QRectF rect = label_text_rect(_label_text());
    // A text measuring 40 by 16 starts at (-20, -16), so its baseline lies one text height above
    // the line.
    return QPointF(-rect.width() / 2.0, -rect.height());
}

QRectF DimensionLineItem::_label_scene_rect() const
{
    const QString text = _label_text();
    if (text.isEmpty())
        return QRectF();
    // A little room for hinting and antialiasing around the measured text.
    const QRectF local = label_text_rect(text).translated(_label_origin()).adjusted(-2, -2, 2, 2);
    return _label_transform().mapRect(local);
}

QRectF DimensionLineItem::hit_rect() const
{
    const auto [p1, p2] = line_points();
    return QRectF(p1, p2).normalized().adjusted(-BOUNDS_MARGIN, -BOUNDS_MARGIN, BOUNDS_MARGIN, BOUNDS_MARGIN);
}

QRectF DimensionLineItem::bounds_of_look() const
{
    const QRectF label = _label_scene_rect();
    return label.isEmpty() ? hit_rect() : hit_rect().united(label);
}

QPainterPath DimensionLineItem::shape() const
{
    QPainterPath path;
    path.addRect(hit_rect());
    return path;
}

void DimensionLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const auto [p1, p2] = line_points();
    const QColor colour(typed_model<DimensionLineModel>().color_hex);
    painter->save();
    painter->setPen(QPen(colour, 1));
    painter->drawLine(p1, p2);
    const QString text = _label_text();
    if (text.isEmpty()) {
        painter->restore();
        return;
    }
    painter->setFont(_label_font());
    // The second argument combines the label's frame with the painter's current transform; without
    // it the view's zoom and scroll would be lost.
    painter->setTransform(_label_transform(), true);
    painter->drawText(_label_origin(), text);
    painter->restore();
    if (isSelected())
        _draw_endpoint_handles(painter);
}
