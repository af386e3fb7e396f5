#include "annotator/items/annotator_highlight_item.h"

#include "project/annotation_models.h"

#include <QPainter>

namespace {

constexpr int HIGHLIGHT_PREVIEW_FILL_ALPHA = 40;
constexpr double HIGHLIGHT_OUTLINE_WIDTH = 2.0;

} // namespace

HighlightItem::HighlightItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent)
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

const HighlightModel &HighlightItem::highlight() const
{
    return typed_model<HighlightModel>();
}

std::shared_ptr<AnnotationRecord> HighlightItem::displayed_record() const
{
    return is_preview_ ? nullptr : model();
}

void HighlightItem::update_from_model()
{
    prepareGeometryChange();
    const HighlightModel &record = highlight();
    polygon_ = QPolygonF(QList<QPointF>(record.points.begin(), record.points.end()));
    color_ = QColor(record.color_hex);
    color_.setAlpha(std::clamp(record.alpha, 0, 255));
    drop_pictures();
    update();
}

QRectF HighlightItem::area_rect() const
{
    const HighlightModel &record = highlight();
    const bool two_corner_mode
        = record.shape_mode == QLatin1String("rectangle") || record.shape_mode == QLatin1String("ellipse");
    if (two_corner_mode && polygon_.size() == 2)
        return QRectF(polygon_[0], polygon_[1]).normalized();
    return polygon_.boundingRect();
}

QRectF HighlightItem::boundingRect() const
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

std::optional<HandleType> HighlightItem::get_handle_at(const QPointF &scene_point)
{
    const QRectF area = area_rect();
    const QPointF local = mapFromScene(scene_point);
    // Edges count as inside, which QRectF::contains already does for a non-empty rectangle.
    if (area.isNull() || local.x() < area.left() || local.x() > area.right() || local.y() < area.top()
        || local.y() > area.bottom())
        return std::nullopt;
    return HandleType::BODY;
}

void HighlightItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint_item(painter, [this](QPainter *target) { draw_area(target); });
}

void HighlightItem::draw_area(QPainter *painter) const
{
    const HighlightModel &record = highlight();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (is_preview_) {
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
        painter->drawPolygon(polygon_);
    painter->restore();
    if (isSelected())
        _draw_selection_outline(painter, area);
}
