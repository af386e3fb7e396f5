/*
 * Turns a door record into lines and rectangles around the origin and uses that geometry three
 * times: to paint, to build the hit shape and to compute the extent of the drawing. Each of the
 * three branches on _drawn_style, so a new style has to be added to all of them. Pocket and garage
 * doors fill a background before their outlines, while the classic door is made of strokes only.
 * The base class caches the hit shape, so a changed record needs update_from_model before hits
 * follow it, whereas painting reads the record directly.
 */
#include "plan/items/plan_door_item.h"

#include "project/plan_models.h"

#include <QColor>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace plan_door_detail {

const QString CLASSIC = QStringLiteral("classic");
const QString POCKET = QStringLiteral("pocket");
const QString GARAGE = QStringLiteral("garage");

// The rectangle of a line drawn with a pen of that width, caps included.
QRectF stroked_line_extent(const QLineF &line, double pen_width)
{
    // Half the pen plus one unit of slack: a pen of 3 reaches 2.5 around the line. Normalizing
    // first matters because a leaf may run left or up from its hinge, and growing a rectangle of
    // negative size would shrink it instead.
    const double reach = pen_width / 2.0 + 1.0;
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach);
}

} // namespace plan_door_detail

DoorItem::DoorItem(std::shared_ptr<DoorModel> record, QGraphicsItem *parent)
    : BaseOpeningItem(std::move(record), parent)
{
    // This call belongs here and not in the base constructor, where _build_shape is still pure
    // virtual.
    update_from_model();
}

const DoorModel &DoorItem::door() const
{
    return typed_model<DoorModel>();
}

QString DoorItem::_drawn_style() const
{
    const QString &style = door().door_style;
    // The comparison is exact, so a style that differs only in case is drawn as classic.
    return style == plan_door_detail::POCKET || style == plan_door_detail::GARAGE ? style : plan_door_detail::CLASSIC;
}

QLineF DoorItem::_classic_leaf() const
{
    const DoorModel &record = door();
    const double w = record.width;
    // With a width of 80 and both sides 1, the hinge is at (40, 0) and the free end at about
    // (-16.6, -56.6). A hinge_side of -1 mirrors the leaf to the other end of the opening, and a
    // swing_side of -1 puts it on the +y side.
    const QPointF hinge(w / 2.0 * record.hinge_side, 0.0);
    const double diagonal = std::sqrt(0.5);
    const QPointF end(hinge.x() - w * diagonal * record.hinge_side, -w * diagonal * record.swing_side);
    return QLineF(hinge, end);
}

QLineF DoorItem::_threshold() const
{
    const double hw = door().width / 2.0;
    return QLineF(-hw, 0.0, hw, 0.0);
}

QRectF DoorItem::_pocket_rect() const
{
    const DoorModel &record = door();
    // For width 80 and thickness 10 this covers x from -80 to 0 and y from -7.5 to 7.5, so its
    // right half lies under the left half of the leaf.
    return QRectF(-record.width, -0.75 * record.thickness, record.width, 1.5 * record.thickness);
}

QRectF DoorItem::_leaf_rect() const
{
    const DoorModel &record = door();
    return QRectF(-record.width / 2.0, -record.thickness / 2.0, record.width, record.thickness);
}

QList<QLineF> DoorItem::_garage_panels() const
{
    const DoorModel &record = door();
    const double half_t = record.thickness / 2.0;
    QList<QLineF> panels;
    // The three lines split the door into four equal panels: x = -20, 0 and 20 for a width of 80.
    for (const double x : { -record.width / 4.0, 0.0, record.width / 4.0 })
        panels << QLineF(x, -half_t, x, half_t);
    return panels;
}

QList<QLineF> DoorItem::_garage_rails() const
{
    const double hw = door().width / 2.0;
    // The rails scale with the width and not the thickness: a door 240 wide has rails 80 long, far
    // outside its frame, which is why _drawing_extent adds them separately.
    const double reach = -door().width / 3.0;
    return { QLineF(-hw, 0.0, -hw, reach), QLineF(hw, 0.0, hw, reach) };
}

QRectF DoorItem::_pocket_background() const
{
    const DoorModel &record = door();
    // For width 80 and thickness 10 this covers x from -80 to 80 and y from -11 to 11, enough to
    // lie under both the pocket and the leaf.
    return QRectF(-record.width, -record.thickness - 1.0, 2.0 * record.width, 2.0 * record.thickness + 2.0);
}

QRectF DoorItem::_garage_background() const
{
    const DoorModel &record = door();
    return QRectF(-record.width / 2.0, -record.thickness / 2.0 - 1.0, record.width, record.thickness + 2.0);
}

