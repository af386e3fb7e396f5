/*
 * Swaps one record between two stored states, before and after, found by id. Both directions go
 * through apply, which hands the document a copy and keeps the stored state to itself.
 */
#include "plan/commands/update_plan_item_command.h"

#include "plan/commands/plan_command_support.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/record.h"
#include "project/record_document.h"

#include <stdexcept>

UpdatePlanItemCommand::UpdatePlanItemCommand(
    PlanDrawerTab *plan_tab, QGraphicsItem *, std::shared_ptr<PlanRecord> before_model, const Json &changes)
    : plan_tab_(plan_tab)
{
    if (!before_model)
        throw std::invalid_argument("Enregistrement de plan absent\u00a0: rien à modifier");
    // Changes that are not a JSON object count as empty, giving an after state equal to the before
    // state.
    after_ = before_model->copy_with(changes.is_object() ? changes : Json::object());
    id_ = plan_record_id(*before_model);
    before_ = std::move(before_model);
}

void UpdatePlanItemCommand::execute()
{
    apply(*after_);
}

void UpdatePlanItemCommand::undo()
{
    apply(*before_);
}

void UpdatePlanItemCommand::apply(const PlanRecord &state)
{
    PlanDrawerTab &tab = plan_commands::live_tab(plan_tab_.data());
    const std::shared_ptr<PlanRecord> copy = state.deep_copy();

    // The plan scene shows the copy once it is the project's record.
    plan_commands::document_of(tab).replace_plan_object(id_, copy);

    // Sent after the replacement, so listeners that read the record find the new state.
    emit tab.selection_or_tool_changed();
    tab.mark_as_unsaved();
}
