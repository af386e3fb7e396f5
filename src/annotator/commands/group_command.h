#pragma once

#include "annotator/commands/item_command_support.h"
#include "foundation/command.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class AnnotationRecord;
class AppContext;
class GroupModel;
class QGraphicsItem;

// Puts annotation records into one new group record (layer "default", scale 1.0) shown by one
// group item, selected. Every execution makes a group with a new id. Undo takes the group away,
// appends the members' records to the end of the list with items at their former depths,
// puts back the ZPSO links the grouping cut and selects the members.
class GroupCommand : public Command
{
public:
    GroupCommand(AppContext *context, const QList<QGraphicsItem *> &items_to_group);

    // Refused (CommandRefused, with a warning toast) without members and when a member is of
    // a kind a group cannot hold (lead letters, ZPSO boxes); nothing is changed then.
    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    // The group made by the last execute; empty before.
    const QString &group_id() const { return group_id_; }
    int member_count() const { return int(members_.size()); }

private:
    struct Member
    {
        QString id;
        std::shared_ptr<AnnotationRecord> saved;
        double depth = 0.0;
    };

    [[noreturn]] void refuse(const QString &message);

    AppContext *context_;
    std::vector<Member> members_;
    QString group_id_;
    std::vector<item_commands::ZpsoLinks> cut_links_;
};
