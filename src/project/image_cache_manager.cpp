/*
 * Converts images to pixmaps once and hands the same pixmap back while its entry lasts. Both
 * getters build a key and share one lookup, which converts and stores on a miss; the take and
 * store pair moves a pixmap between keys without converting it. A byte total and an access counter
 * accompany the table: whatever adds or removes an entry must adjust the total too, because
 * eviction is decided from it.
 */
#include "project/image_cache_manager.h"

#include "foundation/logger.h"
#include "project/background_renderer.h"

#include <QCryptographicHash>

#include <algorithm>

ImageCacheManager &ImageCacheManager::get_instance()
{
    // Never destroyed: its pixmaps must not outlive the GUI application in a static destructor;
    // the main window empties it when it closes.
    static ImageCacheManager *instance = new ImageCacheManager();
    return *instance;
}

// Limits are clamped: a size of 0 becomes 1, and a negative byte budget becomes 0, under which
// only null pixmaps (counted as 0 bytes) are kept.
ImageCacheManager::ImageCacheManager(int max_size, qint64 max_bytes)
    : max_size_(std::max(max_size, 1))
    , max_bytes_(std::max<qint64>(max_bytes, 0))
{ }

int ImageCacheManager::sample_size(int width)
{
    // A width of 100 gives 400 bytes, and 256 or more gives 1024. The product is 64-bit so that a
    // huge width cannot overflow.
    return int(std::min<qint64>(MAX_SAMPLE_BYTES, qint64(4) * std::max(width, 0)));
}

QString ImageCacheManager::cache_key(const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments)
{
    return make_key(image, adjustments, false);
}

QString ImageCacheManager::adjusted_cache_key(const QImage &source, const ImageAdjustmentSettings &adjustments)
{
    return make_key(source, adjustments, true);
}

QString ImageCacheManager::make_key(
    const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments, bool adjusted_from_source)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QStringLiteral("%1_%2_%3")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(background_image::mode_name(image))
                     .toUtf8());
    const qsizetype length = image.sizeInBytes();
    const qsizetype sample = sample_size(image.width());
    if (image.isNull() || length <= 0) {
        logger().warning(QStringLiteral("Impossible d'échantillonner l'image pour le hash: image vide. Utilisation des "
                                        "dimensions uniquement."));
    } else {
        const auto *data = reinterpret_cast<const char *>(image.constBits());
        hash.addData(QByteArrayView(data, std::min(sample, length)));
        // A 10 x 10 image at 32 bits has 400 bytes and a sample of 40, so its first and last 40
        // are hashed. Between one and two samples of data, the two ranges simply overlap.
        if (length > sample)
            hash.addData(QByteArrayView(data + length - sample, sample));
    }
    // The samples alone would let two scans with the same margins share an entry; the identity
    // of the image data (unique in the process, renewed by every write) rules that out.
    hash.addData(QByteArray("#") + QByteArray::number(image.cacheKey()));
    if (adjustments) {
        // 17 significant digits tell any two doubles apart, so the smallest change of a setting
        // gives another key.
        hash.addData(
            QStringLiteral("%1_%2_%3")
                .arg(QString::number(adjustments->brightness, 'g', 17), QString::number(adjustments->contrast, 'g', 17),
                    adjustments->grayscale ? QStringLiteral("True") : QStringLiteral("False"))
                .toUtf8());
    }
    if (adjusted_from_source)
        hash.addData(QByteArray("#adjusted"));
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QPixmap ImageCacheManager::get_pixmap(const QImage &image, const std::optional<ImageAdjustmentSettings> &adjustments)
{
    // The adjustments only enter the key here; the image is converted as it stands.
    return lookup_or_store(cache_key(image, adjustments), [&image] { return image; });
}

QPixmap ImageCacheManager::get_adjusted_pixmap(
    const QImage &source, const ImageAdjustmentSettings &adjustments, const std::function<QImage()> &render)
{
    return lookup_or_store(adjusted_cache_key(source, adjustments), render);
}

QPixmap ImageCacheManager::lookup_or_store(const QString &key, const std::function<QImage()> &make_image)
{
    if (auto it = entries_.find(key); it != entries_.end()) {
        // A hit renews the stamp, which moves the entry to the back of the eviction order.
        it->stamp = ++access_counter_;
        return it->pixmap;
    }
    QPixmap pixmap = QPixmap::fromImage(make_image());
    store(key, pixmap);
    return pixmap;
}

std::optional<QPixmap> ImageCacheManager::take_adjusted_pixmap(
    const QImage &source, const ImageAdjustmentSettings &adjustments)
{
    const auto it = entries_.find(adjusted_cache_key(source, adjustments));
    if (it == entries_.end())
        return std::nullopt;
    // Copied before the erase, which destroys the entry and the byte count read just below.
    QPixmap pixmap = it->pixmap;
    bytes_ -= it->bytes;
    entries_.erase(it);
    return pixmap;
}

void ImageCacheManager::store_adjusted_pixmap(
    const QImage &source, const ImageAdjustmentSettings &adjustments, const QPixmap &pixmap)
{
    const QString key = adjusted_cache_key(source, adjustments);
    // The old entry leaves first: inserting over it would replace the pixmap but keep its bytes in
    // the total.
    if (auto it = entries_.find(key); it != entries_.end()) {
        bytes_ -= it->bytes;
        entries_.erase(it);
    }
    store(key, pixmap);
}

void ImageCacheManager::store(const QString &key, const QPixmap &pixmap)
{
    // 100 x 50 at 32 bits counts 20000 bytes; depths under 8 count as one byte per pixel.
    const qint64 bytes
        = pixmap.isNull() ? 0 : qint64(pixmap.width()) * pixmap.height() * std::max(pixmap.depth(), 8) / 8;
    if (bytes > max_bytes_) {
        // Larger than the whole budget: shown, not kept.
        logger().debug(QStringLiteral("Pixmap trop volumineux pour le cache (%1 octets)").arg(bytes));
        return;
    }
    // With a budget of 100, entries of 60 (oldest) and 30 and a new one of 50, the 60 goes and 80
    // remain. The check above guarantees that the new pixmap fits once the table is empty.
    while (!entries_.isEmpty() && (int(entries_.size()) >= max_size_ || bytes_ + bytes > max_bytes_))
        evict_least_recently_used();
    entries_.insert(key, Entry { pixmap, ++access_counter_, bytes });
    bytes_ += bytes;
}

void ImageCacheManager::evict_least_recently_used()
{
    // Needs a non-empty table, which the loop in store checks. Stamps come from a counter raised
    // at each use, so no two entries tie.
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->stamp < oldest->stamp)
            oldest = it;
    }
    bytes_ -= oldest->bytes;
    entries_.erase(oldest);
}

void ImageCacheManager::clear()
{
    entries_.clear();
    access_counter_ = 0;
    bytes_ = 0;
}
