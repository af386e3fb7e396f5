#include "annotator/items/item_drop_shadow.h"

#include "foundation/app_errors.h"
#include "foundation/direct_paint_scope.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

QT_BEGIN_NAMESPACE
// The pieces of Qt's own drop-shadow filter, exported by QtWidgets for its effects: the shadow
// is halved and blurred by the very same code, so it looks as the effect's did.
Q_WIDGETS_EXPORT QImage qt_halfScaled(const QImage &source);
Q_WIDGETS_EXPORT void qt_blurImage(QImage &blurImage, qreal radius, bool quality, int transposed = 0);
Q_WIDGETS_EXPORT void qt_blurImage(
    QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);
QT_END_NAMESPACE

namespace {

// Qt's filter works at half size from this radius on (its qt_blurImage).
constexpr double HALF_SIZE_RADIUS = 4.0;

// The device area the filter works on: the drawing and its moved copy, grown by the blur, less
// what lies further off the device than the shadow reaches. Empty when nothing can show.
QRect shadow_area(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style)
{
    const QRectF drawing = painter->worldTransform().mapRect(bounds);
    const double radius = style.blur_radius;
    QRect area
        = drawing.united(drawing.translated(style.offset).adjusted(-radius, -radius, radius, radius)).toAlignedRect();
    const QPaintDevice *target = painter->device();
    const int reach = style.reach();
    area &= QRect(0, 0, target->width(), target->height()).adjusted(-reach, -reach, reach, reach);
    return area;
}

// The drawing's silhouette over the area: what `draw` paints, moved by the offset, alpha only.
QImage silhouette_of(QPainter *painter, const QRect &area, const DropShadowStyle &style, DrawCall draw,
    QImage::Format format)
{
    const qreal ratio = painter->device()->devicePixelRatioF();
    QImage silhouette(area.size() * ratio, format);
    if (silhouette.isNull())
        return silhouette;
    silhouette.setDevicePixelRatio(ratio);
    silhouette.fill(0);
    QPainter shade(&silhouette);
    shade.setRenderHints(painter->renderHints());
    shade.setWorldTransform(painter->worldTransform()
        * QTransform::fromTranslate(style.offset.x() - area.left(), style.offset.y() - area.top()));
    draw(&shade);
    return silhouette;
}

ShadowPainter &installed_shadow_painter()
{
    static ShadowPainter painter = &paint_drop_shadow;
    return painter;
}

} // namespace

void set_shadow_painter(ShadowPainter painter)
{
    installed_shadow_painter() = painter ? painter : &paint_drop_shadow;
}

ShadowPainter shadow_painter()
{
    return installed_shadow_painter();
}

int DropShadowStyle::reach() const
{
    return int(std::ceil(blur_radius + std::max(std::abs(offset.x()), std::abs(offset.y())))) + 1;
}

namespace {

// A silhouette blurred by the filter's steps, ready to be laid: in the shadow's colour, its
// alpha included, at `scale` times its own size.
struct BlurredShadow
{
    QImage picture;
    double scale = 1.0;
};

// The filter's own steps, on that one channel: halved from its radius on, then blurred; then
// coloured at the blur's small size. Laid enlarged, a premultiplied picture takes the raster
// engine's fast smooth scaling, where one of alpha alone, or an opacity, took its slow path.
BlurredShadow blurred(const DropShadowStyle &style, QImage silhouette)
{
    const double radius = style.blur_radius;
    const qreal ratio = silhouette.devicePixelRatio();
    // Qt's one-channel blur takes the bytes as an indexed picture's (as a grey one's it would
    // read three bytes past each row).
    silhouette.reinterpretAsFormat(QImage::Format_Indexed8);
    BlurredShadow shadow;
    double blur = radius;
    if (radius >= HALF_SIZE_RADIUS && silhouette.width() >= 2 * radius && silhouette.height() >= 2 * radius) {
        silhouette = qt_halfScaled(silhouette);
        shadow.scale = 2.0;
        blur *= 0.5;
    }
    qt_blurImage(silhouette, blur, false);
    shadow.picture = QImage(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    if (shadow.picture.isNull())
        throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué."));
    shadow.picture.setDevicePixelRatio(ratio);
    const QRgb colour = style.color.rgb();
    const int colour_alpha = style.color.alpha();
    // The colour at each level of the silhouette's alpha, premultiplied.
    QRgb levels[256];
    for (int level = 0; level < 256; ++level)
        levels[level] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), (level * colour_alpha + 127) / 255));
    for (int y = 0; y < silhouette.height(); ++y) {
        const uchar *from = silhouette.constScanLine(y);
        auto *to = reinterpret_cast<QRgb *>(shadow.picture.scanLine(y));
        for (int x = 0; x < silhouette.width(); ++x)
            to[x] = levels[from[x]];
    }
    return shadow;
}

