#include "project/background_renderer.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/image_cache_manager.h"
#include "project/project_manager.h"

#include <QImageReader>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace background_image {

namespace {

// Backgrounds up to 10000 x 10000 RGBA need 400 MB; Qt's own default refuses them.
constexpr int DECODER_ALLOCATION_LIMIT_MB = 1024;

void ensure_decoder_allocation_limit()
{
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < DECODER_ALLOCATION_LIMIT_MB)
        QImageReader::setAllocationLimit(DECODER_ALLOCATION_LIMIT_MB);
}

std::uint8_t clip_to_byte(double value)
{
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

std::array<std::uint8_t, 256> scale_table(double factor)
{
    std::array<std::uint8_t, 256> table {};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = clip_to_byte(v * factor);
    return table;
}

std::array<std::uint8_t, 256> contrast_table(int mean, double factor)
{
    std::array<std::uint8_t, 256> table {};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = clip_to_byte(mean + factor * (v - mean));
    return table;
}

// The luma of the image library's grey conversion, rounded.
inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return std::uint8_t((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

// Runs `work(first_row, end_row)` over bands of rows, in parallel for large images. Every band
// writes only its own rows.
template <class Work> void for_each_band(int height, qint64 pixels, Work work)
{
    constexpr qint64 PARALLEL_FROM_PIXELS = 1 << 20;
    const int bands = pixels < PARALLEL_FROM_PIXELS ? 1 : std::min(height, 64);
    if (bands <= 1) {
        work(0, 0, height);
        return;
    }
    std::vector<int> indices(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i)
        indices[size_t(i)] = i;
    QtConcurrent::blockingMap(indices, [&](int band) {
        const int first = int(qint64(height) * band / bands);
        const int end = int(qint64(height) * (band + 1) / bands);
        work(band, first, end);
    });
}

} // namespace

QSize fitted_size(QSize source, QSize maximum)
{
    const qint64 w = source.width();
    const qint64 h = source.height();
    if (w <= maximum.width() && h <= maximum.height())
        return source;
    // ratio = min(max_w / w, max_h / h), in exact integer arithmetic so that the limiting side
    // lands exactly on the maximum and the other is truncated, never one short by rounding.
    const bool width_limits = qint64(maximum.width()) * h <= qint64(maximum.height()) * w;
    qint64 new_w;
    qint64 new_h;
    if (width_limits) {
        new_w = maximum.width();
        new_h = h * maximum.width() / w;
    } else {
        new_h = maximum.height();
        new_w = w * maximum.height() / h;
    }
    return QSize(int(std::max<qint64>(new_w, 1)), int(std::max<qint64>(new_h, 1)));
}

QString mode_name(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA64:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
        return QStringLiteral("RGBA");
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return QStringLiteral("L");
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return QStringLiteral("1");
    case QImage::Format_Indexed8:
        return QStringLiteral("P");
    case QImage::Format_Alpha8:
        return QStringLiteral("LA");
    case QImage::Format_Invalid:
        return QString();
    default:
        return image.hasAlphaChannel() ? QStringLiteral("RGBA") : QStringLiteral("RGB");
    }
}

QImage to_rgba(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_RGBA8888)
        return image;
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (!rgba.isNull())
        return rgba;
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage lanczos_resize(const QImage &image, QSize size)
{
    QImage source = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull())
        throw std::bad_alloc();
    if (source.size() == size)
        return source;
    QImage target(size, QImage::Format_RGBA8888);
    if (target.isNull())
        throw std::bad_alloc();
    // Full chroma on both sides: the scaler would otherwise halve the colour resolution.
    const int flags = SWS_LANCZOS | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;
    SwsContext *context = sws_getContext(source.width(), source.height(), AV_PIX_FMT_RGBA, size.width(), size.height(),
        AV_PIX_FMT_RGBA, flags, nullptr, nullptr, nullptr);
    if (!context) {
        // Sizes the scaler refuses (extreme proportions); Qt's smoothing still gives a picture.
        logger().warning(QStringLiteral("Rééchantillonnage Lanczos impossible pour %1x%2, lissage standard utilisé")
                             .arg(source.width())
                             .arg(source.height()));
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGBA8888);
    }
    const std::uint8_t *source_planes[4] = { source.constBits(), nullptr, nullptr, nullptr };
    const int source_strides[4] = { int(source.bytesPerLine()), 0, 0, 0 };
    std::uint8_t *target_planes[4] = { target.bits(), nullptr, nullptr, nullptr };
    const int target_strides[4] = { int(target.bytesPerLine()), 0, 0, 0 };
    const int rows
        = sws_scale(context, source_planes, source_strides, 0, source.height(), target_planes, target_strides);
    sws_freeContext(context);
    if (rows <= 0)
        throw std::runtime_error("le rééchantillonnage de l'image a échoué");
    return target;
}

