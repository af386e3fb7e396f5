/*
 * Runs the press, move and release cycle that selects and edits plan items. The press settles the
 * selection, then copies the record of every selected plan item as a snapshot; moves write into
 * the live records, with shifts and resizes computed from the snapshots so that steps do not add
 * up. The release puts the live records back and hands the net change to a command, which applies
 * it itself. drag_start_pos marks a pending press, and restore_snapshots must run before
 * clear_press, which drops the snapshots.
 */
#include "plan/tools/plan_edit_tool.h"

#include "editor/canvas_view.h"
#include "editor/commands/move_items_command.h"
#include "editor/tools/handle_cursor.h"
#include "editor/tools/transform_logic.h"
#include "plan/commands/update_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tab_move_owner.h"
#include "project/plan_models.h"
#include "project/record_conversions.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

namespace plan_edit_tool_detail {

// How a live move writes a record: its two points, its polygon, or its centre.
QString move_kind(const Record &record)
{
    // The first match decides: a record with both p1 and points is moved by its two end points.
    if (record.has_field("p1"))
        return QStringLiteral("p1_p2");
    if (record.has_field("points"))
        return QStringLiteral("points");
    return QStringLiteral("x_y");
}

// A number field of the record; 0 when it has none (the handles that read it only exist on
// kinds that have it).
double number_field(const Record &record, std::string_view name)
{
    const Json value = record.get_field(name);
    return value.is_number() ? value.get<double>() : 0.0;
}

// Writes every field of the snapshot back into the live record, keeping the object.
void restore_fields(Record &live, const Record &snapshot)
{
    // Written field by field because the item keeps showing this same record object; replacing it
    // would leave the item on the old one.
    const Json fields = snapshot.to_json();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        live.set_field(it.key(), it.value());
}

// The fields of `now` whose values differ from `before`, in the record's order.
Json changed_fields(const Record &before, const Record &now)
{
    // Compared as JSON, so any kind of record works. If width goes from 80 to 120 and x from 10 to
    // 30, the result holds just width 120 and x 30. A field that exists only in the new record
    // counts as changed.
    const Json old_fields = before.to_json();
    const Json new_fields = now.to_json();
    Json changed = Json::object();
    for (auto it = new_fields.begin(); it != new_fields.end(); ++it) {
        if (!old_fields.contains(it.key()) || old_fields[it.key()] != it.value())
            changed[it.key()] = it.value();
    }
    return changed;
}

} // namespace plan_edit_tool_detail

PlanEditTool::PlanEditTool(PlanDrawerTab *owner, const ToolServices &services)
    : BaseTool(owner, services)
    , plan_tab_(owner)
{ }

PlanEditTool::~PlanEditTool() = default;

InteractiveGraphicsView *PlanEditTool::canvas()
{
    // Null when there is no view or it is of another class, so callers test the result before
    // forwarding an event.
    return qobject_cast<InteractiveGraphicsView *>(view());
}

void PlanEditTool::activate()
{
    if (QGraphicsView *plan_view = view()) {
        plan_view->setDragMode(QGraphicsView::RubberBandDrag);
        plan_view->setMouseTracking(true);
    }
}

void PlanEditTool::deactivate()
{
    // Must come before clear_press, which forgets the snapshots needed to undo the live changes.
    if (drag_start_pos)
        restore_snapshots();
    clear_press();
    if (QGraphicsView *plan_view = view()) {
        plan_view->setDragMode(QGraphicsView::NoDrag);
        plan_view->setCursor(Qt::ArrowCursor);
    }
    // Kept equal to what the view shows; otherwise update_cursor could take a needed change for
    // one already made and skip it.
    _current_cursor = Qt::ArrowCursor;
}

std::optional<PlanEditTool::Found> PlanEditTool::find_item_and_handle(const QPointF &scene_point)
{
    QGraphicsScene *plan_scene = scene();
    if (!plan_scene)
        return std::nullopt;
    // Searched first so that a handle of a selected item wins even where an unselected item lies
    // on top of it.
    for (QGraphicsItem *selected : plan_scene->selectedItems()) {
        if (PlanRecordItem *item = plan_record_item(selected)) {
            if (const auto handle = item->get_handle_at(scene_point))
                return Found { selected, *handle };
        }
    }
    QGraphicsView *plan_view = view();
    // Asking the view takes its current zoom into account for items that ignore transformations;
    // the scene's own lookup serves when there is no view.
    const QList<QGraphicsItem *> under
        = plan_view ? plan_view->items(plan_view->mapFromScene(scene_point)) : plan_scene->items(scene_point);
    for (QGraphicsItem *candidate : under) {
        if (PlanRecordItem *item = plan_record_item(candidate)) {
            // An unselected item hit on another handle is passed over, and the search goes on with
            // the items beneath it.
            if (item->get_handle_at(scene_point) == HandleType::BODY)
                return Found { candidate, HandleType::BODY };
        }
    }
    return std::nullopt;
}

