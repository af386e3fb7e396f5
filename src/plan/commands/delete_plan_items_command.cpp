/*
 * Takes a set of records out of the plan list and puts the same objects back. The constructor
 * keeps the records, not the items; execute notes each one's place and then removes them all, and
 * undo reinserts them from those notes. Undo therefore depends on the places written by the latest
 * execute.
 */
#include "plan/commands/delete_plan_items_command.h"

#include "plan/commands/plan_command_support.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"
#include "project/record_document.h"

#include <algorithm>
#include <climits>

DeletePlanItemsCommand::DeletePlanItemsCommand(PlanDrawerTab *plan_tab, const QList<QGraphicsItem *> &items)
    : plan_tab_(plan_tab)
{
    for (const QGraphicsItem *item : items) {
        if (std::shared_ptr<PlanRecord> record = plan_record_of_item(item))
            deleted_.push_back(std::move(record));
    }
}

void DeletePlanItemsCommand::execute()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    RecordDocument &document = plan_commands::document_of(tab);
    // The places before anything moves: undo puts each record back where it stood.
    places_.clear();
    // With A, B, C, D and B, D deleted, the places are 1 and 3; read during the removal, D's would
    // already have slipped to 2.
    for (const std::shared_ptr<PlanRecord> &record : deleted_)
        places_.push_back({ record, document.plan_place_of(plan_record_id(*record)) });
    {
        RecordDocument::Batch batch(document);
        for (const std::shared_ptr<PlanRecord> &record : deleted_)
            document.take_plan_object(plan_record_id(*record));
    }
    tab.mark_as_unsaved();
}

void DeletePlanItemsCommand::undo()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    RecordDocument &document = plan_commands::document_of(tab);
    // Lowest place first: each insertion then finds the records before it already back.
    std::vector<Deleted> order = places_;
    std::stable_sort(order.begin(), order.end(), [](const Deleted &a, const Deleted &b) {
        // A place of -1 counts as the largest, so records that were absent come after those with a
        // real place.
        return (a.index < 0 ? INT_MAX : a.index) < (b.index < 0 ? INT_MAX : b.index);
    });
    {
        RecordDocument::Batch batch(document);
        for (const Deleted &entry : order) {
            // A record already in the list is skipped, which also covers one that was listed
            // twice.
            if (document.plan_place_of(plan_record_id(*entry.record)) >= 0)
                continue;
            document.insert_plan_object(entry.record, entry.index);
        }
    }
    tab.mark_as_unsaved();
}
