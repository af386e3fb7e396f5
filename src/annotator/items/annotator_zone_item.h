#pragma once

#include "annotator/items/filled_area_item.h"

class ZoneModel;

// Shows a zone record (a room): a dashed outline in the record's colour and line opacity with
// the room's name in bold at the centre, or, as the zone tool's preview, a yellow dashed
// outline. The item stays at the scene origin.
class ZoneItem : public FilledAreaItem
{
public:
    static constexpr double MARGIN = 5.0;

    explicit ZoneItem(
        std::shared_ptr<AnnotationRecord> record, bool is_preview = false, QGraphicsItem *parent = nullptr);

    // The polygon's area.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    // The polygon's box grown by MARGIN; empty without points.
    QRectF bounds_of_look() const override;
    const PointList &record_points() const override;
    // The bounds: a press anywhere in them takes the zone.
    QRectF body_rect() const override { return boundingRect(); }

private:
    // The outline and the name, in the scene frame the item keeps.
    void draw_zone(QPainter *painter) const;
    const ZoneModel &zone() const;
};
