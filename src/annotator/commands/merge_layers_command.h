#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/layer_record.h"

#include <QString>
#include <QStringList>

// Moves every record of one layer, at any depth (group members too), to another layer and
// removes the first layer, as one batch of changes of the project's document. Undo puts the layer
// back at its former place and the records back in it. Both ways the layer list and the unsaved
// flag follow; the scene follows the document.
class MergeLayersCommand : public Command
{
public:
    // The source layer must exist; its caller looks it up first. A merge of the default layer
    // or of a layer into itself refuses to run.
    MergeLayersCommand(const ItemCommandTarget &target, QString source_layer_id, QString target_layer_id);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    const QStringList &moved_record_ids() const { return record_ids_; }

private:
    // Keeps the source layer as the project lists it now, with its place in the list.
    void keep_source_layer();
    // Where the undo lists the source layer again.
    int restored_place() const;
    void set_layer_of_records(const QString &layer_id);
    void refresh();
    // Refuses the step (nothing changed) unless the records are there and the source layer is
    // there (before a merge) or gone (before its undo).
    void require_in_step(bool source_expected) const;

    ItemCommandTarget target_;
    QString source_layer_id_;
    QString target_layer_id_;
    LayerRecord source_layer_;
    int source_index_ = -1; // -1 when the project did not list it
    QStringList layer_ids_below_;
    QStringList record_ids_;
};
