#pragma once

#include "foundation/json.h"
#include "project/handle_type.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class Record;

// The geometry both edit tools apply while a handle or a body is dragged: the resize anchor,
// the resized rectangle, the move distance, the moved field values of a record and the width of
// a two-point object taken from the pointer. Pure functions: the callers write the records.
class TransformLogic
{
public:
    TransformLogic() = delete;

    struct ResizeResult
    {
        QRectF new_rect_local;
        QPointF new_center_local;
        QSizeF new_size; // each side at least 1
        QPointF delta_center_local;
    };
    struct PlanResizeResult
    {
        double new_width = 1.0;
        double new_height = 1.0;
        double new_x = 0.0;
        double new_y = 0.0;
    };

    // The four corner handles.
    static bool is_resize_handle(HandleType handle);
    // The corner opposite the handle's corner, none for a handle that is not a corner.
    static std::optional<QPointF> compute_anchor_point(const QRectF &rect, HandleType handle);
    // The rectangle spanned by anchor and pointer (local coordinates). The initial size does not
    // enter the result; it stays in the signature the callers share.
    static ResizeResult compute_resize(
        const QPointF &anchor, const QPointF &pointer, const QPointF &initial_center, const QSizeF &initial_size);
    // For a plan object stored by centre and size, whose initial rectangle is centred on the
    // local origin: the centre shift mapped to the scene through `to_scene` (the item's rotation
    // and scale apply, its translation cancels out).
    static PlanResizeResult compute_resize_for_plan_item(const QPointF &anchor, const QPointF &pointer,
        double initial_x, double initial_y, double initial_width, double initial_height,
        const std::function<QPointF(const QPointF &)> &to_scene);
    static QPointF compute_move_delta(const QPointF &start, const QPointF &current);
    // The moved values of the record's fields for the kind ("start_end", "position", "points",
    // "p1_p2", "x_y"): field name -> value in map form, the record unchanged. An empty map for
    // another kind or a record that lacks the kind's fields.
    static Json apply_move_to_model(const Record &initial, const QPointF &delta, const QString &kind = QString());
    // Twice the distance of the pointer from the line through p1 and p2; 0 when they coincide.
    static double compute_width_from_mouse(const QPointF &pointer, const QPointF &p1, const QPointF &p2);
};
