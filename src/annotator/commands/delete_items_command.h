#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/project_manager.h"

#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsItem;

// Deletes annotation records, as one batch of changes of the project's document (the scene drops
// their items and the selection once). Undo puts the records back at their former places in the
// project's list and puts back the links the deletion cut (a deleted group's members included).
// The selection is left empty both ways. A step whose records are not where the history left
// them is refused and changes nothing.
//
// While the deletion stands, the command holds the records it took out of the document, which
// the project no longer holds; once undone they are the document's again and it keeps their ids
// only, so that neither direction copies the records.
class DeleteItemsCommand : public Command
{
public:
    // Only items whose record is in the project's list are deleted.
    DeleteItemsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_delete);
    // The same by record id: ids naming no record of the project's list are left out.
    DeleteItemsCommand(const ItemCommandTarget &target, const QStringList &record_ids);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    int deletion_count() const { return int(ids_.size()); }

private:
    ItemCommandTarget target_;
    QStringList ids_;
    // What the last execute took out; once undone, only the links it had cut (the records are
    // the document's again).
    ProjectManager::RemovedAnnotations removed_;
    // The top-level order the last execute found, which its undo gives back.
    QStringList order_before_;
};
