#pragma once

#include "project/image_adjustment_settings.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

// The process-wide cache of background pictures turned into pixmaps, so that showing the same
// picture with the same adjustments again costs neither the adjustment pass nor the upload.
// An entry is found by a key that identifies the very image data (two different images never
// share an entry, even when their sampled bytes agree) and every adjustment value. Bounded by
// entry count and by bytes; the least recently used entry goes first. Interface thread only.
class ImageCacheManager
{
public:
    static constexpr int DEFAULT_MAX_SIZE = 10;
    // One full 10000 x 10000 background (400 MB) besides smaller ones; the pixmap on screen is
    // shared with its entry and costs nothing more.
    static constexpr qint64 DEFAULT_MAX_BYTES = qint64(512) * 1024 * 1024;
    // Bytes of pixel data sampled at each end of the image for the key.
    static constexpr int MAX_SAMPLE_BYTES = 1024;

    // The process-wide instance, made on first use and emptied only by clear().
    static ImageCacheManager &get_instance();

    explicit ImageCacheManager(int max_size = DEFAULT_MAX_SIZE, qint64 max_bytes = DEFAULT_MAX_BYTES);

    // The pixmap of the image, from the cache or freshly converted (a null result is cached
    // like any other).
    QPixmap get_pixmap(const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments = std::nullopt);
    // The pixmap of `source` with the adjustments applied, looked up under the source and the
    // adjustments; only a miss runs `render`, which makes the adjusted image.
    QPixmap get_adjusted_pixmap(
        const QImage &source, const ImageAdjustmentSettings &adjustments, const std::function<QImage()> &render);
    // Takes out of the cache the pixmap get_adjusted_pixmap would answer from it, or none; never
    // converts. For a source about to be replaced, whose entry nobody would ask for again.
    std::optional<QPixmap> take_adjusted_pixmap(const QImage &source, const ImageAdjustmentSettings &adjustments);
    // Keeps a pixmap made elsewhere as the adjusted pixmap of `source` (a pixel move of one
    // already shown), so that showing `source` needs neither the adjustment nor the upload.
    void store_adjusted_pixmap(
        const QImage &source, const ImageAdjustmentSettings &adjustments, const QPixmap &pixmap);
    // Empties the cache and sets the access counter back to 0.
    void clear();

    // 16 lower-case hexadecimal digits of a SHA-256 over the size, the pixel layout, at most
    // MAX_SAMPLE_BYTES from each end of the pixel data, the image data's identity and, when
    // given, the brightness, contrast and grey flag.
    static QString cache_key(const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments);
    // The key of get_adjusted_pixmap: that of the source, marked apart from get_pixmap's so the
    // unadjusted and the adjusted pixmap of one image never meet under one key.
    static QString adjusted_cache_key(const QImage &source, const ImageAdjustmentSettings &adjustments);
    // min(MAX_SAMPLE_BYTES, 4 x width).
    static int sample_size(int width);

    int max_size() const { return max_size_; }
    qint64 max_bytes() const { return max_bytes_; }
    int size() const { return int(entries_.size()); }
    qint64 bytes() const { return bytes_; }
    quint64 access_counter() const { return access_counter_; }
    bool contains(const QString &key) const { return entries_.contains(key); }

private:
    struct Entry
    {
        QPixmap pixmap;
        quint64 stamp = 0;
        qint64 bytes = 0;
    };

    static QString make_key(
        const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments, bool adjusted_from_source);
    QPixmap lookup_or_store(const QString &key, const std::function<QImage()> &make_image);
    void store(const QString &key, const QPixmap &pixmap);
    void evict_least_recently_used();

    int max_size_;
    qint64 max_bytes_;
    QHash<QString, Entry> entries_;
    quint64 access_counter_ = 0;
    qint64 bytes_ = 0;
};
