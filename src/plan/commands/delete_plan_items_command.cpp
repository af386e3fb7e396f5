#include "plan/commands/delete_plan_items_command.h"

#include "plan/commands/plan_command_support.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"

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
    for (const std::shared_ptr<PlanRecord> &record : deleted_) {
        const QString id = plan_record_id(*record);
        plan_commands::remove_record(tab.project_items(), id);
        plan_commands::discard_live_item(tab.plan_scene, id);
    }
    tab.mark_as_unsaved();
}

void DeletePlanItemsCommand::undo()
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    for (const std::shared_ptr<PlanRecord> &record : deleted_) {
        const QString id = plan_record_id(*record);
        if (plan_commands::index_of_record(tab.project_items(), id) < 0)
            tab.project_items().push_back(record);
        if (!find_plan_item(tab.plan_scene, id))
            plan_commands::add_item_for(tab, record);
    }
    tab.mark_as_unsaved();
}
