#include "annotator/transform_service.h"

#include "annotator/commands/image_transform_commands.h"
#include "editor/editor_context.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_service.h"

TransformService::TransformService(EditorContext *context)
    : context_(context)
{ }

bool TransformService::can_transform() const
{
    return context_ && context_->background_image_item && context_->editor_annotation_history();
}

void TransformService::finish_held_gesture() const
{
    // The records move in place: a drag still held would write its press-time copies back over
    // them at its next step. It is committed first, as its own entry.
    if (ToolManager *tools = context_->editor_tool_manager()) {
        if (BaseTool *tool = tools->get_active_tool())
            tool->finalize_drawing();
    }
}

bool TransformService::rotate(double angle)
{
    if (!can_transform())
        return false;
    finish_held_gesture();
    context_->editor_annotation_history()->execute(std::make_unique<RotateProjectCommand>(context_, angle));
    return true;
}

bool TransformService::flip(const QString &mode)
{
    if (!can_transform())
        return false;
    finish_held_gesture();
    context_->editor_annotation_history()->execute(std::make_unique<FlipProjectCommand>(context_, mode));
    return true;
}
