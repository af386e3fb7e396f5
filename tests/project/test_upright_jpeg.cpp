#include "project/jpeg_decoder.h"
#include "project/upright_jpeg.h"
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
    // encoding, at quality 95, rings a little more along the landmark's sharp edges.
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

QUORVIN_TEST_MAIN(TestUprightJpeg)
#include "test_upright_jpeg.moc"
