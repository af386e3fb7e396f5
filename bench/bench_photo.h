#pragma once

// The photo-like picture the benchmarks measure with: smooth gradients with fine texture, so
// that encoders and filters work as hard as on a real photo.

#include <QImage>

inline QImage make_bench_photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7 + y * 13) ^ (x * y)) & 15;
            line[x] = qRgb((x * 255 / width + texture) & 255, (y * 255 / height + texture) & 255,
                ((x + y) * 255 / (width + height) + 2 * texture) & 255);
        }
    }
    return image;
}
