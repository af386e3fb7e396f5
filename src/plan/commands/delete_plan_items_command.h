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
// the plan scene. Undo puts the very records back where they were in the list, and their new
// items back in the same stacking, so the drawing (and the saved order) is as before.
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
    struct Deleted
    {
        std::shared_ptr<PlanRecord> record;
        // Its place in the plan list when the last execute took it out; -1 when it was absent.
        int index = -1;
    };

    QPointer<PlanDrawerTab> plan_tab_;
    std::vector<std::shared_ptr<PlanRecord>> deleted_;
    std::vector<Deleted> places_;
};
