/*
 * Turns a background source, a file path or a picture in memory, into an image that fits a maximum
 * size, and applies brightness, contrast and grey to it. Loading a file takes two steps:
 * decode_for_fit decodes it, at a reduced size where that still covers the target, then fit_image
 * resamples to the exact size. Decoding and resampling report failures by exceptions; load_fitted
 * catches and logs them, so users of the loaders test for a null image. Adjustments go through
 * lookup tables over bands of rows, and the last histograms are kept between calls under a mutex.
 */
#include "project/background_renderer.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "project/image_cache_manager.h"
#include "project/image_limits.h"
#include "project/project_manager.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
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

// Only ever raises the limit. Zero means "no limit" to Qt, so it is left as it is.
void ensure_decoder_allocation_limit()
{
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < DECODER_ALLOCATION_LIMIT_MB)
        QImageReader::setAllocationLimit(DECODER_ALLOCATION_LIMIT_MB);
}

// Rounds before clamping; the bounds are longs because std::clamp needs all its arguments of the
// type lround returns.
std::uint8_t clip_to_byte(double value)
{
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

// Brightness as a lookup: with factor 1.5, 100 becomes 150 and 200 becomes 255, clipped from 300.
std::array<std::uint8_t, 256> scale_table(double factor)
{
    std::array<std::uint8_t, 256> table {};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = clip_to_byte(v * factor);
    return table;
}

// Moves values away from the mean, or towards it for a factor below 1: with mean 100 and factor 2,
// 150 becomes 200 and 40 becomes 0, clipped from -20.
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
    // The weights add up to 1000, so white gives 255500 / 1000 = 255 and the result fits a byte.
    // The 500 makes the truncating division round.
    return std::uint8_t((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

// Runs `work(first_row, end_row)` over bands of rows, in parallel for large images. Every band
// writes only its own rows.
template <class Work> void for_each_band(int height, qint64 pixels, Work work)
{
    constexpr qint64 PARALLEL_FROM_PIXELS = 1 << 20;
    // The cap of 64 is also the size of the per-band array in histograms_of; raising it here alone
    // would make that code write past its end.
    const int bands = pixels < PARALLEL_FROM_PIXELS ? 1 : std::min(height, 64);
    if (bands <= 1) {
        // Work receives the band number before the two rows, for callers that keep one result per
        // band.
        work(0, 0, height);
        return;
    }
    std::vector<int> indices(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i)
        indices[size_t(i)] = i;
    // Blocks until the last band is done, which is what lets the lambdas capture the caller's
    // locals by reference.
    QtConcurrent::blockingMap(indices, [&](int band) {
        // Multiplying before dividing makes each band start where the one before ended: 1000 rows
        // in 64 bands give 0 to 15, then 15 to 31, and the last ends at 1000. The 64-bit product
        // cannot overflow for an int height.
        const int first = int(qint64(height) * band / bands);
        const int end = int(qint64(height) * (band + 1) / bands);
        work(band, first, end);
    });
}

// The scaler's name for a Qt layout it can read and write as it is; `padding` for the unused
// byte of 32-bit RGB.
struct ScalerLayout
{
    AVPixelFormat format;
    bool padding;
};

// Qt defines the 32-bit RGB formats as native integers 0xAARRGGBB, so their byte order in memory
// depends on the machine, while RGBA8888 is fixed byte by byte. An empty answer tells
// lanczos_resize to convert first.
std::optional<ScalerLayout> scaler_layout(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888:
        return ScalerLayout { AV_PIX_FMT_RGBA, false };
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    case QImage::Format_RGB32:
        return ScalerLayout { AV_PIX_FMT_BGR0, true };
    case QImage::Format_ARGB32:
        return ScalerLayout { AV_PIX_FMT_BGRA, false };
#else
    case QImage::Format_RGB32:
        return ScalerLayout { AV_PIX_FMT_0RGB, true };
    case QImage::Format_ARGB32:
        return ScalerLayout { AV_PIX_FMT_ARGB, false };
#endif
    default:
        return std::nullopt;
    }
}

// Byte offsets of red, green, blue and alpha in a pixel of the 32-bit layouts the adjustments
// work in directly.
struct Channels
{
    int r, g, b, a;
};

// Premultiplied formats are left out on purpose: the tables work on straight colour values, so
// apply_adjustments has to convert such images first. For RGB32, the alpha offset is that of the
// unused byte.
std::optional<Channels> channels_of(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888:
        return Channels { 0, 1, 2, 3 };
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        return Channels { 2, 1, 0, 3 };
#else
        return Channels { 1, 2, 3, 0 };
#endif
    default:
        return std::nullopt;
    }
}

// Every pixel of a straight-alpha 32-bit image at full alpha.
bool fully_opaque(const QImage &image)
{
    // A layout without known offsets answers false, which here means "not established" and not
    // "has transparency".
    const std::optional<Channels> channels = channels_of(image.format());
    if (!channels)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y) + channels->a;
        for (int x = 0; x < image.width(); ++x, p += 4) {
            if (*p != 255)
                return false;
        }
    }
    return true;
}

