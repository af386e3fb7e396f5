#include "plan/plan_tab_move_owner.h"

#include "annotator/editor_context.h"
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

QGraphicsItem *PlanTabMoveOwner::find_item_for_record(const QString &record_id)
{
    return plan_tab_ ? find_plan_item(plan_tab_->plan_scene, record_id) : nullptr;
}

std::shared_ptr<Record> PlanTabMoveOwner::record_of_item_shown(QGraphicsItem *item)
{
    return plan_record_of_item(item);
}

void PlanTabMoveOwner::show_record_on_item(QGraphicsItem *item, const std::shared_ptr<Record> &record)
{
    PlanRecordItem *shown = plan_record_item(item);
    if (!shown)
        return;
    if (auto plan_record = std::dynamic_pointer_cast<PlanRecord>(record); plan_record && plan_record != shown->model())
        shown->set_model(std::move(plan_record));
    shown->update_from_model();
}

void PlanTabMoveOwner::mark_as_unsaved()
{
    if (plan_tab_)
        plan_tab_->mark_as_unsaved();
}
