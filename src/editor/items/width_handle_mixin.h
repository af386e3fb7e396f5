#pragma once

#include "project/handle_type.h"

#include <QPointF>

#include <optional>
#include <utility>

class QPainter;
class Record;

// The two width handles of an item drawn between two end points (walls, stairs): one on each
// side of the middle of the axis, half the width away. The host's local frame must be the
// scene's (item at the origin, untransformed), since the positions come straight from the
// record and are compared with scene points. The mixin has no state. Interface thread only.
class WidthHandleMixin
{
public:
    static constexpr const char *WIDTH_ATTR = "width";
    static constexpr const char *WIDTH_HANDLE_PEN_COLOR = "#60A5FA";
    static constexpr const char *WIDTH_HANDLE_BRUSH_COLOR = "white";

    virtual ~WidthHandleMixin() = default;

    // The record's p1 and p2.
    std::pair<QPointF, QPointF> _line_points_for_width() const;
    // The record's width field, 0.0 when the record has none.
    double _width_value() const;
    // Both handle positions, or none when p1 equals p2.
    std::optional<std::pair<QPointF, QPointF>> _width_handle_positions() const;
    // The host's own hit answer, turned into WIDTH when it was BODY (or none) and the point is
    // near a width handle: Manhattan distance strictly below max(16, 2 x handle size).
    std::optional<HandleType> resolve_width_handle(
        const QPointF &scene_point, const std::optional<HandleType> &current) const;
    // Squares of the handle size on both positions; called from the host's paint while selected.
    void _draw_width_handles(QPainter *painter) const;

protected:
    // The record holding p1, p2 and the width field; null while the host shows none.
    virtual const Record *width_record() const = 0;
    // Name of the record field holding the width ("thickness" for a wall).
    virtual const char *width_attr() const { return WIDTH_ATTR; }
    virtual int width_handle_size() const { return 8; }
};