QImage fit_image(const QImage &image, std::optional<QSize> maximum)
{
    if (!maximum || image.isNull())
        return image;
    const QSize size = fitted_size(image.size(), *maximum);
    if (size == image.size())
        return image;
    QImage fitted = lanczos_resize(image, size);
    logger().info(QStringLiteral("Image redimensionnée de %1x%2 à %3x%4")
                      .arg(image.width())
                      .arg(image.height())
                      .arg(size.width())
                      .arg(size.height()));
    return fitted;
}

std::optional<qint64> source_pixel_count(const ImageSource &source)
{
    if (const auto *image = std::get_if<QImage>(&source)) {
        if (image->isNull())
            return std::nullopt;
        return qint64(image->width()) * image->height();
    }
    if (const auto *path = std::get_if<QString>(&source)) {
        QImageReader reader(*path);
        const QSize size = reader.size();
        if (!size.isValid())
            return std::nullopt;
        return qint64(size.width()) * size.height();
    }
    return std::nullopt;
}

QImage decode_for_fit(
    const QString &path, std::optional<QSize> maximum, ImageOrientation orientation, bool keep_decoded_format)
{
    ensure_decoder_allocation_limit();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    image_reading::apply_orientation(reader, orientation);
    // The reduced decode happens before the turn: the fit is taken on the stored sides.
    const QSize size = reader.size();
    const QSize shown = image_reading::read_size(reader, orientation);
    if (maximum && size.isValid() && (shown.width() > maximum->width() || shown.height() > maximum->height())
        && reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The JPEG decoder produces an eighth, quarter or half directly from the coded data.
        const QSize target = shown == size ? fitted_size(size, *maximum) : fitted_size(shown, *maximum).transposed();
        for (int divisor : { 8, 4, 2 }) {
            const QSize reduced(size.width() / divisor, size.height() / divisor);
            if (size.width() % divisor == 0 && size.height() % divisor == 0 && reduced.width() >= target.width()
                && reduced.height() >= target.height()) {
                reader.setScaledSize(reduced);
                break;
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    // Decoders hand back 32-bit "RGB32"; its in-place swap to RGBA avoids a second buffer.
    if (!keep_decoded_format && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32))
        image.convertTo(QImage::Format_RGBA8888);
    return image;
}

QImage decode_and_fit(const QString &path, std::optional<QSize> maximum, ImageOrientation orientation)
{
    return fit_image(decode_for_fit(path, maximum, orientation), maximum);
}

QImage apply_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments)
{
    const bool grey = adjustments.grayscale;
    const bool bright = adjustments.brightness != 1.0;
    const bool contrast = adjustments.contrast != 1.0;
    QImage source = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull() && !image.isNull())
        throw std::bad_alloc();
    if (source.isNull() || (!grey && !bright && !contrast))
        return source;

    const int width = source.width();
    const int height = source.height();
    const qint64 pixels = qint64(width) * height;
    const auto brightness_table = scale_table(bright ? adjustments.brightness : 1.0);

    // The contrast pivots on the mean luma of the brightened image, known before any write.
    int mean = 0;
    if (contrast) {
        std::vector<std::array<qint64, 3>> sums(64, { 0, 0, 0 });
        for_each_band(height, pixels, [&](int band, int first, int end) {
            qint64 r = 0, g = 0, b = 0;
            for (int y = first; y < end; ++y) {
                const std::uint8_t *p = source.constScanLine(y);
                if (grey) {
                    for (int x = 0; x < width; ++x, p += 4)
                        r += brightness_table[luma(p[0], p[1], p[2])];
                } else {
                    for (int x = 0; x < width; ++x, p += 4) {
                        r += brightness_table[p[0]];
                        g += brightness_table[p[1]];
                        b += brightness_table[p[2]];
                    }
                }
            }
            sums[size_t(band)] = { r, g, b };
        });
        qint64 r = 0, g = 0, b = 0;
        for (const auto &s : sums) {
            r += s[0];
            g += s[1];
            b += s[2];
        }
        const double n = double(std::max<qint64>(pixels, 1));
        mean = grey ? int(std::lround(r / n)) : int(std::lround((0.299 * r + 0.587 * g + 0.114 * b) / n));
    }

    // One table for brightness then contrast.
    std::array<std::uint8_t, 256> table {};
    const auto contrast_part = contrast_table(mean, contrast ? adjustments.contrast : 1.0);
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = contrast ? contrast_part[brightness_table[size_t(v)]] : brightness_table[size_t(v)];

    QImage result(source.size(), QImage::Format_RGBA8888);
    if (result.isNull())
        throw std::bad_alloc();
    for_each_band(height, pixels, [&](int, int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t *p = source.constScanLine(y);
            std::uint8_t *q = result.scanLine(y);
            if (grey) {
                // Opaque grey: the transparency is given up, as a grey conversion does.
                for (int x = 0; x < width; ++x, p += 4, q += 4) {
                    const std::uint8_t v = table[luma(p[0], p[1], p[2])];
                    q[0] = v;
                    q[1] = v;
                    q[2] = v;
                    q[3] = 255;
                }
            } else {
                for (int x = 0; x < width; ++x, p += 4, q += 4) {
                    q[0] = table[p[0]];
                    q[1] = table[p[1]];
                    q[2] = table[p[2]];
                    q[3] = p[3];
                }
            }
        }
    });
    return result;
}

} // namespace background_image

