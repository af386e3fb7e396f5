#pragma once

#include "annotator/items/filled_area_item.h"

#include <QColor>

class HighlightModel;

// Shows a highlight record: a translucent polygon, rectangle or ellipse over the photo, or,
// as the highlight tool's preview, its dashed outline. The item stays at the scene origin;
// its geometry comes straight from the record's scene points.
class HighlightItem : public FilledAreaItem
{
public:
    explicit HighlightItem(
        std::shared_ptr<AnnotationRecord> record, bool is_preview = false, QGraphicsItem *parent = nullptr);

    // The area: for a rectangle or an ellipse given by two points, the rectangle they span in
    // whatever order; otherwise the box of the polygon.
    QRectF area_rect() const;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    const QColor &color() const { return color_; }

protected:
    // The area grown by half an outline pen, so that outlines drawn on its edge stay inside.
    QRectF bounds_of_look() const override;
    const PointList &record_points() const override;
    void read_look() override;
    // The area rectangle: a press anywhere in it takes the highlight, also outside a polygon.
    QRectF body_rect() const override { return area_rect(); }

private:
    // The area and the selection outline, in the scene frame the item keeps.
    void draw_area(QPainter *painter) const;
    const HighlightModel &highlight() const;

    QColor color_;
};
