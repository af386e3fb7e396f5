#pragma once

#include "annotator/items/layer_visible_item.h"
#include "annotator/items/rotation_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "project/annotation_record_item.h"
#include "project/handle_type.h"

#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AnnotationRecord;
class QPainter;

// Base of the annotation items: a graphics item that shows one annotation record (`model`),
// tells the edit tool what the pointer would grab, follows its record's layer and draws the
// shared selection outline and handles. The record belongs to the project (or to its group's
// record, or to a tool's preview); the item only refers to it and never writes it.
//
// Items are selectable but not movable in Qt's sense: a record moves only through commands,
// never because Qt dragged its item. Every item registers itself as alive for its whole life.
class BaseAnnotationItem : public RotationHandleMixin,
                           public QGraphicsItem,
                           public AnnotationRecordItem,
                           public LayerVisibleItem
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 30;
    // "#60A5FA", the one colour of every outline and handle.
    static constexpr QColor SELECTION_COLOR { 96, 165, 250 };
    static constexpr double SELECTION_PEN_WIDTH = 2.0;
    static constexpr double SELECTION_OUTLINE_RADIUS = 3.0;

    using ResizeHandleRects = std::vector<std::pair<HandleType, QRectF>>;

    // Keeps the record (which must not be null). Subclasses end their constructors with
    // update_from_model(), so that a new item already shows its record.
    explicit BaseAnnotationItem(std::shared_ptr<AnnotationRecord> record, QGraphicsItem *parent = nullptr);
    ~BaseAnnotationItem() override;

    const std::shared_ptr<AnnotationRecord> &model() const { return model_; }
    // Puts another record of the same kind in place (a copy taken earlier); the caller then
    // calls update_from_model(). False, with nothing changed, for null or another kind.
    bool set_model(std::shared_ptr<AnnotationRecord> record);

    // Makes the item follow its record: announces the geometry change to the scene before it
    // changes anything that moves the bounds, then sets position, rotation and what the item
    // derives from the record, and schedules a repaint. The one place record fields are copied
    // into the item; called by the constructor, the commands, the edit tool while dragging.
    // Must not add or remove scene items other than the item's own children.
    virtual void update_from_model() = 0;

    // The handle the pointer would grab at the scene point, or none. The base answers none
    // (an item without handles); the edit tool asks selected items first.
    virtual std::optional<HandleType> get_handle_at(const QPointF &scene_point);
    // The arrow tip an END handle found by the last get_handle_at stands for (samples, probes,
    // ZPSO boxes); none for items without arrows.
    virtual std::optional<int> selected_arrow_index() const { return std::nullopt; }
    // The rectangle, in item coordinates, whose corners the corner handles drag: the picture's
    // rectangle for an item showing a picture (which overrides this), the square of the record's
    // `size` centred on the origin for a sized record, else the bounding rectangle.
    virtual QRectF resize_reference_rect() const;

    // Shown unless the record's layer exists and is hidden.
    void update_visibility(const LayerList &layers) override;
    std::shared_ptr<AnnotationRecord> displayed_record() const override { return model_; }

    // The four corner hit squares of the reference rectangle, top-left, top-right,
    // bottom-left, bottom-right in this order.
    ResizeHandleRects _get_resize_handles_rects(const QRectF &reference) const;
    // 8 for an empty rectangle, else min(16, max(6, 0.2 x its shorter side)).
    double _resize_handle_visual_size(const QRectF &reference) const;
    // The rotation handle, then a rounded white square on each corner.
    void _draw_selection_handles(QPainter *painter, const QRectF &reference) const;
    // The blue rounded rectangle around the reference, with a transparent fill.
    void _draw_selection_outline(QPainter *painter, const QRectF &reference) const;
    // The hit test of a turnable, resizable item: the corner squares of the unturned
    // reference first, then the rotation handle, then the body (`shape()` unless given).
    std::optional<HandleType> resize_rotation_or_body_handle(const QPointF &scene_point, const QRectF &reference,
        const std::optional<QPainterPath> &path = std::nullopt) const;

protected:
    const QGraphicsItem *rotation_host() const override { return this; }
    int handle_size() const override { return HANDLE_SIZE; }
    int rotation_handle_offset() const override { return ROTATION_HANDLE_OFFSET; }

    // The record as its own kind; only for the kind the subclass was made for.
    template <class K> K &typed_model() const { return static_cast<K &>(*model_); }

private:
    std::shared_ptr<AnnotationRecord> model_;
    LiveItemToken live_token_ { this };
};
