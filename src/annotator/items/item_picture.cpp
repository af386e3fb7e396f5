#include "annotator/items/item_picture.h"

#include <QImage>
#include <QPaintDevice>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

void ensure_pixmap_cache_room()
{
    if (QPixmapCache::cacheLimit() < ItemPicture::PIXMAP_CACHE_KB)
        QPixmapCache::setCacheLimit(ItemPicture::PIXMAP_CACHE_KB);
}

QPoint device_pixel_of(const QPointF &point)
{
    return QPoint(int(std::floor(point.x())), int(std::floor(point.y())));
}

// Copies the picture at whole device pixels, as Qt's own item cache does. Smooth scaling, which
// a copy at scale 1 does not need, would keep Qt's raster engine off its direct blend (it then
// goes through spans and threads, several times slower per picture).
void copy_picture(QPainter *painter, const QTransform &device, const QPoint &top_left, const QPixmap &pixels)
{
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setWorldTransform(QTransform());
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(top_left, pixels);
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setWorldTransform(device);
}

// Below this opacity (of 255) a pixel darkens the photo by under 1.5 %: the far tail of a blurred
// shadow, which reaches several pixels further than the shadow shows.
constexpr int FAINT_ALPHA = 4;

bool faint(QRgb pixel)
{
    return qAlpha(pixel) < FAINT_ALPHA;
}

// The smallest rectangle holding every pixel that is not faint; empty for none. Marks fill
// little of their bounds (room for handles, arrows across), and every frame pays for every
// pixel of the picture.
QRect drawn_part(const QImage &image)
{
    int left = image.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && faint(line[first]))
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (faint(line[last]))
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

ItemPicture::~ItemPicture()
{
    drop();
}

void ItemPicture::drop()
{
    for (Picture &picture : pictures_)
        QPixmapCache::remove(picture.key);
    pictures_.clear();
}

bool ItemPicture::matches(
    const Picture &picture, const QTransform &device, qreal ratio, QPainter::RenderHints hints, int variant) const
{
    return picture.variant == variant && picture.hints == hints && picture.ratio == ratio && picture.m11 == device.m11()
        && picture.m12 == device.m12() && picture.m21 == device.m21() && picture.m22 == device.m22();
}

bool ItemPicture::show(QPainter *painter, int variant)
{
    if (pictures_.empty() || !painter->device())
        return false;
    const QTransform device = painter->worldTransform();
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QPainter::RenderHints hints = painter->renderHints();
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
        if (!matches(*it, device, ratio, hints, variant))
            continue;
        QPixmap pixels;
        if (!QPixmapCache::find(it->key, &pixels)) {
            pictures_.erase(it);
            return false;
        }
        std::rotate(pictures_.begin(), it, it + 1);
        copy_picture(painter, device, device_pixel_of(device.map(QPointF())) + pictures_.front().offset, pixels);
        return true;
    }
    return false;
}

void ItemPicture::draw_new(QPainter *painter, const QRectF &bounds, int reach, int variant, DrawCall draw)
{
    const QTransform device = painter->worldTransform();
    if (!device.isAffine() || !painter->device()) {
        draw(painter);
        return;
    }
    const QRect area = device.mapRect(bounds).toAlignedRect().adjusted(-reach, -reach, reach, reach);
    if (area.isEmpty())
        return;
    const qreal ratio = painter->device()->devicePixelRatioF();
    if (qint64(area.width()) * area.height() * ratio * ratio > max_pixels_) {
        draw(painter);
        return;
    }
    const QPainter::RenderHints hints = painter->renderHints();
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter picture_painter(&image);
        picture_painter.setRenderHints(hints);
        picture_painter.setWorldTransform(device * QTransform::fromTranslate(-area.left(), -area.top()));
        draw(&picture_painter);
    }
    ++drawn_count_;
    QRect kept = area;
    if (ratio == 1.0) {
        const QRect drawn = drawn_part(image);
        if (drawn.isEmpty())
            return;
        if (drawn.size() != image.size())
            image = image.copy(drawn);
        kept = drawn.translated(area.topLeft());
    }
    const QPixmap pixels = QPixmap::fromImage(std::move(image));
    copy_picture(painter, device, kept.topLeft(), pixels);

    ensure_pixmap_cache_room();
    Picture picture;
    picture.key = QPixmapCache::insert(pixels);
    picture.m11 = device.m11();
    picture.m12 = device.m12();
    picture.m21 = device.m21();
    picture.m22 = device.m22();
    picture.ratio = ratio;
    picture.hints = hints;
    picture.variant = variant;
    picture.offset = kept.topLeft() - device_pixel_of(device.map(QPointF()));
    pictures_.insert(pictures_.begin(), picture);
    if (pictures_.size() > KEPT_PICTURES) {
        QPixmapCache::remove(pictures_.back().key);
        pictures_.pop_back();
    }
}
