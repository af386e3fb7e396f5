#pragma once

#include "foundation/constants.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <optional>

// What snapping one pointer position gave the wall tool: the point, and the aids that explain
// it (the endpoint it landed on, the endpoints it lined up with).
struct WallSnapResult
{
    QPointF point;
    // The existing endpoint (or, for a room, the meeting of two walls) taken exactly; the
    // marker goes there.
    std::optional<QPointF> endpoint;
    // The endpoint whose x (vertical guide) or y (horizontal guide) the point took.
    std::optional<QPointF> vertical_guide_through;
    std::optional<QPointF> horizontal_guide_through;
};

// The tolerances of the snapping rules, the same for every plan tool that snaps.
struct WallSnapRules
{
    // Manhattan distance for an endpoint, per-axis distance for an alignment, distance to a
    // wall for a room's vertex; view pixels.
    int snap_distance_pixels = PLAN_SNAP_DISTANCE_PIXELS;
    // Tolerance around each multiple of 45 degrees.
    double angle_snap_degrees = PLAN_ANGLE_SNAP_DEGREES;
    // Grid step in plan units; also the length from which directions snap.
    double grid_size = PLAN_GRID_SIZE;
};

// Snaps the pointer (scene point) for a wall starting at `start`, by the first rule that
// applies: an endpoint near it on screen (taken exactly), the x and/or y of endpoints lined up
// with it on screen (a coordinate left free goes to the grid), a 45-degree direction from
// `start` (along an axis the end goes to the grid line across it; a diagonal, only from a start
// on the grid, ends on a grid point), else the grid. So each coordinate of the point is on the
// grid or taken from an existing endpoint, and the next wall starts where a dimension line can
// reach. `endpoints` come in priority order (topmost wall first);
// `scene_to_view` maps scene points to viewport pixels. Pure.
WallSnapResult snap_wall_point(const QPointF &pointer, const QPointF &start, const QList<QPointF> &endpoints,
    const QTransform &scene_to_view, const WallSnapRules &rules);

// The ends of the walls (centre lines, in priority order): p1 then p2 of each.
QList<QPointF> wall_endpoints(const QList<QLineF> &walls);

// Snaps a vertex of a room (scene point) onto the walls (centre lines, topmost first), so that
// an outline clicked on them encloses the walls' own area at any zoom. The first rule that
// applies decides: a wall end near it on screen, taken exactly as the wall tool takes it; the
// point where two walls near it meet; the nearest point of the nearest wall near it (along a
// horizontal or vertical wall the coordinate along it goes to the grid, within the wall);
// else the grid. "Near" is the wall tool's snapping distance in view pixels. Pure.
WallSnapResult snap_room_point(
    const QPointF &pointer, const QList<QLineF> &walls, const QTransform &scene_to_view, const WallSnapRules &rules);

// Nearest whole number, an exact half going to the even one (0.5 → 0, 1.5 → 2).
double round_half_even(double value);
// Each coordinate to the nearest multiple of the step, halves to the even multiple.
QPointF snap_to_grid(const QPointF &point, double grid_size);

// The length and direction of a wall of the given vector (scene units, y down): metres with two
// decimals and degrees anticlockwise on screen in [0, 360) with one, as "1.00 m | 0.0°".
QString wall_feedback_text(const QPointF &delta, double units_per_meter);
