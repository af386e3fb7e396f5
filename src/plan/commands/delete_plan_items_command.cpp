#include "plan/commands/delete_plan_items_command.h"

#include "plan/commands/plan_command_support.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"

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
    PlanObjectList &records = tab.project_items();
    // The places before anything moves: undo puts each record back where it stood.
    places_.clear();
    for (const std::shared_ptr<PlanRecord> &record : deleted_)
        places_.push_back({ record, plan_commands::index_of_record(records, plan_record_id(*record)) });
    for (const std::shared_ptr<PlanRecord> &record : deleted_) {
        const QString id = plan_record_id(*record);
        plan_commands::remove_record(records, id);
        plan_commands::discard_live_item(tab.plan_scene, id);
    }
    tab.mark_as_unsaved();
}

void DeletePlanItemsCommand::undo()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    PlanObjectList &records = tab.project_items();
    // Lowest place first: each insertion then finds the records before it already back.
    std::vector<Deleted> order = places_;
    std::stable_sort(order.begin(), order.end(), [](const Deleted &a, const Deleted &b) {
        return (a.index < 0 ? INT_MAX : a.index) < (b.index < 0 ? INT_MAX : b.index);
    });
    for (const Deleted &entry : order) {
        if (plan_commands::index_of_record(records, plan_record_id(*entry.record)) >= 0)
            continue;
        const auto at = entry.index < 0 ? records.size() : std::min(records.size(), size_t(entry.index));
        records.insert(records.begin() + std::ptrdiff_t(at), entry.record);
    }
    QSet<QString> restored;
    for (const Deleted &entry : order)
        restored.insert(plan_record_id(*entry.record));
    plan_commands::add_items_in_list_order(tab, restored);
    tab.mark_as_unsaved();
}