// Lays the blurred shadow over `area` (device pixels).
void lay_blurred(QPainter *painter, const QRect &area, const BlurredShadow &shadow)
{
    const qreal ratio = shadow.picture.devicePixelRatio();
    painter->save();
    painter->setWorldTransform(
        QTransform::fromScale(shadow.scale, shadow.scale) * QTransform::fromTranslate(area.left(), area.top()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRectF(QPointF(0, 0), QSizeF(shadow.picture.size()) / ratio), shadow.picture);
    painter->restore();
}

// Blurs the silhouette over `area` (device pixels) and lays it down in the shadow's colour.
void lay_shadow(QPainter *painter, const QRect &area, const DropShadowStyle &style, QImage silhouette)
{
    lay_blurred(painter, area, blurred(style, std::move(silhouette)));
}

// The alpha of `drawing` moved by whole pixels (dx, dy), as a silhouette of the same size.
QImage moved_alpha(const QImage &drawing, int dx, int dy)
{
    QImage silhouette(drawing.size(), QImage::Format_Alpha8);
    if (silhouette.isNull())
        return silhouette;
    silhouette.fill(0);
    const int width = drawing.width();
    const int first = std::max(0, dx);
    const int end = std::min(width, width + dx);
    for (int y = std::max(0, dy); y < std::min(drawing.height(), drawing.height() + dy); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(drawing.constScanLine(y - dy));
        uchar *to = silhouette.scanLine(y);
        for (int x = first; x < end; ++x)
            to[x] = uchar(qAlpha(from[x - dx]));
    }
    return silhouette;
}

} // namespace

void paint_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw)
{
    if (!painter || !painter->device() || bounds.isEmpty())
        return;
    const QRect area = shadow_area(painter, bounds, style);
    if (area.isEmpty())
        return;
    // Only the alpha of the drawing counts: a byte a pixel, where the effect took four and drew,
    // halved, blurred, enlarged and coloured a full picture before laying it down.
    QImage silhouette = silhouette_of(painter, area, style, draw, QImage::Format_Alpha8);
    if (silhouette.isNull())
        return;
    lay_shadow(painter, area, style, std::move(silhouette));
}

