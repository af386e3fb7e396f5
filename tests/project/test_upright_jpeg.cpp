#include "project/jpeg_decoder.h"
#include "project/upright_jpeg.h"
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
#include <QTransform>

#include <turbojpeg.h>

namespace {

QImage read(const QByteArray &jpeg, bool upright)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(upright);
    return reader.read();
}

} // namespace

// A photo whose orientation tag turns it is stored as the JPEG of its upright picture, with no
// tag: its blocks turned without loss where the photo's size allows, else encoded anew.
class TestUprightJpeg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tagged_photo_becomes_upright_without_tag_data();
    void tagged_photo_becomes_upright_without_tag();
    void photo_shown_smaller_than_its_file_is_encoded_from_the_picture();
    void photo_without_turning_tag_is_left_to_the_caller();
    void lossless_route_is_decided_from_the_header_data();
    void lossless_route_is_decided_from_the_header();
    void encoded_anew_with_the_photo_s_own_tables_data();
    void encoded_anew_with_the_photo_s_own_tables();

private:
    QString write(const QString &name, const QByteArray &content);

    QTemporaryDir folder_;
};

void TestUprightJpeg::initTestCase()
{
    QVERIFY(folder_.isValid());
}

QString TestUprightJpeg::write(const QString &name, const QByteArray &content)
{
    const QString path = QDir(folder_.path()).filePath(name);
    write_file(path, content);
    return path;
}

void TestUprightJpeg::tagged_photo_becomes_upright_without_tag_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("lossless");
    // Chroma at half resolution both ways: blocks of 16 x 16 pixels.
    for (int tag = 2; tag <= 8; ++tag) {
        QTest::addRow("tag %d, whole blocks", tag) << tag << QSize(64, 48) << true;
        // A partial block cannot move to the top or the left; only a transpose keeps them in place.
        QTest::addRow("tag %d, partial blocks", tag) << tag << QSize(61, 45) << (tag == 5);
    }
}

void TestUprightJpeg::tagged_photo_becomes_upright_without_tag()
{
    QFETCH(int, tag);
    QFETCH(QSize, stored);
    QFETCH(bool, lossless);
    const QByteArray original = jpeg_with_orientation(landmark_photo(stored, QRect(4, 4, 12, 12)), tag);
    const QString path = write(QStringLiteral("photo_%1.jpg").arg(tag), original);
    const QImage upright = read(original, true);
    QVERIFY(!upright.isNull());

    int pictures_asked = 0;
    QString error;
    const std::optional<upright_jpeg::Result> made = upright_jpeg::make(
        path, upright.size(),
        [&] {
            ++pictures_asked;
            return upright;
        },
        &error);
    QVERIFY2(made, qPrintable(error));
    QCOMPARE(made->route, lossless ? upright_jpeg::Route::Lossless : upright_jpeg::Route::Encoded);
    QCOMPARE(pictures_asked, lossless ? 0 : 1);
    // Encoded anew, it keeps the photo's own quantisation: its quality, about its size.
    QCOMPARE(made->own_quantisation, !lossless);
    if (!lossless)
        QCOMPARE(quantisation_tables(made->jpeg), quantisation_tables(original));

    // Every reader sees the upright picture, turning or not.
    const QString member = write(QStringLiteral("member_%1.jpg").arg(tag), made->jpeg);
    const std::optional<jpeg_decoder::Header> header = jpeg_decoder::read_header(member);
    QVERIFY(header);
    QCOMPARE(header->orientation, 1);
    QVERIFY(!made->jpeg.contains(QByteArray("Exif\0\0", 6)));
    const QImage as_stored = read(made->jpeg, false);
    QCOMPARE(as_stored.size(), upright.size());
    QCOMPARE(landmark_area(as_stored), landmark_area(upright));
    // Turned blocks decode to the same pixels up to the rounding of their chroma; a second
    // encoding, at the photo's own quality, rings a little more along the landmark's sharp edges.
    const int difference = largest_difference(as_stored, upright);
    QVERIFY2(difference <= (lossless ? 4 : 24), qPrintable(QString::number(difference)));
    if (lossless)
        QVERIFY2(made->jpeg.size() * 10 <= original.size() * 11, qPrintable(QString::number(made->jpeg.size())));
}

