/*
 * Answers the editors' requests for services, scene, theme and window pieces out of what the
 * context holds at the moment of the call. Nothing is created or cached here, so an answer can be
 * null until the construction has reached that member, and callers must allow for it. The pointers
 * are lent: the context or the window keeps ownership. Toasts are the exception, answered by
 * reference and so never null.
 */
#include "shell/app_context.h"

#include "annotator/annotator_action_handler.h"
#include "annotator/clipboard_service.h"
#include "annotator/probe_results_service.h"
#include "annotator/transform_service.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tab_clipboard.h"
#include "project/layer_service.h"
#include "project/project_manager.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"

// The editors below the shell see the context only through these answers.

ProjectManager *AppContext::editor_project_manager()
{
    return project_manager.get();
}

QGraphicsScene *AppContext::editor_scene()
{
    return scene;
}

LayerService *AppContext::editor_layer_service()
{
    return layer_service.get();
}

AppSettingsManager *AppContext::editor_settings()
{
    return settings_manager.get();
}

QString AppContext::editor_theme() const
{
    return current_theme;
}

ToastManager &AppContext::editor_toasts()
{
    // The manager is taken late in the construction; the editors built before it ask later.
    return toast_manager ? *toast_manager : ToastManager::get_instance();
}

UnifiedHistoryManager *AppContext::editor_history_manager()
{
    return unified_history_manager.get();
}

UnifiedHistoryService *AppContext::editor_annotation_history()
{
    return unified_history_service_annotator.get();
}

UnifiedHistoryService *AppContext::editor_plan_history()
{
    return unified_history_service_plan.get();
}

ViewManager *AppContext::editor_view_manager()
{
    return view_manager;
}

ToolManager *AppContext::editor_tool_manager()
{
    return tool_manager.get();
}

ClipboardService *AppContext::editor_clipboard_service()
{
    return clipboard_service.get();
}

TransformService *AppContext::editor_transform_service()
{
    return transform_service.get();
}

ProbeResultsService *AppContext::editor_probe_results_service()
{
    return probe_results_service.get();
}

AnnotatorActionHandler *AppContext::editor_annotator_actions()
{
    return annotator_action_handler.get();
}

EditorWindow *AppContext::editor_window()
{
    // Converting to the base EditorWindow needs the full MainWindow definition, which is why
    // ui_main_window.h is included.
    return main_win;
}

AnnotatorTab *AppContext::editor_annotator_tab()
{
    // Read from the window at each call, so a tab widget set after the context was built is still
    // found.
    return main_win ? main_win->annotator_tab_widget : nullptr;
}

PlanClipboardTarget *AppContext::editor_plan_clipboard()
{
    PlanDrawerTab *tab = main_win ? main_win->plan_drawer_tab_widget : nullptr;
    // Two steps can be missing, the window and then its plan tab; either one gives null instead of
    // a crash.
    return tab ? tab->clipboard_target.get() : nullptr;
}

void AppContext::editor_mark_plan_overlay_dirty()
{
    // Without an interface manager the request is dropped, not kept for later.
    if (ui_manager)
        ui_manager->mark_plan_overlay_dirty();
}
