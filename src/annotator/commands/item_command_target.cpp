/*
 * Copies what a command needs out of its maker's context, once, at construction; a null context
 * leaves every member at its null default.
 */
#include "annotator/commands/item_command_target.h"

#include "annotator/annotator_tab.h"
#include "editor/editor_context.h"

ItemCommandTarget::ItemCommandTarget(EditorContext *context)
{
    if (!context)
        return;
    project = context->editor_project_manager();
    scene = context->editor_scene();
    tab = context->editor_annotator_tab();
    toasts = &context->editor_toasts();
    window = context->editor_window_widget();
    view_manager = context->editor_view_manager();
    history_context = context;
}
