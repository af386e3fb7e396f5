#pragma once

#include "project/project_state.h"

#include <QImage>
#include <QPointF>

#include <optional>

// The floor plan as the annotation tab lays it under the photo: its records drawn alone, one
// pixel per plan unit, on a transparent picture that covers exactly what they draw.
struct PlanOverlayRendering
{
    QImage image; // Format_ARGB32_Premultiplied
    QPointF top_left; // plan coordinates of the picture's top-left corner
};

// Draws the records through fresh items of their own, never through the plan tab's scene: the
// grid, the reference photo, the selection, an add's highlight flash and the tools' aids
// therefore cannot reach the picture, and no event needs to run first. None when the records
// draw nothing. Throws std::runtime_error for a drawing no picture can hold (non-finite or
// beyond MAX_SIDE), std::bad_alloc when the picture cannot be made.
std::optional<PlanOverlayRendering> render_plan_overlay(const PlanObjectList &records);

namespace plan_overlay {
// Beyond this side the raster engine's coordinates no longer hold.
constexpr double MAX_SIDE = 32767.0;
} // namespace plan_overlay
