#include "annotator/commands/amiante_results_command.h"

#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"

#include <QGraphicsScene>

AmianteResultsCommand::AmianteResultsCommand(const ItemCommandTarget &target,
    const QList<QGraphicsItem *> &items_to_update, std::vector<PropertyChanges> new_props_list)
    : UpdatePropertiesCommand(target, items_to_update, std::move(new_props_list))
{ }

void AmianteResultsCommand::execute()
{
    UpdatePropertiesCommand::execute();
    refresh_result_items(target_.scene);
}

void AmianteResultsCommand::undo()
{
    UpdatePropertiesCommand::undo();
    refresh_result_items(target_.scene);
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
