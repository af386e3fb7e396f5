#pragma once

#include "foundation/json.h"

#include <memory>

class PlanRecord;
class RecordSchema;

// A creation tool whose next object takes values the user may set beforehand: while the tool
// is active with nothing selected, its properties panel shows `next_object()` and an edit there
// is remembered here for every object the tool makes afterwards. The values start from the
// record's defaults and the preferences the tool reads; a remembered value wins over both.
class NextObjectValues
{
public:
    virtual ~NextObjectValues() = default;

    // What the next object will be, at a placeholder position; null when the tool's fields do
    // not build a record.
    std::shared_ptr<PlanRecord> next_object() const;
    // Remembers the fields for the objects to come. The id and the kind are never taken; a
    // value the record would refuse is dropped whole (false, nothing remembered).
    bool remember(const Json &changes);
    const Json &remembered() const { return remembered_; }

protected:
    // The kind the tool makes.
    virtual const RecordSchema *next_object_schema() const = 0;
    // The fields every new object gets before the remembered ones: the sizes from the
    // preferences and placeholders for whatever the tool sets itself (id, position).
    virtual Json next_object_fields() const = 0;
    // The map of a new object: the tool's fields, the remembered ones, then `own_fields` (the
    // id, the position and whatever the user was asked) over both.
    Json new_object_map(const Json &own_fields) const;
    // The new object of that map; RecordValidationError when it does not build.
    std::shared_ptr<PlanRecord> build_new_object(const Json &own_fields) const;

private:
    Json remembered_ = Json::object();
};
