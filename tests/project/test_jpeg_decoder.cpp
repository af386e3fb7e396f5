#include "project/jpeg_decoder.h"
#include "project/photo_file.h"
#include "support/hostile_jpegs.h"
#include "support/oriented_photo.h"
#include "support/photo_files.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The photo's file in the form `kind` names, from a 61 x 45 picture (partial blocks on both
// edges) with its landmark in the top-left corner.
QByteArray photo_file(const QString &kind, int tag = 1)
{
    const QImage photo = landmark_photo(QSize(61, 45), QRect(2, 3, 9, 7));
    if (kind == QLatin1String("grey"))
        return encoded_photo(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG");
    if (kind == QLatin1String("cmyk"))
        return turbo_jpeg(photo, 92, TJSAMP_444, true);
    if (kind == QLatin1String("progressive"))
        return encoded_photo(photo, "JPEG", 92, true);
    if (tag != 1)
        return jpeg_with_orientation(photo, tag);
    return encoded_photo(photo, "JPEG");
}

// Qt's own reading of the file, turned as its tag says: the reference every decode here meets.
QImage qt_reading(const QByteArray &jpeg, bool upright = true, QSize scaled = QSize())
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(upright);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    return reader.read();
}

} // namespace

// Photos decoded by libjpeg-turbo straight into the background's pixel layout, turned while the
// rows arrive: the same pixels as Qt's reader, in every colour form, without the reader's copies.
class TestJpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodes_the_pixels_qt_reads_data();
    void decodes_the_pixels_qt_reads();
    void reduced_decodes_data();
    void reduced_decodes();
    void orientation_tag_data();
    void orientation_tag();
    void damaged_files_are_refused_data();
    void damaged_files_are_refused();
    void hostile_files_are_refused_with_their_reason_data();
    void hostile_files_are_refused_with_their_reason();
    void progress_rises_to_the_end_and_can_stop_data();
    void progress_rises_to_the_end_and_can_stop();
    void long_header_is_refused_before_the_picture_data();
    void long_header_is_refused_before_the_picture();
    void scans_that_cannot_finish_the_picture_are_refused_from_the_markers_data();
    void scans_that_cannot_finish_the_picture_are_refused_from_the_markers();
    void progress_moves_through_many_scans();

private:
    QString write(const QString &name, const QByteArray &content);

    QTemporaryDir folder_;
};

void TestJpegDecoder::initTestCase()
{
    QVERIFY(folder_.isValid());
}

QString TestJpegDecoder::write(const QString &name, const QByteArray &content)
{
    const QString path = QDir(folder_.path()).filePath(name);
    write_file(path, content);
    return path;
}

void TestJpegDecoder::decodes_the_pixels_qt_reads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QSize>("upright");
    QTest::newRow("colour") << QStringLiteral("colour") << 1 << QSize(61, 45);
    QTest::newRow("grey") << QStringLiteral("grey") << 1 << QSize(61, 45);
    QTest::newRow("CMYK") << QStringLiteral("cmyk") << 1 << QSize(61, 45);
    QTest::newRow("progressive") << QStringLiteral("progressive") << 1 << QSize(61, 45);
    for (int tag = 2; tag <= 8; ++tag)
        QTest::addRow("tag %d", tag) << QStringLiteral("colour") << tag << (tag >= 5 ? QSize(45, 61) : QSize(61, 45));
}

void TestJpegDecoder::decodes_the_pixels_qt_reads()
{
    QFETCH(QString, kind);
    QFETCH(int, tag);
    QFETCH(QSize, upright);
    const QByteArray jpeg = photo_file(kind, tag);
    const QString path = write(QStringLiteral("%1_%2.jpg").arg(kind).arg(tag), jpeg);

    const std::optional<jpeg_decoder::Header> header = jpeg_decoder::read_header(path);
    QVERIFY(header);
    QVERIFY(header->decodable);
    QCOMPARE(header->stored, QSize(61, 45));
    QCOMPARE(header->orientation, tag);
    QCOMPARE(header->upright(), upright);
    QCOMPARE(header->progressive, kind == QLatin1String("progressive"));

    const QImage reference = qt_reading(jpeg);
    QCOMPARE(reference.size(), upright);
    for (const QImage::Format format : { QImage::Format_RGB32, QImage::Format_RGBA8888 }) {
        jpeg_decoder::Request request;
        request.orientation = tag;
        request.format = format;
        QString error;
        const QImage decoded = jpeg_decoder::decode(path, request, &error);
        QVERIFY2(!decoded.isNull(), qPrintable(error));
        QCOMPARE(decoded.format(), format);
        // The same library decodes for Qt: only rounding could tell them apart.
        QVERIFY2(largest_difference(decoded, reference) <= 2,
            qPrintable(QString::number(largest_difference(decoded, reference))));
    }
    // As stored, the tag is left alone.
    jpeg_decoder::Request stored;
    QCOMPARE(jpeg_decoder::decode(path, stored).size(), QSize(61, 45));
}

