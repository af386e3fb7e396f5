#pragma once

#include "plan/items/line_based_item.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>

class DimensionLineModel;

// A dimension line: a thin line between its two points with its length in metres written
// above its middle, running along it.
class DimensionLineItem : public LineBasedItem
{
public:
    static constexpr double BOUNDS_MARGIN = 30.0;
    static constexpr int LABEL_POINT_SIZE = 10;

    explicit DimensionLineItem(std::shared_ptr<DimensionLineModel> record, QGraphicsItem *parent = nullptr);

    // The length in metres with two decimals and a point whatever the locale, then " m"
    // ("2.00 m" for 100 units); empty for a line without length, which shows no label.
    QString _label_text() const;
    // Arial, 10 points.
    static QFont _label_font();
    // The painter's frame of the label: origin on the midpoint, turned by the line's direction
    // (degrees, clockwise on screen, from p1 towards p2).
    QTransform _label_transform() const;
    double _label_angle() const;
    // Where the label's baseline starts in that frame: (-w / 2, -h), w and h the text's
    // bounding size in the label font, so the text is centred above the line.
    QPointF _label_origin() const;
    // The label's painted area in scene coordinates; empty without a label.
    QRectF _label_scene_rect() const;

    // The rectangle of the two points grown by 30, so a press near the line hits it.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // The rectangle of the two points grown by 30 (and covering the label wherever it
    // reaches further).
    QRectF bounds_of_look() const override;

private:
    QRectF hit_rect() const;
    // The text's bounding rectangle in the label font, baseline at the origin; kept per text.
    QRectF label_text_rect(const QString &text) const;
    mutable QString measured_text_;
    mutable QRectF measured_rect_;
};
