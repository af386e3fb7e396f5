#pragma once

#include "annotator/items/base_annotation_item.h"

#include <QString>

class ShapeModel;

// Shows one `ShapeModel`: a named figure drawn in a square of side `size` (a flat rectangle for
// "ellipse" and "rectangle"), centred on `position` and turned by `angle` about it. The whole
// base rectangle is the hit area, whatever the figure; corners and the rotation handle are
// answered in the turned frame.
class ShapeItem : public BaseAnnotationItem
{
public:
    // The figures that are lines only and never take a fill, whatever the record says.
    static bool never_filled(const QString &shape_type);
    // The base rectangle of a record, in the item's frame (origin at `position`).
    static QRectF base_rect(const ShapeModel &record);

    // The record must be a ShapeModel.
    explicit ShapeItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);

    void update_from_model() override;
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QRectF _rotation_handle_bounds() const override { return base_rect(); }
    QRectF base_rect() const;

protected:
    QRectF bounds_of_look() const override;

private:
    // The figure and the selection marks, in the item's frame.
    void draw_item(QPainter *painter) const;
    void _draw_shape(QPainter *painter, const QRectF &rect) const;
};
