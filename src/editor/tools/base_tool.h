#pragma once

#include "editor/tools/tool_services.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class EditorContext;
class Command;
class QColor;
class QKeyEvent;
class QPen;
class QMouseEvent;
class QStatusBar;

// Base of every interactive tool of both editors: a plain object that receives the mouse
// events of its tab's canvas and the keys no action took, and reaches the scene, the view,
// the project and the history through references resolved at each use. Interface thread only.
//
// The canvas counts every event it hands to a tool as consumed: a tool that wants the view's
// own handling of an event (rubber band, presses on items) calls the view's base handler itself.
class BaseTool
{
public:
    // `owner` created the tool and outlives it. Without `services`, the references come from
    // ToolServices::from_owner(owner), built on first use and kept.
    explicit BaseTool(ToolOwner *owner, std::optional<ToolServices> services = std::nullopt);
    virtual ~BaseTool();
    BaseTool(const BaseTool &) = delete;
    BaseTool &operator=(const BaseTool &) = delete;

    // Mouse events from the canvas. on_press gets every press the canvas does not keep for
    // panning (left and extra buttons), on_move every move while no pan runs (with mouse
    // tracking, also moves without a button), on_release every release that does not end a
    // pan, on_double_click every double click. The event's position is in viewport pixels;
    // map it with scene_pos. The base versions do nothing.
    virtual void on_press(QMouseEvent *event);
    virtual void on_move(QMouseEvent *event);
    virtual void on_release(QMouseEvent *event);
    virtual void on_double_click(QMouseEvent *event);
    // Keys that no action took, from the shortcut manager. The base does nothing.
    virtual void on_key_press(QKeyEvent *event);
    // Called by the tool manager when the tool becomes the active one; the tool is already
    // recorded as active, and may switch to another tool through the manager. The manager sets
    // the cursor and status text afterwards, replacing what activate wrote there.
    virtual void activate();
    // Called by the tool manager before another tool becomes active, and by the shell when it
    // leaves the tool's tab: drop every transient state (previews, points). The tool must not
    // switch the canvas's mouse tracking off: other tools rely on it. The base does nothing.
    virtual void deactivate();
    // Called just before deactivate by the tool managers and the shell, so that a drawing in
    // progress is completed rather than dropped. The base has nothing to finish.
    virtual void finalize_drawing();
    // Called before an undo or redo runs while the tool is active. A gesture still held (the
    // button down) that changes existing records live must be dropped now, its records put
    // back as its press found them, so that the step meets the records the history left and
    // the release adds nothing. The base holds no such gesture.
    virtual void cancel_held_gesture();
    // True while the user has placed points of a drawing that are not yet an object (a wall
    // chain, an outline): choosing another plan tool, an undo or a redo, and replacing the
    // open project drop it, and ask first. A drag held under the button is no such drawing.
    // The base draws nothing.
    virtual bool has_drawing_in_progress() const;

    ToolOwner *owner() const { return owner_; }

    // The references, each from the first source that gives one; see the class comment of
    // ToolOwner for what an owner offers. Any of them may be null.
    const ToolServices &services();
    // The record's main window; the owner's main window; the owner itself.
    ToolOwner *main_window();
    // The record's scene; the owner's plan scene; the annotation scene of the main window's context.
    QGraphicsScene *scene();
    // The record's view; the owner's plan view; the main window's annotation canvas.
    QGraphicsView *view();
    // The record's project manager; that of the main window's context.
    ProjectManager *project_manager();
    // The record's service; the owner's own (unless the owner is the main window); else, from
    // the main window's context, the plan service for a plan-like owner, the annotator service
    // otherwise.
    UnifiedHistoryService *history_service();
    // The record's manager; the manager of the record's service; the owner's own (unless the
    // owner is the main window); the context's shared manager.
    UnifiedHistoryManager *history_manager();
    // The main window's context, or null.
    EditorContext *context();

    // Runs the command through history_service (history_manager when there is no service).
    // False, with the command dropped and an error logged, when there is neither. Errors of
    // the command reach the caller.
    bool execute_command(std::unique_ptr<Command> command);

    // The event's position in scene coordinates through view; the raw position without a view.
    QPointF scene_pos(const QMouseEvent *event);

    // The main window's status bar; texts are shown without time-out. Skipped without one.
    QStatusBar *status_bar();
    void show_status_message(const QString &text);
    void clear_status_message();

    // The pen of previews and rubber lines: in screen pixels, so a drag shows at any zoom (in
    // scene units it would shrink to nothing at the fit of a large photo).
    static QPen preview_pen(const QColor &colour, double width, Qt::PenStyle style);

private:
    ToolOwner *owner_;
    std::optional<ToolServices> services_;
};
