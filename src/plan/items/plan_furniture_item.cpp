/*
 * Draws a fitting as outlines computed from a type name, a width and a height. The symbol builders
 * return plain lists of rectangles, ellipses and lines, so _symbol works without an item or a
 * painter, and paint strokes whatever lists it gets. Position and angle follow the record only
 * when update_from_model runs, whereas paint reads size, type and colour afresh.
 */
#include "plan/items/plan_furniture_item.h"

#include "project/plan_models.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plan_furniture_item_detail {

FurnitureItem::Symbol draw_default(const QRectF &r)
{
    return { { r }, {}, {} };
}

FurnitureItem::Symbol draw_wc(double w, double h)
{
    // The tank along the top edge, the bowl from its lower edge to the bottom.
    const QRectF tank(-0.45 * w, -h / 2.0, 0.9 * w, 0.3 * h);
    // In a rectangle of 40 by 60 the tank is 36 wide from y = -30 to -12, and the bowl is 32 wide
    // from -12 to 30, so the two touch without overlapping.
    const QRectF bowl(-0.4 * w, -h / 2.0 + 0.3 * h, 0.8 * w, 0.7 * h);
    return { { tank }, { bowl }, {} };
}

FurnitureItem::Symbol draw_sink(const QRectF &r, double w, double h)
{
    // The basin takes 60 percent of each side around the same centre: 30 by 24 in a sink of 50 by
    // 40.
    return { { r }, { QRectF(-0.3 * w, -0.3 * h, 0.6 * w, 0.6 * h) }, {} };
}

FurnitureItem::Symbol draw_bathtub(const QRectF &r, double w, double h)
{
    // The inner rim stays 5 units inside the outer one whatever the size: 160 by 60 in a tub of
    // 170 by 70.
    return { { r, QRectF(-w / 2.0 + 5.0, -h / 2.0 + 5.0, w - 10.0, h - 10.0) }, {}, {} };
}

FurnitureItem::Symbol draw_shower(const QRectF &r)
{
    return { { r }, {}, { QLineF(r.topLeft(), r.bottomRight()), QLineF(r.bottomLeft(), r.topRight()) } };
}

} // namespace plan_furniture_item_detail

FurnitureItem::FurnitureItem(std::shared_ptr<FurnitureModel> record, QGraphicsItem *parent)
    : BasePlanItem(std::move(record), parent)
{
    update_from_model();
}

const FurnitureModel &FurnitureItem::furniture() const
{
    return typed_model<FurnitureModel>();
}

FurnitureItem::Symbol FurnitureItem::_symbol(const QString &symbol_type, double w, double h)
{
    using namespace plan_furniture_item_detail;
    const QRectF r(-w / 2.0, -h / 2.0, w, h);
    if (symbol_type == QLatin1String("wc"))
        return draw_wc(w, h);
    if (symbol_type == QLatin1String("sink") || symbol_type == QLatin1String("kitchen_sink"))
        return draw_sink(r, w, h);
    if (symbol_type == QLatin1String("bathtub"))
        return draw_bathtub(r, w, h);
    if (symbol_type == QLatin1String("shower"))
        return draw_shower(r);
    return draw_default(r);
}

QRectF FurnitureItem::record_rect() const
{
    const FurnitureModel &record = furniture();
    return QRectF(-record.width / 2.0, -record.height / 2.0, record.width, record.height);
}

QRectF FurnitureItem::bounds_of_look() const
{
    // Corner squares of 16 reach 8 past the corners, and their pen one more.
    const double handles = hit_side() / 2.0 + SELECTION_PEN_WIDTH;
    // With a handle reach of 9 the margins of 5 give way on three sides. The top is not compared,
    // since its 35 is already larger.
    const double side = std::max(BOUNDS_LEFT, handles);
    const QRectF rect = record_rect().normalized();
    const QRectF bounds
        = rect.adjusted(-side, -BOUNDS_TOP, std::max(BOUNDS_RIGHT, handles), std::max(BOUNDS_BOTTOM, handles));
    // The union keeps the rotation handle inside the bounds even where it reaches beyond the top
    // margin.
    return bounds.united(rotation_handle_extent(record_rect()));
}

QPainterPath FurnitureItem::shape() const
{
    QPainterPath path;
    // The whole rectangle is hit, so a press on a blank part, such as between a shower's
    // diagonals, still grabs the fitting.
    path.addRect(record_rect().normalized());
    return path;
}

void FurnitureItem::update_from_model()
{
    const FurnitureModel &record = furniture();
    // The rectangle is centred on the origin, so the pivot is (0, 0) at every size, and the
    // record's x and y give the fitting's centre, not a corner.
    setTransformOriginPoint(record_rect().center());
    setPos(record.x, record.y);
    setRotation(record.angle);
    hold_bounds();
    update();
}

void FurnitureItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const FurnitureModel &record = furniture();
    const Symbol symbol = _symbol(record.symbol_type, record.width, record.height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(record.color_hex), SYMBOL_PEN_WIDTH));
    painter->setBrush(Qt::NoBrush);
    for (const QRectF &rect : symbol.rects)
        painter->drawRect(rect);
    for (const QRectF &rect : symbol.ellipses)
        painter->drawEllipse(rect);
    painter->drawLines(symbol.lines);
    painter->restore();
    if (isSelected())
        _draw_selection_handles(painter);
}
