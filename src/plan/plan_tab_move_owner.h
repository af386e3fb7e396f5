#pragma once

#include "editor/commands/move_items_owner.h"

#include <QPointer>

class PlanDrawerTab;

// The plan tab as the owner of the move command: the records the command moves are the
// project's plan objects, which the plan scene shows.
class PlanTabMoveOwner : public MoveItemsOwner
{
public:
    // The tab owns the adapter.
    explicit PlanTabMoveOwner(PlanDrawerTab *plan_tab);

    ProjectManager *move_owner_project() override;
    std::shared_ptr<Record> record_of_item_shown(QGraphicsItem *item) override;
    void mark_as_unsaved() override;

private:
    QPointer<PlanDrawerTab> plan_tab_;
};