namespace {

// A drawing is laid over its shadow as one picture: the same pixels as drawn piece by piece only
// where nothing changes how its pieces blend (a group opacity, a clip, another mode) or where it
// lands (a fraction of a pixel of offset, a scaled device).
bool drawn_as_one_picture(const QPainter *painter, const QRectF &bounds, const DropShadowStyle *style)
{
    return !bounds.isEmpty() && painter->opacity() == 1.0 && !painter->hasClipping()
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->worldTransform().isAffine()
        && painter->device()->devicePixelRatioF() == 1.0
        && (!style || QPointF(style->offset.toPoint()) == style->offset);
}

// What `draw` paints over `area` (device pixels), alone in a picture of its own; null when the
// picture cannot be made.
QImage drawing_over(QPainter *painter, const QRect &area, DrawCall draw)
{
    QImage drawing(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (drawing.isNull())
        return drawing;
    drawing.fill(0);
    QPainter on_drawing(&drawing);
    on_drawing.setRenderHints(painter->renderHints());
    on_drawing.setFont(painter->font());
    on_drawing.setWorldTransform(painter->worldTransform() * QTransform::fromTranslate(-area.left(), -area.top()));
    draw(&on_drawing);
    return drawing;
}

void lay_drawing(QPainter *painter, QPoint at, const QImage &drawing)
{
    painter->save();
    painter->setWorldTransform(QTransform());
    // Whole pixels: smooth scaling would keep Qt's raster engine off its direct blend.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(at, drawing);
    painter->restore();
}

// The shadow made from the drawing's own alpha, moved.
BlurredShadow shadow_of_drawing(const DropShadowStyle &style, const QImage &drawing)
{
    const QPoint moved = style.offset.toPoint();
    QImage silhouette = moved_alpha(drawing, moved.x(), moved.y());
    if (silhouette.isNull())
        throw OutOfMemoryError(QStringLiteral("La création de QImage a échoué."));
    return blurred(style, std::move(silhouette));
}

// The device pixels a drawing without shadow covers within `bounds`, antialiased edges included.
QRect drawing_area(QPainter *painter, const QRectF &bounds)
{
    const QPaintDevice *target = painter->device();
    return painter->worldTransform().mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1)
        & QRect(0, 0, target->width(), target->height());
}

} // namespace

void paint_with_drop_shadow(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw)
{
    if (!painter || !painter->device())
        return;
    if (!drawn_as_one_picture(painter, bounds, &style)) {
        paint_drop_shadow(painter, bounds, style, draw);
        draw(painter);
        return;
    }
    const QRect area = shadow_area(painter, bounds, style);
    if (area.isEmpty())
        return;
    const QImage drawing = drawing_over(painter, area, draw);
    if (drawing.isNull()) {
        draw(painter);
        return;
    }
    lay_blurred(painter, area, shadow_of_drawing(style, drawing));
    lay_drawing(painter, area.topLeft(), drawing);
}

bool hand_over_layer(QPainter *painter, const QRectF &bounds, const DropShadowStyle *style, DrawCall draw, LayerSink &sink)
{
    if (!painter || !painter->device() || !drawn_as_one_picture(painter, bounds, style))
        return false;
    const QRect area = style ? shadow_area(painter, bounds, *style) : drawing_area(painter, bounds);
    if (area.isEmpty())
        return true;
    // A large area without a shadow (a zone over the whole photo) costs less drawn in place
    // than copied into a picture of its own.
    if (!style && qint64(area.width()) * area.height() > MAX_PLAIN_LAYER_PIXELS)
        return false;
    QImage drawing = drawing_over(painter, area, draw);
    if (drawing.isNull())
        return false;
    const qsizetype bytes = drawing.sizeInBytes();
    if (!style) {
        sink.defer(
            [at = area.topLeft(), drawing = std::move(drawing)] {
                return LayerSink::LayCall([at, drawing](QPainter &target) { lay_drawing(&target, at, drawing); });
            },
            bytes);
        return true;
    }
    // The blur is made on whichever worker is free; the laying waits for its turn.
    sink.defer(
        [area, style = *style, drawing = std::move(drawing)] {
            auto shadow = std::make_shared<const BlurredShadow>(shadow_of_drawing(style, drawing));
            return LayerSink::LayCall([area, drawing, shadow](QPainter &target) {
                lay_blurred(&target, area, *shadow);
                lay_drawing(&target, area.topLeft(), drawing);
            });
        },
        bytes);
    return true;
}

void paint_drop_shadow_as_effect(QPainter *painter, const QRectF &bounds, const DropShadowStyle &style, DrawCall draw)
{
    if (!painter || !painter->device() || bounds.isEmpty())
        return;
    const QRect area = shadow_area(painter, bounds, style);
    if (area.isEmpty())
        return;
    QImage silhouette = silhouette_of(painter, area, style, draw, QImage::Format_ARGB32_Premultiplied);
    const qreal ratio = silhouette.devicePixelRatio();
    QImage blurred(silhouette.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(ratio);
    blurred.fill(0);
    {
        QPainter blur(&blurred);
        qt_blurImage(&blur, silhouette, style.blur_radius, false, true);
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
