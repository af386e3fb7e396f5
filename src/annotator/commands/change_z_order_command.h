#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsItem;

// Brings annotation items to the front or sends them to the back, restacking them in list order
// against the other annotation items (depth -97 and above). Depths live only in the scene, never
// in the records: the records move to the end (to the front) or the start (to the back) of the
// project's list in the same order, so a save and a reopen stack them as shown. Keeps record
// ids; undo puts back the list's order and the depths of before the first execute.
class ChangeZOrderCommand : public Command
{
public:
    ChangeZOrderCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items, bool bring_to_front);

    // StaleObjectError when none of the items is in the annotation scene any more.
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

private:
    QList<QGraphicsItem *> live_items() const;

    ItemCommandTarget target_;
    QStringList ids_;
    bool bring_to_front_;
    QHash<QString, double> depths_before_;
    // The ids of the project's list before the last execute, in list order.
    QStringList order_before_;
};
