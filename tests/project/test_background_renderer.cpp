/*
 * Checks how a background picture is loaded from a file or from memory, fitted inside a maximum
 * size, deferred when it has too many pixels, and adjusted for brightness, contrast and grey.
 * Pictures are built in memory, and those that need a file are saved in one temporary folder
 * shared by the slots. Colours are read back as raw RGBA bytes. A slot with a _data partner runs
 * once per row of that table, after the folder has been checked.
 */
#include "project/background_renderer.h"
#include "support/test_registry.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGBA8888)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QRgb rgba_at(const QImage &image, int x, int y)
{
    // Format_RGBA8888 stores red, green, blue and alpha in that byte order, so x = 5 starts at
    // byte 20 of the row. An RGB32 picture would be misread here without an error.
    const uchar *p = image.constScanLine(y) + 4 * x;
    return qRgba(p[0], p[1], p[2], p[3]);
}

} // namespace

class TestBackgroundRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fitted_size_data();
    void fitted_size();
    void load_fits_with_lanczos_and_keeps_colours();
    void load_converts_palette_and_grey_files_to_rgba_data();
    void load_converts_palette_and_grey_files_to_rgba();
    void in_memory_image_is_taken_whatever_its_size();
    void load_failures_give_no_image_data();
    void load_failures_give_no_image();
    void lazy_threshold_reads_only_the_header();
    void large_jpeg_is_decoded_reduced_but_never_below_the_fit();
    void adjustments_on_known_pixels_data();
    void adjustments_on_known_pixels();
    void adjustments_leave_the_source_alone();

private:
    QString write(const QString &name, const QImage &image, const char *format = "png");
    QTemporaryDir folder_;
};

void TestBackgroundRenderer::initTestCase()
{
    QVERIFY(folder_.isValid());
}

QString TestBackgroundRenderer::write(const QString &name, const QImage &image, const char *format)
{
    const QString path = QDir(folder_.path()).filePath(name);
    QImageWriter writer(path, format);
    writer.setQuality(95);
    // QVERIFY cannot be used here, because it leaves with a plain return and this method has a
    // value to give back. Stopping also keeps a failed write from looking like a failed load.
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestBackgroundRenderer::fitted_size_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("smaller") << QSize(4000, 3000) << QSize(4000, 3000);
    QTest::newRow("wider") << QSize(12000, 9000) << QSize(10000, 7500);
    QTest::newRow("taller") << QSize(9000, 12000) << QSize(7500, 10000);
    // 5 x 10000 / 10001 is 4.9995, and the fraction is dropped rather than rounded up to 5.
    QTest::newRow("one over, truncated") << QSize(10001, 5) << QSize(10000, 4);
    QTest::newRow("exactly 10000") << QSize(10000, 10000) << QSize(10000, 10000);
    QTest::newRow("huge") << QSize(40000, 30000) << QSize(10000, 7500);
    // 2 x 10000 / 100000 is 0.2, which truncation alone would turn into a height of 0, an empty
    // picture; hence the floor of 1.
    QTest::newRow("thin line keeps a pixel") << QSize(100000, 2) << QSize(10000, 1);
}

void TestBackgroundRenderer::fitted_size()
{
    QFETCH(QSize, source);
    QFETCH(QSize, expected);
    QCOMPARE(background_image::fitted_size(source, BackgroundRenderer::DEFAULT_MAXIMUM_SIZE), expected);
}

void TestBackgroundRenderer::load_fits_with_lanczos_and_keeps_colours()
{
    const BackgroundRenderer renderer(nullptr, nullptr);
    const QString path = write(QStringLiteral("wide.png"), filled(1200, 900, QColor(200, 40, 90)));
    const QImage image = renderer.load_background_image(path, QSize(1000, 1000));
    QCOMPARE(image.size(), QSize(1000, 750));
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    // A flat colour stays that colour through the filter (within rounding).
    const QRgb centre = rgba_at(image, 500, 375);
    QVERIFY(qAbs(qRed(centre) - 200) <= 1 && qAbs(qGreen(centre) - 40) <= 1 && qAbs(qBlue(centre) - 90) <= 1);
    QCOMPARE(qAlpha(centre), 255);

    const QString small = write(QStringLiteral("small.png"), filled(400, 300, Qt::white));
    QCOMPARE(renderer.load_background_image(small, QSize(1000, 1000)).size(), QSize(400, 300));
}

void TestBackgroundRenderer::load_converts_palette_and_grey_files_to_rgba_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("palette") << int(QImage::Format_Indexed8);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8);
    QTest::newRow("rgb") << int(QImage::Format_RGB888);
}

