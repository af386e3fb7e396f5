#pragma once

#include "foundation/qt_safety.h"
#include "plan/items/plan_record_item.h"

#include <QGraphicsPolygonItem>
#include <QGraphicsTextItem>
#include <QString>

#include <memory>

class RoomModel;

// A room: the record's polygon in a translucent fill with a dashed outline, labelled at its
// centre with its name in bold over its area in square metres. The points are scene points
// and the item stays at the origin. It has no handles: it is selected and moved whole, with
// Qt's own selection frame. Its pen and brush are what the add flash tints.
class RoomItem : public QGraphicsPolygonItem, public PlanRecordItem
{
public:
    static constexpr int FILL_ALPHA = 60;
    static constexpr int OUTLINE_ALPHA = 200;
    static constexpr double OUTLINE_WIDTH = 2.0;
    static constexpr int LABEL_POINT_SIZE = 12;
    // Square metres per square plan unit (50 units to the metre).
    static constexpr double SQUARE_METRES_PER_UNIT = 0.0004;

    // Keeps the record, which must not be null, and shows it.
    explicit RoomItem(std::shared_ptr<RoomModel> record, QGraphicsItem *parent = nullptr);
    ~RoomItem() override;

    const std::shared_ptr<PlanRecord> &model() const override { return model_; }
    bool set_model(std::shared_ptr<PlanRecord> record) override;
    // Polygon, colours, label text and label position from the record.
    void update_from_model() override;
    // The label's text and look.
    void update_text();
    // Centres the label on the room's bounds.
    void update_text_pos();

    // The name in bold (shown as typed, never as markup), a line break, then the area as
    // "20.00 m²" with a point whatever the locale.
    static QString _label_html(const QString &name, double square_units);

    // The label, a child of the room; it takes no mouse buttons, so a press on it reaches the
    // room below.
    QGraphicsTextItem *text_item;

private:
    const RoomModel &room() const;
    void apply_colours();

    std::shared_ptr<PlanRecord> model_;
    LiveItemToken live_token_ { this };
};
