/*
 * Gives the clipboard the records behind the plan's selected items and runs a pasted record
 * through the tab's history as an add command.
 */
#include "plan/plan_tab_clipboard.h"

#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

PlanTabClipboard::PlanTabClipboard(PlanDrawerTab *plan_tab)
    : plan_tab_(plan_tab)
{ }

PlanObjectList PlanTabClipboard::plan_clipboard_selection()
{
    PlanObjectList records;
    if (!plan_tab_ || !plan_tab_->plan_scene)
        return records;
    // Selected items that carry no record are skipped; the list shares the record objects and
    // makes no copies.
    for (QGraphicsItem *item : plan_tab_->plan_scene->selectedItems()) {
        if (std::shared_ptr<PlanRecord> record = plan_record_of_item(item))
            records.push_back(std::move(record));
    }
    return records;
}

bool PlanTabClipboard::plan_clipboard_add(const std::shared_ptr<PlanRecord> &record)
{
    // The plan tab's own entry point: the shared history, each entry marked as the plan's.
    UnifiedHistoryService *history = plan_tab_ ? plan_tab_->history_service : nullptr;
    if (!history || !plan_tab_->plan_scene)
        return false;
    history->execute(std::make_unique<AddPlanItemCommand>(plan_tab_.data(), record));
    // Success is read from the project's list after the command has run. The comparison is by
    // pointer, so an equal record held in another object does not count.
    const PlanObjectList &objects = plan_tab_->project_items();
    return std::find(objects.cbegin(), objects.cend(), record) != objects.cend();
}