void PlanEditTool::update_cursor(const QPointF &scene_point)
{
    const auto found = find_item_and_handle(scene_point);
    const Qt::CursorShape shape
        = cursor_for_handle(found ? std::optional<HandleType>(found->handle) : std::nullopt);
    if (shape == _current_cursor)
        return;
    _current_cursor = shape;
    if (QGraphicsView *plan_view = view())
        plan_view->setCursor(shape);
}

void PlanEditTool::on_press(QMouseEvent *event)
{
    // A press whose release never came (the pointer left the window) leaves nothing behind.
    if (drag_start_pos) {
        restore_snapshots();
        clear_press();
    }
    const QPointF point = scene_pos(event);
    const auto found = find_item_and_handle(point);
    if (found) {
        // Pressing an item that is already selected leaves the selection alone, so the whole group
        // can be dragged. For an unselected one, Shift alone extends the selection; any other
        // modifier state, Ctrl+Shift included, replaces it.
        if (!found->item->isSelected()) {
            if (event->modifiers() != Qt::ShiftModifier)
                scene()->clearSelection();
            found->item->setSelected(true);
        }
        event->accept();
    } else {
        // Empty canvas starts a rubber band; a room, or an unselected item where it shows
        // only a handle, is selected by the view.
        press_handed_to_view_ = true;
        if (InteractiveGraphicsView *plan_view = canvas())
            plan_view->default_mouse_press(event);
    }
    // Other buttons may change the selection but start no drag. Their release reaches the view
    // through the first branch of on_release, so the flag is not needed for them.
    if (event->button() != Qt::LeftButton) {
        press_handed_to_view_ = false;
        return;
    }
    drag_start_pos = point;
    // Runs once the selection is settled, including what the view just did: a room selected by the
    // view is tracked although nothing was found here, and on_move can then drag it.
    take_states(found ? found->item : nullptr, found ? std::optional<HandleType>(found->handle) : std::nullopt);
}

void PlanEditTool::take_states(QGraphicsItem *found, std::optional<HandleType> handle)
{
    _item_states.clear();
    item_being_edited = found;
    active_handle = handle;
    QGraphicsScene *plan_scene = scene();
    if (!plan_scene)
        return;
    for (QGraphicsItem *selected : plan_scene->selectedItems()) {
        const std::shared_ptr<PlanRecord> record = plan_record_of_item(selected);
        if (!record)
            continue;
        // The deep copy keeps the press values intact while the live record changes under the
        // drag.
        TrackedState tracked { selected, plan_record_id(*record), { record->deep_copy(), std::nullopt } };
        if (selected == found && handle && TransformLogic::is_resize_handle(*handle)) {
            // The fixed corner is found in the item's own coordinates and stored in scene ones.
            // The transform is kept from the press because resizing rewrites the position, after
            // which the item's current transform may no longer match that corner.
            press_transform_ = selected->sceneTransform();
            if (const auto corner = TransformLogic::compute_anchor_point(selected->shape().boundingRect(), *handle))
                tracked.state.anchor_point = press_transform_.map(*corner);
        }
        _item_states.push_back(std::move(tracked));
    }
}

const PlanEditTool::TrackedState *PlanEditTool::state_of(const QGraphicsItem *item) const
{
    for (const TrackedState &tracked : _item_states) {
        if (tracked.item.get() == item)
            return &tracked;
    }
    return nullptr;
}

void PlanEditTool::on_move(QMouseEvent *event)
{
    const QPointF point = scene_pos(event);
    // Without a pending press this is plain hovering: refresh the cursor and let the view do its
    // own handling.
    if (!drag_start_pos) {
        update_cursor(point);
        if (InteractiveGraphicsView *plan_view = canvas())
            plan_view->default_mouse_move(event);
        return;
    }
    QGraphicsItem *edited = item_being_edited.get();
    if (edited && active_handle && *active_handle != HandleType::BODY) {
        drag_handle(edited, point);
        return;
    }
    const bool body_drag = edited && active_handle == HandleType::BODY;
    // The whole selection moves in two cases: the press hit an item's body, or it found no item
    // itself but left some selected through the view.
    if (body_drag || (item_being_edited.is_empty() && !_item_states.empty())) {
        _apply_move_delta(TransformLogic::compute_move_delta(*drag_start_pos, point));
        return;
    }
    if (item_being_edited.is_empty()) {
        // A rubber band is being drawn.
        if (InteractiveGraphicsView *plan_view = canvas())
            plan_view->default_mouse_move(event);
    }
}

