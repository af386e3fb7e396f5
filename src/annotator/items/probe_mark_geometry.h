#pragma once

#include "project/handle_type.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The box-and-arrows figure shared by the sample and probe item and the ZPSO item: a rounded
// box centred on the item's origin and arrows from the box to tips given in the item's frame.
// It answers the bounds, the hit area, the handles under a point and paints shafts, heads and
// the selection circles, so both items draw and hit-test the same way. A plain value.
class ProbeMarkGeometry
{
public:
    // The handle found under a point; arrow_index names the arrow of an END answer.
    struct HandleHit
    {
        HandleType handle;
        std::optional<int> arrow_index;
    };

    // How shafts and heads are drawn.
    struct ArrowStyle
    {
        QColor color;
        QString line_style; // "Plein", "Tirets", "Pointillés"; others solid
        QString arrowhead_style; // "Plein", "Ouvert", "Point"; others no head
    };

    // `box` is null for a figure without box; tips are in the item's frame.
    ProbeMarkGeometry(std::optional<QRectF> box, QList<QPointF> tips, int box_size, int line_width);

    static Qt::PenStyle shaft_pen_style(const QString &line_style);
    const std::optional<QRectF> &box() const { return box_; }
    const QList<QPointF> &tips() const { return tips_; }
    // Whether these are the figure's tips, but for the rounding that moving a record leaves in
    // tips computed from its points.
    bool has_tips(const QList<QPointF> &tips) const;

    // Where the ray from the origin towards the tip leaves the box; the origin without a box
    // or when the ray meets no side at a positive distance.
    QPointF exit_point(int arrow_index) const;
    // Halfway between the exit point and the tip.
    QPointF midpoint(int arrow_index) const;
    // The box grown on every side by max(15, int(0.25 x its shorter side)); null without box.
    std::optional<QRectF> grown_box() const;
    // Whether the arrow gets a shaft and a head: its tip lies farther from the origin than
    // half the box size (with a box) or than 0 (without).
    bool draws_arrow(int arrow_index) const;

    // Computed once: Qt asks for it for every item at every frame.
    QRectF bounding_rect() const { return bounds_; }
    QPainterPath shape() const;
    // END at an arrow's tip, before anything else; then START at the box's top-right hit
    // circle, BODY in the grown box, BODY at an arrow's midpoint (a tip at the origin has no
    // midpoint answer); none elsewhere. `point` is in the item's frame.
    std::optional<HandleHit> handle_at(const QPointF &point) const;
    // handle_at's handle for an item's get_handle_at; an END answer also notes its arrow in
    // `selected_arrow`, which is left alone otherwise.
    std::optional<HandleType> handle_noting_arrow(const QPointF &point, std::optional<int> &selected_arrow) const;

    // Rounded box (radii 5) with the colour at line width, white when `background`, and the
    // label centred in it in the label font. Nothing without a box.
    void paint_box(
        QPainter *painter, const QColor &color, bool background, const QString &label, const QString &family) const;
    // The shafts from the exit points to the tips in the line style, heads solid.
    void paint_arrows(QPainter *painter, const ArrowStyle &style) const;
    // The handle circles of a selected figure: the box's top-right one, and for every arrow
    // (drawn or not) one on its tip and one on its midpoint.
    void paint_selection(QPainter *painter) const;

private:
    QRectF compute_bounding_rect() const;

    std::optional<QRectF> box_;
    QList<QPointF> tips_;
    int box_size_;
    int line_width_;
    QRectF bounds_;
};
