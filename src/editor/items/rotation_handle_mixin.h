#pragma once

#include "project/handle_type.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>

class QGraphicsItem;
class QPainter;

// The turning handle shared by the annotation items and the plan items: a small ring standing
// above a reference rectangle, with a hit square larger than what is drawn so it stays easy to
// grab. The mixin has no state; a host tunes it by overriding the size getters and chooses
// the rectangle through _rotation_handle_bounds. Interface thread only.
class RotationHandleMixin
{
public:
    static constexpr int HANDLE_SIZE = 8;
    static constexpr int ROTATION_HANDLE_OFFSET = 15;
    static constexpr const char *ROTATION_HANDLE_PEN_COLOR = "#60A5FA";
    static constexpr const char *ROTATION_HANDLE_BRUSH_COLOR = "white";
    // Hit squares never shrink below this side, whatever the handle size.
    static constexpr double MIN_HIT_SIDE = 16.0;

    virtual ~RotationHandleMixin() = default;

    // The reference rectangle, local to the host: by default the bounds of the host's shape().
    // Hosts whose shape holds more than the turning body (arrows, labels) narrow it.
    virtual QRectF _rotation_handle_bounds() const;
    // The hit square of the handle above the reference (the host's own bounds when none).
    QRectF _rotation_handle_rect(const std::optional<QRectF> &reference = std::nullopt) const;
    QPointF _map_scene_to_local(const QPointF &scene_point) const;
    // Edges count as inside.
    bool rotation_handle_hit(const QPointF &scene_point, const std::optional<QRectF> &reference = std::nullopt) const;
    bool body_hit(const QPointF &scene_point, const std::optional<QPainterPath> &path = std::nullopt) const;
    std::optional<HandleType> resolve_rotation_or_body_handle(const QPointF &scene_point,
        const std::optional<QPainterPath> &path = std::nullopt,
        const std::optional<QRectF> &reference = std::nullopt) const;
    double _rotation_handle_visual_radius(const QRectF &reference) const;
    // Stem and ring in the handle colours; the painter is in the host's local frame.
    void draw_rotation_handle(QPainter *painter, const std::optional<QRectF> &reference = std::nullopt) const;

    // max(16, 2 x handle size).
    double hit_side() const;

protected:
    // The graphics item that carries the mixin; the mixin reads its shape and scene transform.
    // Must be the host itself and never null.
    virtual const QGraphicsItem *rotation_host() const = 0;
    // The unit of handle sizes and the height of the handle above the reference's top edge.
    virtual int handle_size() const { return HANDLE_SIZE; }
    virtual int rotation_handle_offset() const { return ROTATION_HANDLE_OFFSET; }
};
