#include "annotator/commands/image_transform_pixels.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace image_transform {

namespace {

// Copies `part` into `target` with its top-left corner at `at`, byte for byte: a painter would
// pass non-premultiplied pixels through premultiplication and change translucent ones.
bool paste_pixels(QImage &target, const QImage &part, QPoint at)
{
    if (part.isNull())
        return true;
    if (part.format() != target.format() || part.depth() % 8 != 0 || !target.rect().contains(QRect(at, part.size())))
        return false;
    const qsizetype pixel_bytes = part.depth() / 8;
    const qsizetype row_bytes = qsizetype(part.width()) * pixel_bytes;
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(target.scanLine(at.y() + y) + at.x() * pixel_bytes, part.constScanLine(y), size_t(row_bytes));
    return true;
}

QImage cut_band(const QImage &image, const QRect &rect)
{
    return rect.isEmpty() ? QImage() : image.copy(rect);
}

// Pixels per side of the square tiles a quarter turn walks; bands are whole tiles high.
constexpr int TILE = 32;

void copy_metadata(const QImage &from, QImage &to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setOffset(from.offset());
    to.setDevicePixelRatio(from.devicePixelRatio());
    to.setColorSpace(from.colorSpace());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

// The target when it has this size and format and nobody else holds it; else new memory.
QImage usable_target(QImage target, QSize size, QImage::Format format)
{
    if (target.size() == size && target.format() == format && target.isDetached())
        return target;
    return QImage(size, format);
}

// Below this many pixels a pass is over before another thread would have started.
constexpr qint64 SHARED_PASS_MIN_PIXELS = 1 << 20;

// Runs `rows_work` over bands of whole tiles covering the target's rows, a few bands per thread
// so that a thread slowed down by others is made up for by the rest, on up to PIXEL_THREADS
// threads for a large target. The calling thread first runs `meanwhile`, then takes bands too.
void run_in_bands(QSize target, const std::function<void(int, int)> &rows_work, const std::function<void()> &meanwhile)
{
    const int rows = target.height();
    struct Band
    {
        int first;
        int end;
    };
    std::vector<Band> bands;
    const int wanted = (rows + PIXEL_THREADS * 4 - 1) / (PIXEL_THREADS * 4);
    const int band_rows = std::max(TILE, (wanted + TILE - 1) / TILE * TILE);
    for (int first = 0; first < rows; first += band_rows)
        bands.push_back({ first, std::min(rows, first + band_rows) });
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        for (size_t at = next++; at < bands.size(); at = next++)
            rows_work(bands[at].first, bands[at].end);
    };

    // Futures of std::async wait for their thread when destroyed, also when `meanwhile` throws.
    std::vector<std::future<void>> helpers;
    const bool shared = qint64(target.width()) * rows >= SHARED_PASS_MIN_PIXELS;
    const size_t helper_count = shared ? std::min(size_t(PIXEL_THREADS - 1), bands.size()) : 0;
    for (size_t i = 0; i < helper_count; ++i) {
        try {
            helpers.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error &) {
            // No thread to be had: this one does the rest.
            break;
        }
    }
    if (meanwhile)
        meanwhile();
    work();
    for (std::future<void> &helper : helpers)
        helper.get();
}

} // namespace

PixelPermutation::PixelPermutation(int quarters, Mirror mirror)
    : quarters_(quarters)
    , mirror_(mirror)
{ }

PixelPermutation PixelPermutation::turn(int quarters)
{
    return PixelPermutation(((quarters % 4) + 4) % 4, Mirror::None);
}

PixelPermutation PixelPermutation::mirror(bool horizontal)
{
    return PixelPermutation(0, horizontal ? Mirror::Horizontal : Mirror::Vertical);
}

std::optional<int> PixelPermutation::quarter_turns_of(double degrees)
{
    if (!std::isfinite(degrees))
        return std::nullopt;
    const double quarters = degrees / 90.0;
    const double whole = std::round(quarters);
    if (std::abs(quarters - whole) >= 1e-12)
        return std::nullopt;
    return int(std::fmod(whole, 4.0));
}