void PlanEditTool::drag_handle(QGraphicsItem *item, const QPointF &point)
{
    const TrackedState *tracked = state_of(item);
    PlanRecordItem *shown = plan_record_item(item);
    if (!tracked || !shown)
        return;
    PlanRecord &record = *shown->model();
    const PlanRecord &snapshot = *tracked->state.snapshot;
    const HandleType handle = *active_handle;
    // The resize refreshes the item itself, so it returns before the shared refresh at the end.
    if (TransformLogic::is_resize_handle(handle)) {
        _handle_resize(point);
        return;
    }
    switch (handle) {
    case HandleType::ROTATION:
        // The centre comes from the snapshot, so it stays fixed for the whole turn.
        if (record.offers_move_handle()) {
            const QPointF centre(
                plan_edit_tool_detail::number_field(snapshot, "x"), plan_edit_tool_detail::number_field(snapshot, "y"));
            record.move_handle_to(HandleType::ROTATION, point, centre);
        }
        break;
    // The pressed end takes the pointer's position as it is; the other end is not written.
    case HandleType::P1:
        record.set_field("p1", record_conversion::point_json(point));
        break;
    case HandleType::P2:
        record.set_field("p2", record_conversion::point_json(point));
        break;
    // Measured against the axis the press found. If either end cannot be read as a point, the
    // record keeps its width.
    case HandleType::WIDTH: {
        QPointF p1;
        QPointF p2;
        if (!record_conversion::point_from(snapshot.get_field("p1"), p1)
            || !record_conversion::point_from(snapshot.get_field("p2"), p2))
            break;
        const double width = TransformLogic::compute_width_from_mouse(point, p1, p2);
        // Thickness takes precedence on a record that has such a field; the others get their width
        // set.
        record.set_field(record.has_field("thickness") ? "thickness" : "width", width);
        break;
    }
    default:
        break;
    }
    shown->update_from_model();
}

void PlanEditTool::_handle_resize(const QPointF &scene_point)
{
    using plan_edit_tool_detail::number_field;
    QGraphicsItem *item = item_being_edited.get();
    const TrackedState *tracked = state_of(item);
    PlanRecordItem *shown = plan_record_item(item);
    if (!tracked || !shown || !tracked->state.anchor_point)
        return;
    const PlanRecord &snapshot = *tracked->state.snapshot;
    // Anchor and pointer are brought into the item's frame at the press, where a turned item lies
    // straight. With a transform turned by 90 degrees, 10 down the screen is 10 along the local x
    // axis. The callback carries local points back to the scene, where x and y are expressed.
    const QTransform to_local = press_transform_.inverted();
    const QTransform to_scene = press_transform_;
    const auto result = TransformLogic::compute_resize_for_plan_item(to_local.map(*tracked->state.anchor_point),
        to_local.map(scene_point), number_field(snapshot, "x"), number_field(snapshot, "y"),
        number_field(snapshot, "width"), number_field(snapshot, "height"),
        [&to_scene](const QPointF &local) { return to_scene.map(local); });
    PlanRecord &record = *shown->model();
    record.set_field("width", result.new_width);
    record.set_field("height", result.new_height);
    record.set_field("x", result.new_x);
    record.set_field("y", result.new_y);
    shown->update_from_model();
}

void PlanEditTool::_apply_move_delta(const QPointF &delta)
{
    // Items destroyed since the press no longer resolve and are skipped; the rest keep moving.
    for (const TrackedState &tracked : _item_states) {
        PlanRecordItem *shown = plan_record_item(tracked.item.get());
        if (!shown)
            continue;
        // Starting from the snapshot keeps steps from piling up: from x = 100, successive
        // distances of 5 and 12 give 105 and then 112, not 117.
        const Record &snapshot = *tracked.state.snapshot;
        const Json moved
            = TransformLogic::apply_move_to_model(snapshot, delta, plan_edit_tool_detail::move_kind(snapshot));
        for (auto it = moved.begin(); it != moved.end(); ++it)
            shown->model()->set_field(it.key(), it.value());
        shown->update_from_model();
    }
}