void TestJpegDecoder::reduced_decodes_data()
{
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("size");
    QTest::newRow("an eighth") << 1 << QSize(8, 6);
    QTest::newRow("a quarter") << 2 << QSize(16, 12);
    QTest::newRow("a half") << 4 << QSize(31, 23);
    QTest::newRow("whole") << 8 << QSize(61, 45);
}

void TestJpegDecoder::reduced_decodes()
{
    QFETCH(int, eighths);
    QFETCH(QSize, size);
    const QByteArray jpeg = jpeg_with_orientation(landmark_photo(QSize(61, 45), QRect(0, 0, 24, 16)), 6);
    const QString path = write(QStringLiteral("reduced.jpg"), jpeg);
    // libjpeg rounds partial blocks up.
    QCOMPARE(jpeg_decoder::scaled_size(QSize(61, 45), eighths), size);
    jpeg_decoder::Request request;
    request.eighths = eighths;
    request.orientation = 6;
    const QImage reduced = jpeg_decoder::decode(path, request);
    QCOMPARE(reduced.size(), size.transposed());
    // The landmark, stored at the top left, lands at the top right once turned.
    const QPointF landmark = QRectF(landmark_area(reduced)).center();
    QVERIFY2(landmark.x() > reduced.width() * 0.6 && landmark.y() < reduced.height() * 0.4,
        qPrintable(QStringLiteral("%1, %2").arg(landmark.x()).arg(landmark.y())));
}

void TestJpegDecoder::orientation_tag_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("tag");
    // "Exif\0\0", a TIFF header in either byte order and one IFD0 entry.
    const QByteArray exif("Exif\0\0", 6);
    QTest::newRow("big-endian 6") << exif
            + QByteArray::fromHex("4d4d002a000000080001011200030000000100060000000000000000")
                                  << 6;
    QTest::newRow("little-endian 8") << exif
            + QByteArray::fromHex("49492a00080000000100120103000100000008000000000000000000")
                                     << 8;
    QTest::newRow("out of range 9") << exif + QByteArray::fromHex("4d4d002a000000080001011200030000000100090000") << 1;
    QTest::newRow("other tag only") << exif + QByteArray::fromHex("4d4d002a000000080001010f00030000000100060000") << 1;
    QTest::newRow("directory beyond the end") << exif + QByteArray::fromHex("4d4d002a0000ff080001") << 1;
    QTest::newRow("entry cut short") << exif + QByteArray::fromHex("4d4d002a00000008000101120003") << 1;
    QTest::newRow("not Exif") << QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) << 1;
    QTest::newRow("empty") << QByteArray() << 1;
}

void TestJpegDecoder::orientation_tag()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, tag);
    QCOMPARE(jpeg_decoder::exif_orientation(reinterpret_cast<const uchar *>(payload.constData()), payload.size()), tag);
}

void TestJpegDecoder::damaged_files_are_refused_data()
{
    const QImage photo = landmark_photo(QSize(256, 256), QRect(100, 100, 40, 40));
    const QByteArray baseline = encoded_photo(photo, "JPEG", 90);
    const QByteArray progressive = encoded_photo(photo, "JPEG", 90, true);
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // empty: the file decodes
    QTest::newRow("cut in its data") << baseline.left(baseline.size() * 6 / 10) << QStringLiteral("incomplet");
    QTest::newRow("progressive cut in a scan")
        << progressive.left(progressive.size() * 6 / 10) << QStringLiteral("incomplet");
    QTest::newRow("not a picture") << QByteArray("\xff\xd8\xff\xe0 this is no picture") << QStringLiteral("illisibles");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("illisibles");
    // Some writers leave out the end marker after the last block: the picture is whole.
    QTest::newRow("no end marker") << baseline.chopped(2) << QString();
}

