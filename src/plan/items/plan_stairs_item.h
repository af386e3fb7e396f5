#pragma once

#include "editor/items/width_handle_mixin.h"
#include "plan/items/line_based_item.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class StairsModel;

// A flight of stairs: a band of the record's width along its axis, cut into treads of about
// 20 units, with an arrow from `p1` towards `p2` showing the way up.
class StairsItem : public WidthHandleMixin, public LineBasedItem
{
public:
    // The nominal depth of one tread.
    static constexpr double TREAD_DEPTH = 20.0;
    static constexpr double MAX_ARROW_LENGTH = 40.0;
    static constexpr double ARROW_HEAD_LENGTH = 8.0;
    static constexpr double ARROW_HEAD_HALF_WIDTH = 4.0;

    // What the stairs draw, in scene coordinates; all empty for stairs without length.
    struct Drawing
    {
        QList<QLineF> sides; // the two long sides, then the two ends
        QList<QLineF> steps; // the inner tread lines, from p1 towards p2
        QLineF arrow_shaft; // ends at the arrow's tip
        QPolygonF arrow_head; // tip, then the two base corners
    };

    explicit StairsItem(std::shared_ptr<StairsModel> record, QGraphicsItem *parent = nullptr);

    Drawing _drawing() const;
    // The band; empty for stairs without length.
    QPainterPath shape() const override;
    // End points first, then the width handles, then the body.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // The rectangle of the two points grown by the width and 10.
    QRectF bounds_of_look() const override;
    const Record *width_record() const override;
};
