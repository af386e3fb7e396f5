#pragma once

#include "foundation/json.h"

// The styles the annotation tab remembers for new objects, as maps keyed by record field names
// so they apply to a record directly. They last until the application closes and are not saved.
// Each is a JSON object; a key added later is applied like the first ones.
using ProbeStyle = Json; // samples, probes and ZPSO boxes
using ShapeStyle = Json; // shapes
using PlombStyle = Json; // lead letters

// The values every start begins with.
ProbeStyle initial_probe_style();
ShapeStyle initial_shape_style();
PlombStyle initial_plomb_style();
