#pragma once

#include "annotator/commands/item_command_support.h"
#include "foundation/command.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class AppContext;
class QGraphicsItem;

// Deletes annotation records and their items. Undo appends copies of the records to the end of
// the project's list, gives them new items at their former depths and puts back the ZPSO links
// the deletion cut. The selection is left empty both ways.
class DeleteItemsCommand : public Command
{
public:
    // Only items whose record is in the project's list are deleted.
    DeleteItemsCommand(AppContext *context, const QList<QGraphicsItem *> &items_to_delete);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    int deletion_count() const { return int(deletions_.size()); }

private:
    struct Deletion
    {
        QString id;
        std::shared_ptr<AnnotationRecord> saved;
        double depth = 0.0;
    };

    AppContext *context_;
    std::vector<Deletion> deletions_;
    std::vector<item_commands::ZpsoLinks> cut_links_;
};
