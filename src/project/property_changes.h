#pragma once

#include "foundation/json.h"

class QVariant;

// Record field name -> new value, in the order the fields are to be written (integer fields
// as integers, point lists as lists of pairs). The edits of panels, tools and commands travel
// in this form; the remembered tool styles share it.
using PropertyChanges = Json;

// The plain value of a panel signal as a record field value (text, whole number, real, flag).
Json property_value_to_json(const QVariant &value);
