#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsItem;

// Brings annotation records to the front or sends them to the back: they move to the end (to
// the front) or the start (to the back) of the project's list, in the order given, and the
// scene, which stacks its items as the list says, follows. So a save and a reopen stack them as
// shown. Keeps record ids; undo puts back the list's order of before the last execute.
class ChangeZOrderCommand : public Command
{
public:
    ChangeZOrderCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items, bool bring_to_front);

    // Refused (CommandRefused) when a record is no longer in the project's list.
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

private:
    ItemCommandTarget target_;
    QStringList ids_;
    bool bring_to_front_;
    // The ids of the project's list before the last execute, in list order.
    QStringList order_before_;
};
