/*
 * Draws a highlight record as a filled polygon, rectangle or ellipse, or with a dashed outline as
 * a preview. read_look() keeps the colour, while the geometry is worked out from polygon() and the
 * record's shape_mode at each call. The bounds, the press shape, the selection outline and the
 * drawn rectangle or ellipse all derive from area_rect(), so a change there moves them together.
 */
#include "annotator/items/annotator_highlight_item.h"

#include "project/annotation_models.h"

#include <QPainter>

namespace {

constexpr int HIGHLIGHT_PREVIEW_FILL_ALPHA = 40;
constexpr double HIGHLIGHT_OUTLINE_WIDTH = 2.0;

} // namespace

HighlightItem::HighlightItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent)
    : FilledAreaItem(std::move(record), is_preview, parent)
{
    // In a base constructor the overrides of this class would not be reached yet, so the read that
    // needs them is made here.
    update_from_model();
}

const HighlightModel &HighlightItem::highlight() const
{
    return typed_model<HighlightModel>();
}

const PointList &HighlightItem::record_points() const
{
    return highlight().points;
}

void HighlightItem::read_look()
{
    const HighlightModel &record = highlight();
    color_ = QColor(record.color_hex);
    // Set after the colour, whose assignment replaces the alpha. The clamp keeps it in QColor's
    // range: 300 becomes 255, -5 becomes 0.
    color_.setAlpha(std::clamp(record.alpha, 0, 255));
}

QRectF HighlightItem::area_rect() const
{
    const HighlightModel &record = highlight();
    const bool two_corner_mode
        = record.shape_mode == QLatin1String("rectangle") || record.shape_mode == QLatin1String("ellipse");
    // Corners (30, 40) and (10, 10) give the rectangle at (10, 10), 20 wide and 30 high. With
    // another number of points these modes use the bounding box below.
    if (two_corner_mode && polygon().size() == 2)
        return QRectF(polygon()[0], polygon()[1]).normalized();
    return polygon().boundingRect();
}

QRectF HighlightItem::bounds_of_look() const
{
    const double margin = HIGHLIGHT_OUTLINE_WIDTH / 2.0;
    return area_rect().adjusted(-margin, -margin, margin, margin);
}

QPainterPath HighlightItem::shape() const
{
    QPainterPath path;
    path.addRect(area_rect());
    return path;
}

void HighlightItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(
        painter, [this](QPainter *target) { draw_area(target); },
        [this](QPainter *target) { _draw_selection_outline(target, area_rect()); });
}

void HighlightItem::draw_area(QPainter *painter) const
{
    const HighlightModel &record = highlight();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (is_preview()) {
        // The preview leaves the record's alpha aside, so that even a nearly transparent highlight
        // has a visible outline.
        QColor opaque = color_;
        opaque.setAlpha(255);
        QPen pen(opaque, HIGHLIGHT_OUTLINE_WIDTH);
        pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        if (record.shape_mode == QLatin1String("polygon")) {
            painter->setBrush(Qt::NoBrush);
        } else {
            QColor fill = opaque;
            fill.setAlpha(HIGHLIGHT_PREVIEW_FILL_ALPHA);
            painter->setBrush(fill);
        }
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
    }
    const QRectF area = area_rect();
    if (record.shape_mode == QLatin1String("ellipse"))
        painter->drawEllipse(area);
    else if (record.shape_mode == QLatin1String("rectangle"))
        painter->drawRect(area);
    else
        painter->drawPolygon(polygon());
    painter->restore();
}
