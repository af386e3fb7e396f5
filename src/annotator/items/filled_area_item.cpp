#include "annotator/items/filled_area_item.h"

FilledAreaItem::FilledAreaItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent)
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
}

std::shared_ptr<AnnotationRecord> FilledAreaItem::displayed_record() const
{
    return is_preview_ ? nullptr : model();
}

void FilledAreaItem::update_from_model()
{
    const PointList &points = record_points();
    polygon_ = QPolygonF(QList<QPointF>(points.begin(), points.end()));
    read_look();
    hold_bounds();
    drop_pictures();
    update();
}

std::optional<HandleType> FilledAreaItem::get_handle_at(const QPointF &scene_point)
{
    const QRectF body = body_rect();
    const QPointF local = mapFromScene(scene_point);
    // Edges count as inside, as they do for the outline drawn on them.
    if (body.isNull() || local.x() < body.left() || local.x() > body.right() || local.y() < body.top()
        || local.y() > body.bottom())
        return std::nullopt;
    return HandleType::BODY;
}
