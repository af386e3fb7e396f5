#pragma once

#include <QByteArray>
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
//
// Every decode is bounded before it allocates, since a few hundred bytes can claim a picture of
// gigabytes or thousands of scans: the header within MAX_HEADER_BYTES, the declared size within
// MAX_SOURCE_IMAGE_PIXELS, the decoder's own memory within MAX_DECODER_MEMORY, the scans within
// MAX_SCANS; a file whose scans cannot complete the picture is refused from its markers before
// any pixel or coefficient exists, and a scan that ends before its data does (cut by a marker, by
// the end of the image or of the file) makes the file damaged: its missing rows would show as
// grey. A damaged file thus costs the rows it holds, not those it claims.
//
// The share of the work reported follows the rows that come out; for a file of several scans,
// whose scans are all read before the first row, it follows the bytes read first.
namespace jpeg_decoder {

// Real photos have 1 (baseline) to about 20 scans (the encoders' progressive scripts); a file
// with more is built to keep the decoder busy.
inline constexpr int MAX_SCANS = 256;
// The segments before the first scan (metadata, tables, thumbnails): a camera writes well under
// a megabyte; thousands of segments ahead of the picture are a file built to be slow to open.
inline constexpr qsizetype MAX_HEADER_BYTES = 16 * 1024 * 1024;
// The coefficient buffers of a progressive photo of MAX_SOURCE_IMAGE_PIXELS in 4:2:0, with room.
inline constexpr long MAX_DECODER_MEMORY = 1024L * 1024 * 1024;

struct Header
{
    QSize stored; // the coded picture's size
    int orientation = 1; // the EXIF orientation tag, 1 (no turn) to 8
    bool progressive = false;
    // More than one scan (progressive, or sequential with a scan per component): libjpeg then
    // holds every coefficient of the full-size picture before any row comes out.
    bool multi_scan = false;
    // A colour layout this decoder turns into RGB: grey, YCbCr, RGB, CMYK or YCCK.
    bool decodable = false;
    int components = 0;

    // The size once turned as the tag says: sides swapped for the tags 5 to 8.
    QSize upright() const;
};

// True when the bytes start as a JPEG file does.
bool looks_like_jpeg(const QByteArray &data);
// The header of JPEG bytes; none otherwise, or when it cannot be read (the reason in `error`).
std::optional<Header> read_header(const QByteArray &data, QString *error = nullptr);
// The same for a file.
std::optional<Header> read_header(const QString &path);
// The French reason a declared size is refused for, or none when it lies within the limits.
std::optional<QString> size_refusal(QSize declared);
// What the file's markers alone tell, read without decoding anything (a pass over the bytes):
// a header beyond MAX_HEADER_BYTES, or scans that cannot complete the picture (a progressive
// file cut before its last scans). None when nothing is wrong that way.
std::optional<QString> structure_refusal(const QByteArray &data);
// The refusal of a header beyond MAX_HEADER_BYTES alone, told from the file's first bytes (at
// least MAX_HEADER_BYTES of them), before the rest of a long file is read.
std::optional<QString> header_length_refusal(const QByteArray &start);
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

// The picture, or null with a French reason in `error`: unreadable or damaged data, a file that
// ends before its picture does, a picture beyond the limits above, no memory, or a stop.
QImage decode(const QByteArray &data, const Request &request, QString *error = nullptr);
// The same for a file, read whole first (at most MAX_IMAGE_FILE_SIZE bytes).
QImage decode(const QString &path, const Request &request, QString *error = nullptr);

} // namespace jpeg_decoder
