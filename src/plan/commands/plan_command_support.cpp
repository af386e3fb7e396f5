#include "plan/commands/plan_command_support.h"

#include "foundation/stale_object_error.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QHash>

namespace plan_commands {

namespace {

constexpr double PLAN_COMMAND_LOWEST_COUNTED_DEPTH = -97.0;

} // namespace

PlanDrawerTab &live_tab(PlanDrawerTab *tab)
{
    if (!tab || !tab->plan_scene)
        throw StaleObjectError(QStringLiteral("Onglet plan absent"));
    return *tab;
}

int index_of_record(const PlanObjectList &records, const QString &record_id)
{
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i] && plan_record_id(*records[i]) == record_id)
            return int(i);
    }
    return -1;
}

bool remove_record(PlanObjectList &records, const QString &record_id)
{
    const int index = index_of_record(records, record_id);
    if (index < 0)
        return false;
    records.erase(records.begin() + index);
    return true;
}

bool discard_live_item(QGraphicsScene *scene, const QString &record_id)
{
    QGraphicsItem *item = find_plan_item(scene, record_id);
    if (!item)
        return false;
    scene->removeItem(item);
    delete item;
    return true;
}

QGraphicsItem *add_item_for(PlanDrawerTab &tab, const std::shared_ptr<PlanRecord> &record)
{
    QGraphicsItem *item = tab._create_graphic_item_from_model(record);
    if (item)
        tab.plan_scene->addItem(item);
    return item;
}

void add_items_in_list_order(PlanDrawerTab &tab, const QSet<QString> &record_ids)
{
    QHash<QString, QGraphicsItem *> shown;
    for (QGraphicsItem *item : tab.plan_scene->items()) {
        if (const std::shared_ptr<PlanRecord> record = plan_record_of_item(item))
            shown.insert(plan_record_id(*record), item);
    }
    const PlanObjectList &records = tab.project_items();
    // From the top of the drawing down: `above` is the item of the nearest later record.
    QGraphicsItem *above = nullptr;
    for (size_t i = records.size(); i-- > 0;) {
        if (!records[i])
            continue;
        const QString id = plan_record_id(*records[i]);
        QGraphicsItem *item = shown.value(id);
        if (!item && record_ids.contains(id)) {
            item = add_item_for(tab, records[i]);
            // Plan items are top-level siblings at one depth: their stacking is their order.
            if (item && above && above->parentItem() == item->parentItem())
                item->stackBefore(above);
        }
        if (item)
            above = item;
    }
}

int count_limited_items(QGraphicsScene *scene)
{
    if (!scene)
        return 0;
    int count = 0;
    for (const QGraphicsItem *item : scene->items()) {
        if (item->zValue() >= PLAN_COMMAND_LOWEST_COUNTED_DEPTH)
            ++count;
    }
    return count;
}

} // namespace plan_commands
