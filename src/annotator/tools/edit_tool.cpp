/*
 * Selects, moves, resizes and reshapes annotations with the mouse. A press finds the item and
 * handle and snapshots the selected records; moves then write a live preview straight into those
 * records, computed from the press state. The release goes through commit, which puts the
 * snapshots back before it runs a command, so that the command starts from the records as the
 * press found them. drag_start_pos marks a press in progress, and clear_press ends it. A press on
 * empty ground is passed to the canvas for its rubber-band selection.
 */
#include "annotator/tools/edit_tool.h"
#include "editor/tools/handle_cursor.h"

#include "annotator/annotator_tab.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/tools/create_logo_tool.h"
#include "editor/canvas_view.h"
#include "editor/commands/move_items_command.h"
#include "editor/editor_context.h"
#include "editor/tools/transform_logic.h"
#include "foundation/monotonic_clock.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "project/record_conversions.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace edit_tool_detail {

// A half goes to the even neighbour, as the size fields are rounded everywhere.
int rounded_side(double value)
{
    // nearbyint in its default mode turns 2.5 into 2 and 3.5 into 4. The minimum of 1 keeps a
    // collapsed drag from storing a zero side.
    return std::max(1, int(std::nearbyint(value)));
}

// Names the fields a move must shift. The start/end pair is tested first because a record may have
// a position as well, as a ZPSO box does. An empty result means none of these fields exist, and
// drag_body then skips the record.
QString move_kind(const Record &snapshot)
{
    if (snapshot.has_field("start_pos") && snapshot.has_field("end_pos"))
        return QStringLiteral("start_end");
    if (snapshot.has_field("position"))
        return QStringLiteral("position");
    if (snapshot.has_field("points"))
        return QStringLiteral("points");
    return QString();
}

} // namespace edit_tool_detail

EditTool::EditTool(ToolOwner *owner, std::optional<ToolServices> services)
    : BaseTool(owner, std::move(services))
    , purge_timer_(std::make_unique<QTimer>())
{
    purge_timer_->setInterval(CACHE_PURGE_INTERVAL_MS);
    // The timer is also the connection's context and belongs to the tool, so the callback cannot
    // outlive the `this` it captures.
    QObject::connect(purge_timer_.get(), &QTimer::timeout, purge_timer_.get(), [this] { purge_cache(); });
    purge_timer_->start();
}

EditTool::~EditTool() = default;

InteractiveGraphicsView *EditTool::canvas()
{
    // Null when the view is of another class; callers test it before forwarding an event to the
    // default handlers.
    return dynamic_cast<InteractiveGraphicsView *>(view());
}

void EditTool::activate()
{
    if (QGraphicsView *canvas_view = view()) {
        canvas_view->setDragMode(QGraphicsView::RubberBandDrag);
        canvas_view->setMouseTracking(true);
    }
}

void EditTool::deactivate()
{
    // finalize_drawing has committed a drag in progress; one still pending is dropped whole.
    abandon_press();
    if (QGraphicsView *canvas_view = view()) {
        canvas_view->setDragMode(QGraphicsView::NoDrag);
        // Mouse tracking stays on: the canvas reports the pointer position for every tool.
        canvas_view->setCursor(Qt::ArrowCursor);
    }
    // Kept in step with the cursor just set: update_cursor does nothing when the shape matches
    // this value, so a stale one would leave the arrow showing over a handle.
    hover_cursor_ = Qt::ArrowCursor;
}

// ---- hit search ----

