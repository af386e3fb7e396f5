#pragma once

#include "editor/items/width_handle_mixin.h"
#include "plan/items/line_based_item.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class WallModel;

// A wall: a bar of the record's thickness between its two points, with a disc on each end so
// that walls meeting at a point show a rounded joint. Grabbed by its ends, its width handles
// and its body.
class WallItem : public WidthHandleMixin, public LineBasedItem
{
public:
    // Below this length the wall has no outline.
    static constexpr double MIN_LENGTH = 0.001;
    // Room around the outline for the handles.
    static constexpr double BOUNDS_MARGIN = 10.0;

    explicit WallItem(std::shared_ptr<WallModel> record, QGraphicsItem *parent = nullptr);
    ~WallItem() override;

    // Moves on whenever a wall item, in any scene, enters or leaves a scene, changes depth or
    // parent, is given another record or shows its record anew, and when one dies: a list read
    // from the walls of a scene is still theirs while this serial has not moved (see
    // SceneWalls). Interface thread only.
    static quint64 walls_serial();

    // The four corners p1 + o, p2 + o, p2 - o, p1 - o, o the normal times half the thickness;
    // empty for a wall shorter than MIN_LENGTH.
    QPolygonF _get_polygon() const;
    // The outline; the rounded ends are not part of it.
    QPainterPath shape() const override;
    // End points first, then the width handles (which win over the body), then the body.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    bool set_model(std::shared_ptr<PlanRecord> record) override;
    void update_from_model() override;

protected:
    // The outline grown by 10, and by more when the end discs of a thick wall reach further;
    // empty with the outline.
    QRectF bounds_of_look() const override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    const Record *width_record() const override;
    const char *width_attr() const override { return "thickness"; }
};
