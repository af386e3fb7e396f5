#include "plan/plan_tab_event_handler.h"

#include "plan/plan_drawer_tab.h"

#include <QGraphicsScene>

PlanTabEventHandler::PlanTabEventHandler(PlanDrawerTab *tab)
    : plan_tab(tab)
{ }

void PlanTabEventHandler::on_selection_changed()
{
    const QList<QGraphicsItem *> selected = plan_tab->plan_scene->selectedItems();
    if (selected == plan_tab->selection)
        return;
    plan_tab->selection = selected;
    emit plan_tab->selection_or_tool_changed();
}