void PlanEditTool::on_release(QMouseEvent *event)
{
    // Releasing another button during a left drag goes to the view and leaves the drag pending.
    if (event->button() != Qt::LeftButton || !drag_start_pos) {
        if (InteractiveGraphicsView *plan_view = canvas())
            plan_view->default_mouse_release(event);
        return;
    }
    // Saved first because commit resets the flag through clear_press on every path.
    const bool view_had_press = press_handed_to_view_;
    commit(scene_pos(event));
    // Qt ends its rubber band and drops its mouse grab only when it sees the release too.
    if (view_had_press) {
        if (InteractiveGraphicsView *plan_view = canvas())
            plan_view->default_mouse_release(event);
    }
}

void PlanEditTool::on_double_click(QMouseEvent *event)
{
    // Qt sends the double click in place of a second press, so no drag is pending and the release
    // that follows goes to the view.
    InteractiveGraphicsView *plan_view = canvas();
    if (!plan_view)
        return;
    if (event->button() == Qt::LeftButton && plan_tab_ && !find_item_and_handle(scene_pos(event))) {
        plan_view->fit_scene_rect(plan_tab_->drawing_bounds());
        return;
    }
    plan_view->default_mouse_double_click(event);
}

void PlanEditTool::commit(const QPointF &point)
{
    // Nothing was selected at the press, as with a rubber band on empty canvas, so there is no
    // record to change.
    if (_item_states.empty()) {
        clear_press();
        return;
    }
    const bool handle_drag = !item_being_edited.is_empty() && active_handle && *active_handle != HandleType::BODY;
    if (!handle_drag) {
        const QPointF delta = TransformLogic::compute_move_delta(*drag_start_pos, point);
        // Gathered before clear_press empties the states; items that have vanished are left out.
        QList<QGraphicsItem *> moved;
        for (const TrackedState &tracked : _item_states) {
            if (QGraphicsItem *item = tracked.item.get())
                moved << item;
        }
        // The command performs the whole move once more, from where the press found the records.
        restore_snapshots();
        clear_press();
        // A distance of (1,1) has length 2 and counts as a click, while (2,1) has length 3 and
        // becomes a move. After a click the records are already back at their press values.
        if (delta.manhattanLength() > MIN_MOVE_MANHATTAN && !moved.isEmpty() && plan_tab_)
            execute_command(
                std::make_unique<MoveItemsCommand>(moved, delta.x(), delta.y(), plan_tab_->move_owner.get()));
        return;
    }

    QGraphicsItem *edited = item_being_edited.get();
    const TrackedState *tracked = state_of(edited);
    const std::shared_ptr<PlanRecord> live = plan_record_of_item(edited);
    // The edited item or the tab went away during the drag: whatever still lives is put back and
    // no command is made.
    if (!tracked || !live || !plan_tab_) {
        restore_snapshots();
        clear_press();
        return;
    }
    // This shared pointer keeps the snapshot alive once clear_press has emptied the states.
    const std::shared_ptr<PlanRecord> before = tracked->state.snapshot;
    // Has to be computed before the restore below, after which the two records would no longer
    // differ by the drag.
    const Json changes = plan_edit_tool_detail::changed_fields(*before, *live);
    // The live record goes back to its press state; the command installs its own copy.
    restore_snapshots();
    clear_press();
    // A handle pressed and released without effect, or dragged back to its starting values, runs
    // no command.
    if (!changes.empty())
        execute_command(
            std::make_unique<UpdatePlanItemCommand>(plan_tab_.data(), edited, before->deep_copy(), changes));
}

void PlanEditTool::restore_snapshots()
{
    // The snapshots are read and not consumed here; forgetting them is left to clear_press.
    for (const TrackedState &tracked : _item_states) {
        PlanRecordItem *shown = plan_record_item(tracked.item.get());
        if (!shown)
            continue;
        plan_edit_tool_detail::restore_fields(*shown->model(), *tracked.state.snapshot);
        shown->update_from_model();
    }
}

void PlanEditTool::clear_press()
{
    // Forgets the press without touching a record, so live changes still in place at this point
    // would stay.
    drag_start_pos.reset();
    item_being_edited = {};
    active_handle.reset();
    press_transform_ = QTransform();
    _item_states.clear();
    press_handed_to_view_ = false;
}
