/*
 * A new object's map has three layers: the tool's placeholder fields, the remembered values over
 * them, and the caller's own fields on top. remember tries a build before it keeps anything.
 */
#include "plan/tools/next_object_values.h"

#include "foundation/logger.h"
#include "project/record.h"

std::shared_ptr<PlanRecord> NextObjectValues::next_object() const
{
    const RecordSchema *schema = next_object_schema();
    if (!schema)
        return nullptr;
    return std::dynamic_pointer_cast<PlanRecord>(record_layer::try_build(*schema, new_object_map(Json::object())));
}

bool NextObjectValues::remember(const Json &changes)
{
    const RecordSchema *schema = next_object_schema();
    if (!schema || !changes.is_object())
        return false;
    // Changes go into a copy, so one refused value rejects the whole batch and leaves the earlier
    // values as they were.
    Json candidate = remembered_;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.key() != "id" && it.key() != "type")
            candidate[it.key()] = it.value();
    }
    Json map = next_object_fields();
    map.update(candidate);
    if (!record_layer::try_build(*schema, map)) {
        logger().warning(
            QStringLiteral("Valeur ignorée pour le prochain objet : %1").arg(QString::fromStdString(changes.dump())));
        return false;
    }
    remembered_ = std::move(candidate);
    return true;
}

Json NextObjectValues::new_object_map(const Json &own_fields) const
{
    Json map = next_object_fields();
    // Each update replaces whole top-level values: a p1 from the caller takes the place of the
    // placeholder p1.
    map.update(remembered_);
    if (own_fields.is_object())
        map.update(own_fields);
    return map;
}

std::shared_ptr<PlanRecord> NextObjectValues::build_new_object(const Json &own_fields) const
{
    const RecordSchema *schema = next_object_schema();
    if (!schema)
        return nullptr;
    // Exceptions from build pass to the caller, which has to catch them.
    return std::dynamic_pointer_cast<PlanRecord>(record_layer::build(*schema, new_object_map(own_fields)));
}
