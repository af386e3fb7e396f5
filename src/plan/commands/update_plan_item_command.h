#pragma once

#include "foundation/command.h"
#include "foundation/json.h"

#include <QPointer>
#include <QString>

#include <memory>

class PlanDrawerTab;
class PlanRecord;
class QGraphicsItem;

// Replaces one plan object's record by a changed copy: panel edits, door mirrors, colours and
// the end of a handle drag. Each apply installs a fresh copy of the state, in the project's
// plan list and in the live item alike, so later in-place edits of the live record (drags,
// moves) never alter the states the command keeps.
class UpdatePlanItemCommand : public Command
{
public:
    // `before_model` is the record as it was before the change (a deep copy made by the
    // caller); `changes` maps field names to their new values, written without validation;
    // keys the record lacks change nothing. The item is the one being edited; like every plan
    // command this one finds the live item by record id at each call and keeps no item.
    UpdatePlanItemCommand(
        PlanDrawerTab *plan_tab, QGraphicsItem *item, std::shared_ptr<PlanRecord> before_model, const Json &changes);

    // StaleObjectError once the tab is gone.
    void execute() override;
    void undo() override;

    const std::shared_ptr<const PlanRecord> &before_model() const { return before_; }
    const std::shared_ptr<const PlanRecord> &after_model() const { return after_; }
    const QString &record_id() const { return id_; }

private:
    void apply(const PlanRecord &state);

    QPointer<PlanDrawerTab> plan_tab_;
    std::shared_ptr<const PlanRecord> before_;
    std::shared_ptr<const PlanRecord> after_;
    QString id_;
};