std::vector<AnnotationItemInterface *> EditTool::items_at(const QPointF &scene_point)
{
    // Points are grouped by tenths of a scene unit: (12.34, 5.06) gives the key (123, 50), so tiny
    // pointer movements reuse one search.
    const CacheKey key { int(scene_point.x() * 10.0), int(scene_point.y() * 10.0) };
    const qint64 now = monotonic_ms();
    QGraphicsScene *current_scene = scene();
    const auto found = _items_cache.find(key);
    if (found != _items_cache.end()) {
        if (now - found->second.stamp < CACHE_TIMEOUT_MS) {
            std::vector<AnnotationItemInterface *> items;
            bool all_alive = true;
            for (const auto &pointer : found->second.items) {
                AnnotationItemInterface *item = pointer.get();
                // The tracked pointer reads null for a deleted item; an item that was removed or
                // sits in another scene is just as unusable.
                if (!item || item->graphics_item()->scene() != current_scene) {
                    all_alive = false;
                    break;
                }
                items.push_back(item);
            }
            if (all_alive)
                return items;
            // An item left the scene since: no entry can be trusted any more.
            _items_cache.clear();
        } else {
            _items_cache.erase(found);
        }
    }

    std::vector<AnnotationItemInterface *> items;
    QGraphicsView *canvas_view = view();
    // The search goes through view coordinates, so it only makes sense while the view shows this
    // same scene.
    if (canvas_view && current_scene && canvas_view->scene() == current_scene) {
        for (QGraphicsItem *under : canvas_view->items(canvas_view->mapFromScene(scene_point))) {
            // A group's members are edited through their group.
            AnnotationItemInterface *item = top_level_annotation_item(under);
            // Several graphics items under the point can lead to the same annotation, which must
            // count once or Alt-click cycling would stop on it twice.
            if (item && std::find(items.begin(), items.end(), item) == items.end())
                items.push_back(item);
        }
        // Highest z first. The sort is stable, so items of equal z keep the view's own order,
        // which is already topmost first.
        std::stable_sort(
            items.begin(), items.end(), [](const AnnotationItemInterface *a, const AnnotationItemInterface *b) {
                return a->graphics_item()->zValue() > b->graphics_item()->zValue();
            });
    }
    CacheEntry entry;
    entry.stamp = now;
    for (AnnotationItemInterface *item : items)
        entry.items.emplace_back(item);
    _items_cache[key] = std::move(entry);
    purge_cache();
    return items;
}

// Drops the expired entries first, then the oldest ones until the size limit holds. It runs after
// each new search and on the timer, so entries also go away while the pointer rests.
void EditTool::purge_cache()
{
    const qint64 now = monotonic_ms();
    for (auto it = _items_cache.begin(); it != _items_cache.end();) {
        if (now - it->second.stamp >= CACHE_TIMEOUT_MS)
            it = _items_cache.erase(it);
        else
            ++it;
    }
    while (int(_items_cache.size()) > CACHE_MAX_ENTRIES) {
        auto oldest = std::min_element(_items_cache.begin(), _items_cache.end(),
            [](const auto &a, const auto &b) { return a.second.stamp < b.second.stamp; });
        _items_cache.erase(oldest);
    }
}

EditTool::Hit EditTool::find_item_and_handle(const QPointF &scene_point, int cycle_index)
{
    QGraphicsScene *current_scene = scene();
    if (!current_scene)
        return {};
    // Selected items are asked first and may answer with whichever handle they have, so a resize
    // corner stays reachable even under another item. Items found by the search below count only
    // through their body. Cycling skips this step, or the selected item would keep winning.
    if (cycle_index == 0) {
        for (QGraphicsItem *selected : current_scene->selectedItems()) {
            auto *item = annotation_item_of(selected);
            if (!item)
                continue;
            if (const std::optional<HandleType> handle = item->get_handle_at(scene_point))
                return { item, handle };
        }
    }
    const std::vector<AnnotationItemInterface *> items = items_at(scene_point);
    if (items.empty())
        return {};
    if (cycle_index > 0) {
        // The index wraps round: with three stacked items, 1 gives the second, 2 the third and 3
        // the first again. If the chosen item's body is not under the point, the front item is
        // tried instead.
        AnnotationItemInterface *item = items[size_t(cycle_index) % items.size()];
        if (item->get_handle_at(scene_point) == HandleType::BODY)
            return { item, HandleType::BODY };
    }
    AnnotationItemInterface *first = items.front();
    if (first->get_handle_at(scene_point) == HandleType::BODY)
        return { first, HandleType::BODY };
    return {};
}

