#pragma once

#include "annotator/items/annotation_item_interface.h"
#include "editor/tools/base_tool.h"
#include "foundation/qt_safety.h"
#include "project/handle_type.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AnnotationRecord;
class InteractiveGraphicsView;
class QTimer;

// The annotation tab's default tool: selects items (click, Shift+click, rubber band), moves the
// selection, drags corners, the rotation handle, number boxes and arrow tips, and cycles through
// stacked items with Alt+click. While a drag runs it writes the records and refreshes the items
// so the user sees the result live; the release turns the whole drag into one command (a move,
// or a property update for a handle), and a drag that changed nothing into none. It works on
// annotation items of every kind, through their common interface (AnnotationItemInterface);
// everything else under the pointer goes to the view.
// Every item pointer it keeps is checked for life before use: a rebuild or a removal between
// press and release ends the drag without a command, with the records put back as they were.
class EditTool : public BaseTool
{
public:
    // The hit cache: entries live this long, at most this many are kept, and the purge runs this often.
    static constexpr qint64 CACHE_TIMEOUT_MS = 200;
    static constexpr int CACHE_MAX_ENTRIES = 100;
    static constexpr int CACHE_PURGE_INTERVAL_MS = 5000;
    // Alt+click counters are kept for this many cells.
    static constexpr int ALT_CLICK_MAX_CELLS = 10;
    static constexpr double ALT_CLICK_CELL = 10.0;
    // A body drag of at most this Manhattan length is a click.
    static constexpr double MIN_MOVE_MANHATTAN = 2.0;

    explicit EditTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    ~EditTool() override;

    // Rubber-band selection on the canvas.
    void activate() override;
    // No drag mode, arrow cursor; a press still pending is dropped with its live changes undone.
    void deactivate() override;
    void on_press(QMouseEvent *event) override;
    void on_move(QMouseEvent *event) override;
    void on_release(QMouseEvent *event) override;
    // A double click beside every item fits the whole content in the view ("Ajuster à la
    // vue"); on an item it is the view's own.
    void on_double_click(QMouseEvent *event) override;
    // Commits a pending drag at the last pointer point.
    void finalize_drawing() override;
    // Drops a pending drag with its live changes undone, as a vanished item does: an undo or
    // redo pressed while the button is held then acts on the history alone.
    void cancel_held_gesture() override;

    struct Hit
    {
        AnnotationItemInterface *item = nullptr;
        std::optional<HandleType> handle;
    };
    // The item and handle under the scene point: selected items first (cycle index 0), then the
    // annotation items there from the top; an unselected item is only ever taken by its body.
    Hit find_item_and_handle(const QPointF &scene_point, int cycle_index = 0);
    // The hover cursor for the handle under the point, set on the view when it changes.
    void update_cursor(const QPointF &scene_point);

    // Forgets every item pointer (hit cache, press state); the records stay as they are.
    void forget_items();
    // Removes stale cache entries, then the oldest while more than CACHE_MAX_ENTRIES remain.
    void purge_cache();

    // State, for the shell and for tests.
    bool has_pending_press() const { return drag_start_pos.has_value(); }
    std::optional<HandleType> current_handle() const { return active_handle; }
    int cache_size() const { return int(_items_cache.size()); }
    int alt_click_cell_count() const { return int(_alt_click_cycle_index.size()); }
    const QTimer *purge_timer() const { return purge_timer_.get(); }

private:
    using CacheKey = std::pair<int, int>;
    struct CacheEntry
    {
        std::vector<AnnotationItemPointer> items;
        qint64 stamp = 0;
    };
    struct Snapshot
    {
        AnnotationItemPointer item;
        QString id;
        std::shared_ptr<AnnotationRecord> record; // deep copy taken at the press
    };

    std::vector<AnnotationItemInterface *> items_at(const QPointF &scene_point);
    int cycle_index_for_press(const QPointF &scene_point, Qt::KeyboardModifiers modifiers);
    const Snapshot *snapshot_of(const AnnotationItemInterface *item) const;
    void take_snapshots();
    void drag_handle(AnnotationItemInterface *item, const QPointF &point);
    void drag_body(const QPointF &point);
    void commit(const QPointF &point);
    // Puts every snapshotted record back as it was at the press, in place, and refreshes the items.
    void restore_snapshots();
    // Ends the press without a command: records back as at the press, state cleared.
    void abandon_press();
    void clear_press();
    InteractiveGraphicsView *canvas();

    std::optional<QPointF> drag_start_pos;
    AnnotationItemPointer item_being_edited;
    std::optional<HandleType> active_handle;
    std::optional<QPointF> anchor_point;
    // The picture size of the logo whose corner is held, which bounds its width by the photo.
    std::optional<QSize> resized_logo_picture_;
    std::optional<QPointF> last_known_pos;
    std::vector<Snapshot> _initial_item_models_for_command;
    bool press_handed_to_view_ = false;
    Qt::CursorShape hover_cursor_ = Qt::ArrowCursor;
    // Cell -> count, in order of creation.
    std::vector<std::pair<CacheKey, int>> _alt_click_cycle_index;
    std::map<CacheKey, CacheEntry> _items_cache;
    std::unique_ptr<QTimer> purge_timer_;
};
