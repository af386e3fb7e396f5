#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/property_changes.h"

#include <QList>
#include <QString>

#include <vector>

class QGraphicsItem;

// Sets record fields of annotation items: every panel edit, colour choice, handle drag, result
// and logo replacement ends in one. Keeps the record ids and one map per item; at each execute
// and undo it finds the item by id in the annotation scene and writes the fields into the
// item's record and into the project's record with the same id, a group member's included
// (they differ once the edit tool has put a copy into the item). Keys a record lacks are ignored. A first execute that
// would change nothing is refused, so an edit writing the same values back leaves no history entry; so is one that
// would take a record beyond what a record may hold (a text too long, too many arrows), and a step whose records are
// gone, rather than editing the others alone.
class UpdatePropertiesCommand : public Command
{
public:
    // One map per item, same order; an item without a record, or a missing map, is passed over.
    UpdatePropertiesCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_update,
        std::vector<PropertyChanges> new_props_list);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    const QStringList &record_ids() const { return ids_; }

protected:
    ItemCommandTarget target_;

private:
    // Writes the maps; true when an item took part.
    bool apply(const std::vector<PropertyChanges> &maps);
    bool changes_anything() const;
    // The ids of the items that have a map; each must name a record of the project.
    QStringList edited_ids() const;
    // Refuses the step (nothing changed) when a record it edits is gone.
    void require_records() const;
    // Refuses, telling the user, an edit that would take a record beyond what it may hold.
    void refuse_beyond_limits() const;
    void announce();

    QStringList ids_;
    std::vector<PropertyChanges> new_props_list_;
    // Taken by the last execute; one per item position (an empty map where nothing was read).
    std::vector<PropertyChanges> snapshots_;
    bool executed_once_ = false;
};