// How many pixels of an image have each value, per colour channel, and per luma when asked.
struct Histograms
{
    // The cache key and the pixel address together tell which image the counts belong to; both
    // must match before they are used again.
    qint64 key = 0;
    const uchar *bits = nullptr;
    bool has_luma = false;
    std::array<qint64, 256> red {}, green {}, blue {}, luma {};
};

// The histograms of the image last asked for, which the next moves of a slider ask for again.
Histograms histograms_of(const QImage &image, const Channels &c, bool with_luma)
{
    // The mutex covers the lookup and the store but not the counting, so a long count blocks
    // nobody. Two threads may then count the same image, and the later one simply replaces the
    // entry.
    static QMutex mutex;
    static Histograms last;
    {
        const QMutexLocker lock(&mutex);
        // Counts that include luma also serve a request without it, but not the other way round.
        // The result is returned as a copy made under the lock.
        if (last.key == image.cacheKey() && last.bits == image.constBits() && (last.has_luma || !with_luma))
            return last;
    }
    const int width = image.width();
    const int height = image.height();
    const qint64 pixels = qint64(width) * height;
    // One set of counters per band, so that the threads need no locking; sets no band used stay at
    // zero and add nothing to the sum below.
    std::vector<Histograms> bands(64);
    for_each_band(height, pixels, [&](int band, int first, int end) {
        Histograms &h = bands[size_t(band)];
        for (int y = first; y < end; ++y) {
            const std::uint8_t *p = image.constScanLine(y);
            for (int x = 0; x < width; ++x, p += 4) {
                ++h.red[p[c.r]];
                ++h.green[p[c.g]];
                ++h.blue[p[c.b]];
                if (with_luma)
                    ++h.luma[luma(p[c.r], p[c.g], p[c.b])];
            }
        }
    });
    Histograms total;
    total.key = image.cacheKey();
    total.bits = image.constBits();
    total.has_luma = with_luma;
    for (const Histograms &h : bands) {
        for (int v = 0; v < 256; ++v) {
            total.red[size_t(v)] += h.red[size_t(v)];
            total.green[size_t(v)] += h.green[size_t(v)];
            total.blue[size_t(v)] += h.blue[size_t(v)];
            total.luma[size_t(v)] += h.luma[size_t(v)];
        }
    }
    const QMutexLocker lock(&mutex);
    last = total;
    return total;
}

} // namespace

// Keeps the proportions and never enlarges: 4000 x 3000 into 1000 x 1000 gives 1000 x 750, and a
// source that already fits comes back unchanged.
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
    // An extreme shape may truncate to zero: 5000 x 2 into 1000 x 1000 gives a height of 2 * 1000
    // / 5000 = 0, raised to 1 so that the image stays valid.
    return QSize(int(std::max<qint64>(new_w, 1)), int(std::max<qint64>(new_h, 1)));
}

// Several layouts share a name, so it says nothing about depth, byte order or premultiplication:
// 16-bit grey is "L" like 8-bit grey. An invalid image gives an empty name.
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

