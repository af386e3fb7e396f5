#pragma once

#include "annotator/items/base_annotation_item.h"

#include <QPolygonF>

class ZoneModel;

// Shows a zone record (a room): a dashed outline in the record's colour and line opacity with
// the room's name in bold at the centre, or, as the zone tool's preview, a yellow dashed
// outline. The item stays at the scene origin.
class ZoneItem : public BaseAnnotationItem
{
public:
    static constexpr double MARGIN = 5.0;

    explicit ZoneItem(
        std::shared_ptr<AnnotationRecord> record, bool is_preview = false, QGraphicsItem *parent = nullptr);

    void update_from_model() override;
    // BODY inside the bounds, like a highlight, so that the edit tool moves a zone's points
    // through its command; Qt would otherwise drag the item behind its record's back.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    // The polygon's box grown by MARGIN; empty without points.
    QRectF boundingRect() const override;
    // The polygon's area.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A preview shows no record of the project: the export, the lookups by id and the
    // commands pass it by.
    std::shared_ptr<AnnotationRecord> displayed_record() const override;

    bool is_preview() const { return is_preview_; }
    const QPolygonF &polygon() const { return polygon_; }

private:
    // The outline and the name, in the scene frame the item keeps.
    void draw_zone(QPainter *painter) const;
    const ZoneModel &zone() const;

    bool is_preview_;
    QPolygonF polygon_;
};
