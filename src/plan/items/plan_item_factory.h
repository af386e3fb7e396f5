#pragma once

#include <memory>

class PlanRecord;
class QGraphicsItem;

// The one place that maps a plan record's kind to its item class: a new item, owned by the
// caller and registered as alive, that shows the very record given. Null for a null record.
QGraphicsItem *create_plan_item(const std::shared_ptr<PlanRecord> &record);