// The result is not certain to be RGBA. When the four-byte buffer cannot be allocated, the picture
// is tried in three bytes per pixel, without transparency, and if that fails too the result is
// null.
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

// Gives an opaque picture as RGB32, so that later drawing has no alpha to blend, and keeps an
// alpha format where some pixel needs it. Taken by value: a caller that moves its picture in lets
// convertTo reuse the buffer.
QImage working_picture(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_ARGB32:
    case QImage::Format_RGBA8888:
        if (!fully_opaque(image))
            return image;
        image.convertTo(QImage::Format_RGB32);
        return image;
    default:
        break;
    }
    QImage converted = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // An alpha channel in the format does not prove any transparency, so the converted pixels are
    // checked before the channel is dropped.
    if (converted.format() == QImage::Format_ARGB32 && fully_opaque(converted))
        converted.convertTo(QImage::Format_RGB32);
    return converted;
}

// Throws std::bad_alloc when memory runs out and std::runtime_error when the scaler fails. The
// result has the source's layout if the scaler knows it, else RGBA8888, even when the size is
// already right and nothing is resampled.
QImage lanczos_resize(const QImage &image, QSize size)
{
    const std::optional<ScalerLayout> own = scaler_layout(image.format());
    QImage source = own ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull())
        throw std::bad_alloc();
    const ScalerLayout layout = own ? *own : *scaler_layout(QImage::Format_RGBA8888);
    if (source.size() == size)
        return source;
    QImage target(size, source.format());
    if (target.isNull())
        throw std::bad_alloc();
    // Full chroma on both sides: the scaler would otherwise halve the colour resolution.
    const int flags = SWS_LANCZOS | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;
    SwsContext *context = sws_getContext(source.width(), source.height(), layout.format, size.width(), size.height(),
        layout.format, flags, nullptr, nullptr, nullptr);
    if (!context) {
        // Sizes the scaler refuses (extreme proportions); Qt's smoothing still gives a picture.
        logger().warning(QStringLiteral("Rééchantillonnage Lanczos impossible pour %1x%2, lissage standard utilisé")
                             .arg(source.width())
                             .arg(source.height()));
        // Qt's smooth scaling may return another layout, so the picture is brought back to the one
        // the normal path gives.
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(source.format());
    }
    // These layouts are packed: all channels lie in the first plane and the other three stay
    // empty. Strides come from bytesPerLine, because rows may be padded.
    const std::uint8_t *source_planes[4] = { source.constBits(), nullptr, nullptr, nullptr };
    const int source_strides[4] = { int(source.bytesPerLine()), 0, 0, 0 };
    std::uint8_t *target_planes[4] = { target.bits(), nullptr, nullptr, nullptr };
    const int target_strides[4] = { int(target.bytesPerLine()), 0, 0, 0 };
    const int rows
        = sws_scale(context, source_planes, source_strides, 0, source.height(), target_planes, target_strides);
    // Freed before the result is tested, so that the throw below does not leak the context.
    sws_freeContext(context);
    if (rows <= 0)
        throw std::runtime_error("le rééchantillonnage de l'image a échoué");
    if (layout.padding) {
        // The scaler leaves the unused byte of 32-bit RGB as it likes; Qt wants it at 0xFF.
        for (int y = 0; y < target.height(); ++y) {
            // Read as a native integer, the unused byte is the top one on either byte order, so
            // one mask serves both layouts.
            auto *pixel = reinterpret_cast<QRgb *>(target.scanLine(y));
            for (int x = 0; x < target.width(); ++x)
                pixel[x] |= 0xff000000u;
        }
    }
    return target;
}

// Without a maximum, for a null image or for one that already fits, the same image comes back with
// its pixels shared and its format untouched.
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
        // The reader takes the size from the file's header, so a huge picture is measured without
        // being decoded.
        QImageReader reader(*path);
        const QSize size = reader.size();
        if (!size.isValid())
            return std::nullopt;
        // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than an int holds.
        return qint64(size.width()) * size.height();
    }
    return std::nullopt;
}

