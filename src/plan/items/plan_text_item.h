#pragma once

#include "editor/items/rotation_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "plan/items/plan_record_item.h"

#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QRectF>

#include <memory>

class PlanTextModel;

// A free text on the plan, in Arial at the record's size, laid out from its top-left corner
// at (x, y) and turned about a point 10 below the text's centre. Its text is edited through
// its panel, never on the plan. Grabbed by its body, turned by its rotation handle.
class PlanTextItem : public RotationHandleMixin, public QGraphicsTextItem, public PlanRecordItem
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 15;
    static constexpr const char *ROTATION_HANDLE_BRUSH_COLOR = "white";
    // The pivot lies this far below the text's centre.
    static constexpr double PIVOT_DROP = 10.0;
    static constexpr double BOUNDS_LEFT = 5.0;
    static constexpr double BOUNDS_TOP = 30.0;
    static constexpr double BOUNDS_RIGHT = 5.0;
    static constexpr double BOUNDS_BOTTOM = 25.0;

    // Keeps the record, which must not be null, and shows it.
    explicit PlanTextItem(std::shared_ptr<PlanTextModel> record, QGraphicsItem *parent = nullptr);
    ~PlanTextItem() override;

    const std::shared_ptr<PlanRecord> &model() const override { return model_; }
    bool set_model(std::shared_ptr<PlanRecord> record) override;
    // Text, colour, font, pivot, position and angle from the record.
    void update_from_model() override;
    // The rotation handle 15 above the text rectangle, else the text rectangle, else none.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    // The laid-out text's own rectangle, from the item origin.
    QRectF text_rect() const;
    // The text rectangle grown by room for the selection outline and the rotation handle.
    QRectF boundingRect() const override;
    // The text rectangle.
    QPainterPath shape() const override;
    QRectF _rotation_handle_bounds() const override { return text_rect(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    const QGraphicsItem *rotation_host() const override { return this; }
    int handle_size() const override { return HANDLE_SIZE; }
    int rotation_handle_offset() const override { return ROTATION_HANDLE_OFFSET; }

private:
    const PlanTextModel &text_model() const;

    std::shared_ptr<PlanRecord> model_;
    LiveItemToken live_token_ { this };
};
