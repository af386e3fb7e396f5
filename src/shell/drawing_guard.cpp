/*
 * One question covers the drawings of both tabs, and the tools are restarted only after it is
 * settled. The helpers find each tab's tool manager, null when its tab or context is absent, and a
 * null manager counts as not drawing. Both entry points ask first and touch nothing on a refusal;
 * they differ in which tools they restart.
 */
#include "shell/drawing_guard.h"

#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/message_boxes.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

namespace {

PlanToolManager *plan_tools(const MainWindow &window)
{
    PlanDrawerTab *plan = window.plan_drawer_tab_widget;
    return plan ? plan->tool_manager.get() : nullptr;
}

ToolManager *annotation_tools(const MainWindow &window)
{
    return window.context ? window.context->tool_manager.get() : nullptr;
}

bool plan_draws(const MainWindow &window)
{
    const PlanToolManager *tools = plan_tools(window);
    return tools && tools->has_drawing_in_progress();
}

bool annotation_draws(const MainWindow &window)
{
    const ToolManager *tools = annotation_tools(window);
    const BaseTool *tool = tools ? tools->get_active_tool() : nullptr;
    return tool && tool->has_drawing_in_progress();
}

// True when nothing is being drawn, or when the user lets the drawing go.
bool user_lets_drawings_go(MainWindow &window)
{
    if (!plan_draws(window) && !annotation_draws(window))
        return true;
    return ask_yes_no(&window, QString::fromUtf8(PlanToolManager::ABANDON_TITLE),
        QString::fromUtf8(PlanToolManager::ABANDON_TEXT), QStringLiteral("no"));
}

} // namespace

bool drop_drawings_before_history_step(MainWindow &window)
{
    if (!user_lets_drawings_go(window))
        return false;
    // Each tab is tested again because the answer covered both: if only the plan draws, the
    // annotation tool keeps its state.
    if (plan_draws(window))
        plan_tools(window)->restart_active_tool();
    if (annotation_draws(window))
        annotation_tools(window)->restart_active_tool();
    return true;
}

bool end_drawings_before_replacing_project(MainWindow &window)
{
    if (!user_lets_drawings_go(window))
        return false;
    // Also reached without a question when nothing is being drawn, and the restart still takes
    // place.
    if (PlanToolManager *tools = plan_tools(window))
        tools->restart_active_tool();
    if (ToolManager *tools = annotation_tools(window))
        tools->restart_active_tool();
    return true;
}
