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

// Whether an end shown at `end_px` is within the snapping distance (Manhattan, between whole
// pixel positions) of the pointer's: the catch area stays the same on screen at every zoom.
bool end_within_reach(const QPoint &end_px, const QPoint &pointer_px, const WallSnapRules &rules)
{
    return (end_px - pointer_px).manhattanLength() < rules.snap_distance_pixels;
}

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double distance_to_segment(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF along = b - a;
    const double squared = QPointF::dotProduct(along, along);
    const double t = squared > 0.0 ? std::clamp(QPointF::dotProduct(point - a, along) / squared, 0.0, 1.0) : 0.0;
    const QPointF foot = a + along * t;
    return std::hypot(point.x() - foot.x(), point.y() - foot.y());
}

bool horizontal(const QLineF &wall)
{
    return wall.p1().y() == wall.p2().y() && wall.p1().x() != wall.p2().x();
}

bool vertical(const QLineF &wall)
{
    return wall.p1().x() == wall.p2().x() && wall.p1().y() != wall.p2().y();
}

bool between(double value, double a, double b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

// Where two walls meet, within both. Exact for a horizontal and a vertical wall, and at an end
// the two share or that one lays on the other: a room's corner is the walls' own point.
std::optional<QPointF> meeting_point(const QLineF &a, const QLineF &b)
{
    if (horizontal(a) && vertical(b)) {
        if (between(b.p1().x(), a.p1().x(), a.p2().x()) && between(a.p1().y(), b.p1().y(), b.p2().y()))
            return QPointF(b.p1().x(), a.p1().y());
        return std::nullopt;
    }
    if (vertical(a) && horizontal(b))
        return meeting_point(b, a);
    const QPointF da = a.p2() - a.p1();
    const QPointF db = b.p2() - b.p1();
    const double denominator = cross(da, db);
    const double scale = std::hypot(da.x(), da.y()) * std::hypot(db.x(), db.y());
    // Parallel walls, or a wall of no length, have no one meeting point.
    if (!(std::abs(denominator) > 1e-9 * scale))
        return std::nullopt;
    const QPointF offset = b.p1() - a.p1();
    const double t = cross(offset, db) / denominator;
    const double u = cross(offset, da) / denominator;
    constexpr double WITHIN = 1e-9;
    if (t < -WITHIN || t > 1.0 + WITHIN || u < -WITHIN || u > 1.0 + WITHIN)
        return std::nullopt;
    const QPointF point = a.p1() + da * t;
    constexpr double AT_AN_END = 1e-6;
    for (const QPointF &end : { a.p1(), a.p2(), b.p1(), b.p2() }) {
        if (std::abs(point.x() - end.x()) <= AT_AN_END && std::abs(point.y() - end.y()) <= AT_AN_END)
            return end;
    }
    return point;
}

// The point of the wall nearest the pointer. Along a horizontal or vertical wall the free
// coordinate goes to the grid, kept within the wall, as the wall tool puts a coordinate no
// rule took on the grid; past an end, the end itself.
QPointF point_on_wall(const QPointF &pointer, const QLineF &wall, double grid_size)
{
    const QPointF along = wall.p2() - wall.p1();
    const double squared = QPointF::dotProduct(along, along);
    if (!(squared > 0.0))
        return wall.p1();
    const double t = QPointF::dotProduct(pointer - wall.p1(), along) / squared;
    if (t <= 0.0)
        return wall.p1();
    if (t >= 1.0)
        return wall.p2();
    if (horizontal(wall)) {
        const double x = std::clamp(snap_coordinate(pointer.x(), grid_size), std::min(wall.p1().x(), wall.p2().x()),
            std::max(wall.p1().x(), wall.p2().x()));
        return QPointF(x, wall.p1().y());
    }
    if (vertical(wall)) {
        const double y = std::clamp(snap_coordinate(pointer.y(), grid_size), std::min(wall.p1().y(), wall.p2().y()),
            std::max(wall.p1().y(), wall.p2().y()));
        return QPointF(wall.p1().x(), y);
    }
    return wall.p1() + along * t;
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
    // size at every zoom. One pass, each end mapped once and nothing kept: runs at every
    // pointer move over thousands of ends. The first end within reach wins at once, over any
    // alignment noted before it.
    const QPoint pointer_px = scene_to_view.map(pointer).toPoint();
    WallSnapResult result { pointer, std::nullopt, std::nullopt, std::nullopt };
    for (const QPointF &endpoint : endpoints) {
        const QPoint endpoint_px = scene_to_view.map(endpoint).toPoint();
        if (wall_snapping_detail::end_within_reach(endpoint_px, pointer_px, rules))
            return { endpoint, endpoint, std::nullopt, std::nullopt };
        const QPoint offset = endpoint_px - pointer_px;
        // A later endpoint replaces an earlier one on the same axis.
        if (std::abs(offset.x()) < rules.snap_distance_pixels) {
            result.point.setX(endpoint.x());
            result.vertical_guide_through = endpoint;
        }
        if (std::abs(offset.y()) < rules.snap_distance_pixels) {
            result.point.setY(endpoint.y());
            result.horizontal_guide_through = endpoint;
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

QList<QPointF> wall_endpoints(const QList<QLineF> &walls)
{
    QList<QPointF> endpoints;
    endpoints.reserve(walls.size() * 2);
    for (const QLineF &wall : walls)
        endpoints << wall.p1() << wall.p2();
    return endpoints;
}

WallSnapResult snap_room_point(
    const QPointF &pointer, const QList<QLineF> &walls, const QTransform &scene_to_view, const WallSnapRules &rules)
{
    using namespace wall_snapping_detail;
    const QPointF pointer_view = scene_to_view.map(pointer);
    const QPoint pointer_px = pointer_view.toPoint();

    // One pass over the walls, each end mapped to the view once: an end within reach (p1
    // then p2, wall by wall, the order the wall tool reads them in) wins at once; until then
    // the walls near the pointer on screen are noted.
    struct NearWall
    {
        qsizetype index;
        double pixels;
    };
    std::vector<NearWall> near;
    for (qsizetype i = 0; i < walls.size(); ++i) {
        const QLineF &wall = walls[i];
        const QPointF p1_view = scene_to_view.map(wall.p1());
        if (end_within_reach(p1_view.toPoint(), pointer_px, rules))
            return { wall.p1(), wall.p1(), std::nullopt, std::nullopt };
        const QPointF p2_view = scene_to_view.map(wall.p2());
        if (end_within_reach(p2_view.toPoint(), pointer_px, rules))
            return { wall.p2(), wall.p2(), std::nullopt, std::nullopt };
        const double pixels = distance_to_segment(pointer_view, p1_view, p2_view);
        if (pixels < rules.snap_distance_pixels)
            near.push_back({ i, pixels });
    }
    // Nearest first; of equal ones the first in order.
    std::stable_sort(
        near.begin(), near.end(), [](const NearWall &a, const NearWall &b) { return a.pixels < b.pixels; });

    // Near two walls at once, the pointer is at their corner: the point both hold, when it is
    // close on screen (an acute corner's lines stay near each other far from it).
    std::optional<QPointF> corner;
    double corner_pixels = 2.0 * rules.snap_distance_pixels;
    for (std::size_t i = 0; i < near.size(); ++i) {
        for (std::size_t j = i + 1; j < near.size(); ++j) {
            const std::optional<QPointF> met = meeting_point(walls[near[i].index], walls[near[j].index]);
            if (!met)
                continue;
            const QPointF offset = scene_to_view.map(*met) - pointer_view;
            const double pixels = std::hypot(offset.x(), offset.y());
            if (pixels < corner_pixels) {
                corner = met;
                corner_pixels = pixels;
            }
        }
    }
    if (corner)
        return { *corner, *corner, std::nullopt, std::nullopt };
    if (!near.empty())
        return { point_on_wall(pointer, walls[near.front().index], rules.grid_size), std::nullopt, std::nullopt,
            std::nullopt };
    return { snap_to_grid(pointer, rules.grid_size), std::nullopt, std::nullopt, std::nullopt };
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
