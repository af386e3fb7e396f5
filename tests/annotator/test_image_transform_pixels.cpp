/*
 * Checks the pixel routines behind turning, mirroring and cropping images against what Qt itself
 * produces. Two helpers turn the same move name into Qt's result and into a PixelPermutation, so
 * that a table of moves, sizes and formats can compare them and then undo the move through its
 * inverse. Further tests cover how angles become quarter turns, when an image's memory may be
 * reused, the conversion of opaque pixels to the form a pixmap gives, and the rebuilding of a
 * cropped image from its margins.
 */
#include "annotator/commands/image_transform_pixels.h"
#include "support/patterned_image.h"
#include "support/test_registry.h"

#include <QPixmap>
#include <QTest>
#include <QTransform>

using image_transform::PixelPermutation;

namespace {

// Gives the reference result. A move that is not a mirror name is read as an angle in degrees, so
// "-90" turns the other way from "90".
QImage qt_move(const QImage &image, const QString &move)
{
    if (move == QStringLiteral("horizontal"))
        return image.mirrored(true, false);
    if (move == QStringLiteral("vertical"))
        return image.mirrored(false, true);
    return image.transformed(QTransform().rotate(move.toInt()));
}

PixelPermutation permutation(const QString &move)
{
    if (move == QStringLiteral("horizontal") || move == QStringLiteral("vertical"))
        return PixelPermutation::mirror(move == QStringLiteral("horizontal"));
    // The optional is dereferenced unchecked, so a move has to be a mirror name or a multiple of
    // 90 degrees.
    return PixelPermutation::turn(*PixelPermutation::quarter_turns_of(move.toDouble()));
}

} // namespace

class TestImageTransformPixels : public QObject
{
    Q_OBJECT

private slots:
    void moves_match_qt_and_invert_exactly_data();
    void moves_match_qt_and_invert_exactly();
    void quarter_turns_of_angles();
    void memory_is_reused_only_when_nobody_else_holds_it();
    void opaque_pixels_take_the_pixmap_form();
    void crop_margins_give_the_whole_image_back_data();
    void crop_margins_give_the_whole_image_back();
};

void TestImageTransformPixels::moves_match_qt_and_invert_exactly_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    // The uneven sizes expose a turn that mixes up width and height, which 64x64 would hide; 1x5
    // covers a single column.
    const QList<QSize> sizes { { 37, 61 }, { 1, 5 }, { 130, 33 }, { 64, 64 } };
    const QList<std::pair<const char *, QImage::Format>> formats { { "rgba", QImage::Format_RGBA8888 },
        { "rgb32", QImage::Format_RGB32 }, { "argb_pm", QImage::Format_ARGB32_Premultiplied },
        { "grey", QImage::Format_Grayscale8 } };
    for (const QString &move : { QStringLiteral("90"), QStringLiteral("180"), QStringLiteral("-90"),
             QStringLiteral("horizontal"), QStringLiteral("vertical") }) {
        for (const QSize &size : sizes) {
            for (const auto &[name, format] : formats) {
                QTest::addRow("%s %dx%d %s", qPrintable(move), size.width(), size.height(), name)
                    << move << size << format;
            }
        }
        // Large enough to be shared out over threads.
        QTest::addRow("%s large", qPrintable(move)) << move << QSize(1501, 701) << QImage::Format_RGBA8888;
    }
}

