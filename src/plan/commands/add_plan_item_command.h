#pragma once

#include "foundation/command.h"

#include <QPointer>
#include <QString>

#include <memory>

class PlanDrawerTab;
class PlanRecord;

// Adds one plan object: its record at the end of the project's plan list and its item on top
// of the plan scene, flashed for a moment. At the scene's item limit the add is refused whole:
// the user is told, nothing changes and the history keeps no entry.
class AddPlanItemCommand : public Command
{
public:
    static constexpr int FLASH_MS = 2000;

    // `model` is the record to add; the first execute installs this very object, later ones
    // (redo) a fresh copy of the record as it was handed over, so that edits made to the live
    // record in between never leak into the redone add.
    AddPlanItemCommand(PlanDrawerTab *plan_tab, std::shared_ptr<PlanRecord> model);

    // Throws CommandRefused at the limit, StaleObjectError once the tab is gone.
    void execute() override;
    void undo() override;

    const std::shared_ptr<PlanRecord> &model() const { return model_; }
    const QString &record_id() const { return id_; }

private:
    void refuse_at_limit();

    QPointer<PlanDrawerTab> plan_tab_;
    std::shared_ptr<PlanRecord> model_;
    std::shared_ptr<const PlanRecord> saved_;
    QString id_;
    bool executed_once_ = false;
};
