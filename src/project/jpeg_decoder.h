#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// JPEG photos decoded with libjpeg-turbo's libjpeg interface, which hands out rows: straight into
// the 32-bit layout a pixmap or the adjustments use (no RGB888 picture in between), at an eighth,
// a quarter or a half of the coded size when a smaller picture will do (the reduction happens in
// the inverse DCT, before any pixel exists), turned as the orientation tag says while the rows
// arrive (no second picture for the turn), with the share of the work done reported as it goes.
// Grey, colour, CMYK and progressive files are read; other colour layouts are left to Qt's
// readers. Usable on any thread.
namespace jpeg_decoder {

struct Header
{
    QSize stored; // the coded picture's size
    int orientation = 1; // the EXIF orientation tag, 1 (no turn) to 8
    bool progressive = false;
    // A colour layout this decoder turns into RGB: grey, YCbCr, RGB, CMYK or YCCK.
    bool decodable = false;
    int components = 0;

    // The size once turned as the tag says: sides swapped for the tags 5 to 8.
    QSize upright() const;
};

// The file's header when its content is a JPEG; none otherwise or when it cannot be read.
std::optional<Header> read_header(const QString &path);
// The orientation tag of an APP1 segment's payload ("Exif\0\0" and a TIFF structure); 1 when
// it has none or cannot be read.
int exif_orientation(const uchar *payload, qsizetype length);
// The size of a decode at `eighths` / 8 of `size` (libjpeg rounds up).
QSize scaled_size(QSize size, int eighths);
// The size `size` takes once turned by the orientation tag.
QSize turned_size(QSize size, int orientation);

// The share of the decode done, 0 to 1, reported on the decoding thread; false stops it.
using Progress = std::function<bool(double done)>;

struct Request
{
    int eighths = 8; // 1, 2, 4 or 8
    int orientation = 1; // turned into the pixels; 1 keeps them as stored
    QImage::Format format = QImage::Format_RGB32; // Format_RGB32 or Format_RGBA8888
    Progress progress;
};

// The picture, or null with a French reason in `error`: unreadable data, a file that ends
// before its picture does (the rows it lacks would show as grey), no memory, or a stop.
QImage decode(const QString &path, const Request &request, QString *error = nullptr);

} // namespace jpeg_decoder
