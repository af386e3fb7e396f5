#pragma once

#include "annotator/items/base_annotation_item.h"
#include "project/record.h"

#include <QPolygonF>

// The base of the items that show an area of the photo from their record's scene points
// (highlights and zones). They stay at the scene origin: the edit tool moves them through their
// record's points, so a press anywhere in their body is a BODY hit, never a drag of the item
// itself behind its record's back. As a drawing tool's preview they show no project record.
class FilledAreaItem : public BaseAnnotationItem
{
public:
    // Re-reads the outline from the record's points, then the kind's own look.
    void update_from_model() override;
    // BODY anywhere in body_rect(), edges included; none when that rectangle is null.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    // Null for a preview: the export, the lookups by id and the commands pass it by.
    std::shared_ptr<AnnotationRecord> displayed_record() const override;

    bool is_preview() const { return is_preview_; }
    const QPolygonF &polygon() const { return polygon_; }

protected:
    // A preview takes no selection and keeps no picture. The kind's constructor calls
    // update_from_model once it can answer record_points().
    FilledAreaItem(std::shared_ptr<AnnotationRecord> record, bool is_preview, QGraphicsItem *parent);

    // The record's outline, in scene coordinates.
    virtual const PointList &record_points() const = 0;
    // Called by update_from_model after the outline is read, before the item repaints: reads
    // whatever else of the record the kind draws. Must not change the geometry of the record.
    virtual void read_look() { }
    // Where a press takes the whole item, in item coordinates.
    virtual QRectF body_rect() const = 0;

private:
    bool is_preview_;
    QPolygonF polygon_;
};
