/*
 * Draws a zone record as a polygon with an optional name, or as a plain yellow outline while it is
 * a preview. record_points gives the base class the record's points, and the base's polygon()
 * serves bounds, shape and drawing. The coordinates are used as they stand, with no shift to a
 * local frame.
 */
#include "annotator/items/annotator_zone_item.h"

#include "project/annotation_models.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace {

constexpr double ZONE_OUTLINE_WIDTH = 2.0;

} // namespace

ZoneItem::ZoneItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent)
    : FilledAreaItem(std::move(record), is_preview, parent)
{
    // The overrides of this class can be reached only once the base constructor has ended, so the
    // first update is made here.
    update_from_model();
}

const ZoneModel &ZoneItem::zone() const
{
    return typed_model<ZoneModel>();
}

const PointList &ZoneItem::record_points() const
{
    return zone().points;
}

QRectF ZoneItem::bounds_of_look() const
{
    // Without this test the margin alone would make a 10 by 10 box at the origin.
    if (polygon().isEmpty())
        return {};
    return polygon().boundingRect().adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN);
}

QPainterPath ZoneItem::shape() const
{
    QPainterPath path;
    path.addPolygon(polygon());
    path.closeSubpath();
    return path;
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
    // QColor accepts alpha from 0 to 255 only: 300 becomes 255 and -5 becomes 0.
    line.setAlpha(std::clamp(record.line_opacity, 0, 255));
    if (is_preview()) {
        // In screen pixels, like every drawing preview: visible at the fit of a large photo.
        QPen pen(QColor(Qt::yellow), ZONE_OUTLINE_WIDTH);
        pen.setStyle(Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawPolygon(polygon());
    } else {
        if (record.show_contour) {
            QPen pen = selection_shown() ? QPen(SELECTION_COLOR, SELECTION_PEN_WIDTH) : QPen(line, ZONE_OUTLINE_WIDTH);
            if (!selection_shown())
                pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->drawPolygon(polygon());
        }
        if (record.show_name && !record.name.isEmpty()) {
            QFont font(QStringLiteral("Arial"), 12);
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(QPen(line));
            // The text is centred in the bounds, not in the polygon, so in an L-shaped room the
            // name may fall outside the area.
            painter->drawText(boundingRect(), Qt::AlignCenter, record.name);
        }
    }
    painter->restore();
}
