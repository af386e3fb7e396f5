/*
 * Supplies empty event handlers for tools to override and finds the objects a tool works on
 * through chains of fallbacks. A lookup tries the services record before the owner, the main
 * window or its context, and the first non-null answer wins. The record is built once, but a
 * reference it holds as null is searched for again at each call, so an owner can supply it later.
 * Commands, scene positions and status texts all depend on these lookups.
 */
#include "editor/tools/base_tool.h"

#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"
#include "foundation/command.h"
#include "foundation/logger.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QPen>
#include <QStatusBar>

BaseTool::BaseTool(ToolOwner *owner, std::optional<ToolServices> services)
    : owner_(owner)
    , services_(std::move(services))
{
    // Checked in debug builds only; the lookups dereference the owner without testing it.
    Q_ASSERT(owner_);
}

BaseTool::~BaseTool() = default;

void BaseTool::on_press(QMouseEvent *)
{ }
void BaseTool::on_move(QMouseEvent *)
{ }
void BaseTool::on_release(QMouseEvent *)
{ }
void BaseTool::on_double_click(QMouseEvent *)
{ }
void BaseTool::on_key_press(QKeyEvent *)
{ }
void BaseTool::activate()
{ }
void BaseTool::deactivate()
{ }
void BaseTool::finalize_drawing()
{ }

void BaseTool::cancel_held_gesture()
{ }

bool BaseTool::has_drawing_in_progress() const
{
    return false;
}

const ToolServices &BaseTool::services()
{
    // Built at first use, so constructing a tool asks nothing of an owner that may still be
    // building itself.
    if (!services_)
        services_ = ToolServices::from_owner(owner_);
    return *services_;
}

ToolOwner *BaseTool::main_window()
{
    if (ToolOwner *window = services().main_window)
        return window;
    if (ToolOwner *window = owner_->tool_main_window())
        return window;
    return owner_;
}

EditorContext *BaseTool::context()
{
    return main_window()->tool_context();
}

QGraphicsScene *BaseTool::scene()
{
    if (QGraphicsScene *scene = services().scene)
        return scene;
    if (QGraphicsScene *scene = owner_->tool_plan_scene())
        return scene;
    EditorContext *ctx = context();
    return ctx ? ctx->editor_scene() : nullptr;
}

QGraphicsView *BaseTool::view()
{
    if (QGraphicsView *view = services().view)
        return view;
    if (QGraphicsView *view = owner_->tool_plan_view())
        return view;
    return main_window()->tool_canvas_view();
}

ProjectManager *BaseTool::project_manager()
{
    if (ProjectManager *manager = services().project_manager)
        return manager;
    EditorContext *ctx = context();
    return ctx ? ctx->editor_project_manager() : nullptr;
}

UnifiedHistoryService *BaseTool::history_service()
{
    if (UnifiedHistoryService *service = services().history_service)
        return service;
    ToolOwner *window = main_window();
    // An owner that is its own main window is not asked for a service here; its history comes from
    // the context below.
    if (owner_ != window) {
        if (UnifiedHistoryService *service = owner_->tool_history_service())
            return service;
    }
    if (EditorContext *ctx = window->tool_context()) {
        // A non-null plan scene is what marks the owner as plan-like, so an owner whose scene is
        // still null gets the annotation history.
        return owner_->tool_plan_scene() ? ctx->editor_plan_history() : ctx->editor_annotation_history();
    }
    return nullptr;
}

UnifiedHistoryManager *BaseTool::history_manager()
{
    const ToolServices &record = services();
    if (record.history_manager)
        return record.history_manager;
    // The service's own manager comes before the owner's, which keeps both lookups on the same
    // history.
    if (record.history_service)
        return &record.history_service->manager();
    if (owner_ != main_window()) {
        if (UnifiedHistoryManager *manager = owner_->tool_history_manager())
            return manager;
    }
    EditorContext *ctx = context();
    return ctx ? ctx->editor_history_manager() : nullptr;
}

bool BaseTool::execute_command(std::unique_ptr<Command> command)
{
    if (UnifiedHistoryService *service = history_service()) {
        service->execute(std::move(command));
        return true;
    }
    // Reached only when no service was found anywhere: a manager in the record does not take
    // precedence over a service from the owner or the context.
    if (UnifiedHistoryManager *manager = history_manager()) {
        manager->execute(std::move(command));
        return true;
    }
    logger().error(QStringLiteral("Aucun historique pour exécuter la commande de l'outil"));
    return false;
}

QPointF BaseTool::scene_pos(const QMouseEvent *event)
{
    const QPointF position = event->position();
    QGraphicsView *canvas = view();
    if (!canvas)
        return position;
    // The view maps whole pixels, so (10.6, 4.2) is mapped as (11, 4) and scene positions are no
    // finer than one screen pixel.
    return canvas->mapToScene(position.toPoint());
}

QStatusBar *BaseTool::status_bar()
{
    return main_window()->tool_status_bar();
}

void BaseTool::show_status_message(const QString &text)
{
    if (QStatusBar *bar = status_bar())
        bar->showMessage(text);
}

void BaseTool::clear_status_message()
{
    if (QStatusBar *bar = status_bar())
        bar->clearMessage();
}

QPen BaseTool::preview_pen(const QColor &colour, double width, Qt::PenStyle style)
{
    QPen pen(colour, width, style);
    // A width of 2 stays 2 pixels at a zoom of 0.1, where an ordinary pen would shrink to 0.2.
    pen.setCosmetic(true);
    return pen;
}
