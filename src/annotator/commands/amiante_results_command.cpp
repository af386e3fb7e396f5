/*
 * Passes its arguments on to UpdatePropertiesCommand and adds no step of its own.
 */
#include "annotator/commands/amiante_results_command.h"

AmianteResultsCommand::AmianteResultsCommand(const ItemCommandTarget &target,
    const QList<QGraphicsItem *> &items_to_update, std::vector<PropertyChanges> new_props_list)
    : UpdatePropertiesCommand(target, items_to_update, std::move(new_props_list))
{ }
