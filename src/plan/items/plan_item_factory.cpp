/*
 * Creates the graphics item for a plan record by switching on its kind and handing over the same
 * shared pointer, so the item shares ownership of the record with the caller.
 */
#include "plan/items/plan_item_factory.h"

#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_furniture_item.h"
#include "plan/items/plan_room_item.h"
#include "plan/items/plan_stairs_item.h"
#include "plan/items/plan_text_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "project/plan_models.h"

namespace plan_item_factory_detail {

template <class K> std::shared_ptr<K> as_kind(const std::shared_ptr<PlanRecord> &record)
{
    // Nothing is checked at run time: a K that does not match the record is undefined behaviour,
    // not null, so each case below must pair a kind with its own record class.
    return std::static_pointer_cast<K>(record);
}

} // namespace plan_item_factory_detail

QGraphicsItem *create_plan_item(const std::shared_ptr<PlanRecord> &record)
{
    using plan_item_factory_detail::as_kind;
    if (!record)
        return nullptr;
    switch (record->kind()) {
    case PlanKind::Wall:
        return new WallItem(as_kind<WallModel>(record));
    case PlanKind::Stairs:
        return new StairsItem(as_kind<StairsModel>(record));
    case PlanKind::DimensionLine:
        return new DimensionLineItem(as_kind<DimensionLineModel>(record));
    case PlanKind::Door:
        return new DoorItem(as_kind<DoorModel>(record));
    case PlanKind::Window:
        return new WindowItem(as_kind<WindowModel>(record));
    case PlanKind::Furniture:
        return new FurnitureItem(as_kind<FurnitureModel>(record));
    case PlanKind::PlanText:
        return new PlanTextItem(as_kind<PlanTextModel>(record));
    case PlanKind::Room:
        return new RoomItem(as_kind<RoomModel>(record));
    }
    // Reached for a kind value without a case. Leaving out a default label lets the compiler warn
    // about a missing kind.
    return nullptr;
}
