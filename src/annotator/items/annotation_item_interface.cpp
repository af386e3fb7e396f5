/*
 * Holds what annotation items of different kinds share: the record shown, painting through kept
 * pictures, and the handles and marks of a selection. A paint goes from paint_item() to
 * paint_kept(), which tries the kept picture, then an export's layer sink, and only then draws.
 * note_look_taken() copies the record and drops the pictures; draws_as_before() compares with that
 * copy, so that a kind can tell a mere move from a new look.
 */
#include "annotator/items/annotation_item_interface.h"

#include "annotator/items/annotation_item_index.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/direct_paint_scope.h"
#include "project/record.h"

#include <QBrush>
#include <QGraphicsEffect>
#include <QGraphicsItem>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <stdexcept>

AnnotationItemInterface::AnnotationItemInterface(std::shared_ptr<AnnotationRecord> record)
    : model_(std::move(record))
{
    // Other methods here dereference model_ untested, relying on this refusal and on the null test
    // in set_model().
    if (!model_)
        throw std::invalid_argument("annotation item without a record");
}

AnnotationItemInterface::~AnnotationItemInterface() = default;

bool AnnotationItemInterface::set_model(std::shared_ptr<AnnotationRecord> record)
{
    if (!record || record->kind() != model_->kind())
        return false;
    // The ids are compared before the move, which leaves `record` null.
    const bool other_id = record->record_id() != model_->record_id();
    model_ = std::move(record);
    if (other_id)
        AnnotationItemIndex::note_items_changed(graphics_item()->scene());
    return true;
}

void AnnotationItemInterface::note_scene_entry(QGraphicsItem *item)
{
    if (item)
        AnnotationItemIndex::note_items_changed(item->scene());
}

std::optional<HandleType> AnnotationItemInterface::get_handle_at(const QPointF &)
{
    return std::nullopt;
}

QPainterPath AnnotationItemInterface::painted_outline() const
{
    return graphics_item()->shape();
}

QRectF AnnotationItemInterface::resize_reference_rect() const
{
    // A size of 40 gives the square from (-20, -20) to (20, 20); anything but a number falls
    // through to the bounding rectangle.
    const Json size = model_->get_field("size");
    if (size.is_number()) {
        const double side = size.get<double>();
        return QRectF(-side / 2.0, -side / 2.0, side, side);
    }
    return graphics_item()->boundingRect();
}

bool AnnotationItemInterface::effects_affordable() const
{
    const QRectF bounds = graphics_item()->boundingRect();
    // The limit itself still passes: 2000 x 500 is exactly 1,000,000.
    return bounds.width() * bounds.height() <= MAX_EFFECT_AREA;
}

bool AnnotationItemInterface::draws_drop_shadow() const
{
    // A disabled effect does not count, so the painted shadow comes back once the effect is
    // switched off.
    const QGraphicsEffect *effect = graphics_item()->graphicsEffect();
    return drop_shadow_ && !(effect && effect->isEnabled()) && effects_affordable();
}

bool AnnotationItemInterface::shows_selection_on(const QPainter *painter) const
{
    return graphics_item()->isSelected() && painter && !DirectPaintScope::covers(painter->device());
}

void AnnotationItemInterface::paint_item(QPainter *painter, DrawCall draw, DrawCall selection)
{
    if (!painter)
        return;
    // Set before the drawing starts, so that selection_shown() answers for this paint while the
    // callbacks run.
    selection_shown_ = shows_selection_on(painter);
    paint_kept(painter, draw, false);
    if (selection_shown_)
        selection(painter);
}

void AnnotationItemInterface::paint_item(QPainter *painter, DrawCall draw)
{
    if (!painter)
        return;
    selection_shown_ = shows_selection_on(painter);
    // Here the selection is part of the drawing, so it goes into the picture's variant instead of
    // being painted over it.
    paint_kept(painter, draw, selection_shown_);
}

void AnnotationItemInterface::paint_kept(QPainter *painter, DrawCall draw, bool selected_look)
{
    const bool shadowed = draws_drop_shadow();
    // Bit 0 is the shadow and bit 1 the selected look: shadowed and selected gives 3, neither
    // gives 0.
    const int variant = (shadowed ? 1 : 0) | (selected_look ? 2 : 0);
    if (keeps_picture_ && picture_.show(painter, variant))
        return;
    const QRectF bounds = graphics_item()->boundingRect();
    // The kind's shadow routine is compared by address. The hand-over to a worker and the combined
    // drawing below are taken only with the ordinary routine; another one is called by draw_all
    // itself.
    const bool own_shadow = shadow_painter() == &paint_drop_shadow;
    if (LayerSink *sink = DirectPaintScope::sink_of(painter->device())) {
        // On an export's picture only the drawing needs this thread: a worker lays it, and its
        // shadow, in stacking order. What it cannot lay waits for what lies below.
        if (own_shadow && hand_over_layer(painter, bounds, shadowed ? &*drop_shadow_ : nullptr, draw, *sink))
            return;
        sink->wait_until_laid();
    }
    const auto draw_all = [&](QPainter *target) {
        // On an export's picture the item is drawn once, at a scale no canvas keeps: the drawing
        // serves as its own silhouette instead of being drawn a second time for it.
        if (shadowed && own_shadow && DirectPaintScope::covers(target->device())) {
            paint_with_drop_shadow(target, bounds, *drop_shadow_, draw);
            return;
        }
        // The shadow goes down first, so that the drawing covers it.
        if (shadowed)
            shadow_painter()(target, bounds, *drop_shadow_, draw);
        draw(target);
    };
    if (!keeps_picture_) {
        draw_all(painter);
        return;
    }
    const int reach = shadowed ? drop_shadow_->reach() : 1;
    // While a zoom settles, a mark not drawn at any scale yet shows without its shadow until
    // its exact picture is made.
    if (picture_.stands_in_plainly(painter, bounds, reach)) {
        draw(painter);
        return;
    }
    picture_.draw_new(painter, bounds, reach, variant, draw_all);
}

