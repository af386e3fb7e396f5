#pragma once

#include <QImage>
#include <QSize>

// A picture whose every pixel differs from its neighbours, so that any misplaced pixel shows;
// opaque unless `varied_alpha`, which makes the alpha differ too.
inline QImage patterned_image(QSize size, QImage::Format format = QImage::Format_RGBA8888, bool varied_alpha = false)
{
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x, p += 4) {
            p[0] = uchar(x * 7 + y);
            p[1] = uchar(y * 5 + x / 3);
            p[2] = uchar((x ^ y) * 3);
            p[3] = varied_alpha ? uchar(255 - (x + y) % 7) : 255;
        }
    }
    return format == QImage::Format_RGBA8888 ? image : image.convertToFormat(format);
}