void TestJpegDecoder::damaged_files_are_refused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = write(QStringLiteral("damaged.jpg"), content);
    QString error;
    const QImage decoded = jpeg_decoder::decode(path, jpeg_decoder::Request {}, &error);
    if (reason.isEmpty()) {
        QVERIFY2(!decoded.isNull(), qPrintable(error));
        QCOMPARE(decoded.size(), QSize(256, 256));
        return;
    }
    QVERIFY(decoded.isNull());
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestJpegDecoder::hostile_files_are_refused_with_their_reason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    for (const hostile_jpegs::Case &hostile : hostile_jpegs::table())
        QTest::newRow(qPrintable(hostile.name)) << hostile.data << hostile.reason;
    // The same limits let real photos through: many scans below the cap, a large declared size
    // within the limit.
    QTest::newRow("progressive photo") << hostile_jpegs::photo(QSize(64, 64), true) << QString();
    QTest::newRow("200 valid scans") << hostile_jpegs::many_valid_scans(200) << QString();
}

void TestJpegDecoder::hostile_files_are_refused_with_their_reason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QString error;
    const QImage decoded = jpeg_decoder::decode(content, jpeg_decoder::Request {}, &error);
    if (reason.isEmpty()) {
        QVERIFY2(!decoded.isNull(), qPrintable(error));
        return;
    }
    QVERIFY(decoded.isNull());
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A size beyond the limits is refused from the header alone, before any pixel is decoded.
    if (reason.contains(QStringLiteral("pixels"))) {
        QString header_error;
        QVERIFY(!jpeg_decoder::read_header(content, &header_error));
        QVERIFY2(header_error.contains(reason), qPrintable(header_error));
        QVERIFY(!photo_file_from_bytes(content, QStringLiteral("piege.jpg"), &header_error));
    }
}

void TestJpegDecoder::progress_rises_to_the_end_and_can_stop_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

void TestJpegDecoder::progress_rises_to_the_end_and_can_stop()
{
    QFETCH(bool, progressive);
    const QString path = write(QStringLiteral("tall.jpg"),
        encoded_photo(landmark_photo(QSize(64, 1024), QRect(0, 0, 8, 8)), "JPEG", 90, progressive));
    QList<double> reported;
    jpeg_decoder::Request request;
    request.progress = [&reported](double done) {
        reported << done;
        return true;
    };
    QVERIFY(!jpeg_decoder::decode(path, request).isNull());
    QVERIFY2(reported.size() > 10, qPrintable(QString::number(reported.size())));
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QVERIFY(reported.first() < 0.5);
    QCOMPARE(reported.last(), 1.0);

    int calls = 0;
    request.progress = [&calls](double) { return ++calls < 3; };
    QString error;
    QVERIFY(jpeg_decoder::decode(path, request, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("interrompu")), qPrintable(error));
    QCOMPARE(calls, 3);
}

void TestJpegDecoder::long_header_is_refused_before_the_picture_data()
{
    const QByteArray photo = encoded_photo(landmark_photo(QSize(64, 48), QRect(4, 4, 8, 8)), "JPEG", 90);
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    constexpr qsizetype MB = 1024 * 1024;
    QTest::newRow("17 MB of Exif segments") << hostile_jpegs::long_header(photo, 17 * MB) << true;
    QTest::newRow("17 MB of comments") << hostile_jpegs::long_header(photo, 17 * MB, 0xFE) << true;
    // Long, yet within what the limit lets through: read as the photo it is.
    QTest::newRow("15 MB of comments") << hostile_jpegs::long_header(photo, 15 * MB, 0xFE) << false;
}

