#pragma once

#include "foundation/command.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

class PlanDrawerTab;
class PlanRecord;
class QGraphicsItem;

// Deletes a set of plan objects: their records leave the project's plan list and their items
// the plan scene. Undo puts the very records back at the end of the list (not at their former
// places) with new items on top of the plan.
class DeletePlanItemsCommand : public Command
{
public:
    // The records of the items, in the items' order; items that show no plan record are left out.
    DeletePlanItemsCommand(PlanDrawerTab *plan_tab, const QList<QGraphicsItem *> &items);

    // StaleObjectError once the tab is gone.
    void execute() override;
    void undo() override;

    const std::vector<std::shared_ptr<PlanRecord>> &deleted_models() const { return deleted_; }

private:
    QPointer<PlanDrawerTab> plan_tab_;
    std::vector<std::shared_ptr<PlanRecord>> deleted_;
};
