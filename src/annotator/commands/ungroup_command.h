#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class GroupModel;
class QGraphicsItem;

// Dissolves one group: its record and item go, its members become records of their own at the
// group's place in the project's list and on the canvas, in the group's order, selected. Undo
// puts the group back at its former place in the list and its former depth and selects it. The
// members keep their ids and the ZPSO links to them throughout. A step whose records are not where the history left
// them is refused and changes nothing.
class UngroupCommand : public Command
{
public:
    // An item that shows no group record makes a command that refuses to run.
    UngroupCommand(const ItemCommandTarget &target, QGraphicsItem *group_to_ungroup);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    const QString &group_id() const { return group_id_; }
    int member_count() const { return int(member_ids_.size()); }

private:
    ItemCommandTarget target_;
    QString group_id_;
    std::shared_ptr<GroupModel> saved_group_;
    QStringList member_ids_;
    int group_index_ = -1; // place of the group in the project's list before the ungrouping
    // The top-level order the last execute found, which its undo gives back.
    QStringList order_before_;
};