void EditTool::update_cursor(const QPointF &scene_point)
{
    const Qt::CursorShape shape = cursor_for_handle(find_item_and_handle(scene_point).handle);
    // Avoids setting the cursor again on each mouse move.
    if (shape == hover_cursor_)
        return;
    hover_cursor_ = shape;
    if (QGraphicsView *canvas_view = view())
        canvas_view->setCursor(shape);
}

// ---- events ----

int EditTool::cycle_index_for_press(const QPointF &scene_point, Qt::KeyboardModifiers modifiers)
{
    // The comparison is exact, so Alt held with another modifier counts as a plain press. The
    // first Alt press in a cell returns 0, the next ones 1, 2 and so on.
    if (modifiers == Qt::AltModifier) {
        // Floor rather than truncation: otherwise the cells on both sides of zero would merge into
        // one of double width.
        const CacheKey cell { int(std::floor(scene_point.x() / ALT_CLICK_CELL)),
            int(std::floor(scene_point.y() / ALT_CLICK_CELL)) };
        for (auto &[known, count] : _alt_click_cycle_index) {
            if (known == cell)
                return ++count;
        }
        _alt_click_cycle_index.emplace_back(cell, 0);
        return 0;
    }
    // New cells are appended at the end, so trimming from the front forgets the oldest ones.
    if (int(_alt_click_cycle_index.size()) > ALT_CLICK_MAX_CELLS) {
        _alt_click_cycle_index.erase(
            _alt_click_cycle_index.begin(), _alt_click_cycle_index.end() - ALT_CLICK_MAX_CELLS);
    }
    return 0;
}

void EditTool::on_press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press without its release (the pointer left the window) ends the earlier drag first.
    if (drag_start_pos)
        commit(last_known_pos.value_or(*drag_start_pos));
    const QPointF point = scene_pos(event);
    const int cycle = cycle_index_for_press(point, event->modifiers());
    const Hit hit = find_item_and_handle(point, cycle);
    drag_start_pos = point;
    last_known_pos = point;
    if (!hit.item) {
        item_being_edited = {};
        active_handle.reset();
        // Tells on_release that the view saw this press and must see the release too.
        press_handed_to_view_ = true;
        if (InteractiveGraphicsView *canvas_view = canvas())
            canvas_view->default_mouse_press(event);
        return;
    }
    QGraphicsItem *hit_item = hit.item->graphics_item();
    // Pressing an item already selected keeps the whole selection, so several items can be dragged
    // together. Otherwise the item replaces the selection, or joins it with Shift.
    if (!hit_item->isSelected()) {
        if (event->modifiers() != Qt::ShiftModifier)
            scene()->clearSelection();
        hit_item->setSelected(true);
    }
    item_being_edited = hit.item;
    active_handle = hit.handle;
    // Must come after the selection change: the snapshots cover the selected items, and those are
    // the ones a body drag moves.
    take_snapshots();
    if (active_handle && TransformLogic::is_resize_handle(*active_handle)) {
        // The fixed corner is kept in scene coordinates because the item's own frame may shift
        // while its record changes; drag_handle maps it back on each move.
        if (const auto anchor = TransformLogic::compute_anchor_point(hit.item->resize_reference_rect(), *active_handle))
            anchor_point = hit_item->mapToScene(*anchor);
        // Read once: the picture does not change while its corner is held.
        if (const AnnotationRecord &record = *hit.item->model(); record.kind() == AnnotationKind::Logo)
            resized_logo_picture_
                = CreateLogoTool::picture_size(static_cast<const LogoModel &>(record).image_b64);
    }
    event->accept();
}

