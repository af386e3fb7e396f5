#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/record_links.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class QGraphicsItem;

// Deletes annotation records, as one batch of changes of the project's document (the scene drops
// their items and the selection once). Undo puts copies of the records back at their former places
// in the project's list and puts back the links the deletion cut (a deleted group's members
// included). The selection is left empty both ways. A step whose records are not where the
// history left them is refused and changes nothing.
class DeleteItemsCommand : public Command
{
public:
    // Only items whose record is in the project's list are deleted.
    DeleteItemsCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_delete);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    int deletion_count() const { return int(deletions_.size()); }

private:
    struct Deletion
    {
        QString id;
        std::shared_ptr<AnnotationRecord> saved;
        int index = -1; // place in the project's list before the deletion
    };

    QStringList ids() const;

    ItemCommandTarget target_;
    std::vector<Deletion> deletions_;
    std::vector<record_links::LinkState> cut_links_;
};