void TestImageTransformPixels::moves_match_qt_and_invert_exactly()
{
    QFETCH(QString, move);
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    const QImage image = patterned_image(size, format, true);
    const PixelPermutation permuted = permutation(move);

    // Proves that apply() calls the function it is given.
    bool ran = false;
    const QImage moved = permuted.apply(image, QImage(), [&] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(moved.format(), image.format());
    QCOMPARE(moved.size(), permuted.apply_to_size(size));
    QCOMPARE(moved, qt_move(image, move));
    // Going back must give the very same pixels, with nothing lost or rounded on the way.
    QCOMPARE(permuted.inverse().apply(moved), image);
}

void TestImageTransformPixels::quarter_turns_of_angles()
{
    QCOMPARE(PixelPermutation::quarter_turns_of(90), std::optional<int>(1));
    QCOMPARE(PixelPermutation::quarter_turns_of(-90), std::optional<int>(-1));
    // 450 is one full turn plus 90, so it counts as one quarter turn. The sign is kept for -90,
    // and turn() treats -1 and 3 as the same move.
    QCOMPARE(PixelPermutation::quarter_turns_of(450), std::optional<int>(1));
    QCOMPARE(PixelPermutation::quarter_turns_of(30), std::nullopt);
    QCOMPARE(PixelPermutation::quarter_turns_of(qInf()), std::nullopt);
    QVERIFY(PixelPermutation::turn(-1) == PixelPermutation::turn(3));
    QVERIFY(PixelPermutation::turn(1).inverse() == PixelPermutation::turn(3));
    QVERIFY(PixelPermutation::mirror(true).inverse() == PixelPermutation::mirror(true));
}

void TestImageTransformPixels::memory_is_reused_only_when_nobody_else_holds_it()
{
    QImage alone = patterned_image({ 40, 30 }, QImage::Format_RGBA8888, true);
    // constBits() reads the address without detaching; bits() could make a copy and change the
    // address under test.
    const uchar *memory = alone.constBits();
    // 40x30 and 30x40 both take 4800 bytes at four bytes a pixel, so the block fits the new shape
    // exactly.
    QImage reused = image_transform::reuse_memory(std::move(alone), { 30, 40 }, QImage::Format_RGB32);
    QCOMPARE(reused.constBits(), memory);
    QCOMPARE(reused.size(), QSize(30, 40));
    QCOMPARE(reused.format(), QImage::Format_RGB32);
    // The target of a move is written in place when handed over, and left alone when still held.
    const QImage source = patterned_image({ 40, 30 }, QImage::Format_RGB32, true);
    // Passed by copy, the target has two holders during the call, so the result must land in other
    // memory. The next call moves it in, and the same block is written.
    const QImage beside = PixelPermutation::turn(1).apply(source, reused);
    QVERIFY(beside.constBits() != memory);
    const QImage moved = PixelPermutation::turn(1).apply(source, std::move(reused));
    QCOMPARE(moved.constBits(), memory);
    QCOMPARE(moved, qt_move(source, QStringLiteral("90")));
    QCOMPARE(beside, moved);

    QImage shared = patterned_image({ 40, 30 }, QImage::Format_RGBA8888, true);
    const QImage other_holder = shared;
    QVERIFY(image_transform::reuse_memory(std::move(shared), { 30, 40 }, QImage::Format_RGB32).isNull());
    // A refused image is left as it was, even though it was passed with std::move.
    QCOMPARE(shared, other_holder);
    QImage wrong_size = patterned_image({ 40, 30 }, QImage::Format_RGBA8888, true);
    // 30x41 needs 4920 bytes and the block has 4800, so the request is refused and the caller
    // keeps the image.
    QVERIFY(image_transform::reuse_memory(std::move(wrong_size), { 30, 41 }, QImage::Format_RGB32).isNull());
    QVERIFY(!wrong_size.isNull());
}

void TestImageTransformPixels::opaque_pixels_take_the_pixmap_form()
{
    const QImage rgba = patterned_image({ 53, 29 });
    // The round trip through QPixmap sets the expected form, and its format is checked first
    // because the comparison relies on it.
    const QImage expected = QPixmap::fromImage(rgba).toImage();
    QCOMPARE(expected.format(), QImage::Format_RGB32);
    QCOMPARE(image_transform::opaque_rgb32(rgba), expected);
    // An image already in RGB32 gives a null image, so callers have to test for null before using
    // the result.
    QVERIFY(image_transform::opaque_rgb32(rgba.convertToFormat(QImage::Format_RGB32)).isNull());
}

void TestImageTransformPixels::crop_margins_give_the_whole_image_back_data()
{
    QTest::addColumn<QRect>("kept");
    QTest::newRow("inside") << QRect(10, 20, 30, 15);
    QTest::newRow("corner") << QRect(0, 0, 5, 5);
    // Ends exactly at the image's far edges, 50 + 20 = 70 and 40 + 20 = 60, so there is no margin
    // to the right or below.
    QTest::newRow("far corner") << QRect(50, 40, 20, 20);
    QTest::newRow("full width") << QRect(0, 10, 70, 10);
    QTest::newRow("whole") << QRect(0, 0, 70, 60);
}

void TestImageTransformPixels::crop_margins_give_the_whole_image_back()
{
    QFETCH(QRect, kept);
    const QImage image = patterned_image({ 70, 60 }, QImage::Format_RGBA8888, true);
    const image_transform::CropMargins margins(image, kept);
    // The margins hold just the bytes outside the kept part. For "inside" that is 16800 - 1800 =
    // 15000, and for "whole" it is 0.
    QCOMPARE(margins.bytes(), image.sizeInBytes() - image.copy(kept).sizeInBytes());
    QCOMPARE(margins.restore(image.copy(kept)), image);
    // A piece one column wider than the kept part does not fit the margins and gives a null image.
    QVERIFY(margins.restore(image.copy(kept.adjusted(0, 0, 1, 0))).isNull());
}

QUORVIN_TEST_MAIN(TestImageTransformPixels)
#include "test_image_transform_pixels.moc"
