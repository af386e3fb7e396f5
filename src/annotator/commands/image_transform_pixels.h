#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

namespace image_transform {

// Pixel passes are all memory traffic: a few threads share it well, more only compete.
constexpr int PIXEL_THREADS = 3;

// A move of whole pixels that loses nothing: a turn by quarter turns (clockwise on screen) or a
// mirror. Its inverse gives the very same pixels back, so the history never needs to keep the
// image it started from.
class PixelPermutation
{
public:
    // `quarters` quarter turns clockwise; any integer, taken modulo 4.
    static PixelPermutation turn(int quarters);
    // Left to right when horizontal, else top to bottom.
    static PixelPermutation mirror(bool horizontal);
    // The quarter turns of an angle in degrees, when it is a whole multiple of 90.
    static std::optional<int> quarter_turns_of(double degrees);

    // The image with its pixels moved; null when the image is null or memory runs out. `target`,
    // when of the result's size and format and held by nobody else, receives the pixels instead
    // of new memory. 32-bit images are shared out in bands over up to PIXEL_THREADS threads: the
    // calling one first runs `meanwhile` (work that touches neither image), then joins them.
    QImage apply(const QImage &image, QImage target = QImage(), const std::function<void()> &meanwhile = {}) const;
    PixelPermutation inverse() const;
    QSize apply_to_size(QSize size) const;

    bool operator==(const PixelPermutation &other) const = default;

private:
    enum class Mirror { None, Horizontal, Vertical };

    PixelPermutation(int quarters, Mirror mirror);
    // Qt's own copy, for pixel sizes other than 32 bits.
    QImage apply_one_by_one(const QImage &image) const;
    // Writes the target rows [first, end) from the source, both 32-bit images of this move.
    void move_rows(const uchar *source, qsizetype source_stride, QSize source_size, uchar *target,
        qsizetype target_stride, int first, int end) const;

    int quarters_ = 0; // 0 to 3, used without a mirror
    Mirror mirror_ = Mirror::None;
};

// The image turned about its centre, clockwise on screen for a positive angle, on the smallest
// canvas holding it: quarter turns move whole pixels, other angles resample smoothly.
QImage rotated_image(const QImage &image, double degrees);

// An image of `size` and 32-bit `format`, uninitialised, over the memory of `image` when nothing
// else holds `image` and the byte counts agree; else null, and `image` is left as it was. Mapping
// fresh memory for a large picture costs about as much as filling it: a picture about to be
// dropped is better used for the next one.
QImage reuse_memory(QImage &&image, QSize size, QImage::Format format);

// The pixels of an opaque Format_RGBA8888 image in the form a pixmap holds them
// (Format_RGB32), written into `target` when it is of that size and format and held by nobody
// else, else into new memory; null for another format or when memory runs out.
QImage opaque_rgb32(const QImage &rgba, QImage target = QImage());

// What a crop cuts off its image, in up to four bands (above, below, left and right of the
// kept rectangle), so that the whole image can be put back around the part it kept.
class CropMargins
{
public:
    CropMargins() = default;
    // `kept` must lie inside the image.
    CropMargins(const QImage &image, const QRect &kept);

    // The whole image again, in the layout it had, the kept part taken from `kept_image`; null
    // when `kept_image` is not of the kept part's size.
    QImage restore(const QImage &kept_image) const;
    // The bytes of pixel data held.
    qsizetype bytes() const;

private:
    QSize full_size_;
    QImage::Format format_ = QImage::Format_Invalid;
    QRect kept_;
    QImage above_;
    QImage below_;
    QImage left_;
    QImage right_;
};

} // namespace image_transform
