/*
 * Takes a snapshot of the references an owner offers at the moment of the call; a null owner gives
 * a record with every reference null.
 */
#include "editor/tools/tool_services.h"

#include "editor/editor_context.h"
#include "editor/tools/tool_owner.h"

ToolServices ToolServices::from_owner(ToolOwner *owner)
{
    ToolServices services;
    if (!owner)
        return services;
    services.main_window = owner->tool_main_window();
    services.scene = owner->tool_plan_scene();
    services.view = owner->tool_plan_view();
    services.history_manager = owner->tool_history_manager();
    if (EditorContext *context = owner->tool_context())
        services.project_manager = context->editor_project_manager();
    return services;
}
