#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class GroupModel;
class QGraphicsItem;

// Puts annotation records into one new group record (scale 1.0, on the layer its members share,
// else "default", which the members then take too) shown by one group item, selected. The
// members keep their ids and the ZPSO links to them, in the order they were stacked; the group
// takes the place of the topmost member in the list and on the canvas. The first execution makes the group; a redo installs
// that same group again, id included, so later entries that name the group find it. Undo takes
// the group away, puts the members' records back at their former places in the list with items
// at their former depths and selects the members. A step whose records are not where the
// history left them is refused and changes nothing. Each way is one batch of changes of the
// project's document; the scene follows it.
class GroupCommand : public Command
{
public:
    GroupCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_group);

    // Refused (CommandRefused, with a warning toast) without members and when a member is of
    // a kind a group cannot hold (lead letters, ZPSO boxes); nothing is changed then.
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    // The group the command makes; empty before the first execute.
    const QString &group_id() const { return group_id_; }
    int member_count() const { return int(members_.size()); }

private:
    struct Member
    {
        QString id;
        std::shared_ptr<AnnotationRecord> saved;
        int index = -1; // place in the project's list before the grouping
    };

    [[noreturn]] void refuse(const QString &message);
    static QString shared_layer_of(const std::vector<Member> &members);
    static void set_members_layer(GroupModel &group, const QString &layer_id);

    ItemCommandTarget target_;
    std::vector<Member> members_;
    QString group_id_;
    // The top-level order the last execute found, which its undo gives back.
    QStringList order_before_;
    // The group as the first execute made it; every redo installs a fresh copy of it.
    std::shared_ptr<GroupModel> made_group_;
};
