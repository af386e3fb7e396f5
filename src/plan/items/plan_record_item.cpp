/*
 * Leads from a graphics item to the plan record it shows and from a record id back to its item,
 * searching the scene one item at a time.
 */
#include "plan/items/plan_record_item.h"

#include "project/record.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

std::optional<HandleType> PlanRecordItem::get_handle_at(const QPointF &)
{
    return std::nullopt;
}

PlanRecordItem *plan_record_item(QGraphicsItem *item)
{
    // A cast across unrelated base classes, hence dynamic; a null item gives null.
    return dynamic_cast<PlanRecordItem *>(item);
}

const PlanRecordItem *plan_record_item(const QGraphicsItem *item)
{
    return dynamic_cast<const PlanRecordItem *>(item);
}

std::shared_ptr<PlanRecord> plan_record_of_item(const QGraphicsItem *item)
{
    const PlanRecordItem *plan_item = plan_record_item(item);
    return plan_item ? plan_item->model() : nullptr;
}

QString plan_record_id(const PlanRecord &record)
{
    const Json id = record.get_field("id");
    // An id that is not a string, such as a number, counts as no id.
    return id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString();
}

QGraphicsItem *find_plan_item(QGraphicsScene *scene, const QString &record_id)
{
    if (!scene || record_id.isEmpty())
        return nullptr;
    // The scene lists its topmost items first, so with a duplicate id the topmost one is returned.
    for (QGraphicsItem *item : scene->items()) {
        const auto record = plan_record_of_item(item);
        if (record && plan_record_id(*record) == record_id)
            return item;
    }
    return nullptr;
}