QImage PixelPermutation::apply(const QImage &image, QImage target, const std::function<void()> &meanwhile) const
{
    if (image.isNull() || (quarters_ == 0 && mirror_ == Mirror::None) || image.depth() != 32) {
        if (meanwhile)
            meanwhile();
        return image.isNull() || image.depth() == 32 ? image : apply_one_by_one(image);
    }
    target = usable_target(std::move(target), apply_to_size(image.size()), image.format());
    if (target.isNull()) {
        if (meanwhile)
            meanwhile();
        return target;
    }
    copy_metadata(image, target);
    // The pixel pointers are taken here, on the calling thread: the others touch no QImage.
    const uchar *source_bits = image.constBits();
    const qsizetype source_stride = image.bytesPerLine();
    const QSize source_size = image.size();
    uchar *target_bits = target.bits();
    const qsizetype target_stride = target.bytesPerLine();
    run_in_bands(
        target.size(),
        [&](int first, int end) {
            move_rows(source_bits, source_stride, source_size, target_bits, target_stride, first, end);
        },
        meanwhile);
    return target;
}

QImage PixelPermutation::apply_one_by_one(const QImage &image) const
{
    switch (mirror_) {
    case Mirror::Horizontal:
        return image.mirrored(true, false);
    case Mirror::Vertical:
        return image.mirrored(false, true);
    case Mirror::None:
        break;
    }
    static constexpr double sines[] = { 0.0, 1.0, 0.0, -1.0 };
    static constexpr double cosines[] = { 1.0, 0.0, -1.0, 0.0 };
    // Exact entries select Qt's lossless quarter-turn copies; QTransform::rotate would leave a
    // rounding residue and resample.
    const QTransform turn(cosines[quarters_], sines[quarters_], -sines[quarters_], cosines[quarters_], 0.0, 0.0);
    return image.transformed(turn, Qt::FastTransformation);
}

void PixelPermutation::move_rows(const uchar *source, qsizetype source_stride, QSize source_size, uchar *target,
    qsizetype target_stride, int first, int end) const
{
    const int width = source_size.width();
    const int height = source_size.height();
    const auto source_row
        = [&](int y) { return reinterpret_cast<const quint32 *>(source + qsizetype(y) * source_stride); };
    const auto target_row = [&](int y) { return reinterpret_cast<quint32 *>(target + qsizetype(y) * target_stride); };

    if (mirror_ == Mirror::Vertical) {
        for (int y = first; y < end; ++y)
            std::memcpy(target_row(y), source_row(height - 1 - y), size_t(width) * 4);
        return;
    }
    if (mirror_ == Mirror::Horizontal || quarters_ == 2) {
        for (int y = first; y < end; ++y) {
            const quint32 *from = source_row(mirror_ == Mirror::Horizontal ? y : height - 1 - y) + width - 1;
            quint32 *to = target_row(y);
            for (int x = 0; x < width; ++x)
                to[x] = *(from - x);
        }
        return;
    }
    // A quarter turn: the target's rows are the source's columns. Walked in square tiles so that
    // both the rows read and the rows written stay in the cache.
    const int target_width = height;
    for (int tile_y = first; tile_y < end; tile_y += TILE) {
        const int tile_end_y = std::min(end, tile_y + TILE);
        for (int tile_x = 0; tile_x < target_width; tile_x += TILE) {
            const int tile_end_x = std::min(target_width, tile_x + TILE);
            for (int x = tile_x; x < tile_end_x; ++x) {
                if (quarters_ == 1) {
                    // Clockwise: target (x, y) shows source (y, height - 1 - x).
                    const quint32 *from = source_row(height - 1 - x);
                    for (int y = tile_y; y < tile_end_y; ++y)
                        target_row(y)[x] = from[y];
                } else {
                    // Anticlockwise: target (x, y) shows source (width - 1 - y, x).
                    const quint32 *from = source_row(x) + width - 1;
                    for (int y = tile_y; y < tile_end_y; ++y)
                        target_row(y)[x] = *(from - y);
                }
            }
        }
    }
}

PixelPermutation PixelPermutation::inverse() const
{
    // A mirror undoes itself.
    return mirror_ == Mirror::None ? turn(-quarters_) : *this;
}

