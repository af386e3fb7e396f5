#pragma once

#include <cstring>

// Photos in the forms a background comes in (colour, grey, CMYK and progressive JPEG, PNG with
// transparency), each with a landmark: a black square whose place shows how the picture was
// turned and whether a mark stayed on its spot.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QPainter>
#include <QRect>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>

// A photo-like ground (smooth gradients, never dark) with a black square at `landmark`; with
// `translucent` the ground's alpha varies from about half to full, the square stays opaque.
inline QImage landmark_photo(QSize size, const QRect &landmark, bool translucent = false)
{
    QImage photo(size, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = translucent ? 130 + x * 125 / std::max(1, size.width() - 1) : 255;
            line[x] = qRgba(110 + x * 120 / size.width(), 150 + y * 80 / size.height(),
                120 + (x + y) * 100 / (size.width() + size.height()), alpha);
        }
    }
    QPainter painter(&photo);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(landmark, QColor(0, 0, 0));
    return photo;
}

// The bounding box of the landmark's pixels (dark and opaque); empty when there are none.
inline QRect landmark_area(const QImage &picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRect area;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 200 && qRed(line[x]) < 50 && qGreen(line[x]) < 50 && qBlue(line[x]) < 50)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

inline bool is_landmark(const QColor &pixel)
{
    return pixel.alpha() > 200 && pixel.red() < 50 && pixel.green() < 50 && pixel.blue() < 50;
}

// The image encoded by Qt's writer ("JPEG" or "PNG"); `progressive` for a progressive JPEG.
inline QByteArray encoded_photo(const QImage &image, const char *format, int quality = 92, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// The image encoded by TurboJPEG from 32-bit RGB, with the layout given (TJPF_CMYK writes a CMYK
// JPEG of Adobe's inverted inks, which readers multiply by black); empty on failure.
inline QByteArray turbo_jpeg(const QImage &image, int quality, int subsampling = TJSAMP_420, bool cmyk = false)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray inks;
    const unsigned char *pixels = rgb.constBits();
    int pitch = int(rgb.bytesPerLine());
    if (cmyk) {
        inks.resize(qsizetype(rgb.width()) * rgb.height() * 4);
        auto *ink = reinterpret_cast<uchar *>(inks.data());
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x, ink += 4) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                const int k = std::max({ r, g, b });
                ink[0] = uchar(k ? r * 255 / k : 0);
                ink[1] = uchar(k ? g * 255 / k : 0);
                ink[2] = uchar(k ? b * 255 / k : 0);
                ink[3] = uchar(k);
            }
        }
        pixels = reinterpret_cast<const unsigned char *>(inks.constData());
        pitch = rgb.width() * 4;
    }
    tjhandle handle = tjInitCompress();
    unsigned char *output = nullptr;
    unsigned long size = 0;
    const int layout = cmyk ? TJPF_CMYK : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB);
    const bool failed
        = tjCompress2(handle, pixels, rgb.width(), pitch, rgb.height(), layout, &output, &size, subsampling, quality, 0)
        != 0;
    QByteArray jpeg = failed ? QByteArray() : QByteArray(reinterpret_cast<const char *>(output), qsizetype(size));
    tjFree(output);
    tjDestroy(handle);
    return jpeg;
}

// The largest difference of any channel between two pictures of the same size, compared with
// premultiplied alpha (the form a pixmap holds); -1 when the sizes differ. The search stops once
// the difference reaches `enough`: a caller looking for the best of several only needs to know
// that one is no better. Equal lines are skipped whole, as the tests' own code is unoptimised.
inline int largest_difference(const QImage &a, const QImage &b, int enough = 256)
{
    if (a.size() != b.size())
        return -1;
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qsizetype line_bytes = qsizetype(left.width()) * 4;
    int largest = 0;
    for (int y = 0; y < left.height() && largest < enough; ++y) {
        const uchar *p = left.constScanLine(y);
        const uchar *q = right.constScanLine(y);
        if (std::memcmp(p, q, size_t(line_bytes)) == 0)
            continue;
        for (qsizetype i = 0; i < line_bytes; ++i) {
            const int difference = p[i] > q[i] ? p[i] - q[i] : q[i] - p[i];
            if (difference > largest)
                largest = difference;
        }
    }
    return largest;
}

// The picture laid on white, as an export flattens it.
inline QImage on_white(const QImage &picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    return flat;
}

// The quantisation tables a JPEG defines before its first scan, by table number (each the
// precision byte's high half and its 64 or 128 bytes of steps): what an encoder chose for its
// quality.
inline QMap<int, QByteArray> quantisation_tables(const QByteArray &jpeg)
{
    QMap<int, QByteArray> tables;
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? int(uchar(jpeg[i])) : -1; };
    qsizetype at = 2;
    while (at + 3 < jpeg.size() && byte(at) == 0xFF && byte(at + 1) != 0xDA) {
        const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
        if (byte(at + 1) == 0xDB) {
            for (qsizetype i = at + 4; i < at + 2 + length;) {
                const int precision = byte(i) >> 4;
                const qsizetype steps = precision ? 128 : 64;
                tables[byte(i) & 0x0F] = jpeg.mid(i, 1 + steps);
                i += 1 + steps;
            }
        }
        at += 2 + length;
    }
    return tables;
}
