#pragma once

// JPEG files built to hurt a decoder, each a few hundred bytes to a few kilobytes made from a
// small photo in memory: a size claimed far beyond the picture's data, scans repeated thousands
// of times, scans cut short, an image that ends before its scans do, an APP segment running past
// the end of the file. Shared by the decoder's tests, the window's, the fuzz target's seeds and the
// background bench.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <vector>

namespace hostile_jpegs {

// A segment of a JPEG file: a marker with what it holds, and for a scan its entropy-coded data.
struct Segment
{
    int marker = 0; // the byte after 0xFF
    qsizetype start = 0; // offset of the 0xFF
    qsizetype end = 0; // one past the segment, the scan's data included
    qsizetype data_start = 0; // for a scan, where its entropy-coded data begins
};

inline bool is_standalone(int marker)
{
    return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

inline std::vector<Segment> segments(const QByteArray &jpeg)
{
    std::vector<Segment> list;
    qsizetype at = 0;
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? int(uchar(jpeg[i])) : -1; };
    while (at + 1 < jpeg.size()) {
        if (byte(at) != 0xFF) {
            ++at;
            continue;
        }
        Segment segment;
        segment.marker = byte(at + 1);
        segment.start = at;
        if (is_standalone(segment.marker)) {
            segment.end = at + 2;
        } else {
            const qsizetype length = (qsizetype(byte(at + 2)) << 8) | byte(at + 3);
            segment.end = std::min(jpeg.size(), at + 2 + length);
            if (segment.marker == 0xDA) {
                segment.data_start = segment.end;
                qsizetype i = segment.end;
                while (i + 1 < jpeg.size()) {
                    if (byte(i) == 0xFF && byte(i + 1) != 0x00 && !(byte(i + 1) >= 0xD0 && byte(i + 1) <= 0xD7))
                        break;
                    ++i;
                }
                segment.end = i + 1 < jpeg.size() ? i : jpeg.size();
            }
        }
        list.push_back(segment);
        at = segment.end;
    }
    return list;
}

inline std::vector<Segment> scans(const QByteArray &jpeg)
{
    std::vector<Segment> found;
    for (const Segment &segment : segments(jpeg)) {
        if (segment.marker == 0xDA)
            found.push_back(segment);
    }
    return found;
}

// A smooth photo-like picture encoded by Qt's writer, progressive when asked: its refinement scans
// are short whatever its size, as those of a real photo's smooth areas are.
inline QByteArray photo(QSize size, bool progressive, bool flat = false)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = flat ? qRgb(128, 128, 128)
                           : qRgb(40 + x * 180 / size.width(), 60 + y * 150 / size.height(),
                               200 - (x + y) * 120 / (size.width() + size.height()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return bytes;
}

// The frame header rewritten to claim `size`; the data stays that of the small picture.
inline QByteArray claiming_size(QByteArray jpeg, QSize size)
{
    for (const Segment &segment : segments(jpeg)) {
        if (segment.marker >= 0xC0 && segment.marker <= 0xC2) {
            jpeg[segment.start + 5] = char(size.height() >> 8);
            jpeg[segment.start + 6] = char(size.height() & 0xFF);
            jpeg[segment.start + 7] = char(size.width() >> 8);
            jpeg[segment.start + 8] = char(size.width() & 0xFF);
            break;
        }
    }
    return jpeg;
}

// The last scan repeated `times` more times before the end of the image: each copy refines again
// what is already final.
inline QByteArray last_scan_repeated(const QByteArray &jpeg, int times)
{
    const std::vector<Segment> found = scans(jpeg);
    const Segment &last = found.back();
    const QByteArray scan = jpeg.mid(last.start, last.end - last.start);
    QByteArray result = jpeg.left(last.end);
    for (int i = 0; i < times; ++i)
        result += scan;
    return result + jpeg.mid(last.end);
}

// A flat progressive picture (as photo(size, true, true) makes) followed by `times` more
// first-pass scans of its high frequencies (all zero), each with its own Huffman table: a
// progression a decoder accepts as valid, scan after scan, each over the whole picture.
inline QByteArray many_valid_scans_of(const QByteArray &jpeg, int times)
{
    const std::vector<Segment> all = segments(jpeg);
    // The first AC scan of the luma (Ss >= 1, Ah = 0) with the tables defined just before it.
    qsizetype tables_start = -1;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Segment &segment = all[i];
        if (segment.marker != 0xDA) {
            if (segment.marker == 0xC4 && tables_start < 0)
                tables_start = segment.start;
            continue;
        }
        const int components = uchar(jpeg[segment.start + 4]);
        const qsizetype spectral = segment.start + 5 + 2 * components;
        const int ss = uchar(jpeg[spectral]);
        const int ah = uchar(jpeg[spectral + 2]) >> 4;
        if (components == 1 && ss >= 1 && ah == 0 && tables_start >= 0) {
            QByteArray scan = jpeg.mid(tables_start, segment.end - tables_start);
            // Al = 0: the zeros it sends are final, so sending them again contradicts nothing.
            scan[spectral - tables_start + 2] = char(0);
            // After the whole picture, before its end-of-image marker.
            QByteArray result = jpeg.left(jpeg.size() - 2);
            for (int n = 0; n < times; ++n)
                result += scan;
            return result + QByteArray("\xFF\xD9", 2);
        }
        tables_start = -1;
    }
    return {};
}

inline QByteArray many_valid_scans(int times)
{
    return many_valid_scans_of(photo(QSize(32, 32), true, true), times);
}

// At least `bytes` of segments of `marker` (0xE1 for APP1, 0xFE for comments), each of the
// largest length, between the start of the image and the rest of the file: the header of a file
// built to be slow to open. The first APP1 is a valid Exif block with no tag.
inline QByteArray long_header(const QByteArray &jpeg, qsizetype bytes, int marker = 0xE1)
{
    QByteArray segment(0x10001, 'Q');
    segment[0] = char(0xFF);
    segment[1] = char(marker);
    segment[2] = char(0xFF);
    segment[3] = char(0xFF);
    QByteArray result = jpeg.left(2);
    result.reserve(bytes + jpeg.size() + segment.size());
    if (marker == 0xE1) {
        QByteArray exif("\xFF\xE1\x00\x16"
                        "Exif\0\0II\x2A\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00",
            24);
        result += exif;
    }
    while (result.size() < bytes)
        result += segment;
    return result + jpeg.mid(2);
}

// The data of the largest scan cut to half, the rest of the file kept: the scan runs into the
// next marker.
inline QByteArray scan_cut_by_marker(const QByteArray &jpeg)
{
    const std::vector<Segment> found = scans(jpeg);
    Segment scan = found.front();
    for (const Segment &candidate : found) {
        if (candidate.end - candidate.data_start > scan.end - scan.data_start)
            scan = candidate;
    }
    const qsizetype keep = (scan.end - scan.data_start) / 2;
    return jpeg.left(scan.data_start + keep) + jpeg.mid(scan.end);
}

// The end-of-image marker right after the first `count` scans.
inline QByteArray ending_after_scans(const QByteArray &jpeg, int count)
{
    const Segment last = scans(jpeg).at(std::size_t(count - 1));
    return jpeg.left(last.end) + QByteArray("\xFF\xD9", 2);
}

// The end-of-image marker halfway through the only scan of a baseline file.
inline QByteArray ending_inside_scan(const QByteArray &jpeg)
{
    const Segment scan = scans(jpeg).front();
    return jpeg.left(scan.data_start + (scan.end - scan.data_start) / 2) + QByteArray("\xFF\xD9", 2);
}

// An Exif segment declaring its full 64 KB right after the start, in a file that ends long before.
inline QByteArray app_segment_past_the_end(const QByteArray &jpeg)
{
    QByteArray segment("\xFF\xE1\xFF\xFF"
                       "Exif\0\0",
        10);
    segment += QByteArray(512, 'A');
    return jpeg.left(2) + segment + jpeg.mid(2, 200);
}

struct Case
{
    QString name;
    QByteArray data;
    // A part of the French reason the refusal gives.
    QString reason;
};

// The hostile files of `side` x `side` pictures (the claimed sizes aside), with the reason each
// must be refused for.
inline std::vector<Case> table(int side = 64)
{
    const QByteArray progressive = photo(QSize(side, side), true);
    const QByteArray baseline = photo(QSize(side, side), false);
    const QByteArray tiny = photo(QSize(8, 8), true);
    // A flat picture's last refinement is a few bytes: 3000 of them make a small file.
    const QByteArray flat = photo(QSize(side, side), true, true);
    return {
        { QStringLiteral("last scan repeated 3000 times"), last_scan_repeated(flat, 3000),
            QStringLiteral("passes progressives se contredisent") },
        { QStringLiteral("300 valid scans"), many_valid_scans(300), QStringLiteral("plus de 256 passes") },
        { QStringLiteral("tiny file claiming 20000 x 20000"), claiming_size(tiny, QSize(20000, 20000)),
            QStringLiteral("20000\u00a0×\u00a020000 pixels") },
        { QStringLiteral("tiny file claiming 65000 x 65000"), claiming_size(tiny, QSize(65000, 65000)),
            QStringLiteral("65000\u00a0×\u00a065000 pixels") },
        { QStringLiteral("scan cut by the next marker"), scan_cut_by_marker(progressive),
            QStringLiteral("s'interrompt avant sa fin") },
        { QStringLiteral("end of image inside the scan"), ending_inside_scan(baseline),
            QStringLiteral("s'interrompt avant sa fin") },
        { QStringLiteral("end of image after two scans"), ending_after_scans(progressive, 2),
            QStringLiteral("avant que toutes ses passes soient lues") },
        { QStringLiteral("APP segment past the end"), app_segment_past_the_end(baseline), QStringLiteral("incomplet") },
    };
}

} // namespace hostile_jpegs
