#include "project/png_band_writer.h"
#include "project/png_row_filter.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QtTest>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Pixels that make every filter work: noise in the small pictures; stripes of `group` rows
// and a gradient in the large ones, which stay cheap to make and to compress.
QImage patterned(QSize size, QImage::Format format, int group)
{
    QImage image(size, format);
    if (qint64(size.width()) * size.height() <= 4'000'000) {
        std::mt19937 random(size.width() * 31 + size.height());
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            const qsizetype bytes = image.bytesPerLine();
            for (qsizetype x = 0; x < bytes; ++x)
                line[x] = uchar(random() % 64 + (y / group) * 37);
            // The fourth byte of an opaque 32-bit format is no colour: it must stay 255.
            if (!image.hasAlphaChannel() && image.depth() == 32) {
                for (int x = 0; x < image.width(); ++x)
                    line[x * 4 + 3] = 255;
            }
        }
        return image;
    }
    // A few distinct rows, each a gradient with stripes, laid in groups of `group` rows.
    std::vector<QByteArray> rows;
    for (int kind = 0; kind < 5; ++kind) {
        QImage row(size.width(), 1, format);
        QPainter painter(&row);
        QLinearGradient gradient(0, 0, size.width(), 0);
        gradient.setColorAt(0, QColor(30 * kind, 200, 40, 30 + 40 * kind));
        gradient.setColorAt(1, QColor(255, 50 * kind, 250, 255 - 30 * kind));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(row.rect(), gradient);
        painter.fillRect(QRect(size.width() / 3, 0, size.width() / 5, 1), QColor(10, 10, 10, 128));
        painter.end();
        rows.emplace_back(reinterpret_cast<const char *>(row.constScanLine(0)), row.bytesPerLine());
    }
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), rows[size_t(y / group) % rows.size()].constData(), size_t(image.bytesPerLine()));
    return image;
}

// A picture seen through a view of part of a larger one, as the export hands over its crop:
// the rows are further apart than their pixels.
QImage cropped_view(const QImage &whole, int border)
{
    const QRect area = whole.rect().adjusted(border, border, -border, -border);
    const qsizetype offset = qsizetype(area.top()) * whole.bytesPerLine() + qsizetype(area.left()) * whole.depth() / 8;
    return QImage(whole.constBits() + offset, area.width(), area.height(), whole.bytesPerLine(), whole.format());
}

// Whether the two pictures show the same colours, pixel for pixel: b is converted to a's format,
// and the rows compared without what lies past their pixels.
bool same_pixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage other = b.format() == a.format() ? b : b.convertToFormat(a.format());
    const size_t bytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), other.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

QByteArray encode(const QImage &picture, int threads)
{
    QByteArray file;
    // Room for the rows as they are: the buffer never grows by copying.
    file.reserve(qsizetype(picture.width()) * picture.height() * 4 + 65536);
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    png_band_writer::Options options;
    options.thread_count = threads;
    const std::optional<png_band_writer::Failure> failure = png_band_writer::write(picture, buffer, options);
    if (failure)
        qWarning("%s", qPrintable(failure->reason));
    return failure ? QByteArray() : file;
}

quint32 read_u32(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// The file's chunks with valid CRCs, and its IDAT data joined: empty when a CRC is wrong.
struct Chunks
{
    QStringList types;
    QByteArray image_data;
    bool crcs_valid = true;
};

Chunks read_chunks(const QByteArray &file)
{
    Chunks chunks;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const quint32 length = read_u32(file, at);
        const QByteArray type = file.mid(at + 4, 4);
        const QByteArray data = file.mid(at + 8, length);
        const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef *>(type.constData()), 4),
            reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
        chunks.crcs_valid = chunks.crcs_valid && crc == read_u32(file, at + 8 + length);
        chunks.types << QString::fromLatin1(type);
        if (type == "IDAT")
            chunks.image_data += data;
        at += 12 + length;
    }
    return chunks;
}

// Fails every write once `capacity` bytes are in, as a full disk does.
class FullDisk : public QIODevice
{
public:
    explicit FullDisk(qint64 capacity)
        : capacity_(capacity)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (written_ + size > capacity_) {
            errno = ENOSPC;
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written_ += size;
        return size;
    }

private:
    qint64 capacity_;
    qint64 written_ = 0;
};

} // namespace

class TestPngBandWriter : public QObject
{
    Q_OBJECT

private slots:
    void decodes_to_the_pixels_written_data();
    void decodes_to_the_pixels_written();
    void a_full_disk_stops_the_write_data();
    void a_full_disk_stops_the_write();
    void vector_costs_equal_plain_costs();
};

void TestPngBandWriter::decodes_to_the_pixels_written_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("crop_border");
    QTest::addColumn<int>("group");

    const int rgb_band = png_band_writer::band_height(1000, 3);
    const int rgba_band = png_band_writer::band_height(1000, 4);
    QTest::newRow("1 x 1") << QSize(1, 1) << int(QImage::Format_RGB888) << 0 << 1;
    QTest::newRow("1 x 1 with alpha") << QSize(1, 1) << int(QImage::Format_ARGB32) << 0 << 1;
    QTest::newRow("one band, padding byte") << QSize(300, 200) << int(QImage::Format_RGBX8888) << 0 << 7;
    // Stripes of 7 rows: no band height is a multiple of 7, so each band edge cuts a stripe.
    QTest::newRow("band edges inside row groups")
        << QSize(1000, 9 * rgb_band + 5) << int(QImage::Format_RGB32) << 0 << 7;
    QTest::newRow("band edges inside row groups, with alpha")
        << QSize(1000, 2 * rgba_band + 3) << int(QImage::Format_RGBA8888) << 0 << 7;
    QTest::newRow("cropped inside its alpha padding")
        << QSize(1200, rgb_band + 250) << int(QImage::Format_RGBX8888) << 100 << 7;
    QTest::newRow("converted first (grey)")
        << QSize(640, 3 * png_band_writer::band_height(640, 3)) << int(QImage::Format_Grayscale8) << 0 << 5;
    QTest::newRow("8000 x 8000 at the cap, padding byte")
        << QSize(8000, 8000) << int(QImage::Format_RGBX8888) << 0 << 13;
    QTest::newRow("8000 x 8000 at the cap, with alpha") << QSize(8000, 8000) << int(QImage::Format_ARGB32) << 0 << 13;
}

