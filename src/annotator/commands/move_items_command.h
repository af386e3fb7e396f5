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
// takes the record each id names (the record of the item showing it in the owner's scene, else
// the project's), shifts it by its geometry, refreshes the item and puts the record into the
// project's lists in place of the entry with the same id. The edit tools put a fresh copy of
// each record into its item before they make the command, so that copy becomes the project's.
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
    struct StepLists;

    void move_by(double mx, double my);

    QStringList ids_;
    double dx_;
    double dy_;
    MoveItemsOwner *owner_;
};
