#pragma once

#include "project/handle_type.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class PlanRecord;
class QGraphicsItem;
class QGraphicsScene;

// What every graphics item of the plan scene offers when it shows one of the project's plan
// records, whatever Qt item it is built on (a plain item, a text item, a polygon item). Code that
// holds QGraphicsItem pointers (commands, tools, the clipboard) asks for it with dynamic_cast.
class PlanRecordItem
{
public:
    virtual ~PlanRecordItem() = default;

    // The record shown: the very object of the project's plan list, never a copy.
    virtual const std::shared_ptr<PlanRecord> &model() const = 0;
    // Puts another record of the same kind in place (a command installing a stored state);
    // the caller then calls update_from_model(). False, with nothing changed, for null or
    // another kind.
    virtual bool set_model(std::shared_ptr<PlanRecord> record) = 0;
    // Makes the item show its record again: geometry, position, angle, colours, texts. Safe at
    // any time, also in the middle of a drag. Must not add or remove other scene items.
    virtual void update_from_model() = 0;
    // The handle the pointer would grab at the scene point, or none; it does not depend on the
    // selected state. Items without handles (rooms) keep this answer of none.
    virtual std::optional<HandleType> get_handle_at(const QPointF &scene_point);
};

// The plan item interface of a graphics item; null for anything else (grid, reference image,
// previews, a room's label).
PlanRecordItem *plan_record_item(QGraphicsItem *item);
const PlanRecordItem *plan_record_item(const QGraphicsItem *item);
// The record an item shows, or null.
std::shared_ptr<PlanRecord> plan_record_of_item(const QGraphicsItem *item);
// The record's `id` ("" without one).
QString plan_record_id(const PlanRecord &record);
// The item of the scene that shows the record with this id; null for an empty id, without a
// scene or when none does.
QGraphicsItem *find_plan_item(QGraphicsScene *scene, const QString &record_id);