void TestBackgroundRenderer::load_converts_palette_and_grey_files_to_rgba()
{
    QFETCH(int, format);
    // A new Indexed8 picture has no colour table, so the colour is painted in RGB32 and the
    // conversion builds the table. Equal channels pass through the grey conversion unchanged, so
    // one expected pixel serves all three rows.
    QImage source = filled(40, 30, QColor(128, 128, 128), QImage::Format_RGB32).convertToFormat(QImage::Format(format));
    const QString path = write(QStringLiteral("kind_%1.png").arg(format), source);
    const QImage image = BackgroundRenderer(nullptr, nullptr).load_background_image(path);
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(rgba_at(image, 5, 5), qRgba(128, 128, 128, 255));
}

void TestBackgroundRenderer::in_memory_image_is_taken_whatever_its_size()
{
    const BackgroundRenderer renderer(nullptr, nullptr);
    // Over the lazy threshold, yet in memory: loaded directly, fitted.
    const QImage huge(12000, 5001, QImage::Format_Mono);
    QVERIFY(qint64(huge.width()) * huge.height() > 50000000);
    // One bit a pixel keeps these 60 012 000 pixels near 7.5 MB, where RGBA would take 240 MB.
    QImage mono = huge;
    mono.fill(1);
    QCOMPARE(renderer.load_background_image(mono).size(), QSize(10000, 4167));

    // Already RGBA and within the fit: the very same image data, not a copy.
    const QImage rgba = filled(40, 30, Qt::red);
    // Copies of a QImage that share their data have the same key; a conversion, a scaling or a
    // detaching write would give another.
    QCOMPARE(renderer.load_background_image(rgba).cacheKey(), rgba.cacheKey());
}

void TestBackgroundRenderer::load_failures_give_no_image_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Empty content tells the test not to create the file, so this path leads nowhere.
    QTest::newRow("missing") << QStringLiteral("missing.png") << QByteArray();
    // The eight bytes of a PNG signature and ten of plain text, hence 18: a check of the signature
    // alone would accept this file.
    QTest::newRow("corrupt") << QStringLiteral("corrupt.png") << QByteArray("\x89PNG\r\n\x1a\nnot really", 18);
    QTest::newRow("text") << QStringLiteral("notes.jpg") << QByteArray("hello");
}

void TestBackgroundRenderer::load_failures_give_no_image()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = QDir(folder_.path()).filePath(name);
    if (!content.isEmpty()) {
        // The file goes out of scope at the end of this block, which flushes and closes it before
        // the renderer opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const BackgroundRenderer renderer(nullptr, nullptr);
    QVERIFY(renderer.load_background_image(path).isNull());
    QVERIFY(renderer.get_background_pixmap(path).isNull());
    QVERIFY(!renderer.should_use_lazy_loading(path));
}

void TestBackgroundRenderer::lazy_threshold_reads_only_the_header()
{
    const BackgroundRenderer renderer(nullptr, nullptr);
    // One-bit pictures: the pixel counts of big photos in files of a few kilobytes.
    QImage over(7072, 7071, QImage::Format_Mono);
    over.fill(0);
    const QString over_path = write(QStringLiteral("over.png"), over);
    // Exactly 50 000 000 pixels. The threshold itself is not yet lazy, whereas the 50 006 112
    // pixels of the other picture are.
    QImage exact(10000, 5000, QImage::Format_Mono);
    exact.fill(0);
    const QString exact_path = write(QStringLiteral("exact.png"), exact);

    QVERIFY(renderer.should_use_lazy_loading(over_path));
    // A null image does not always mean a damaged file: one over the threshold gives it too, and
    // should_use_lazy_loading tells the two cases apart.
    QVERIFY(renderer.load_background_image(over_path).isNull());
    QVERIFY(!renderer.should_use_lazy_loading(exact_path));
    QVERIFY(renderer.should_use_lazy_loading(over));
    QVERIFY(!renderer.should_use_lazy_loading(exact));
    QVERIFY(!renderer.should_use_lazy_loading(ImageSource()));
}

void TestBackgroundRenderer::large_jpeg_is_decoded_reduced_but_never_below_the_fit()
{
    const QString path
        = write(QStringLiteral("photo.jpg"), filled(800, 600, QColor(30, 60, 90), QImage::Format_RGB32), "jpeg");
    // Half the size is exactly the fit: the decoder gives it directly.
    QCOMPARE(background_image::decode_for_fit(path, QSize(400, 400)).size(), QSize(400, 300));
    // Half would be below a 500 x 375 fit: decoded whole, then fitted.
    QCOMPARE(background_image::decode_for_fit(path, QSize(500, 500)).size(), QSize(800, 600));
    QCOMPARE(background_image::decode_and_fit(path, QSize(500, 500)).size(), QSize(500, 375));
    // The fit is 190 x 142. A quarter of the picture, 200 x 150, still covers it, while an eighth,
    // 100 x 75, would not.
    QCOMPARE(background_image::decode_for_fit(path, QSize(190, 190)).size(), QSize(200, 150));
}