std::pair<QPen, QBrush> DoorItem::_get_common_elements(QPainter *) const
{
    QPen pen(QColor(door().color_hex), 2);
    const QBrush background = scene() ? scene()->backgroundBrush() : QBrush(Qt::white);
    return { pen, background };
}

void DoorItem::_draw_classic(QPainter *painter) const
{
    const QColor colour(door().color_hex);
    painter->setBrush(Qt::NoBrush);
    QPen leaf(colour, LEAF_PEN_WIDTH);
    leaf.setCapStyle(Qt::RoundCap);
    painter->setPen(leaf);
    painter->drawLine(_classic_leaf());
    painter->setPen(QPen(colour, 1, Qt::SolidLine));
    painter->drawLine(_threshold());
}

void DoorItem::_draw_pocket(QPainter *painter) const
{
    const auto [pen, background] = _get_common_elements(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRect(_pocket_background());
    painter->setPen(pen);
    painter->setBrush(QColor(door().color_hex).lighter(120));
    painter->drawRect(_pocket_rect());
    // The leaf comes after the pocket so that a solid background brush hides the pocket half
    // beneath it; with an empty brush both stay visible.
    painter->setBrush(background);
    painter->drawRect(_leaf_rect());
}

void DoorItem::_draw_garage(QPainter *painter) const
{
    auto [pen, background] = _get_common_elements(painter);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRect(_garage_background());
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(_leaf_rect());
    painter->drawLines(_garage_panels());
    // The pen is a local copy, and it turns dotted only after the frame and panels have been drawn
    // solid.
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLines(_garage_rails());
}

void DoorItem::_shape_classic(QPainterPath &path) const
{
    const double w = door().width;
    QPainterPath frame;
    frame.addRect(QRectF(-w / 2.0, -CLASSIC_HIT_HALF_DEPTH, w, 2.0 * CLASSIC_HIT_HALF_DEPTH).normalized());
    QPainterPath leaf;
    leaf.moveTo(_classic_leaf().p1());
    leaf.lineTo(_classic_leaf().p2());
    // A bare line has no area and could not be hit, so it is widened into a band of
    // LEAF_HIT_WIDTH, whose square caps reach 4 past each end.
    QPainterPathStroker stroker;
    stroker.setWidth(LEAF_HIT_WIDTH);
    stroker.setCapStyle(Qt::SquareCap);
    // A true union: overlapping sub-paths would cancel out under the odd-even rule.
    path = path.united(frame.united(stroker.createStroke(leaf)));
}

void DoorItem::_shape_pocket(QPainterPath &path) const
{
    QPainterPath pocket;
    pocket.addRect(_pocket_rect().normalized());
    QPainterPath leaf;
    leaf.addRect(_leaf_rect().normalized());
    path = path.united(pocket.united(leaf));
}

void DoorItem::_shape_garage(QPainterPath &path) const
{
    // The rails are left out, so a press on them beyond the frame misses the door.
    path.addRect(_leaf_rect().normalized());
}

QPainterPath DoorItem::_build_shape() const
{
    QPainterPath path;
    const QString style = _drawn_style();
    if (style == plan_door_detail::POCKET)
        _shape_pocket(path);
    else if (style == plan_door_detail::GARAGE)
        _shape_garage(path);
    else
        _shape_classic(path);
    return path;
}

QRectF DoorItem::_drawing_extent() const
{
    const QString style = _drawn_style();
    if (style == plan_door_detail::POCKET) {
        // The background is filled without a pen and needs no margin. The two outlines use a pen
        // of 2, which reaches 1 outside, and the margin of 2 leaves one unit over.
        return _pocket_background()
            .normalized()
            .united(_pocket_rect().normalized().adjusted(-2, -2, 2, 2))
            .united(_leaf_rect().normalized().adjusted(-2, -2, 2, 2));
    }
    if (style == plan_door_detail::GARAGE) {
        QRectF extent = _garage_background().normalized().united(_leaf_rect().normalized().adjusted(-2, -2, 2, 2));
        // The 2.0 has to match the pen width set in _get_common_elements, or the ends of the rails
        // could fall outside the bounds.
        for (const QLineF &line : _garage_panels() + _garage_rails())
            extent = extent.united(plan_door_detail::stroked_line_extent(line, 2.0));
        return extent;
    }
    return plan_door_detail::stroked_line_extent(_classic_leaf(), LEAF_PEN_WIDTH)
        .united(plan_door_detail::stroked_line_extent(_threshold(), 1.0));
}

void DoorItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QString style = _drawn_style();
    if (style == plan_door_detail::POCKET)
        _draw_pocket(painter);
    else if (style == plan_door_detail::GARAGE)
        _draw_garage(painter);
    else
        _draw_classic(painter);
    painter->restore();
    // Drawn after the restore so that the handles do not inherit the door's pen, brush or render
    // hint.
    draw_selection_if_needed(painter);
}
