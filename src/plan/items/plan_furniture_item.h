#pragma once

#include "plan/items/base_plan_item.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>

class FurnitureModel;

// A sanitary fitting drawn as a line symbol in the record's rectangle, centred on the item
// origin and turned about it: "wc", "sink", "bathtub", "shower", "kitchen_sink"; any other
// symbol is a plain rectangle. Resized by its corners, turned by its rotation handle.
class FurnitureItem : public BasePlanItem
{
public:
    static constexpr double BOUNDS_LEFT = 5.0;
    static constexpr double BOUNDS_TOP = 35.0;
    static constexpr double BOUNDS_RIGHT = 5.0;
    static constexpr double BOUNDS_BOTTOM = 5.0;
    static constexpr double SYMBOL_PEN_WIDTH = 2.0;

    // The outlines of one symbol, in item coordinates.
    struct Symbol
    {
        QList<QRectF> rects;
        QList<QRectF> ellipses; // each inscribed in its rectangle
        QList<QLineF> lines;
    };

    explicit FurnitureItem(std::shared_ptr<FurnitureModel> record, QGraphicsItem *parent = nullptr);

    // What the symbol of that type draws in a width x height rectangle centred on the origin.
    static Symbol _symbol(const QString &symbol_type, double width, double height);

    QRectF record_rect() const override;
    // The record's rectangle.
    QPainterPath shape() const override;
    // Pivot on the rectangle's centre (the origin), then position (x, y) and `angle`.
    void update_from_model() override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // The record's rectangle grown by 35 at the top for the rotation handle, and at the other
    // sides by enough to hold the corner handles, which reach 9 beyond the corners.
    QRectF bounds_of_look() const override;

private:
    const FurnitureModel &furniture() const;
};
