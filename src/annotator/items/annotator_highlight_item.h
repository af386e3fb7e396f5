#pragma once

#include "annotator/items/base_annotation_item.h"

#include <QColor>
#include <QPolygonF>

class HighlightModel;

// Shows a highlight record: a translucent polygon, rectangle or ellipse over the photo, or,
// as the highlight tool's preview, its dashed outline. The item stays at the scene origin;
// its geometry comes straight from the record's scene points.
class HighlightItem : public BaseAnnotationItem
{
public:
    explicit HighlightItem(
        std::shared_ptr<AnnotationRecord> record, bool is_preview = false, QGraphicsItem *parent = nullptr);

    void update_from_model() override;
    // BODY anywhere in the area rectangle, edges included (also outside a polygon itself).
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    // The area: for a rectangle or an ellipse given by two points, the rectangle they span in
    // whatever order; otherwise the box of the polygon.
    QRectF area_rect() const;
    // The area grown by half an outline pen, so that outlines drawn on its edge stay inside.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A preview shows no record of the project: the export, the lookups by id and the
    // commands pass it by.
    std::shared_ptr<AnnotationRecord> displayed_record() const override;

    bool is_preview() const { return is_preview_; }
    const QPolygonF &polygon() const { return polygon_; }
    const QColor &color() const { return color_; }

private:
    // The area and the selection outline, in the scene frame the item keeps.
    void draw_area(QPainter *painter) const;
    const HighlightModel &highlight() const;

    bool is_preview_;
    QPolygonF polygon_;
    QColor color_;
};
