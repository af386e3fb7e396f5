/*
 * Answers the move command's questions by forwarding them to the plan tab, its context and its
 * items; once the tab is gone, the project is null and marking as modified does nothing.
 */
#include "plan/plan_tab_move_owner.h"

#include "editor/editor_context.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"

PlanTabMoveOwner::PlanTabMoveOwner(PlanDrawerTab *plan_tab)
    : plan_tab_(plan_tab)
{ }

ProjectManager *PlanTabMoveOwner::move_owner_project()
{
    return plan_tab_ && plan_tab_->context ? plan_tab_->context->editor_project_manager() : nullptr;
}

std::shared_ptr<Record> PlanTabMoveOwner::record_of_item_shown(QGraphicsItem *item)
{
    return plan_record_of_item(item);
}

void PlanTabMoveOwner::mark_as_unsaved()
{
    if (plan_tab_)
        plan_tab_->mark_as_unsaved();
}