BackgroundRenderer::BackgroundRenderer(ProjectManager *pm, QWidget *main_window)
    : pm_(pm)
    , main_window_(main_window)
{ }

QImage BackgroundRenderer::load_background_image(const ImageSource &source, QSize maximum) const
{
    QImage picture = load_background_picture(source, maximum);
    // A decoded file is the only holder of its pixels: the swap to RGBA needs no second buffer.
    if (picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32)
        picture.convertTo(QImage::Format_RGBA8888);
    return background_image::to_rgba(picture);
}

QImage BackgroundRenderer::load_background_picture(const ImageSource &source, QSize maximum) const
{
    try {
        QImage image;
        if (const auto *path = std::get_if<QString>(&source)) {
            const std::optional<qint64> pixels = background_image::source_pixel_count(source);
            if (pixels && *pixels > LAZY_LOAD_THRESHOLD) {
                logger().info(
                    QStringLiteral("Image très grande détectée (%1 px), utilisation du lazy loading").arg(*pixels));
                return {};
            }
            image = background_image::fit_image(
                background_image::decode_for_fit(*path, maximum, orientation_of(source), true), maximum);
        } else if (const auto *memory = std::get_if<QImage>(&source)) {
            if (memory->isNull())
                throw std::runtime_error("image vide");
            image = background_image::fit_image(*memory, maximum);
        } else {
            return {};
        }
        return image;
    } catch (const std::bad_alloc &) {
        logger().error(QStringLiteral("Erreur lors du chargement de l'image: mémoire insuffisante"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors du chargement de l'image: %1").arg(QString::fromUtf8(e.what())));
    }
    return {};
}

QImage BackgroundRenderer::apply_image_adjustments(
    const QImage &image, const ImageAdjustmentSettings &adjustments) const
{
    return background_image::apply_adjustments(image, adjustments);
}

QPixmap BackgroundRenderer::get_background_pixmap(
    const ImageSource &source, std::optional<ImageAdjustmentSettings> adjustments) const
{
    const QImage image = load_background_image(source);
    if (image.isNull())
        return {};
    const ImageAdjustmentSettings settings
        = adjustments ? *adjustments : (pm_ ? pm_->image_adjustment_settings() : ImageAdjustmentSettings {});
    return ImageCacheManager::get_instance().get_adjusted_pixmap(
        image, settings, [&] { return apply_image_adjustments(image, settings); });
}

ImageOrientation BackgroundRenderer::orientation_of(const ImageSource &source) const
{
    const auto *path = std::get_if<QString>(&source);
    if (path && pm_)
        return pm_->image_orientation(*path);
    return path ? ImageOrientation::AsStored : ImageOrientation::Upright;
}

bool BackgroundRenderer::should_use_lazy_loading(const ImageSource &source) const
{
    try {
        const std::optional<qint64> pixels = background_image::source_pixel_count(source);
        return pixels && *pixels > LAZY_LOAD_THRESHOLD;
    } catch (...) {
        return false;
    }
}
