#pragma once

#include "annotator/commands/update_properties_command.h"

class QGraphicsScene;

// The results step: sets `result` and `color_hex` of the samples as UpdatePropertiesCommand
// does, then, after the step and after each undo and redo, refreshes every sample, probe and
// ZPSO item of the annotation scene, since probes and ZPSO boxes derive their colour from the
// results of the samples they are linked to.
class AmianteResultsCommand : public UpdatePropertiesCommand
{
public:
    AmianteResultsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_update,
        std::vector<PropertyChanges> new_props_list);

    void execute() override;
    void undo() override;

    // update_from_model of every sample, probe and ZPSO item of the scene.
    static void refresh_result_items(QGraphicsScene *scene);
};