void TestBackgroundRenderer::adjustments_on_known_pixels_data()
{
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QColor>("expected");
    // Luma 0.299 R + 0.587 G + 0.114 B; grey also drops the transparency.
    QTest::newRow("grey red") << QColor(255, 0, 0, 100) << 1.0 << 1.0 << true << QColor(76, 76, 76, 255);
    QTest::newRow("grey green") << QColor(0, 255, 0) << 1.0 << 1.0 << true << QColor(150, 150, 150);
    QTest::newRow("grey blue") << QColor(0, 0, 255) << 1.0 << 1.0 << true << QColor(29, 29, 29);
    // The low values must survive exactly. Premultiplying by 40 / 255 would turn the red 10 into
    // 2, and dividing again would give about 13.
    QTest::newRow("neutral copy") << QColor(10, 20, 30, 40) << 1.0 << 1.0 << false << QColor(10, 20, 30, 40);
    QTest::newRow("brighter, clipped, alpha kept")
        << QColor(100, 200, 50, 128) << 1.5 << 1.0 << false << QColor(150, 255, 75, 128);
    QTest::newRow("darker") << QColor(100, 200, 50) << 0.5 << 1.0 << false << QColor(50, 100, 25);
    // One flat colour: the mean is its own luma, so only the distance to it scales.
    QTest::newRow("contrast about the mean")
        << QColor(200, 100, 0) << 1.0 << 2.0 << false << QColor(255, 81, 0); // mean round(118.5)=119: 281, 81, -119
    // Grey gives 150 and brightness halves it to 75. The mean of a flat picture is then 75 as
    // well, so a contrast of 3 finds no distance to stretch.
    QTest::newRow("grey then brightness then contrast")
        << QColor(0, 255, 0) << 0.5 << 3.0 << true << QColor(75, 75, 75);
}

void TestBackgroundRenderer::adjustments_on_known_pixels()
{
    QFETCH(QColor, pixel);
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(bool, grey);
    QFETCH(QColor, expected);
    QImage image(4, 3, QImage::Format_RGBA8888);
    for (int y = 0; y < 3; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < 4; ++x, p += 4) {
            p[0] = uchar(pixel.red());
            p[1] = uchar(pixel.green());
            p[2] = uchar(pixel.blue());
            p[3] = uchar(pixel.alpha());
        }
    }
    const QImage result = BackgroundRenderer(nullptr, nullptr)
                              .apply_image_adjustments(image, ImageAdjustmentSettings { brightness, contrast, grey });
    QCOMPARE(result.format(), QImage::Format_RGBA8888);
    QCOMPARE(QColor::fromRgba(rgba_at(result, 2, 1)), expected);
}

void TestBackgroundRenderer::adjustments_leave_the_source_alone()
{
    // Big enough to be worked in parallel bands; two halves of different colours.
    QImage image(1500, 1000, QImage::Format_RGBA8888);
    image.fill(QColor(100, 100, 100));
    // memset gives 200 to every byte of the row, alpha included, which is why the last check
    // expects an alpha of 200.
    for (int y = 500; y < 1000; ++y)
        memset(image.scanLine(y), 200, size_t(image.bytesPerLine()));
    // copy() duplicates the pixels; a plain assignment would share them with the image under test.
    const QImage before = image.copy();
    const QImage result = background_image::apply_adjustments(image, ImageAdjustmentSettings { 1.0, 2.0, false });
    QCOMPARE(image, before);
    // Mean luma 150: 100 -> 50, 200 -> 250 everywhere in each half.
    QCOMPARE(QColor::fromRgba(rgba_at(result, 0, 0)), QColor(50, 50, 50));
    // The mean must be taken over the whole picture before the bands are worked. A band that used
    // its own mean would be flat, with a mean of 100 or 200, and would come out unchanged.
    QCOMPARE(QColor::fromRgba(rgba_at(result, 1499, 499)), QColor(50, 50, 50));
    QCOMPARE(QColor::fromRgba(rgba_at(result, 700, 999)), QColor(250, 250, 250, 200));
}

// The class has Q_OBJECT inside a .cpp file, so its generated .moc must be included after the
// class definition or the program does not link.
QUORVIN_TEST_MAIN(TestBackgroundRenderer)
#include "test_background_renderer.moc"
