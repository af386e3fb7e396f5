#pragma once

#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"
#include "project/handle_type.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class InteractiveGraphicsView;
class PlanDrawerTab;
class PlanRecord;
class QGraphicsItem;

// The plan tab's default tool: selects plan items (click, Shift+click, rubber band), moves the
// selection by an item's body, and edits one item through its handles (corners, rotation,
// endpoints, width). Records change live while the pointer moves; the release turns the whole
// drag into one command (a move, or an update carrying only the changed fields) and a click
// into none. Items are held as GraphicsItemPointers and records by id, so a rebuild or an undo
// during the drag ends it for the vanished items without touching them.
class PlanEditTool : public BaseTool
{
public:
    // A body drag of at most this Manhattan length is a click.
    static constexpr double MIN_MOVE_MANHATTAN = 2.0;

    // What the press found of one selected item: its record then, and the fixed corner of a
    // corner resize (scene coordinates; none for every other handle).
    struct ItemState
    {
        std::shared_ptr<PlanRecord> snapshot;
        std::optional<QPointF> anchor_point;
    };
    struct Found
    {
        QGraphicsItem *item = nullptr;
        HandleType handle = HandleType::BODY;
    };

    PlanEditTool(PlanDrawerTab *owner, const ToolServices &services);
    ~PlanEditTool() override;

    // Rubber-band selection and mouse tracking on the plan view.
    void activate() override;
    // No drag mode and the arrow cursor; a pending press is dropped with its live changes
    // undone. Mouse tracking stays on: other plan tools rely on it.
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;
    // A double click beside every object fits the drawing in the view; on an object it is the
    // view's own.
    void on_double_click(QMouseEvent *event) override;

    // The handles of selected items first (any handle, body included), then the items under
    // the pointer from the top, taken only by their body; none when neither gives one.
    std::optional<Found> find_item_and_handle(const QPointF &scene_point);
    // The cursor of the handle at the point, set on the view when it changes.
    void update_cursor(const QPointF &scene_point);

    bool has_pending_press() const { return drag_start_pos.has_value(); }
    Qt::CursorShape current_cursor() const { return _current_cursor; }

private:
    struct TrackedState
    {
        GraphicsItemPointer<QGraphicsItem> item;
        QString id;
        ItemState state;
    };

    // One step of a corner resize of the edited item to the pointer.
    void _handle_resize(const QPointF &scene_point);
    // One step of a live move: every record of the states at its snapshot plus the distance.
    void _apply_move_delta(const QPointF &delta);
    void drag_handle(QGraphicsItem *item, const QPointF &point);
    void take_states(QGraphicsItem *found, std::optional<HandleType> handle);
    const TrackedState *state_of(const QGraphicsItem *item) const;
    void commit(const QPointF &point);
    // Every live record back to its press snapshot, in place, and its item refreshed.
    void restore_snapshots();
    void clear_press();
    InteractiveGraphicsView *canvas();

    QPointer<PlanDrawerTab> plan_tab_;
    std::optional<QPointF> drag_start_pos;
    std::vector<TrackedState> _item_states;
    GraphicsItemPointer<QGraphicsItem> item_being_edited;
    std::optional<HandleType> active_handle;
    // The edited item's transform at the press, for corner resizes.
    QTransform press_transform_;
    bool press_handed_to_view_ = false;
    Qt::CursorShape _current_cursor = Qt::ArrowCursor;
};
