#include "plan/tools/wall_snapping.h"

#include <QPoint>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace wall_snapping_detail {

constexpr double DEGREES_PER_RADIAN = 180.0 / std::numbers::pi;
constexpr double DIRECTION_STEP_DEGREES = 45.0;

// Unit vectors of the eight directions, exact on the axes so that square walls stay square.
QPointF direction_vector(int step)
{
    constexpr double diagonal = std::numbers::sqrt2 / 2.0;
    static const std::array<QPointF, 8> vectors { QPointF(1, 0), QPointF(diagonal, diagonal), QPointF(0, 1),
        QPointF(-diagonal, diagonal), QPointF(-1, 0), QPointF(-diagonal, -diagonal), QPointF(0, -1),
        QPointF(diagonal, -diagonal) };
    return vectors[std::size_t(((step % 8) + 8) % 8)];
}

double snap_coordinate(double value, double grid_size)
{
    return grid_size > 0.0 ? round_half_even(value / grid_size) * grid_size : value;
}

bool on_grid(double value, double grid_size)
{
    return grid_size <= 0.0 || snap_coordinate(value, grid_size) == value;
}

// Along one of the eight directions the pointer's distance is free, but the end stays where the
// next wall can start and a dimension line can reach: a wall along an axis ends on the grid line
// across it, a diagonal one on a grid point, as many steps across as down. From a start off the
// grid no diagonal meets a grid point: the grid decides instead.
std::optional<QPointF> along_snapped_direction(const QPointF &pointer, const QPointF &start, const WallSnapRules &rules)
{
    const QPointF delta = pointer - start;
    const double length = std::hypot(delta.x(), delta.y());
    if (!(length > rules.grid_size))
        return std::nullopt;
    const double angle = std::atan2(delta.y(), delta.x()) * DEGREES_PER_RADIAN;
    const double step = round_half_even(angle / DIRECTION_STEP_DEGREES);
    if (std::abs(angle - step * DIRECTION_STEP_DEGREES) >= rules.angle_snap_degrees)
        return std::nullopt;
    const QPointF direction = direction_vector(int(step));
    const QPointF end = start + direction * length;
    if (direction.y() == 0.0)
        return QPointF(snap_coordinate(end.x(), rules.grid_size), start.y());
    if (direction.x() == 0.0)
        return QPointF(start.x(), snap_coordinate(end.y(), rules.grid_size));
    if (!on_grid(start.x(), rules.grid_size) || !on_grid(start.y(), rules.grid_size))
        return std::nullopt;
    // Longer than a grid step, the pointer is at least 0.7 steps across: never less than one.
    const double across = std::max(snap_coordinate(std::abs(end.x() - start.x()), rules.grid_size), rules.grid_size);
    return start + QPointF(std::copysign(across, direction.x()), std::copysign(across, direction.y()));
}

} // namespace wall_snapping_detail

double round_half_even(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

QPointF snap_to_grid(const QPointF &point, double grid_size)
{
    return QPointF(wall_snapping_detail::snap_coordinate(point.x(), grid_size),
        wall_snapping_detail::snap_coordinate(point.y(), grid_size));
}

WallSnapResult snap_wall_point(const QPointF &pointer, const QPointF &start, const QList<QPointF> &endpoints,
    const QTransform &scene_to_view, const WallSnapRules &rules)
{
    // Distances on screen, between whole pixel positions, so the catch area stays the same
    // size at every zoom.
    const QPoint pointer_px = scene_to_view.map(pointer).toPoint();
    std::vector<QPoint> endpoint_px;
    endpoint_px.reserve(std::size_t(endpoints.size()));
    for (const QPointF &endpoint : endpoints) {
        const QPoint px = scene_to_view.map(endpoint).toPoint();
        endpoint_px.push_back(px);
        if ((px - pointer_px).manhattanLength() < rules.snap_distance_pixels)
            return { endpoint, endpoint, std::nullopt, std::nullopt };
    }

    WallSnapResult result { pointer, std::nullopt, std::nullopt, std::nullopt };
    for (qsizetype i = 0; i < endpoints.size(); ++i) {
        const QPoint offset = endpoint_px[std::size_t(i)] - pointer_px;
        // A later endpoint replaces an earlier one on the same axis.
        if (std::abs(offset.x()) < rules.snap_distance_pixels) {
            result.point.setX(endpoints[i].x());
            result.vertical_guide_through = endpoints[i];
        }
        if (std::abs(offset.y()) < rules.snap_distance_pixels) {
            result.point.setY(endpoints[i].y());
            result.horizontal_guide_through = endpoints[i];
        }
    }
    if (result.vertical_guide_through || result.horizontal_guide_through) {
        // The coordinate no end lined up with is free: it goes to the grid, so that the wall
        // can be dimensioned exactly.
        if (!result.vertical_guide_through)
            result.point.setX(wall_snapping_detail::snap_coordinate(pointer.x(), rules.grid_size));
        if (!result.horizontal_guide_through)
            result.point.setY(wall_snapping_detail::snap_coordinate(pointer.y(), rules.grid_size));
        return result;
    }

    if (const std::optional<QPointF> directed = wall_snapping_detail::along_snapped_direction(pointer, start, rules)) {
        result.point = *directed;
        return result;
    }
    result.point = snap_to_grid(pointer, rules.grid_size);
    return result;
}

QString wall_feedback_text(const QPointF &delta, double units_per_meter)
{
    const double metres = std::hypot(delta.x(), delta.y()) / units_per_meter;
    // Screen y grows downwards: up reads 90 degrees.
    double degrees = std::atan2(-delta.y(), delta.x()) * wall_snapping_detail::DEGREES_PER_RADIAN;
    if (degrees < 0.0)
        degrees += 360.0;
    // One decimal: 359.96 would read 360.0, which is the direction 0.0; + 0.0 turns -0 into 0.
    degrees = std::round(degrees * 10.0) / 10.0;
    if (degrees >= 360.0)
        degrees -= 360.0;
    degrees += 0.0;
    return QStringLiteral("%1 m | %2\u00B0").arg(QString::number(metres, 'f', 2), QString::number(degrees, 'f', 1));
}
