#include "annotator/items/annotator_zone_item.h"

#include "project/annotation_models.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace {

constexpr double ZONE_OUTLINE_WIDTH = 2.0;

} // namespace

ZoneItem::ZoneItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent)
    : BaseAnnotationItem(std::move(record), parent)
    , is_preview_(is_preview)
{
    if (is_preview_) {
        setFlag(ItemIsSelectable, false);
        set_keeps_picture(false);
    }
    // Drawn from its outline, a large area costs less than a copy of its picture: it keeps one
    // only while small on screen, as the many areas of a photo seen whole are.
    set_picture_max_pixels(AREA_PICTURE_MAX_PIXELS);
    update_from_model();
}

const ZoneModel &ZoneItem::zone() const
{
    return typed_model<ZoneModel>();
}

std::shared_ptr<AnnotationRecord> ZoneItem::displayed_record() const
{
    return is_preview_ ? nullptr : model();
}

void ZoneItem::update_from_model()
{
    prepareGeometryChange();
    const ZoneModel &record = zone();
    polygon_ = QPolygonF(QList<QPointF>(record.points.begin(), record.points.end()));
    drop_pictures();
    update();
}

QRectF ZoneItem::boundingRect() const
{
    if (polygon_.isEmpty())
        return {};
    return polygon_.boundingRect().adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
}

QPainterPath ZoneItem::shape() const
{
    QPainterPath path;
    path.addPolygon(polygon_);
    path.closeSubpath();
    return path;
}

std::optional<HandleType> ZoneItem::get_handle_at(const QPointF &scene_point)
{
    const QRectF bounds = boundingRect();
    const QPointF local = mapFromScene(scene_point);
    if (bounds.isEmpty() || local.x() < bounds.left() || local.x() > bounds.right() || local.y() < bounds.top()
        || local.y() > bounds.bottom())
        return std::nullopt;
    return HandleType::BODY;
}

void ZoneItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(painter, [this](QPainter *target) { draw_zone(target); });
}

void ZoneItem::draw_zone(QPainter *painter) const
{
    const ZoneModel &record = zone();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    QColor line(record.color_hex);
    line.setAlpha(std::clamp(record.line_opacity, 0, 255));
    if (is_preview_) {
        // In screen pixels, like every drawing preview: visible at the fit of a large photo.
        QPen pen(QColor(Qt::yellow), ZONE_OUTLINE_WIDTH);
        pen.setStyle(Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawPolygon(polygon_);
    } else {
        if (record.show_contour) {
            QPen pen = isSelected() ? QPen(SELECTION_COLOR, SELECTION_PEN_WIDTH) : QPen(line, ZONE_OUTLINE_WIDTH);
            if (!isSelected())
                pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->drawPolygon(polygon_);
        }
        if (record.show_name && !record.name.isEmpty()) {
            QFont font(QStringLiteral("Arial"), 12);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(QPen(line));
            painter->drawText(boundingRect(), Qt::AlignCenter, record.name);
        }
    }
    painter->restore();
}
