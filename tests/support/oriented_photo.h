#pragma once

// Phone photos as cameras store them: the sensor's pixels plus an EXIF orientation tag telling
// viewers how to turn them.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdlib>

// The JPEG of `stored` with an EXIF orientation tag (1 to 8) right after the start marker.
inline QByteArray jpeg_with_orientation(const QImage &stored, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 95);
    // Big-endian TIFF header, one IFD0 entry: 0x0112 (orientation), SHORT, count 1, the value
    // in the first two of its four bytes; no next IFD.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                          "0001"
                                          "0112000300000001"
                                          "00000000"
                                          "00000000");
    tiff[19] = char(orientation);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A photo ground with one red square: where the square lands shows how the picture was turned.
inline QImage photo_with_mark(QSize size, const QRect &mark)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 90));
    QPainter painter(&photo);
    painter.fillRect(mark, QColor(220, 20, 20));
    return photo;
}

inline bool is_mark_red(const QColor &pixel)
{
    return pixel.red() > 170 && pixel.green() < 90 && pixel.blue() < 90;
}

inline bool is_photo_ground(const QColor &pixel)
{
    return std::abs(pixel.red() - 90) < 30 && std::abs(pixel.green() - 140) < 30 && std::abs(pixel.blue() - 90) < 30;
}