void EditTool::take_snapshots()
{
    _initial_item_models_for_command.clear();
    QGraphicsScene *current_scene = scene();
    if (!current_scene)
        return;
    for (QGraphicsItem *selected : top_level_items(current_scene->selectedItems())) {
        auto *item = annotation_item_of(selected);
        if (!item)
            continue;
        // A deep copy, since the drag writes into the live record and the snapshot must not follow
        // it.
        _initial_item_models_for_command.push_back(
            { AnnotationItemPointer(item), annotation_record_id(*item->model()), item->model()->deep_copy() });
    }
}

const EditTool::Snapshot *EditTool::snapshot_of(const AnnotationItemInterface *item) const
{
    for (const Snapshot &snapshot : _initial_item_models_for_command) {
        if (snapshot.item.get() == item)
            return &snapshot;
    }
    return nullptr;
}

void EditTool::on_move(QMouseEvent *event)
{
    const QPointF point = scene_pos(event);
    last_known_pos = point;
    if (!drag_start_pos) {
        update_cursor(point);
        if (InteractiveGraphicsView *canvas_view = canvas())
            canvas_view->default_mouse_move(event);
        return;
    }
    // An empty pointer means the press hit no item, so the view goes on with its own drag. A
    // pointer that was set but now yields null means the item has died, which is handled below.
    if (item_being_edited.is_empty()) {
        if (InteractiveGraphicsView *canvas_view = canvas())
            canvas_view->default_mouse_move(event);
        return;
    }
    AnnotationItemInterface *item = item_being_edited.get();
    // The item was deleted, taken off the scene or deselected during the drag: the records go back
    // to their press state and no command runs.
    if (!item || !item->graphics_item()->scene() || !item->graphics_item()->isSelected()) {
        abandon_press();
        return;
    }
    if (active_handle && *active_handle != HandleType::BODY)
        drag_handle(item, point);
    else
        drag_body(point);
}

void EditTool::drag_handle(AnnotationItemInterface *item, const QPointF &point)
{
    const Snapshot *snapshot = snapshot_of(item);
    if (!snapshot)
        return;
    AnnotationRecord &record = *item->model();
    const HandleType handle = *active_handle;
    if (TransformLogic::is_resize_handle(handle) && anchor_point) {
        const QGraphicsItem *shown = item->graphics_item();
        const QRectF reference = item->resize_reference_rect();
        // Both points are taken into the item's own frame, so the resize follows the item's axes
        // and not those of the scene.
        const QPointF anchor = shown->mapFromScene(*anchor_point);
        const QPointF pointer = shown->mapFromScene(point);
        TransformLogic::ResizeResult resized
            = TransformLogic::compute_resize(anchor, pointer, reference.center(), reference.size());
        int width = edit_tool_detail::rounded_side(resized.new_size.width());
        if (resized_logo_picture_) {
            // A logo grows no further than its tool and its panel let it: the pointer is held
            // back along the drag, so the corner held stays where it is.
            EditorContext *ctx = context();
            const int bounded = ctx ? LogoItem::width_within_photo(width, *resized_logo_picture_, ctx->photo_size())
                                    : width;
            if (bounded < width) {
                // A width of 400 bounded to 300 keeps 0.75 of the way from the anchor to the
                // pointer. The resize is then computed again, so that size and centre agree.
                const QPointF held_back = anchor + (pointer - anchor) * (bounded / resized.new_size.width());
                resized = TransformLogic::compute_resize(anchor, held_back, reference.center(), reference.size());
                width = std::min(bounded, edit_tool_detail::rounded_side(resized.new_size.width()));
            }
        }
        // Mapped to the scene before the record is written, while the item still has the frame the
        // centre was computed in.
        const QPointF centre = shown->mapToScene(resized.new_center_local);
        if (record.has_field("position"))
            record.set_field("position", record_conversion::point_json(centre));
        // A record with a single size takes the longer side: 30 by 42 is stored as 42.
        if (record.has_field("size"))
            record.set_field(
                "size", edit_tool_detail::rounded_side(std::max(resized.new_size.width(), resized.new_size.height())));
        if (record.has_field("width"))
            record.set_field("width", width);
    } else if (record.offers_move_handle()) {
        const bool has_arrows = record.kind() == AnnotationKind::Annotation || record.kind() == AnnotationKind::Zpso;
        const int arrow_index = has_arrows ? item->selected_arrow_index().value_or(0) : 0;
        std::optional<QPointF> centre;
        QPointF position;
        // The centre comes from the snapshot, so it stays put during the drag even if the live
        // position changes. When an arrow's end is dragged, the live start point replaces it.
        if (record_conversion::point_from(snapshot->record->get_field("position"), position))
            centre = position;
        QPointF start;
        if (handle == HandleType::END && record_conversion::point_from(record.get_field("start_pos"), start))
            centre = start;
        record.move_handle_to(handle, point, centre, arrow_index);
        // Records with linked probes keep position equal to start_pos, as
        // CreateZPSOTool::build_record sets them, so moving the start must carry the position
        // along.
        if (handle == HandleType::START && record.has_field("linked_probe_ids") && record.has_field("position"))
            record.set_field("position", record.get_field("start_pos"));
    }
    item->update_from_model();
}

