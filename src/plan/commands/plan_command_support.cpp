/*
 * Gives the plan commands their checked tab, its document and the item count for the scene limit.
 */
#include "plan/commands/plan_command_support.h"

#include "editor/editor_context.h"
#include "foundation/stale_object_error.h"
#include "plan/plan_drawer_tab.h"
#include "project/project_manager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

namespace plan_commands {

namespace {

constexpr double PLAN_COMMAND_LOWEST_COUNTED_DEPTH = -97.0;

} // namespace

PlanDrawerTab &live_tab(PlanDrawerTab *tab)
{
    // Tested left to right, each pointer before it is followed. document_of repeats none of these
    // tests, so call this first.
    if (!tab || !tab->plan_scene || !tab->context || !tab->context->editor_project_manager())
        throw StaleObjectError(QStringLiteral("Onglet plan absent"));
    return *tab;
}

RecordDocument &document_of(PlanDrawerTab &tab)
{
    return tab.context->editor_project_manager()->document();
}

int count_limited_items(QGraphicsScene *scene)
{
    if (!scene)
        return 0;
    int count = 0;
    // items() also lists child items, so one record can count more than once.
    for (const QGraphicsItem *item : scene->items()) {
        if (item->zValue() >= PLAN_COMMAND_LOWEST_COUNTED_DEPTH)
            ++count;
    }
    return count;
}

} // namespace plan_commands
