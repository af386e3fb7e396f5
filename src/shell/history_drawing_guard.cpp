/*
 * The two tabs are settled one after the other before a history step. The plan tab's tool manager
 * answers first, and its refusal ends the call before the annotation tool is looked at. An
 * annotation outline with at least one point then needs its own yes, after which its tool is
 * switched off and on again.
 */
#include "shell/history_drawing_guard.h"

#include "annotator/tools/base_polygon_tool.h"
#include "annotator/tools/tool_manager.h"
#include "foundation/message_boxes.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"

bool drop_drawings_before_history_step(MainWindow &window)
{
    PlanDrawerTab *plan = window.plan_drawer_tab_widget;
    if (plan && plan->tool_manager && !plan->tool_manager->abandon_drawing_for_history())
        return false;

    // The annotation tab's outline tools (zones) share the polygon drawing with the room tool.
    ToolManager *annotation_tools = window.context ? window.context->tool_manager.get() : nullptr;
    auto *outline = annotation_tools ? dynamic_cast<BasePolygonTool *>(annotation_tools->get_active_tool()) : nullptr;
    if (!outline || outline->points().isEmpty())
        return true;
    if (!ask_yes_no(&window, QString::fromUtf8(PlanToolManager::ABANDON_TITLE),
            QString::fromUtf8(PlanToolManager::ABANDON_TEXT), QStringLiteral("no")))
        return false;
    outline->deactivate();
    outline->activate();
    return true;
}
