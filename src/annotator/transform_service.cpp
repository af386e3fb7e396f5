#include "annotator/transform_service.h"

#include "annotator/commands/image_transform_commands.h"
#include "foundation/unified_history_service.h"
#include "shell/app_context.h"

TransformService::TransformService(AppContext *context)
    : context_(context)
{ }

bool TransformService::can_transform() const
{
    return context_ && context_->background_image_item && context_->unified_history_service_annotator;
}

bool TransformService::rotate(double angle)
{
    if (!can_transform())
        return false;
    context_->unified_history_service_annotator->execute(std::make_unique<RotateProjectCommand>(context_, angle));
    return true;
}

bool TransformService::flip(const QString &mode)
{
    if (!can_transform())
        return false;
    context_->unified_history_service_annotator->execute(std::make_unique<FlipProjectCommand>(context_, mode));
    return true;
}
