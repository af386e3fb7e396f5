#pragma once

#include "foundation/command.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class MoveItemsOwner;
class QGraphicsItem;
class Record;

// Moves items of either tab by one offset. Keeps the record ids; at each execute and undo it
// takes the project's record each id names (an annotation or a plan object) and shifts it by its
// geometry through the document, as one batch; the tab's scene shows the moved records. A step
// whose records are gone is refused and moves nothing.
class MoveItemsCommand : public Command
{
public:
    // `owner_tab` outlives the command (the tabs live as long as the window and its history).
    MoveItemsCommand(const QList<QGraphicsItem *> &items_to_move, double dx, double dy, MoveItemsOwner *owner_tab);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    // Shifts the record by its first geometry: group members, p1/p2, start and end points,
    // position, points, x/y. False when the record lacks what its geometry needs.
    static bool move_record(Record &record, double dx, double dy);

    const QStringList &record_ids() const { return ids_; }
    double dx() const { return dx_; }
    double dy() const { return dy_; }

private:
    void move_by(double mx, double my);

    QStringList ids_;
    double dx_;
    double dy_;
    MoveItemsOwner *owner_;
};