void EditTool::drag_body(const QPointF &point)
{
    // The shift is measured from the press and applied to the snapshot, so moves do not add up: a
    // pointer 5 and then 8 units away leaves the item 8 units away, not 13.
    const QPointF delta = TransformLogic::compute_move_delta(*drag_start_pos, point);
    for (const Snapshot &snapshot : _initial_item_models_for_command) {
        AnnotationItemInterface *item = snapshot.item.get();
        if (!item || !item->graphics_item()->scene())
            continue;
        const QString kind = edit_tool_detail::move_kind(*snapshot.record);
        if (kind.isEmpty())
            continue; // groups follow at the release, through the command
        const Json moved = TransformLogic::apply_move_to_model(*snapshot.record, delta, kind);
        for (auto it = moved.begin(); it != moved.end(); ++it) {
            if (item->model()->has_field(it.key()))
                item->model()->set_field(it.key(), it.value());
        }
        item->update_from_model();
    }
}

void EditTool::on_double_click(QMouseEvent *event)
{
    InteractiveGraphicsView *canvas_view = canvas();
    if (!canvas_view)
        return;
    // On empty ground a left double-click fits the whole scene content in the view; otherwise the
    // canvas handles the event in its default way.
    if (event->button() == Qt::LeftButton && !find_item_and_handle(scene_pos(event)).item) {
        if (QGraphicsScene *shown = canvas_view->scene())
            canvas_view->fit_scene_rect(shown->itemsBoundingRect());
        return;
    }
    canvas_view->default_mouse_double_click(event);
}

void EditTool::on_release(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !drag_start_pos) {
        if (InteractiveGraphicsView *canvas_view = canvas())
            canvas_view->default_mouse_release(event);
        return;
    }
    // Read before commit, which clears the flag.
    const bool view_had_press = press_handed_to_view_;
    commit(scene_pos(event));
    // Qt ends its rubber band and releases its mouse grab only when it sees the release too.
    if (view_had_press) {
        if (InteractiveGraphicsView *canvas_view = canvas())
            canvas_view->default_mouse_release(event);
    }
}

void EditTool::finalize_drawing()
{
    // Commits at the last pointer position seen, since no release event supplies one here.
    if (drag_start_pos && last_known_pos)
        commit(*last_known_pos);
}

void EditTool::cancel_held_gesture()
{
    // Unlike finalize_drawing, this puts the records back and leaves nothing in the history.
    if (drag_start_pos)
        abandon_press();
}