// The result may still be larger than the maximum: a reduced decode is chosen to cover the fitted
// size, and fit_image does the rest. Failures are thrown as std::runtime_error. Progress is
// reported by the JPEG decoder's branch alone.
QImage decode_for_fit(const PhotoFile &photo, std::optional<QSize> maximum, ImageOrientation orientation,
    bool keep_decoded_format, const jpeg_decoder::Progress &progress)
{
    if (const std::optional<jpeg_decoder::Header> &header = photo.jpeg) {
        // Tag 1 is the EXIF value for "no turn"; it makes the shown size equal the stored one when
        // the picture is wanted as stored.
        const int tag = orientation == ImageOrientation::Upright ? header->orientation : 1;
        const QSize shown = jpeg_decoder::turned_size(header->stored, tag);
        jpeg_decoder::Request request;
        request.orientation = tag;
        request.format = keep_decoded_format ? QImage::Format_RGB32 : QImage::Format_RGBA8888;
        request.progress = progress;
        if (maximum && (shown.width() > maximum->width() || shown.height() > maximum->height())) {
            // The inverse DCT gives an eighth, quarter or half directly from the coded data.
            const QSize target = fitted_size(shown, *maximum);
            // Smallest scale first, so the first that covers the target costs least. For 8000 x
            // 6000 into 1500 x 1500 the target is 1500 x 1125: one eighth gives 1000 x 750, too
            // small, and two eighths give 2000 x 1500, taken. If none covers it, the request keeps
            // its default scale.
            for (int eighths : { 1, 2, 4 }) {
                const QSize reduced
                    = jpeg_decoder::turned_size(jpeg_decoder::scaled_size(header->stored, eighths), tag);
                if (reduced.width() >= target.width() && reduced.height() >= target.height()) {
                    request.eighths = eighths;
                    break;
                }
            }
        }
        QString error;
        QImage image = jpeg_decoder::decode(photo.bytes, request, &error);
        if (image.isNull())
            throw std::runtime_error(error.toStdString());
        return image;
    }

    // Other formats, and JPEG colour layouts the decoder leaves to Qt; their declared size was
    // checked when the file was read.
    ensure_decoder_allocation_limit();
    // QBuffer wants a pointer to a non-const array. The copy shares its data with the photo and
    // must outlive the buffer and the reader.
    QByteArray bytes = photo.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    image_reading::apply_orientation(reader, orientation);
    // The reduced decode happens before the turn: the fit is taken on the stored sides.
    const QSize size = reader.size();
    const QSize shown = image_reading::read_size(reader, orientation);
    if (maximum && size.isValid() && (shown.width() > maximum->width() || shown.height() > maximum->height())
        && reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The reader scales before it turns, so a target found on the shown sides is swapped back.
        // Stored 4000 x 3000, shown 3000 x 4000, into 1000 x 1000: the fit is 750 x 1000, hence
        // 1000 x 750 on the stored sides.
        const QSize target = shown == size ? fitted_size(size, *maximum) : fitted_size(shown, *maximum).transposed();
        // Strongest reduction first. Both sides must divide exactly, which keeps the proportions
        // unchanged; a width of 4001 is therefore decoded in full.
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
    if (keep_decoded_format)
        return working_picture(std::move(image));
    // Decoders hand back 32-bit "RGB32"; its in-place swap to RGBA avoids a second buffer.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGBA8888);
    // Formats other than the two above leave as they were decoded; load_background_image passes
    // the result through to_rgba afterwards.
    return image;
}

QImage decode_for_fit(const QString &path, std::optional<QSize> maximum, ImageOrientation orientation,
    bool keep_decoded_format, const jpeg_decoder::Progress &progress)
{
    QString error;
    const std::optional<PhotoFile> photo = read_photo_file(path, &error);
    if (!photo)
        throw std::runtime_error(error.toStdString());
    return decode_for_fit(*photo, maximum, orientation, keep_decoded_format, progress);
}

// Exceptions from either step reach the caller, unlike in load_fitted, which turns them into a
// null image.
QImage decode_and_fit(const QString &path, std::optional<QSize> maximum, ImageOrientation orientation)
{
    return fit_image(decode_for_fit(path, maximum, orientation), maximum);
}

// Applies brightness first, then contrast, each with 1.0 as its neutral value. When nothing is to
// change, the same image is returned without a copy; otherwise the source stays untouched, so
// settings can be tried again from it without losses adding up.
QImage apply_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments)
{
    const bool grey = adjustments.grayscale;
    const bool bright = adjustments.brightness != 1.0;
    const bool contrast = adjustments.contrast != 1.0;
    if (image.isNull() || (!grey && !bright && !contrast))
        return image;
    const std::optional<Channels> own = channels_of(image.format());
    const QImage source = own ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull())
        throw std::bad_alloc();
    const Channels c = own ? *own : *channels_of(QImage::Format_RGBA8888);

    const int width = source.width();
    const int height = source.height();
    const qint64 pixels = qint64(width) * height;
    // With brightness off, the factor 1.0 makes this the identity table, so the code below needs
    // no separate case.
    const auto brightness_table = scale_table(bright ? adjustments.brightness : 1.0);

    // The contrast pivots on the mean luma of the brightened image, known before any write: from
    // the image's histograms, counted once per image, so that each move of a slider over the
    // same photo costs one pass over its pixels.
    int mean = 0;
    if (contrast) {
        const Histograms counts = histograms_of(source, c, grey);
        // Sum of a channel after brightening, without visiting the pixels: 10 pixels of value 100
        // under a factor of 1.5 add 10 * 150 = 1500.
        const auto weighted = [&](const std::array<qint64, 256> &histogram) {
            qint64 sum = 0;
            for (int v = 0; v < 256; ++v)
                sum += histogram[size_t(v)] * brightness_table[size_t(v)];
            return sum;
        };
        // At least 1, so that an empty picture cannot cause a division by zero.
        const double n = double(std::max<qint64>(pixels, 1));
        // Follows the order of the writing loop. In grey, luma is taken first and then brightened;
        // in colour, each channel is brightened and clipped by itself before the weights are
        // applied.
        mean = grey
            ? int(std::lround(weighted(counts.luma) / n))
            : int(std::lround(
                (0.299 * weighted(counts.red) + 0.587 * weighted(counts.green) + 0.114 * weighted(counts.blue)) / n));
    }

    // One table for brightness then contrast.
    std::array<std::uint8_t, 256> table {};
    // With brightness 1.5, contrast 2 and mean 120, 100 becomes 150 and then 120 + 2 * 30 = 180.
    // Looking up one table in the other keeps the clipping between the two steps.
    const auto contrast_part = contrast_table(mean, contrast ? adjustments.contrast : 1.0);
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = contrast ? contrast_part[brightness_table[size_t(v)]] : brightness_table[size_t(v)];

    QImage result(source.size(), source.format());
    if (result.isNull())
        throw std::bad_alloc();
    // No other QImage shares the result's buffer, so scanLine does not detach while several bands
    // write to it.
    for_each_band(height, pixels, [&](int, int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t *p = source.constScanLine(y);
            std::uint8_t *q = result.scanLine(y);
            if (grey) {
                // Opaque grey: the transparency is given up, as a grey conversion does.
                for (int x = 0; x < width; ++x, p += 4, q += 4) {
                    const std::uint8_t v = table[luma(p[c.r], p[c.g], p[c.b])];
                    q[c.r] = v;
                    q[c.g] = v;
                    q[c.b] = v;
                    q[c.a] = 255;
                }
            } else {
                for (int x = 0; x < width; ++x, p += 4, q += 4) {
                    q[c.r] = table[p[c.r]];
                    q[c.g] = table[p[c.g]];
                    q[c.b] = table[p[c.b]];
                    // Alpha is copied as it is; for RGB32 this carries the unused byte over.
                    q[c.a] = p[c.a];
                }
            }
        }
    });
    return result;
}

} // namespace background_image

