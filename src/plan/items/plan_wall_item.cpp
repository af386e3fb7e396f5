#include "plan/items/plan_wall_item.h"

#include "project/plan_models.h"

#include <QBrush>
#include <QColor>
#include <QLineF>
#include <QPainter>

#include <algorithm>

namespace {

quint64 wall_items_serial = 0;

void note_walls_changed()
{
    ++wall_items_serial;
}

} // namespace

WallItem::WallItem(std::shared_ptr<WallModel> record, QGraphicsItem *parent)
    : LineBasedItem(std::move(record), parent)
{
    update_from_model();
}

WallItem::~WallItem()
{
    // Qt takes a dying item out of its scene without telling it.
    note_walls_changed();
}

quint64 WallItem::walls_serial()
{
    return wall_items_serial;
}

bool WallItem::set_model(std::shared_ptr<PlanRecord> record)
{
    const bool taken = LineBasedItem::set_model(std::move(record));
    if (taken)
        note_walls_changed();
    return taken;
}

void WallItem::update_from_model()
{
    note_walls_changed();
    LineBasedItem::update_from_model();
}

QVariant WallItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // What the walls of a scene are, and in which stacking order: a restacking with
    // stackBefore tells nothing, but only ever follows the wall's addition, which does.
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        note_walls_changed();
    return LineBasedItem::itemChange(change, value);
}

QPolygonF WallItem::_get_polygon() const
{
    const auto [p1, p2] = line_points();
    const QPointF delta = p2 - p1;
    const double length = std::hypot(delta.x(), delta.y());
    if (length < MIN_LENGTH)
        return QPolygonF();
    const QPointF offset = QPointF(delta.y(), -delta.x()) / length * (typed_model<WallModel>().thickness / 2.0);
    return QPolygonF({ p1 + offset, p2 + offset, p2 - offset, p1 - offset });
}

QRectF WallItem::bounds_of_look() const
{
    const QPolygonF outline = _get_polygon();
    if (outline.isEmpty())
        return QRectF();
    // A disc reaches half the thickness past its end, beyond the margin once a wall is
    // thicker than 20; one more unit covers its antialiased edge.
    const double radius = std::abs(typed_model<WallModel>().thickness) / 2.0;
    const double margin = std::max(BOUNDS_MARGIN, radius + 1.0);
    return outline.boundingRect().adjusted(-margin, -margin, margin, margin);
}

QPainterPath WallItem::shape() const
{
    QPainterPath path;
    const QPolygonF outline = _get_polygon();
    if (!outline.isEmpty()) {
        path.addPolygon(outline);
        path.closeSubpath();
    }
    return path;
}

std::optional<HandleType> WallItem::get_handle_at(const QPointF &scene_point)
{
    return resolve_width_handle(scene_point, LineBasedItem::get_handle_at(scene_point));
}

void WallItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPolygonF outline = _get_polygon();
    // Nothing shows outside empty bounds: a wall without length draws nothing.
    if (outline.isEmpty())
        return;
    const auto &wall = typed_model<WallModel>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(wall.color_hex)));
    painter->drawPolygon(outline);
    const double radius = wall.thickness / 2.0;
    painter->drawEllipse(wall.p1, radius, radius);
    painter->drawEllipse(wall.p2, radius, radius);
    painter->restore();
    if (isSelected()) {
        _draw_endpoint_handles(painter);
        _draw_width_handles(painter);
    }
}

const Record *WallItem::width_record() const
{
    return model().get();
}
