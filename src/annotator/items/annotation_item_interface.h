#pragma once

#include "editor/items/draw_call.h"

#include "annotator/items/item_drop_shadow.h"
#include "annotator/items/layer_visible_item.h"
#include "editor/items/item_picture.h"
#include "editor/items/rotation_handle_mixin.h"
#include "foundation/qt_safety.h"
#include "project/annotation_record_item.h"
#include "project/handle_type.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class AnnotationRecord;
class QGraphicsItem;
class QPainter;

// What every annotation item offers whatever Qt item class it is built on (a plain graphics
// item for marks and areas, a text item for texts and lead letters): its record (`model`), the
// refresh from that record, the handles the edit tool grabs, the layer visibility and the shared
// selection drawing. Tools, commands, the tab and the group reach annotation items only through
// this interface (annotation_item_of), never through one concrete root class, so every kind
// takes part in every edit. The record belongs to the project (or to its group's record, or to
// a tool's preview); the item only refers to it and never writes it.
class AnnotationItemInterface : public RotationHandleMixin, public AnnotationRecordItem, public LayerVisibleItem
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 30;
    // "#60A5FA", the one colour of every outline and handle.
    static constexpr QColor SELECTION_COLOR { 96, 165, 250 };
    static constexpr double SELECTION_PEN_WIDTH = 2.0;
    static constexpr double SELECTION_OUTLINE_RADIUS = 3.0;
    // Qt's graphics effects (a flash) draw the whole item into a picture at every paint, and a
    // drop shadow blurs the whole drawing: beyond this area of bounds, in square scene units,
    // that takes tenths of a second or more, so larger items (a long text, a logo as wide as
    // the photo, a mark with far arrows) go without.
    static constexpr double MAX_EFFECT_AREA = 1000.0 * 1000.0;
    // The largest picture, in device pixels, that highlights and zones keep.
    static constexpr qint64 AREA_PICTURE_MAX_PIXELS = 128 * 128;

    using ResizeHandleRects = std::vector<std::pair<HandleType, QRectF>>;

    ~AnnotationItemInterface() override;

    // The Qt item this interface belongs to: the item itself, never null.
    virtual QGraphicsItem *graphics_item() = 0;
    virtual const QGraphicsItem *graphics_item() const = 0;

    const std::shared_ptr<AnnotationRecord> &model() const { return model_; }
    // Puts another record of the same kind in place (a copy taken earlier); the caller then
    // calls update_from_model(). False, with nothing changed, for null or another kind. The
    // scene's item index is told when the new record has another id.
    bool set_model(std::shared_ptr<AnnotationRecord> record);

    // Makes the item follow its record: sets position, rotation and what the item derives from
    // the record, takes its new bounds the way its Qt class has them announced to the scene
    // before they show (BaseAnnotationItem::hold_bounds, or the text item's own layout), and
    // schedules a repaint. The one place record fields are copied
    // into the item; called by the constructor, the commands, the edit tool while dragging and
    // the group for its members. Reads the record only: what one record takes from others (a
    // probe's colour from its samples) the document writes, with the change that causes it. Must
    // not add or remove scene items other than its own children.
    virtual void update_from_model() = 0;

    // The handle the pointer would grab at the scene point, or none. The default answers none
    // (an item without handles); the edit tool asks selected items first.
    virtual std::optional<HandleType> get_handle_at(const QPointF &scene_point);
    // The arrow tip an END handle found by the last get_handle_at stands for (samples, probes,
    // ZPSO boxes); none for items without arrows.
    virtual std::optional<int> selected_arrow_index() const { return std::nullopt; }
    // The rectangle, in item coordinates, whose corners the corner handles drag: the picture's
    // rectangle for an item showing a picture (which overrides this), the square of the record's
    // `size` centred on the origin for a sized record, else the bounding rectangle.
    virtual QRectF resize_reference_rect() const;
    // What the item itself paints, in item coordinates, as an area: whether a whole-image crop
    // keeps the mark is judged on it. The default is the item's shape; a text answers its drawn
    // glyphs, not the line box around them, whose leading depends on the fonts installed.
    virtual QPainterPath painted_outline() const;

    // Whether the item is small enough for Qt's graphics effects and the blurred shadow
    // (MAX_EFFECT_AREA).
    bool effects_affordable() const;
    // Whether paint draws the item's drop shadow now: the kind has one, the item is small enough,
    // and it carries no graphics effect (a flash or a glow stands in for the shadow meanwhile,
    // as they did when the shadow was an effect too).
    bool draws_drop_shadow() const;
    const std::optional<DropShadowStyle> &drop_shadow() const { return drop_shadow_; }
    // The pictures paint keeps (for tests).
    const ItemPicture &picture() const { return picture_; }

    // Shown unless the record's layer exists and is hidden.
    void update_visibility(const LayerList &layers) override;
    std::shared_ptr<AnnotationRecord> displayed_record() const override { return model_; }
    // Every kind paints through paint_item, or (a group) draws nothing on an export.
    bool keeps_layer_order() const override { return true; }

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
    // Keeps the record, which must not be null (std::invalid_argument otherwise).
    explicit AnnotationItemInterface(std::shared_ptr<AnnotationRecord> record);

    const QGraphicsItem *rotation_host() const override { return graphics_item(); }
    int handle_size() const override { return HANDLE_SIZE; }
    int rotation_handle_offset() const override { return ROTATION_HANDLE_OFFSET; }

    // The kinds with a shadow set it in their constructor.
    void set_drop_shadow(const DropShadowStyle &style) { drop_shadow_ = style; }
    // Previews, drawn anew at every pointer move, paint directly instead of keeping pictures.
    void set_keeps_picture(bool keeps) { keeps_picture_ = keeps; }
    // Areas keep pictures only while small on screen (ItemPicture::set_max_pixels).
    void set_picture_max_pixels(qint64 pixels) { picture_.set_max_pixels(pixels); }

    // The one paint of every kind: `draw` paints the item in its own frame; the drop shadow goes
    // under it while draws_drop_shadow(), and both are shown from the kept pictures (ItemPicture)
    // while the item looks as when they were drawn. `selection` paints the selection marks over
    // them while the selection shows: neither kept nor shadowed, so that selecting thousands of
    // marks, or zooming while they are selected, draws no picture anew.
    void paint_item(QPainter *painter, DrawCall draw, DrawCall selection);
    // The same for a kind whose drawing itself changes with the selection (a zone's contour):
    // the selected look is kept as a picture of its own.
    void paint_item(QPainter *painter, DrawCall draw);
    // Whether the paint under way shows the item selected: selected, and not painted on a
    // direct-paint device (an export shows no selection, DirectPaintScope).
    bool selection_shown() const { return selection_shown_; }
    // Whether a paint on this painter shows the selection (for kinds that paint without
    // paint_item).
    bool shows_selection_on(const QPainter *painter) const;

    // For update_from_model: whether the record still reads as when the item last took its
    // look (note_look_taken), every field compared but the `placement` ones, which only say
    // where the drawing stands. When it does, and what the kind derives in its own frame is the
    // same too, the item need only move: its bounds and pictures still hold.
    bool draws_as_before(std::initializer_list<std::string_view> placement) const;
    // Keeps a copy of the record as the item now draws it and drops the kept pictures; called by
    // update_from_model whenever the look changed.
    void note_look_taken();
    // Drops the kept pictures alone, for a look that follows from more than the record (the
    // results a ZPSO box lists).
    void drop_pictures() { picture_.drop(); }

    // Called by both item bases from itemChange: an item entering a scene is noted by the
    // scene's item index.
    static void note_scene_entry(QGraphicsItem *item);

    // The record as its own kind; only for the kind the subclass was made for.
    template <class K> K &typed_model() const { return static_cast<K &>(*model_); }

