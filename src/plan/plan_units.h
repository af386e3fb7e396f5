#pragma once

#include "foundation/constants.h"

// Plan records and files keep sizes in plan units (50 to the metre); what the user reads and
// types is real centimetres. These are the one conversion between the two, used at the panels,
// the preferences and the tools that read the preferences.
inline constexpr double CENTIMETRES_PER_PLAN_UNIT = 100.0 / PIXELS_PER_METER;

constexpr double plan_units_to_centimetres(double units)
{
    return units * CENTIMETRES_PER_PLAN_UNIT;
}

constexpr double centimetres_to_plan_units(double centimetres)
{
    return centimetres / CENTIMETRES_PER_PLAN_UNIT;
}
