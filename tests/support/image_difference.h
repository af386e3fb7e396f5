#pragma once

// How far two pictures of the same size differ, by colour channel (alpha left out); 256 for
// pictures of different sizes.

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <vector>

// The largest difference of one channel at one pixel.
inline int largest_difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            largest = std::max({ largest, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                std::abs(qBlue(l[x]) - qBlue(r[x])) });
        }
    }
    return largest;
}

// The largest difference of one channel's mean over a square of `block` pixels: what the eye
// sees from a step back. A drawing resampled differs at its edges pixel by pixel and hardly
// in these means; a drawing or a shadow missing or misplaced differs in them by far more.
inline int largest_block_difference(const QImage &a, const QImage &b, int block)
{
    if (a.size() != b.size())
        return 256;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    const int columns = (left.width() + block - 1) / block;
    const int rows = (left.height() + block - 1) / block;
    // Per block and channel: the sum of the differences, with their signs.
    std::vector<long> sums(std::size_t(columns) * rows * 3, 0);
    std::vector<int> counts(std::size_t(columns) * rows, 0);
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const std::size_t cell = std::size_t(y / block) * columns + x / block;
            sums[cell * 3] += qRed(l[x]) - qRed(r[x]);
            sums[cell * 3 + 1] += qGreen(l[x]) - qGreen(r[x]);
            sums[cell * 3 + 2] += qBlue(l[x]) - qBlue(r[x]);
            ++counts[cell];
        }
    }
    int largest = 0;
    for (std::size_t cell = 0; cell < counts.size(); ++cell) {
        for (int channel = 0; channel < 3; ++channel)
            largest = std::max(largest, int(std::labs(sums[cell * 3 + channel]) / counts[cell]));
    }
    return largest;
}
