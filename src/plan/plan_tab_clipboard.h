#pragma once

#include "editor/plan_clipboard_target.h"

#include <QPointer>

class PlanDrawerTab;

// The plan tab as the clipboard service sees it: the records of its selected items, and a
// pasted record added through the plan history with the plan's own add command.
class PlanTabClipboard : public PlanClipboardTarget
{
public:
    // The tab owns the adapter.
    explicit PlanTabClipboard(PlanDrawerTab *plan_tab);

    PlanObjectList plan_clipboard_selection() override;
    bool plan_clipboard_add(const std::shared_ptr<PlanRecord> &record) override;

private:
    QPointer<PlanDrawerTab> plan_tab_;
};
