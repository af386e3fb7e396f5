/*
 * Draws a window in item coordinates centred on the origin, its width along x and the wall's
 * thickness along y. The rectangles and the line are derived afresh from the record, and painting,
 * the hit shape and the drawn extent share them. A click counts on the frame alone, though the
 * mask painted under it reaches further.
 */
#include "plan/items/plan_window_item.h"

#include "project/plan_models.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsScene>
#include <QPainter>
#include <QPen>

WindowItem::WindowItem(std::shared_ptr<WindowModel> record, QGraphicsItem *parent)
    : BaseOpeningItem(std::move(record), parent)
{
    update_from_model();
}

const WindowModel &WindowItem::window() const
{
    return typed_model<WindowModel>();
}

QRectF WindowItem::_frame_rect() const
{
    const WindowModel &record = window();
    return QRectF(-record.width / 2.0, -record.thickness / 2.0, record.width, record.thickness);
}

QLineF WindowItem::_centre_line() const
{
    const double half_t = window().thickness / 2.0;
    return QLineF(0.0, -half_t, 0.0, half_t);
}

QRectF WindowItem::_background_rect() const
{
    const WindowModel &record = window();
    // Deeper than the frame but no wider, so the wall beside the opening stays visible: 80 wide
    // and 10 thick gives (-40, -11, 80, 22).
    return QRectF(-record.width / 2.0, -record.thickness - 1.0, record.width, 2.0 * record.thickness + 2.0);
}

QPainterPath WindowItem::_build_shape() const
{
    QPainterPath path;
    path.addRect(_frame_rect().normalized());
    return path;
}

QRectF WindowItem::_drawing_extent() const
{
    // Half the pen falls outside the frame, 1.5, and one more unit makes 2.5. This matters at the
    // two ends, where the mask is no wider than the frame.
    const double reach = FRAME_PEN_WIDTH / 2.0 + 1.0;
    return _background_rect().normalized().united(_frame_rect().normalized().adjusted(-reach, -reach, reach, reach));
}

void WindowItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QColor colour(window().color_hex);
    // The scene's background masks the wall under the window; the plan scene has none.
    const QBrush background = scene() ? scene()->backgroundBrush() : QBrush(Qt::white);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRect(_background_rect());
    painter->setPen(QPen(colour, FRAME_PEN_WIDTH));
    // The background brush is still set, so the frame is filled with it as well as outlined.
    painter->drawRect(_frame_rect());
    painter->setPen(QPen(colour, 1));
    painter->drawLine(_centre_line());
    painter->restore();
    draw_selection_if_needed(painter);
}