// The project manager may be null: orientation and adjustment settings then fall back to fixed
// defaults.
BackgroundRenderer::BackgroundRenderer(ProjectManager *pm, QWidget *main_window)
    : pm_(pm)
    , main_window_(main_window)
{ }

QImage BackgroundRenderer::load_background_image(const ImageSource &source, QSize maximum) const
{
    return background_image::to_rgba(load_fitted(source, maximum, true));
}

// Like load_background_image, but in the layouts of working_picture instead of RGBA.
QImage BackgroundRenderer::load_background_picture(const ImageSource &source, QSize maximum) const
{
    // A null image here has already been reported by load_fitted, so the error below is kept for a
    // conversion that runs out of memory.
    QImage picture = load_fitted(source, maximum, false);
    if (picture.isNull())
        return picture;
    QImage working = background_image::working_picture(std::move(picture));
    if (working.isNull())
        logger().error(QStringLiteral("Erreur lors du chargement de l'image: mémoire insuffisante"));
    return working;
}

// Lets no standard exception out: failures are logged and give a null image. With rgba false, a
// file is decoded straight into a working layout.
QImage BackgroundRenderer::load_fitted(const ImageSource &source, QSize maximum, bool rgba) const
{
    try {
        if (const auto *path = std::get_if<QString>(&source)) {
            const std::optional<qint64> pixels = background_image::source_pixel_count(source);
            // Checked from the header before any decoding. An oversized file gives a null image
            // with an information line, not an error; a file of unknown size goes on to the
            // decoder. Pictures in memory skip this test, since their pixels are already there.
            if (pixels && *pixels > LAZY_LOAD_THRESHOLD) {
                logger().info(
                    QStringLiteral("Image très grande détectée (%1 px), utilisation du lazy loading").arg(*pixels));
                return {};
            }
            return background_image::fit_image(
                background_image::decode_for_fit(*path, maximum, orientation_of(source), !rgba), maximum);
        }
        if (const auto *memory = std::get_if<QImage>(&source)) {
            if (memory->isNull())
                throw std::runtime_error("image vide");
            return background_image::fit_image(*memory, maximum);
        }
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, to give a message of its own.
        logger().error(QStringLiteral("Erreur lors du chargement de l'image: mémoire insuffisante"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors du chargement de l'image: %1").arg(QString::fromUtf8(e.what())));
    }
    // A source that is neither a path nor a picture also ends here, with nothing logged.
    return {};
}

QImage BackgroundRenderer::apply_image_adjustments(
    const QImage &image, const ImageAdjustmentSettings &adjustments) const
{
    return background_image::apply_adjustments(image, adjustments);
}

// Settings passed in win over the project's; with neither, the defaults of ImageAdjustmentSettings
// apply.
QPixmap BackgroundRenderer::get_background_pixmap(
    const ImageSource &source, std::optional<ImageAdjustmentSettings> adjustments) const
{
    const QImage image = load_background_image(source);
    if (image.isNull())
        return {};
    const ImageAdjustmentSettings settings
        = adjustments ? *adjustments : (pm_ ? pm_->image_adjustment_settings() : ImageAdjustmentSettings {});
    // The lambda captures the image and the settings by reference, so it must not be called after
    // this method returns.
    return ImageCacheManager::get_instance().get_adjusted_pixmap(
        image, settings, [&] { return apply_image_adjustments(image, settings); });
}

// A file's orientation is a choice of the project, so without a manager the file is taken as
// stored.
ImageOrientation BackgroundRenderer::orientation_of(const ImageSource &source) const
{
    const auto *path = std::get_if<QString>(&source);
    if (path && pm_)
        return pm_->image_orientation(*path);
    return path ? ImageOrientation::AsStored : ImageOrientation::Upright;
}

// Uses the same threshold as load_fitted: a path that gives true here is one load_fitted refuses
// to decode. An unknown size or any exception answers false, which leaves the source to ordinary
// loading.
bool BackgroundRenderer::should_use_lazy_loading(const ImageSource &source) const
{
    try {
        const std::optional<qint64> pixels = background_image::source_pixel_count(source);
        return pixels && *pixels > LAZY_LOAD_THRESHOLD;
    } catch (...) {
        return false;
    }
}