private:
    std::shared_ptr<AnnotationRecord> model_;
    // The record as the item last took its look; null before the first update_from_model.
    std::shared_ptr<AnnotationRecord> drawn_record_;
    std::optional<DropShadowStyle> drop_shadow_;
    bool keeps_picture_ = true;
    bool selection_shown_ = false;
    ItemPicture picture_;

    void paint_kept(QPainter *painter, DrawCall draw, bool selected_look);
};

// The annotation item behind a graphics item, or null for any other item (the photo, the plan
// overlay, handles) and for null.
AnnotationItemInterface *annotation_item_of(QGraphicsItem *item);
const AnnotationItemInterface *annotation_item_of(const QGraphicsItem *item);

// The outermost annotation item holding this item (a group for its members, at any depth),
// the item itself when it stands alone; null when the item is no annotation item.
AnnotationItemInterface *top_level_annotation_item(QGraphicsItem *item);

// The guard of an annotation item held across events (the edit tool's press, snapshots and hit
// cache): get() is the item while it lives, else null, as GraphicsItemPointer answers.
class AnnotationItemPointer
{
public:
    AnnotationItemPointer() = default;
    AnnotationItemPointer(AnnotationItemInterface *item);

    AnnotationItemInterface *get() const { return guard_.get() ? item_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool is_empty() const { return guard_.is_empty(); }

private:
    GraphicsItemPointer<QGraphicsItem> guard_;
    AnnotationItemInterface *item_ = nullptr;
};
