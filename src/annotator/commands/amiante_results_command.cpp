#include "annotator/commands/amiante_results_command.h"

#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "shell/app_context.h"

#include <QGraphicsScene>

AmianteResultsCommand::AmianteResultsCommand(
    AppContext *context, const QList<QGraphicsItem *> &items_to_update, std::vector<PropertyChanges> new_props_list)
    : UpdatePropertiesCommand(context, items_to_update, std::move(new_props_list))
    , context_(context)
{ }

void AmianteResultsCommand::execute()
{
    UpdatePropertiesCommand::execute();
    refresh_result_items(context_ ? context_->scene : nullptr);
}

void AmianteResultsCommand::undo()
{
    UpdatePropertiesCommand::undo();
    refresh_result_items(context_ ? context_->scene : nullptr);
}

void AmianteResultsCommand::refresh_result_items(QGraphicsScene *scene)
{
    if (!scene)
        return;
    // Group members are items of the scene too, so they are met here as well.
    for (QGraphicsItem *item : scene->items()) {
        if (auto *probe = dynamic_cast<AnnotationItem *>(item))
            probe->update_from_model();
        else if (auto *box = dynamic_cast<ZPSOItem *>(item))
            box->update_from_model();
    }
}
