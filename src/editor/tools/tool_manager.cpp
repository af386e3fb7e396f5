/*
 * Builds a fixed list of tools from recipes and switches between them. A switch finishes and
 * deactivates the old tool, activates the new one, restores mouse tracking, then sets cursor and
 * status text and announces the change. A restart cancels instead of finishing and announces
 * nothing. Since an activation may itself switch tools, both paths check that their tool is still
 * the active one before going on.
 */
#include "editor/tools/tool_manager.h"

#include "editor/tools/base_tool.h"
#include "editor/tools/tool_owner.h"
#include "foundation/constants.h"
#include "foundation/tab_type.h"

#include <QGraphicsView>
#include <QStatusBar>

ToolManager::ToolManager(ToolOwner *main_window, const std::vector<ToolRecipe> &recipes)
    : main_window_(main_window)
{
    for (const ToolRecipe &recipe : recipes)
        tools_.push_back({ QString::fromLatin1(recipe.id), recipe.make(main_window_) });
}

ToolManager::~ToolManager() = default;

BaseTool *ToolManager::tool(const QString &tool_id) const
{
    for (const ToolEntry &entry : tools_) {
        if (entry.id == tool_id)
            return entry.tool.get();
    }
    return nullptr;
}

std::optional<QString> ToolManager::get_active_tool_id() const
{
    if (!active_tool_)
        return std::nullopt;
    for (const ToolEntry &entry : tools_) {
        if (entry.tool.get() == active_tool_)
            return entry.id;
    }
    return std::nullopt;
}

void ToolManager::activate_tool(const QString &tool_id)
{
    BaseTool *next = tool(tool_id);
    if (!next || next == active_tool_)
        return;
    if (BaseTool *previous = active_tool_) {
        // Finishing must come first: deactivating drops the points placed so far, so the reverse
        // order would lose the drawing.
        previous->finalize_drawing();
        previous->deactivate();
    }
    // Recorded before activate runs, so that a nested switch leaves this tool and does not finish
    // and deactivate the previous one a second time.
    active_tool_ = next;
    next->activate();
    keep_canvas_tracking();
    // An activation that switched on to another tool has set that tool's cursor and text,
    // and announced it.
    if (active_tool_ != next)
        return;
    apply_cursor_and_status(tool_id);
    emit tool_activated(tool_id);
}

void ToolManager::restart_active_tool()
{
    BaseTool *tool = active_tool_;
    if (!tool)
        return;
    tool->cancel_held_gesture();
    tool->deactivate();
    if (main_window_->tool_shown_tab_index() == tab_type_index(TabType::PLAN))
        return;
    tool->activate();
    keep_canvas_tracking();
    if (active_tool_ != tool)
        return;
    if (const std::optional<QString> id = get_active_tool_id())
        apply_cursor_and_status(*id);
}

void ToolManager::apply_cursor_and_status(const QString &tool_id)
{
    if (QGraphicsView *canvas = main_window_->tool_canvas_view())
        canvas->setCursor(tool_cursor(tool_id));
    if (QStatusBar *bar = main_window_->tool_status_bar())
        bar->showMessage(QString::fromUtf8(TOOL_CONFIG_MAP.value(tool_id).tooltip));
}

void ToolManager::keep_canvas_tracking()
{
    // Pointer position and rubber points follow the mouse whatever a tool did to the canvas.
    QGraphicsView *canvas = main_window_->tool_canvas_view();
    if (!canvas)
        return;
    canvas->setMouseTracking(true);
    // A view receives its mouse events through its viewport, so moves without a button arrive only
    // if tracking is on there too.
    canvas->viewport()->setMouseTracking(true);
}

#include "moc_tool_manager.cpp"
