#pragma once

#include "annotator/commands/move_items_owner.h"

#include <QPointer>

class PlanDrawerTab;

// The plan tab as the owner of the move command: items are looked up by record id in the plan
// scene, and the records the command moves are the project's plan list entries.
class PlanTabMoveOwner : public MoveItemsOwner
{
public:
    // The tab owns the adapter.
    explicit PlanTabMoveOwner(PlanDrawerTab *plan_tab);

    ProjectManager *move_owner_project() override;
    QGraphicsItem *find_item_for_record(const QString &record_id) override;
    std::shared_ptr<Record> record_of_item_shown(QGraphicsItem *item) override;
    void show_record_on_item(QGraphicsItem *item, const std::shared_ptr<Record> &record) override;
    void mark_as_unsaved() override;

private:
    QPointer<PlanDrawerTab> plan_tab_;
};