bool AnnotationItemInterface::draws_as_before(std::initializer_list<std::string_view> placement) const
{
    // Before the first note_look_taken() there is no copy to compare with, and the answer is
    // false.
    return drawn_record_ && model_->equals_except(*drawn_record_, placement);
}

void AnnotationItemInterface::note_look_taken()
{
    // A deep copy is needed because model_ is shared: an edit written into that record would
    // otherwise change both sides of the comparison in draws_as_before().
    drawn_record_ = model_->deep_copy();
    picture_.drop();
}

void AnnotationItemInterface::update_visibility(const LayerList &layers)
{
    QGraphicsItem *item = graphics_item();
    const bool visible = is_layer_visible(layers, annotation_record_layer_id(*model_));
    if (item->isVisible() != visible)
        item->setVisible(visible);
}

AnnotationItemInterface::ResizeHandleRects AnnotationItemInterface::_get_resize_handles_rects(
    const QRectF &reference) const
{
    // These squares take their side from hit_side(), not from the size drawn, so the area grabbed
    // can differ from the white square shown. With a side of 8, a corner at (20, 20) is grabbed
    // from (16, 16) to (24, 24).
    const double side = hit_side();
    const auto square = [side](const QPointF &centre) {
        return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
    };
    return {
        { HandleType::TOP_LEFT, square(reference.topLeft()) },
        { HandleType::TOP_RIGHT, square(reference.topRight()) },
        { HandleType::BOTTOM_LEFT, square(reference.bottomLeft()) },
        { HandleType::BOTTOM_RIGHT, square(reference.bottomRight()) },
    };
}

double AnnotationItemInterface::_resize_handle_visual_size(const QRectF &reference) const
{
    if (reference.isEmpty())
        return 8.0;
    const double shorter = std::min(reference.width(), reference.height());
    // A 200 x 50 rectangle gives 0.2 x 50 = 10; a 20 x 20 one gives 4, raised to 6; from a shorter
    // side of 80 upwards the cap of 16 holds.
    return std::min(16.0, std::max(6.0, 0.2 * shorter));
}

void AnnotationItemInterface::_draw_selection_handles(QPainter *painter, const QRectF &reference) const
{
    if (!painter)
        return;
    painter->save();
    // Drawn before the pen and brush are set, so that nothing it leaves on the painter alters the
    // corner squares.
    draw_rotation_handle(painter, reference);
    painter->setPen(QPen(SELECTION_COLOR, SELECTION_PEN_WIDTH));
    painter->setBrush(QBrush(Qt::white));
    const double size = _resize_handle_visual_size(reference);
    for (const QPointF &corner :
        { reference.topLeft(), reference.topRight(), reference.bottomLeft(), reference.bottomRight() }) {
        painter->drawRoundedRect(QRectF(corner.x() - size / 2.0, corner.y() - size / 2.0, size, size), 2.0, 2.0);
    }
    painter->restore();
}

void AnnotationItemInterface::_draw_selection_outline(QPainter *painter, const QRectF &reference) const
{
    if (!painter)
        return;
    painter->save();
    painter->setPen(QPen(SELECTION_COLOR, SELECTION_PEN_WIDTH));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(reference, SELECTION_OUTLINE_RADIUS, SELECTION_OUTLINE_RADIUS);
    painter->restore();
}

std::optional<HandleType> AnnotationItemInterface::resize_rotation_or_body_handle(
    const QPointF &scene_point, const QRectF &reference, const std::optional<QPainterPath> &path) const
{
    // The corner squares are in item coordinates, hence the mapping; the fallback below is given
    // the scene point as it came.
    const QPointF local = _map_scene_to_local(scene_point);
    // The first match wins where squares overlap: with squares of side 8 on a 4 x 4 reference, the
    // centre lies in all four and answers TOP_LEFT.
    for (const auto &[handle, square] : _get_resize_handles_rects(reference)) {
        if (square.contains(local))
            return handle;
    }
    return resolve_rotation_or_body_handle(scene_point, path, reference);
}

AnnotationItemInterface *annotation_item_of(QGraphicsItem *item)
{
    // The interface does not derive from QGraphicsItem, so only a run-time cast can cross from one
    // base of the object to the other.
    return dynamic_cast<AnnotationItemInterface *>(item);
}

const AnnotationItemInterface *annotation_item_of(const QGraphicsItem *item)
{
    return dynamic_cast<const AnnotationItemInterface *>(item);
}

AnnotationItemInterface *top_level_annotation_item(QGraphicsItem *item)
{
    AnnotationItemInterface *top = annotation_item_of(item);
    if (!top)
        return nullptr;
    // The walk goes up to the root and does not stop at a parent of another sort, so a group
    // within a group answers the outer one.
    for (QGraphicsItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (AnnotationItemInterface *holder = annotation_item_of(parent))
            top = holder;
    }
    return top;
}

// The guard watches the Qt item and item_ keeps the interface of that same object, so get() needs
// no cast and hands out item_ only while the guard still holds.
AnnotationItemPointer::AnnotationItemPointer(AnnotationItemInterface *item)
    : guard_(item ? item->graphics_item() : nullptr)
    , item_(item)
{ }