void TestUprightJpeg::photo_shown_smaller_than_its_file_is_encoded_from_the_picture()
{
    const QByteArray original = jpeg_with_orientation(landmark_photo(QSize(64, 48), QRect(4, 4, 12, 12)), 6);
    const QString path = write(QStringLiteral("fitted.jpg"), original);
    const QImage fitted = read(original, true).scaled(QSize(24, 32), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::optional<upright_jpeg::Result> made = upright_jpeg::make(path, fitted.size(), [&] { return fitted; });
    QVERIFY(made);
    QCOMPARE(made->route, upright_jpeg::Route::Encoded);
    QCOMPARE(read(made->jpeg, false).size(), QSize(24, 32));
}

void TestUprightJpeg::photo_without_turning_tag_is_left_to_the_caller()
{
    const QImage photo = landmark_photo(QSize(64, 48), QRect(4, 4, 12, 12));
    for (const QByteArray &content :
        { encoded_photo(photo, "JPEG"), jpeg_with_orientation(photo, 1), encoded_photo(photo, "PNG") }) {
        const QString path = write(QStringLiteral("plain.img"), content);
        QString error;
        QVERIFY(!upright_jpeg::make(
            path, QSize(64, 48), [&] { return photo; }, &error));
        QVERIFY(!error.isEmpty());
    }
}

void TestUprightJpeg::lossless_route_is_decided_from_the_header_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("subsampling");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("fits");
    // A phone's 4000 x 3000 in 4:2:0: 3000 rows end in a half block row, which a right turn
    // brings to the left; a left turn brings the whole block columns there instead.
    QTest::newRow("4000x3000 right") << QSize(4000, 3000) << int(TJSAMP_420) << int(TJXOP_ROT90) << QSize(3000, 4000)
                                     << false;
    QTest::newRow("4000x3000 left") << QSize(4000, 3000) << int(TJSAMP_420) << int(TJXOP_ROT270)
                                    << QSize(3000, 4000) << true;
    QTest::newRow("4000x3000 half turn") << QSize(4000, 3000) << int(TJSAMP_420) << int(TJXOP_ROT180)
                                         << QSize(4000, 3000) << false;
    QTest::newRow("4000x3000 transposed") << QSize(4000, 3000) << int(TJSAMP_420) << int(TJXOP_TRANSPOSE)
                                          << QSize(3000, 4000) << true;
    // Grey blocks are 8 pixels: 3000 rows are whole.
    QTest::newRow("4000x3000 grey right") << QSize(4000, 3000) << int(TJSAMP_GRAY) << int(TJXOP_ROT90)
                                          << QSize(3000, 4000) << true;
    QTest::newRow("6024x4024 mirrored") << QSize(6024, 4024) << int(TJSAMP_420) << int(TJXOP_HFLIP)
                                        << QSize(6024, 4024) << false;
    QTest::newRow("6000x4000 right") << QSize(6000, 4000) << int(TJSAMP_420) << int(TJXOP_ROT90) << QSize(4000, 6000)
                                     << true;
    // Fitted smaller than its file when shown: the turned file would be the wrong size.
    QTest::newRow("fitted smaller") << QSize(6000, 4000) << int(TJSAMP_420) << int(TJXOP_ROT90)
                                    << QSize(2000, 3000) << false;
}

// Whether the coded blocks can move is known from the header, before a block is read: a large
// photo fitted smaller, or with partial edge blocks, is never turned whole only to be thrown away.
void TestUprightJpeg::lossless_route_is_decided_from_the_header()
{
    QFETCH(QSize, stored);
    QFETCH(int, subsampling);
    QFETCH(int, operation);
    QFETCH(QSize, picture);
    QFETCH(bool, fits);
    // A file's header with the size claimed: no block of it is read.
    const QByteArray small = turbo_jpeg(landmark_photo(QSize(32, 32), QRect(4, 4, 8, 8)), 90, subsampling);
    const QByteArray header = hostile_jpegs::claiming_size(small, stored);
    QCOMPARE(upright_jpeg::lossless_fits(header, operation, picture), fits);
}

void TestUprightJpeg::encoded_anew_with_the_photo_s_own_tables_data()
{
    const QImage photo = landmark_photo(QSize(200, 150), QRect(20, 20, 30, 30));
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("own_tables");
    QTest::addColumn<int>("components");
    QTest::newRow("colour, quality 90") << encoded_photo(photo, "JPEG", 90) << true << 3;
    QTest::newRow("colour, quality 60") << encoded_photo(photo, "JPEG", 60) << true << 3;
    QTest::newRow("4:4:4") << turbo_jpeg(photo, 92, TJSAMP_444) << true << 3;
    QTest::newRow("progressive") << encoded_photo(photo, "JPEG", 85, true) << true << 3;
    QTest::newRow("grey") << encoded_photo(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG", 90) << true << 1;
    // Four inks: no such layout to reproduce from a picture in RGB.
    QTest::newRow("CMYK") << turbo_jpeg(photo, 92, TJSAMP_444, true) << false << 0;
}

// A picture encoded anew keeps what the photo's encoder chose: the same quantisation tables, the
// same layout and chroma subsampling, progressive when it was; so it keeps about its file's size.
void TestUprightJpeg::encoded_anew_with_the_photo_s_own_tables()
{
    QFETCH(QByteArray, original);
    QFETCH(bool, own_tables);
    QFETCH(int, components);
    const QImage picture = read(original, false).transformed(QTransform().rotate(90));
    QString error;
    const QByteArray encoded = upright_jpeg::encode_like(picture, original, {}, &error);
    if (!own_tables) {
        QVERIFY(encoded.isEmpty());
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(!encoded.isEmpty(), qPrintable(error));
    QCOMPARE(quantisation_tables(encoded), quantisation_tables(original));
    QCOMPARE(upright_jpeg::subsampling_of(encoded), upright_jpeg::subsampling_of(original));
    const std::optional<jpeg_decoder::Header> before = jpeg_decoder::read_header(original);
    const std::optional<jpeg_decoder::Header> after = jpeg_decoder::read_header(encoded);
    QVERIFY(before && after);
    QCOMPARE(after->components, components);
    QCOMPARE(after->progressive, before->progressive);
    QCOMPARE(after->stored, picture.size());
    QVERIFY2(encoded.size() * 10 <= original.size() * 11, qPrintable(QString::number(encoded.size())));
    const QImage decoded = read(encoded, false);
    QCOMPARE(landmark_area(decoded), landmark_area(picture));
}

QUORVIN_TEST_MAIN(TestUprightJpeg)
#include "test_upright_jpeg.moc"
