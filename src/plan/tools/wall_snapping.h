#pragma once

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
    // The existing endpoint taken exactly; the marker goes there.
    std::optional<QPointF> endpoint;
    // The endpoint whose x (vertical guide) or y (horizontal guide) the point took.
    std::optional<QPointF> vertical_guide_through;
    std::optional<QPointF> horizontal_guide_through;
};

// The tolerances of the snapping rules.
struct WallSnapRules
{
    // Manhattan distance for an endpoint, per-axis distance for an alignment; view pixels.
    int snap_distance_pixels = 10;
    // Tolerance around each multiple of 45 degrees.
    double angle_snap_degrees = 10.0;
    // Grid step in plan units; also the length from which directions snap.
    double grid_size = 20.0;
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

// Nearest whole number, an exact half going to the even one (0.5 → 0, 1.5 → 2).
double round_half_even(double value);
// Each coordinate to the nearest multiple of the step, halves to the even multiple.
QPointF snap_to_grid(const QPointF &point, double grid_size);

// The length and direction of a wall of the given vector (scene units, y down): metres with two
// decimals and degrees anticlockwise on screen in [0, 360) with one, as "1.00 m | 0.0°".
QString wall_feedback_text(const QPointF &delta, double units_per_meter);