// The file decodes, through Qt's reader, to exactly the pixels written, and is the same file
// whatever the number of threads.
void TestPngBandWriter::decodes_to_the_pixels_written()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(int, crop_border);
    QFETCH(int, group);
    const QImage whole = patterned(size + QSize(2 * crop_border, 2 * crop_border), QImage::Format(format), group);
    const QImage picture = crop_border > 0 ? cropped_view(whole, crop_border) : whole;
    QCOMPARE(picture.size(), size);

    const QByteArray file = encode(picture, 8);
    QVERIFY(!file.isEmpty());
    // The pictures at the cap cost seconds a write: the smaller ones, of as many bands, show
    // the sameness across thread counts.
    const bool large = size.width() * qint64(size.height()) > 4'000'000;
    for (int threads : large ? QList<int> {} : QList<int> { 1, 2, 3 })
        QVERIFY2(encode(picture, threads) == file, qPrintable(QStringLiteral("%1 threads").arg(threads)));

    // One valid zlib stream across the bands: its combined checksum holds.
    const Chunks chunks = read_chunks(file);
    QVERIFY(chunks.crcs_valid);
    const int channels = png_band_writer::channels_of(picture);
    const int bands = (size.height() + png_band_writer::band_height(size.width(), channels) - 1)
        / png_band_writer::band_height(size.width(), channels);
    QCOMPARE(chunks.types.count(QStringLiteral("IDAT")), bands);
    QCOMPARE(chunks.types.first(), QStringLiteral("IHDR"));
    QCOMPARE(chunks.types.last(), QStringLiteral("IEND"));
    if (!large) {
        const uLongf inflated = uLongf(size.height()) * (uLongf(size.width()) * channels + 1);
        std::vector<Bytef> rows(inflated + 1);
        uLongf room = uLongf(rows.size());
        QCOMPARE(uncompress(rows.data(), &room, reinterpret_cast<const Bytef *>(chunks.image_data.constData()),
                     uLong(chunks.image_data.size())),
            Z_OK);
        QCOMPARE(room, inflated);
    }

    QBuffer device;
    device.setData(file);
    QImageReader reader(&device, "png");
    reader.setAllocationLimit(0);
    const QImage decoded = reader.read();
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(decoded.hasAlphaChannel(), channels == 4);
    QVERIFY(same_pixels(decoded, picture));
}

void TestPngBandWriter::a_full_disk_stops_the_write_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("at the header") << 1 << qint64(20);
    QTest::newRow("part way, one thread") << 1 << qint64(200'000);
    QTest::newRow("part way, four threads") << 4 << qint64(200'000);
}

void TestPngBandWriter::a_full_disk_stops_the_write()
{
    QFETCH(int, threads);
    QFETCH(qint64, capacity);
    const QImage picture = patterned(QSize(900, 2000), QImage::Format_RGBX8888, 3);
    FullDisk disk(capacity);
    png_band_writer::Options options;
    options.thread_count = threads;
    int bands_written = 0;
    options.band_written = [&bands_written](int written, int) { bands_written = written; };
    const std::optional<png_band_writer::Failure> failure = png_band_writer::write(picture, disk, options);
    QVERIFY(failure);
    QCOMPARE(failure->system_error, ENOSPC);
    QCOMPARE(failure->reason, QStringLiteral("No space left on device"));
    QVERIFY(bands_written
        < (picture.height() + png_band_writer::band_height(900, 3) - 1) / png_band_writer::band_height(900, 3));
}

// The vector sums decide the filter of every row on x86; the plain ones elsewhere. Both must
// give the same sums, or one picture would make two different files.
void TestPngBandWriter::vector_costs_equal_plain_costs()
{
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        const int bpp = round % 2 ? 3 : 4;
        const qsizetype length = qsizetype(1 + random() % 90) * bpp;
        std::vector<uchar> row(static_cast<size_t>(length));
        std::vector<uchar> up(static_cast<size_t>(length));
        for (qsizetype i = 0; i < length; ++i) {
            // Noise, near neighbours and the extremes, where signed and rounding slips show.
            const unsigned kind = unsigned(round) % 3;
            row[size_t(i)] = uchar(kind == 0 ? random() : kind == 1 ? (i * 5 + round) : (random() % 2 ? 0 : 255));
            up[size_t(i)] = uchar(kind == 0 ? random() : row[size_t(i)] + random() % 5);
        }
        QVERIFY(png_row_filter::costs(row.data(), up.data(), length, bpp)
            == png_row_filter::costs_one_by_one(row.data(), up.data(), length, bpp));
    }
}

QUORVIN_TEST_MAIN(TestPngBandWriter)
#include "test_png_band_writer.moc"