// A header longer than any camera writes is refused with its reason by every reader of the
// decoder: the header alone, the decode, and the file read from disk, which stops at its first
// megabytes.
void TestJpegDecoder::long_header_is_refused_before_the_picture()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    const QString reason = QStringLiteral("l'en-tête du fichier JPEG dépasse 16 Mo");
    QString header_error;
    const std::optional<jpeg_decoder::Header> header = jpeg_decoder::read_header(content, &header_error);
    QString decode_error;
    const QImage decoded = jpeg_decoder::decode(content, jpeg_decoder::Request {}, &decode_error);
    QString file_error;
    const std::optional<PhotoFile> file = read_photo_file(write(QStringLiteral("entete.jpg"), content), &file_error);
    if (!refused) {
        QVERIFY2(header, qPrintable(header_error));
        QCOMPARE(decoded.size(), QSize(64, 48));
        QVERIFY2(file, qPrintable(file_error));
        QCOMPARE(file->stored, QSize(64, 48));
        return;
    }
    QVERIFY(!header);
    QVERIFY2(header_error.startsWith(reason), qPrintable(header_error));
    QVERIFY(decoded.isNull());
    QVERIFY2(decode_error.startsWith(reason), qPrintable(decode_error));
    QVERIFY(!file);
    QVERIFY2(file_error.startsWith(reason), qPrintable(file_error));
    QCOMPARE(jpeg_decoder::header_length_refusal(content.left(jpeg_decoder::MAX_HEADER_BYTES + 4)), file_error);
}

void TestJpegDecoder::scans_that_cannot_finish_the_picture_are_refused_from_the_markers_data()
{
    const QImage photo = landmark_photo(QSize(256, 256), QRect(100, 100, 40, 40));
    const QByteArray baseline = encoded_photo(photo, "JPEG", 90);
    const QByteArray progressive = encoded_photo(photo, "JPEG", 90, true);
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("by_markers"); // refused before any decoding
    QTest::newRow("progressive cut in its fifth scan")
        << progressive.left(hostile_jpegs::scans(progressive).at(4).data_start + 16) << true;
    QTest::newRow("progressive ending after two scans") << hostile_jpegs::ending_after_scans(progressive, 2) << true;
    QTest::newRow("progressive without its end marker") << progressive.chopped(2) << false;
    // Whole scans, one of them cut short: only the decode finds it.
    QTest::newRow("progressive scan cut by the next marker") << hostile_jpegs::scan_cut_by_marker(progressive) << false;
    QTest::newRow("baseline cut in its data") << baseline.left(baseline.size() * 6 / 10) << false;
    QTest::newRow("whole progressive photo") << progressive << false;
}

// A progressive file whose scans cannot complete its picture (the common damage: a copy cut
// short) is refused from its markers, before libjpeg holds a coefficient of it; the same reason
// the decoder gives once it has read every scan.
void TestJpegDecoder::scans_that_cannot_finish_the_picture_are_refused_from_the_markers()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, by_markers);
    const std::optional<QString> refusal = jpeg_decoder::structure_refusal(content);
    QCOMPARE(refusal.has_value(), by_markers);
    if (!by_markers)
        return;
    QVERIFY2(refusal->contains(QStringLiteral("avant que toutes ses passes soient lues")), qPrintable(*refusal));
    QString error;
    QVERIFY(jpeg_decoder::decode(content, jpeg_decoder::Request {}, &error).isNull());
    QCOMPARE(error, *refusal);
    QVERIFY(!jpeg_decoder::read_header(content));
}

// A file of many scans reads every scan before its first row: the share reported follows the
// bytes read, so the bar moves all along instead of waiting at the estimate of a few scans.
void TestJpegDecoder::progress_moves_through_many_scans()
{
    const QByteArray content = hostile_jpegs::many_valid_scans(200);
    QList<double> reported;
    jpeg_decoder::Request request;
    request.progress = [&reported](double done) {
        reported << done;
        return true;
    };
    QString error;
    QVERIFY2(!jpeg_decoder::decode(content, request, &error).isNull(), qPrintable(error));
    QVERIFY(std::is_sorted(reported.begin(), reported.end()));
    QCOMPARE(reported.last(), 1.0);
    const auto share = [&reported](double from, double to) {
        return double(std::count_if(
                   reported.begin(), reported.end(), [&](double done) { return done >= from && done < to; }))
            / double(reported.size());
    };
    QVERIFY2(share(0.0, 0.35) >= 0.25, qPrintable(QString::number(share(0.0, 0.35))));
    QVERIFY2(share(0.35, 0.7) >= 0.25, qPrintable(QString::number(share(0.35, 0.7))));
}

QUORVIN_TEST_MAIN(TestJpegDecoder)
#include "test_jpeg_decoder.moc"
