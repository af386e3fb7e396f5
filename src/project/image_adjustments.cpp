/*
 * Applies grey, brightness and contrast to an RGBA copy of a picture, each step working on the
 * output of the one before. Brightness and contrast are both linear, so each becomes a 256-entry
 * table that one shared pass applies to the colour channels, leaving alpha alone.
 */
#include "project/image_adjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The weights add up to 1000, so a pixel that is already grey keeps its exact value.
inline int luma(const uchar *pixel)
{
    // ITU-R 601-2, as the grey conversion of common image libraries: integer result.
    return (pixel[0] * 299 + pixel[1] * 587 + pixel[2] * 114) / 1000;
}

// Clamping comes before the narrowing to uchar, which would otherwise wrap: with scale 1.5 and
// offset 0, 200 gives 300 and is stored as 255.
std::array<uchar, 256> channel_table(double scale, double offset)
{
    std::array<uchar, 256> table {};
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uchar(std::clamp(int(std::lround(offset + scale * v)), 0, 255));
    return table;
}

void map_colour_channels(QImage &image, const std::array<uchar, 256> &table)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += 4) {
            pixel[0] = table[pixel[0]];
            pixel[1] = table[pixel[1]];
            pixel[2] = table[pixel[2]];
        }
    }
}

} // namespace

QImage apply_image_adjustments(const QImage &image, const ImageAdjustmentSettings &adjustments)
{
    QImage result = image.convertToFormat(QImage::Format_RGBA8888);
    if (result.isNull())
        return result;
    // An input already in RGBA8888 comes back sharing its pixels; detaching gives the result its
    // own even when neutral settings write nothing.
    if (result.constBits() == image.constBits())
        result.detach();
    const int width = result.width();

    if (adjustments.grayscale) {
        for (int y = 0; y < result.height(); ++y) {
            uchar *pixel = result.scanLine(y);
            for (int x = 0; x < width; ++x, pixel += 4) {
                const uchar grey = uchar(luma(pixel));
                pixel[0] = pixel[1] = pixel[2] = grey;
                pixel[3] = 255;
            }
        }
    }
    if (adjustments.brightness != 1.0)
        map_colour_channels(result, channel_table(adjustments.brightness, 0.0));
    if (adjustments.contrast != 1.0) {
        // The mean is taken after grey and brightness have been applied. A 32-bit sum could
        // overflow beyond about 16.8 million white pixels.
        std::uint64_t sum = 0;
        for (int y = 0; y < result.height(); ++y) {
            const uchar *pixel = result.constScanLine(y);
            for (int x = 0; x < width; ++x, pixel += 4)
                sum += std::uint64_t(luma(pixel));
        }
        const std::uint64_t count = std::uint64_t(width) * std::uint64_t(result.height());
        const double mean = count ? std::round(double(sum) / double(count)) : 0.0;
        // The offset keeps the mean fixed: with contrast 2 and mean 100 it is -100, so 100 stays
        // 100, 150 becomes 200 and 40 is clamped to 0.
        map_colour_channels(result, channel_table(adjustments.contrast, mean * (1.0 - adjustments.contrast)));
    }
    return result;
}
