#include "editor/items/item_picture.h"

#include "foundation/direct_paint_scope.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPaintDevice>
#include <QPixmap>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

// The factor k that takes a picture's scale and turn to the device's (device = k x picture), or 0
// when the two differ otherwise: another turn, a mirror, a shear.
double scale_between(qreal m11, qreal m12, qreal m21, qreal m22, const QTransform &device)
{
    const double kept = m11 * m22 - m12 * m21;
    const double wanted = device.m11() * device.m22() - device.m12() * device.m21();
    if (kept == 0.0 || wanted / kept <= 0.0)
        return 0.0;
    const double k = std::sqrt(wanted / kept);
    const double tolerance = 1e-9
        * std::max({ std::abs(device.m11()), std::abs(device.m12()), std::abs(device.m21()), std::abs(device.m22()) });
    const bool uniform = std::abs(device.m11() - k * m11) <= tolerance && std::abs(device.m12() - k * m12) <= tolerance
        && std::abs(device.m21() - k * m21) <= tolerance && std::abs(device.m22() - k * m22) <= tolerance;
    return uniform ? k : 0.0;
}

// A zoom in and back out lands a rounding away from the scale it left: the same scale.
bool same_scale(double k)
{
    return std::abs(k - 1.0) <= 1e-9;
}

} // namespace

ItemPicture::SettlingFrame *ItemPicture::SettlingFrame::open_ = nullptr;

ItemPicture::SettlingFrame::SettlingFrame(const QPaintDevice *device, double exact_budget_ms)
    : device_(device)
    , budget_ns_(qint64(std::max(0.0, exact_budget_ms) * 1e6))
    , outer_(open_)
{
    open_ = this;
}

ItemPicture::SettlingFrame::~SettlingFrame()
{
    open_ = outer_;
}

bool ItemPicture::SettlingFrame::may_draw_exact() const
{
    return budget_ns_ > 0 && (exact_count_ == 0 || spent_ns_ < budget_ns_);
}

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
    return picture.variant == variant && picture.hints == hints && picture.ratio == ratio
        && same_scale(scale_between(picture.m11, picture.m12, picture.m21, picture.m22, device));
}

bool ItemPicture::show(QPainter *painter, int variant)
{
    replacing_stand_in_ = false;
    if (pictures_.empty() || !painter->device() || DirectPaintScope::covers(painter->device()))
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
    SettlingFrame *frame = SettlingFrame::open_;
    if (!frame || frame->device_ != painter->device())
        return false;
    const std::optional<StandIn> stand_in = find_stand_in(device, ratio, hints, variant);
    if (!stand_in)
        return false;
    if (frame->may_draw_exact()) {
        replacing_stand_in_ = true;
        return false;
    }
    // Shrunk unsmoothed: the stand-in shows only while the zoom settles, and Qt's raster engine
    // copies a scaled picture directly only so (smoothed, through spans, about three times the
    // time: a zoom out's first frame copies some eighty marks that reach into view). Enlarged,
    // unsmoothed pixels would show as blocks.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    if (stand_in->shrunk)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setWorldTransform(stand_in->placed);
    painter->drawPixmap(QPointF(), stand_in->pixels);
    painter->setWorldTransform(device);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    frame->stand_ins_.push_back(stand_in->shown.toAlignedRect());
    return true;
}

bool ItemPicture::stands_in_plainly(QPainter *painter, const QRectF &bounds, int reach)
{
    SettlingFrame *frame = SettlingFrame::open_;
    if (replacing_stand_in_ || !frame || !painter->device() || frame->device_ != painter->device())
        return false;
    if (frame->may_draw_exact()) {
        // Drawn where the plain drawing could have stood in: it counts against the budget.
        replacing_stand_in_ = true;
        return false;
    }
    const QRect area
        = painter->worldTransform().mapRect(bounds).toAlignedRect().adjusted(-reach, -reach, reach, reach);
    frame->stand_ins_.push_back(area);
    return true;
}

std::optional<ItemPicture::StandIn> ItemPicture::find_stand_in(
    const QTransform &device, qreal ratio, QPainter::RenderHints hints, int variant)
{
    // The picture of the nearest scale looks the most like the exact one.
    std::optional<std::size_t> nearest;
    double nearest_k = 0.0;
    QPixmap pixels;
    for (std::size_t i = 0; i < pictures_.size();) {
        const Picture &picture = pictures_[i];
        const double k = picture.variant == variant && picture.hints == hints && picture.ratio == ratio
            ? scale_between(picture.m11, picture.m12, picture.m21, picture.m22, device)
            : 0.0;
        if (k == 0.0 || (nearest && std::abs(std::log(k)) >= std::abs(std::log(nearest_k)))) {
            ++i;
            continue;
        }
        QPixmap found;
        if (!QPixmapCache::find(picture.key, &found)) {
            // Only a picture before this one was chosen: the choice keeps its place.
            pictures_.erase(pictures_.begin() + std::ptrdiff_t(i));
            continue;
        }
        nearest = i;
        nearest_k = k;
        pixels = found;
        ++i;
    }
    if (!nearest)
        return std::nullopt;
    const Picture &picture = pictures_[*nearest];
    // The picture's pixels from where they stood about the item's origin to where the origin
    // stands now, scaled about it.
    const QPointF origin = device.map(QPointF());
    StandIn stand_in;
    stand_in.placed = QTransform::fromTranslate(
                          picture.offset.x() - picture.fraction.x(), picture.offset.y() - picture.fraction.y())
        * QTransform::fromScale(nearest_k, nearest_k) * QTransform::fromTranslate(origin.x(), origin.y());
    stand_in.shown = stand_in.placed.mapRect(QRectF(QPointF(), pixels.deviceIndependentSize()));
    stand_in.shrunk = nearest_k < 1.0;
    // As large as a drawing painted directly, a stand-in would cost more than the drawing.
    if (stand_in.shown.width() * stand_in.shown.height() * ratio * ratio > max_pixels_)
        return std::nullopt;
    stand_in.pixels = std::move(pixels);
    return stand_in;
}

void ItemPicture::draw_new(QPainter *painter, const QRectF &bounds, int reach, int variant, DrawCall draw)
{
    // An exact picture drawn where a stand-in could show counts against the settling frame's
    // budget. When it cannot be kept, the stand-ins go too: the frames that follow would
    // otherwise draw it again and again, and never settle.
    SettlingFrame *frame = std::exchange(replacing_stand_in_, false) ? SettlingFrame::open_ : nullptr;
    QElapsedTimer drawing;
    if (frame)
        drawing.start();
    bool kept_new = false;
    const auto charge = qScopeGuard([&] {
        if (!frame)
            return;
        frame->spent_ns_ += drawing.nsecsElapsed();
        ++frame->exact_count_;
        if (!kept_new)
            drop();
    });
    const QTransform device = painter->worldTransform();
    if (!device.isAffine() || !painter->device() || DirectPaintScope::covers(painter->device())) {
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
    const QPointF origin = device.map(QPointF());
    picture.offset = kept.topLeft() - device_pixel_of(origin);
    picture.fraction = origin - device_pixel_of(origin);
    pictures_.insert(pictures_.begin(), picture);
    kept_new = true;
    if (pictures_.size() > KEPT_PICTURES) {
        QPixmapCache::remove(pictures_.back().key);
        pictures_.pop_back();
    }
}
