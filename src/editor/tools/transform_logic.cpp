/*
 * Computes the geometry of moves and resizes without changing the item or record: results come
 * back as rectangles, offsets or a JSON object of changed fields. A corner drag keeps the opposite
 * corner as anchor, and both resize functions span a rectangle from that anchor to the pointer. A
 * move takes the difference of two points and adds it to the fields that the kind text selects.
 * Everything is derived from the initial state passed in, so repeated calls during a drag do not
 * accumulate.
 */
#include "editor/tools/transform_logic.h"

#include "project/record.h"
#include "project/record_conversions.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace transform_logic_detail {

// Writes to out only on success; a field that is absent or does not convert to a point gives false
// and leaves out as it was.
bool shifted_point(const Record &record, const char *field, const QPointF &delta, Json &out)
{
    QPointF point;
    if (!record.has_field(field) || !record_conversion::point_from(record.get_field(field), point))
        return false;
    out[field] = record_conversion::point_json(point + delta);
    return true;
}

bool shifted_points(const Record &record, const char *field, const QPointF &delta, Json &out)
{
    PointList points;
    if (!record.has_field(field) || !record_conversion::point_list_from(record.get_field(field), points))
        return false;
    Json list = Json::array();
    for (const QPointF &point : points)
        list.push_back(record_conversion::point_json(point + delta));
    out[field] = std::move(list);
    return true;
}

bool shifted_real(const Record &record, const char *field, double delta, Json &out)
{
    double value = 0.0;
    if (!record.has_field(field) || !record_conversion::real_from(record.get_field(field), value))
        return false;
    out[field] = value + delta;
    return true;
}

} // namespace transform_logic_detail

bool TransformLogic::is_resize_handle(HandleType handle)
{
    return handle == HandleType::TOP_LEFT || handle == HandleType::TOP_RIGHT || handle == HandleType::BOTTOM_LEFT
        || handle == HandleType::BOTTOM_RIGHT;
}

// Gives a point for exactly the four corners that is_resize_handle accepts, and nullopt for the
// other handles.
std::optional<QPointF> TransformLogic::compute_anchor_point(const QRectF &rect, HandleType handle)
{
    switch (handle) {
    case HandleType::TOP_LEFT:
        return rect.bottomRight();
    case HandleType::TOP_RIGHT:
        return rect.bottomLeft();
    case HandleType::BOTTOM_LEFT:
        return rect.topRight();
    case HandleType::BOTTOM_RIGHT:
        return rect.topLeft();
    default:
        return std::nullopt;
    }
}

TransformLogic::ResizeResult TransformLogic::compute_resize(
    const QPointF &anchor, const QPointF &pointer, const QPointF &initial_center, const QSizeF &)
{
    // Normalizing lets the pointer cross the anchor: anchor (100, 100) and pointer (40, 130) give
    // a 60 by 30 rectangle starting at (40, 100).
    const QRectF spanned = QRectF(anchor, pointer).normalized();
    ResizeResult result;
    result.new_rect_local = spanned;
    result.new_center_local = spanned.center();
    // Only the size is held at 1 or more. With the pointer level with the anchor, the rectangle
    // and its centre keep the true zero extent.
    result.new_size = QSizeF(std::max(1.0, spanned.width()), std::max(1.0, spanned.height()));
    result.delta_center_local = spanned.center() - initial_center;
    return result;
}

TransformLogic::PlanResizeResult TransformLogic::compute_resize_for_plan_item(const QPointF &anchor,
    const QPointF &pointer, double initial_x, double initial_y, double initial_width, double initial_height,
    const std::function<QPointF(const QPointF &)> &to_scene)
{
    const QRectF spanned = QRectF(anchor, pointer).normalized();
    // Anchor and pointer are expected in the item's own frame, with the origin at its centre.
    // Dragging the top left corner of a 100 by 60 item to (-70, -30) spans 120 by 60 and shifts
    // the centre by (-10, 0).
    const QRectF initial(-initial_width / 2.0, -initial_height / 2.0, initial_width, initial_height);
    const QPointF shift = spanned.center() - initial.center();
    // Subtracting the mapped origin removes the translation of to_scene and keeps its rotation and
    // scale: under a 90 degree turn, a shift of (10, 0) becomes (0, 10).
    const QPointF scene_shift = to_scene ? to_scene(shift) - to_scene(QPointF(0, 0)) : shift;
    PlanResizeResult result;
    result.new_width = std::max(1.0, spanned.width());
    result.new_height = std::max(1.0, spanned.height());
    result.new_x = initial_x + scene_shift.x();
    result.new_y = initial_y + scene_shift.y();
    return result;
}

QPointF TransformLogic::compute_move_delta(const QPointF &start, const QPointF &current)
{
    return current - start;
}

// Returns only the fields that move; an unknown kind, or a field that cannot be read, gives an
// empty object.
Json TransformLogic::apply_move_to_model(const Record &initial, const QPointF &delta, const QString &kind)
{
    using namespace transform_logic_detail;
    Json moved = Json::object();
    if (kind == QLatin1String("start_end")) {
        if (!initial.has_field("start_pos") || !initial.has_field("end_pos"))
            return Json::object();
        // The start may already be in moved when the end fails, so a fresh empty object is
        // returned to avoid moving half the item.
        if (!shifted_point(initial, "start_pos", delta, moved) || !shifted_point(initial, "end_pos", delta, moved))
            return Json::object();
        PointList tips;
        if (initial.has_field("end_positions")
            && record_conversion::point_list_from(initial.get_field("end_positions"), tips) && !tips.empty())
            shifted_points(initial, "end_positions", delta, moved);
        // Position is set to the shifted start, not shifted itself: with start (10, 10), position
        // (12, 10) and delta (5, 0), it becomes (15, 10).
        if (initial.has_field("position"))
            moved["position"] = moved["start_pos"];
    } else if (kind == QLatin1String("position")) {
        shifted_point(initial, "position", delta, moved);
    } else if (kind == QLatin1String("points")) {
        shifted_points(initial, "points", delta, moved);
    } else if (kind == QLatin1String("p1_p2")) {
        if (!shifted_point(initial, "p1", delta, moved) || !shifted_point(initial, "p2", delta, moved))
            return Json::object();
    } else if (kind == QLatin1String("x_y")) {
        if (!shifted_real(initial, "x", delta.x(), moved) || !shifted_real(initial, "y", delta.y(), moved))
            return Json::object();
    }
    return moved;
}

// The width is twice the pointer's distance from the line through p1 and p2, so it grows equally
// on both sides. For p1 (0, 0), p2 (10, 0) and pointer (3, 4), the offset from the middle is (-2,
// 4), its part along the normal is -4, and the width is 8.
double TransformLogic::compute_width_from_mouse(const QPointF &pointer, const QPointF &p1, const QPointF &p2)
{
    const QPointF axis = p2 - p1;
    const double length = std::hypot(axis.x(), axis.y());
    // Coinciding ends give no direction, and the normal below would divide by zero.
    if (length == 0.0)
        return 0.0;
    const QPointF middle = p1 + axis / 2.0;
    const QPointF normal(axis.y() / length, -axis.x() / length);
    const QPointF offset = pointer - middle;
    return 2.0 * std::abs(offset.x() * normal.x() + offset.y() * normal.y());
}