// Ends the press at the given point and runs at most one command. A body drag becomes a
// MoveItemsCommand, another handle an UpdatePropertiesCommand. A click without real movement, or
// an edit that changed nothing, runs none.
void EditTool::commit(const QPointF &point)
{
    if (!drag_start_pos)
        return;
    if (item_being_edited.is_empty() || !active_handle) {
        clear_press();
        return;
    }
    AnnotationItemInterface *edited = item_being_edited.get();
    if (!edited || !edited->graphics_item()->scene()) {
        abandon_press();
        return;
    }
    const QPointF delta = TransformLogic::compute_move_delta(*drag_start_pos, point);
    if (*active_handle == HandleType::BODY) {
        QList<QGraphicsItem *> moved;
        for (const Snapshot &snapshot : _initial_item_models_for_command) {
            if (AnnotationItemInterface *item = snapshot.item.get(); item && item->graphics_item()->scene())
                moved << item->graphics_item();
        }
        // The command performs the whole move once more, from where the press found the records.
        restore_snapshots();
        // The length is the sum of both distances, so a shift of (3, -4) counts as 7. At or below
        // the threshold the gesture stays a click, and the restore above has already undone its
        // small preview shift.
        if (delta.manhattanLength() > MIN_MOVE_MANHATTAN && !moved.isEmpty()) {
            EditorContext *ctx = context();
            MoveItemsOwner *owner = ctx ? ctx->editor_annotator_tab() : nullptr;
            // Cleared before the command runs, so a call back into finalize_drawing meanwhile
            // finds no drag to commit twice.
            clear_press();
            if (owner)
                execute_command(std::make_unique<MoveItemsCommand>(moved, delta.x(), delta.y(), owner));
            return;
        }
        clear_press();
        return;
    }
    const Snapshot *snapshot = snapshot_of(edited);
    if (!snapshot || edited->model()->to_json() == snapshot->record->to_json()) {
        clear_press();
        return;
    }
    // The edited state must be captured before the restore overwrites it. From clear_press on,
    // `snapshot` must not be used either, because it points into the list emptied there.
    const PropertyChanges changes = edited->model()->to_json();
    restore_snapshots();
    clear_press();
    execute_command(std::make_unique<UpdatePropertiesCommand>(
        context(), QList<QGraphicsItem *> { edited->graphics_item() }, std::vector<PropertyChanges> { changes }));
}

// Writes the press state back into the records and refreshes the items showing them. The snapshots
// themselves are kept; clear_press drops them.
void EditTool::restore_snapshots()
{
    ProjectManager *project = project_manager();
    for (const Snapshot &snapshot : _initial_item_models_for_command) {
        AnnotationItemInterface *item = snapshot.item.get();
        // In place, so the record object stays the one the project and the item share.
        if (item)
            item->model()->copy_fields_from(*snapshot.record);
        // The project's record, when the item shows another object or is gone.
        std::shared_ptr<AnnotationRecord> stored
            = project ? item_commands::find_project_record(*project, snapshot.id) : nullptr;
        if (stored && (!item || stored != item->model()))
            stored->copy_fields_from(*snapshot.record);
        if (!item && stored) {
            // The scene was rebuilt: the new item showing the record follows it again.
            if (auto *shown = annotation_item_of(find_annotation_item(scene(), snapshot.id)))
                shown->update_from_model();
        } else if (item) {
            item->update_from_model();
        }
    }
}

void EditTool::abandon_press()
{
    // In this order, because clear_press empties the snapshots the restore reads.
    restore_snapshots();
    clear_press();
}

void EditTool::clear_press()
{
    drag_start_pos.reset();
    item_being_edited = {};
    active_handle.reset();
    anchor_point.reset();
    // drag_handle limits the width whenever this is set, so a leftover value would hold back the
    // next resize of an item that is no logo.
    resized_logo_picture_.reset();
    last_known_pos.reset();
    _initial_item_models_for_command.clear();
    press_handed_to_view_ = false;
}

// Drops the cached items and the press state without writing anything back, unlike abandon_press:
// a preview already in the records stays there.
void EditTool::forget_items()
{
    _items_cache.clear();
    clear_press();
}
