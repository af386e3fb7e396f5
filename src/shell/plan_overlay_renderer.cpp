/*
 * Turns plan records into a picture by building a temporary scene, measuring it and painting it
 * into an image of the same size. The returned corner lets the caller place the picture back in
 * plan coordinates.
 */
#include "shell/plan_overlay_renderer.h"

#include "plan/items/plan_item_factory.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>

#include <cmath>
#include <new>
#include <stdexcept>

std::optional<PlanOverlayRendering> render_plan_overlay(const PlanObjectList &records)
{
    // The scene deletes its items with itself; the records stay the project's.
    QGraphicsScene scene;
    for (const auto &record : records) {
        // A record for which the factory gives no item is skipped.
        if (QGraphicsItem *item = create_plan_item(record))
            scene.addItem(item);
    }
    const QRectF drawn = scene.itemsBoundingRect();
    if (drawn.isEmpty())
        return std::nullopt;
    if (!std::isfinite(drawn.left()) || !std::isfinite(drawn.top()) || !std::isfinite(drawn.right())
        || !std::isfinite(drawn.bottom()))
        throw std::runtime_error("dessin du plan hors limites");
    // Whole plan units on every side, so the picture is laid pixel for pixel, unscaled.
    const QPointF top_left(std::floor(drawn.left()), std::floor(drawn.top()));
    // Rounding outwards keeps partly covered edge units: x from 10.3 to 20.6 gives 10 to 21, so 11
    // pixels.
    const QPointF bottom_right(std::ceil(drawn.right()), std::ceil(drawn.bottom()));
    const QSizeF size(bottom_right.x() - top_left.x(), bottom_right.y() - top_left.y());
    if (size.width() > plan_overlay::MAX_SIDE || size.height() > plan_overlay::MAX_SIDE)
        throw std::runtime_error("image du plan trop grande");

    QImage image(int(size.width()), int(size.height()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(Qt::transparent);
    {
        // The inner block ends the painting before the image is moved into the result.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(image.rect()), QRectF(top_left, size));
    }
    return PlanOverlayRendering { std::move(image), top_left };
}
