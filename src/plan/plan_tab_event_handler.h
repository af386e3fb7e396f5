#pragma once

class PlanDrawerTab;

// The logic behind the plan tab's widgets; the tab forwards its like-named slots here. It
// keeps no state of its own between calls. Interface thread only.
class PlanTabEventHandler
{
public:
    // `plan_tab` owns the handler.
    explicit PlanTabEventHandler(PlanDrawerTab *plan_tab);

    // Keeps the tab's selection equal to the scene's, in the scene's order, and announces a
    // real change (not a repeat of the same items) with selection_or_tool_changed.
    void on_selection_changed();

    PlanDrawerTab *plan_tab;
};
