#pragma once

#include "project/project_state.h"

#include <memory>

// The plan's side of copy and paste. The clipboard service lives with the annotator and cannot
// know plan items or plan commands, so the plan tab offers its selection and its add here.
// Interface thread only.
class PlanClipboardTarget
{
public:
    virtual ~PlanClipboardTarget() = default;

    // The records of the plan items selected now, in the scene's order of selectedItems.
    virtual PlanObjectList plan_clipboard_selection() = 0;
    // Adds the record as one plan add through the plan history. True when the record is in the
    // project's plan list afterwards; false without a plan history, or when the add was refused
    // (the item limit, already told to the user).
    virtual bool plan_clipboard_add(const std::shared_ptr<PlanRecord> &record) = 0;
};
