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
// in the records. Keeps record ids; the depths of before the first execute come back on undo.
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
};