QSize PixelPermutation::apply_to_size(QSize size) const
{
    return mirror_ == Mirror::None && quarters_ % 2 == 1 ? size.transposed() : size;
}

CropMargins::CropMargins(const QImage &image, const QRect &kept)
    : full_size_(image.size())
    , format_(image.format())
    , kept_(kept)
{
    const int width = image.width();
    above_ = cut_band(image, QRect(0, 0, width, kept.top()));
    below_ = cut_band(image, QRect(0, kept.bottom() + 1, width, image.height() - kept.bottom() - 1));
    left_ = cut_band(image, QRect(0, kept.top(), kept.left(), kept.height()));
    right_ = cut_band(image, QRect(kept.right() + 1, kept.top(), width - kept.right() - 1, kept.height()));
}

QImage CropMargins::restore(const QImage &kept_image) const
{
    if (kept_image.isNull() || kept_image.size() != kept_.size())
        return {};
    // The project may keep the part in another layout than the whole had (an opaque part of a
    // picture with transparency becomes 32-bit RGB): the whole comes back in its margins' layout.
    const QImage kept = kept_image.format() == format_ ? kept_image : kept_image.convertToFormat(format_);
    QImage whole(full_size_, format_);
    if (whole.isNull() || kept.isNull())
        return {};
    copy_metadata(kept, whole);
    const bool complete = paste_pixels(whole, above_, QPoint(0, 0))
        && paste_pixels(whole, below_, QPoint(0, kept_.bottom() + 1))
        && paste_pixels(whole, left_, QPoint(0, kept_.top()))
        && paste_pixels(whole, right_, QPoint(kept_.right() + 1, kept_.top()))
        && paste_pixels(whole, kept, kept_.topLeft());
    return complete ? whole : QImage();
}

QImage rotated_image(const QImage &image, double degrees)
{
    if (const std::optional<int> quarters = PixelPermutation::quarter_turns_of(degrees))
        return PixelPermutation::turn(*quarters).apply(image);
    const double radians = degrees * M_PI / 180.0;
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    return image.transformed(QTransform(cosine, sine, -sine, cosine, 0.0, 0.0), Qt::SmoothTransformation);
}

QImage reuse_memory(QImage &&image, QSize size, QImage::Format format)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    if (image.isNull() || !image.isDetached() || image.depth() != 32
        || QImage::toPixelFormat(format).bitsPerPixel() != 32 || size.isEmpty()
        || stride * size.height() != image.sizeInBytes())
        return {};
    uchar *memory = image.bits();
    // The former image lives on, unseen, as the owner of the memory until the new one dies.
    auto *owner = new QImage(std::move(image));
    QImage reused(
        memory, size.width(), size.height(), stride, format, [](void *held) { delete static_cast<QImage *>(held); },
        owner);
    if (reused.isNull()) {
        image = std::move(*owner);
        delete owner;
    }
    return reused;
}

QImage opaque_rgb32(const QImage &rgba, QImage target)
{
    if (rgba.isNull() || rgba.format() != QImage::Format_RGBA8888)
        return {};
    target = usable_target(std::move(target), rgba.size(), QImage::Format_RGB32);
    if (target.isNull())
        return target;
    copy_metadata(rgba, target);
    const uchar *source_bits = rgba.constBits();
    const qsizetype source_stride = rgba.bytesPerLine();
    uchar *target_bits = target.bits();
    const qsizetype target_stride = target.bytesPerLine();
    const int width = rgba.width();
    run_in_bands(target.size(),
        [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                const uchar *from = source_bits + qsizetype(y) * source_stride;
                auto *to = reinterpret_cast<QRgb *>(target_bits + qsizetype(y) * target_stride);
                for (int x = 0; x < width; ++x, from += 4)
                    to[x] = qRgb(from[0], from[1], from[2]);
            }
        },
        {});
    return target;
}

qsizetype CropMargins::bytes() const
{
    return above_.sizeInBytes() + below_.sizeInBytes() + left_.sizeInBytes() + right_.sizeInBytes();
}

} // namespace image_transform
