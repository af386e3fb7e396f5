#pragma once

#include "annotator/commands/update_properties_command.h"

// The results step: sets `result` and `color_hex` of the samples as UpdatePropertiesCommand
// does. The probes and ZPSO boxes that derive their colour from the results of the samples they
// are linked to are shown anew by the scene, which follows the changed samples to them.
class AmianteResultsCommand : public UpdatePropertiesCommand
{
public:
    AmianteResultsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_update,
        std::vector<PropertyChanges> new_props_list);
};
