#pragma once

#include "annotator/commands/item_command_target.h"
#include "foundation/command.h"
#include "project/property_changes.h"

#include <QList>
#include <QString>

#include <vector>

class QGraphicsItem;

// Sets record fields of annotation items: every panel edit, colour choice, handle drag, result
// and logo replacement ends in one. Keeps the record ids and one map per item; at each execute
// and undo it writes the fields into the project's record with that id, a group member's
// included, through the document, as one batch (the scene shows the records anew). Keys a record
// lacks are ignored. A layer given to a group is given to its members too, in the same entry. A
// first execute that would change nothing is refused, so an edit writing the same values back
// leaves no history entry; so is one that stores a value the project file's reader would refuse
// (a `line_style` outside its allowed set) or that would take a record beyond what a record may
// hold (a text too long, too many arrows), and a step whose records are gone, rather than
// editing the others alone. Fields that a record takes from the records it links to (a linked
// probe's colour and result) are the document's to write and are left out. An edit that grows
// the box of a probe or a ZPSO box over its arrows lays out again the tips it would bury.
class UpdatePropertiesCommand : public Command
{
public:
    // One map per item, same order; an item without a record, or a missing map, is passed over.
    UpdatePropertiesCommand(const ItemCommandTarget &target, const QList<QGraphicsItem *> &items_to_update,
        std::vector<PropertyChanges> new_props_list);

    void execute() override;
    void undo() override;
    QStringList touched_record_ids() const override;

    const QStringList &record_ids() const { return ids_; }

protected:
    ItemCommandTarget target_;

private:
    // One record's changes.
    struct Write
    {
        QString id;
        PropertyChanges changes;
    };

    void apply(const std::vector<Write> &writes);
    void leave_derived_fields();
    void spread_group_layers();
    // A box grown over its arrows (a larger size, a longer label, another font) gets the tips it
    // would bury laid out again, in the same entry (mark_layout::with_tips_clear).
    void keep_tips_clear();
    bool changes_anything() const;
    // The ids the command writes; each must name a record of the project.
    QStringList edited_ids() const;
    // Refuses the step (nothing changed) when a record it edits is gone.
    void require_records() const;
    // Refuses, telling the user, an edit that the reader would refuse or that would take a record
    // beyond what it may hold.
    void refuse_what_the_reader_would_not_take() const;
    [[noreturn]] void refuse(const QString &message) const;
    void announce();

    // The ids of the items given, in order ("" where an item showed no record).
    QStringList ids_;
    std::vector<Write> writes_;
    // The former values, taken by the last execute, one per write.
    std::vector<Write> snapshots_;
    bool executed_once_ = false;
};
