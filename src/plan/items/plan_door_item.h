#pragma once

#include "plan/items/plan_opening_item.h"

#include <QBrush>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QRectF>
#include <QString>

#include <memory>
#include <utility>

class DoorModel;

// A door in one of three styles: "classic" (a leaf standing at 45 degrees from its hinge),
// "pocket" (a leaf sliding into the wall) and "garage" (an up-and-over door with its rails);
// any other style draws and hits as a classic door. In item coordinates the opening runs
// along x, centred on the origin.
class DoorItem : public BaseOpeningItem
{
public:
    static constexpr double LEAF_PEN_WIDTH = 3.0;
    // Across the wall, the classic door is hit 8 units on each side whatever the thickness.
    static constexpr double CLASSIC_HIT_HALF_DEPTH = 8.0;
    static constexpr double LEAF_HIT_WIDTH = 8.0;

    explicit DoorItem(std::shared_ptr<DoorModel> record, QGraphicsItem *parent = nullptr);

    // The style drawn: the record's when it is one of the three, else "classic".
    QString _drawn_style() const;
    // The classic leaf, from the hinge point to its free end.
    QLineF _classic_leaf() const;
    // The classic threshold, from (-w / 2, 0) to (w / 2, 0).
    QLineF _threshold() const;
    // The wall pocket a pocket door slides into, always on the -x side.
    QRectF _pocket_rect() const;
    // The leaf of a pocket door and the frame of a garage door: (-w / 2, -t / 2, w, t).
    QRectF _leaf_rect() const;
    // The garage door's three panel lines and its two dotted rails towards -y.
    QList<QLineF> _garage_panels() const;
    QList<QLineF> _garage_rails() const;
    // The rectangles filled with the background brush before the outlines.
    QRectF _pocket_background() const;
    QRectF _garage_background() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath _build_shape() const override;
    QRectF _drawing_extent() const override;

private:
    const DoorModel &door() const;
    // The record's pen (width 2) and the background brush: the scene's background, or white
    // outside any scene. The plan scene has none, so the wall under a door stays visible.
    std::pair<QPen, QBrush> _get_common_elements(QPainter *painter) const;
    void _draw_classic(QPainter *painter) const;
    void _draw_pocket(QPainter *painter) const;
    void _draw_garage(QPainter *painter) const;
    void _shape_classic(QPainterPath &path) const;
    void _shape_pocket(QPainterPath &path) const;
    void _shape_garage(QPainterPath &path) const;
};
