#include "annotator/items/item_drop_shadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

QT_BEGIN_NAMESPACE
// The blur of Qt's own drop-shadow filter, exported by QtWidgets for its effects: the shadow is
// blurred by the very same code, so it looks as the effect's did.
Q_WIDGETS_EXPORT void qt_blurImage(
    QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);
QT_END_NAMESPACE

int DropShadowStyle::reach() const
{
    return int(std::ceil(blur_radius + std::max(std::abs(offset.x()), std::abs(offset.y())))) + 1;
}

void paint_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw)
{
    if (!painter || !painter->device() || bounds.isEmpty())
        return;
    const QTransform device = painter->worldTransform();
    // The area the effect's filter works on: the drawing and its moved copy, grown by the blur.
    const QRectF drawing = device.mapRect(bounds);
    const double radius = style.blur_radius;
    QRect area
        = drawing.united(drawing.translated(style.offset).adjusted(-radius, -radius, radius, radius)).toAlignedRect();
    // What lies further off the device than the shadow reaches cannot show.
    const QPaintDevice *target = painter->device();
    const int reach = style.reach();
    area &= QRect(0, 0, target->width(), target->height()).adjusted(-reach, -reach, reach, reach);
    if (area.isEmpty())
        return;

    const qreal ratio = target->devicePixelRatioF();
    QImage silhouette(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    silhouette.setDevicePixelRatio(ratio);
    silhouette.fill(0);
    {
        QPainter shade(&silhouette);
        shade.setRenderHints(painter->renderHints());
        shade.setWorldTransform(
            device * QTransform::fromTranslate(style.offset.x() - area.left(), style.offset.y() - area.top()));
        draw(&shade);
    }
    QImage blurred(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(ratio);
    blurred.fill(0);
    {
        QPainter blur(&blurred);
        qt_blurImage(&blur, silhouette, radius, false, true);
    }
    {
        QPainter colour(&blurred);
        colour.setCompositionMode(QPainter::CompositionMode_SourceIn);
        colour.fillRect(blurred.rect(), style.color);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(area.topLeft(), blurred);
    painter->restore();
}
