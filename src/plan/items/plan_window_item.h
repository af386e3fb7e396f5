#pragma once

#include "plan/items/plan_opening_item.h"

#include <QLineF>
#include <QRectF>

#include <memory>

class WindowModel;

// A window: a frame as wide as the opening and as thick as the wall, with a line across the
// wall at its middle.
class WindowItem : public BaseOpeningItem
{
public:
    static constexpr double FRAME_PEN_WIDTH = 3.0;

    explicit WindowItem(std::shared_ptr<WindowModel> record, QGraphicsItem *parent = nullptr);

    // (-w / 2, -t / 2, w, t), also the hit shape.
    QRectF _frame_rect() const;
    // From (0, -t / 2) to (0, t / 2).
    QLineF _centre_line() const;
    // Filled with the background brush first, to mask the wall where the scene has one.
    QRectF _background_rect() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QPainterPath _build_shape() const override;
    QRectF _drawing_extent() const override;

private:
    const WindowModel &window() const;
};
