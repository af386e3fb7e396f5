#pragma once

#include "editor/items/held_bounds.h"
#include "editor/items/rotation_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "plan/items/plan_record_item.h"
#include "project/handle_type.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PlanRecord;
class QPainter;

// Base of the plan items drawn by hand: one plan record (`model`), the handle geometry the
// edit tool reads, and the selection drawing. Its own handle rules and drawing are those of
// an item turned about its centre whose record has `width` and `height` (furniture); other
// items replace them.
//
// Items are selectable but not movable in Qt's sense: a record moves only through the edit
// tool and its commands, never because Qt dragged its item. Every item registers itself as
// alive for its whole life.
class BasePlanItem : public RotationHandleMixin, public QGraphicsItem, public PlanRecordItem
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 20;
    // "#60A5FA", the one colour of every plan handle.
    static constexpr QColor SELECTION_COLOR { 96, 165, 250 };
    static constexpr double SELECTION_PEN_WIDTH = 2.0;

    using ResizeHandleRects = std::vector<std::pair<HandleType, QRectF>>;

    // Keeps the record, which must not be null. Subclasses end their constructors with
    // update_from_model() where they need a position or a cached shape.
    explicit BasePlanItem(std::shared_ptr<PlanRecord> record, QGraphicsItem *parent = nullptr);
    ~BasePlanItem() override;

    const std::shared_ptr<PlanRecord> &model() const override { return model_; }
    bool set_model(std::shared_ptr<PlanRecord> record) override;
    // The base only repaints; every concrete item re-reads its record here.
    void update_from_model() override;
    // Corner squares of the record's rectangle first (top-left, top-right, bottom-left,
    // bottom-right), then the rotation handle, then the rectangle; the point is mapped into
    // item coordinates, so the handles turn with the item.
    std::optional<HandleType> get_handle_at(const QPointF &scene_point) override;

    // The four 16 x 16 corner hit squares of the rectangle, in the order above.
    ResizeHandleRects _get_resize_handles_rects(const QRectF &rect) const;
    // The rotation handle's hit square above the rectangle.
    QRectF _get_rotation_handle_rect(const QRectF &rect) const { return _rotation_handle_rect(rect); }
    // The corner squares exactly as hit, then the rotation handle, around the record's rectangle.
    void _draw_selection_handles(QPainter *painter) const;

    // (-width / 2, -height / 2, width, height) of the record; empty for a record without both.
    virtual QRectF record_rect() const;
    // The bounds held since the last hold_bounds, never read anew from the record: the record
    // changes before its item hears of it, and the scene files the item in its area index under
    // these bounds, to be found there again when the item leaves.
    QRectF boundingRect() const final { return held_bounds_.rect(); }
    // How far the selection drawing of a rectangle reaches beyond it at the sides and the
    // bottom: half a corner square and the pen.
    static constexpr double SELECTION_MARGIN = 10.0;

protected:
    const QGraphicsItem *rotation_host() const override { return this; }
    int handle_size() const override { return HANDLE_SIZE; }
    int rotation_handle_offset() const override { return ROTATION_HANDLE_OFFSET; }

    // The record as its own kind; only for the kind the subclass was made for.
    template <class K> K &typed_model() const { return static_cast<K &>(*model_); }
    // The pen and brush of every handle.
    static void set_selection_pen(QPainter *painter);
    // The square of the given side centred on the point.
    static QRectF square_at(const QPointF &centre, double side);
    // The painted extent of the rotation handle over the rectangle, pen included.
    QRectF rotation_handle_extent(const QRectF &rect) const;
    // The bounds the item's drawing asks for now, in item coordinates, from its record and what
    // it derived from it. Read by hold_bounds only.
    virtual QRectF bounds_of_look() const = 0;
    // For update_from_model, once the item has taken its record: when the bounds change, tells
    // the scene while it still files the item under the old ones, then holds the new ones.
    void hold_bounds();

private:
    std::shared_ptr<PlanRecord> model_;
    LiveItemToken live_token_ { this };
    HeldBounds held_bounds_;
};
