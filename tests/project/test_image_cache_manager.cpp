/*
 * Exercises a pixmap cache keyed by an image and its optional adjustment settings. The static key
 * and sample-size functions are checked directly; the rest goes through get_pixmap and
 * get_adjusted_pixmap, then reads the size, the byte total, the access counter or the keys still
 * present to see what was kept. Tests that need a cache build their own, except the one for the
 * shared instance, which empties it again.
 */
#include "project/image_cache_manager.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// The constructor leaves the pixels uninitialised, so the fill is what gives them a known value.
// RGBA8888 fixes 4 bytes a pixel, which the scan-line offsets further down rely on.
QImage flat(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

} // namespace

class TestImageCacheManager : public QObject
{
    Q_OBJECT

private slots:
    void every_adjustment_value_changes_the_key_data();
    void every_adjustment_value_changes_the_key();
    void hits_and_misses();
    void least_recently_used_goes_first();
    void bounded_by_bytes_as_well_as_by_count();
    void images_with_the_same_samples_never_share_an_entry();
    void adjusted_pixmaps_render_only_on_a_miss();
    void clear_empties_and_resets_the_counter();
    void sample_size_follows_the_width();
};

void TestImageCacheManager::every_adjustment_value_changes_the_key_data()
{
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<bool>("grey");
    QTest::newRow("brightness") << 1.01 << 1.0 << false;
    QTest::newRow("contrast") << 1.0 << 0.99 << false;
    QTest::newRow("grey") << 1.0 << 1.0 << true;
    // A step of 0.0000001 must still count: a key built from text with six decimals would read
    // 1.000000 for both values and return the wrong pixmap.
    QTest::newRow("tiny step") << 1.0000001 << 1.0 << false;
}

void TestImageCacheManager::every_adjustment_value_changes_the_key()
{
    QFETCH(double, brightness);
    QFETCH(double, contrast);
    QFETCH(bool, grey);
    const QImage image = flat(40, 30, Qt::red);
    const QString neutral = ImageCacheManager::cache_key(image, ImageAdjustmentSettings {});
    const QString changed = ImageCacheManager::cache_key(image, ImageAdjustmentSettings { brightness, contrast, grey });
    QCOMPARE(neutral.size(), 16);
    QVERIFY(neutral != changed);
    // Passing no settings is keyed apart from passing default ones, which is why hits_and_misses
    // counts a new entry for the latter.
    QVERIFY(ImageCacheManager::cache_key(image, std::nullopt) != neutral);
    QCOMPARE(ImageCacheManager::cache_key(image, ImageAdjustmentSettings {}), neutral);
}

void TestImageCacheManager::hits_and_misses()
{
    ImageCacheManager cache;
    const QImage image = flat(40, 30, Qt::blue);
    const QPixmap first = cache.get_pixmap(image);
    QCOMPARE(cache.size(), 1);
    QCOMPARE(cache.get_pixmap(image).cacheKey(), first.cacheKey()); // hit
    QCOMPARE(cache.size(), 1);
    cache.get_pixmap(image, ImageAdjustmentSettings {}); // with adjustments: another entry
    QCOMPARE(cache.size(), 2);
    cache.get_pixmap(image, ImageAdjustmentSettings { 1.2, 1.0, false });
    QCOMPARE(cache.size(), 3);
    // Hits count too: a miss, a hit and two more misses make 4 accesses for 3 entries.
    QCOMPARE(cache.access_counter(), quint64(4));
}

void TestImageCacheManager::least_recently_used_goes_first()
{
    ImageCacheManager cache(10);
    std::vector<QImage> images;
    for (int i = 0; i < 11; ++i)
        images.push_back(flat(20, 10, QColor(i * 20, 0, 0)));
    for (int i = 0; i < 10; ++i)
        cache.get_pixmap(images[size_t(i)]);
    cache.get_pixmap(images[0]); // now the most recently used
    cache.get_pixmap(images[10]); // the 11th evicts the oldest, which is the second
    QCOMPARE(cache.size(), 10);
    QVERIFY(cache.contains(ImageCacheManager::cache_key(images[0], std::nullopt)));
    QVERIFY(!cache.contains(ImageCacheManager::cache_key(images[1], std::nullopt)));
    QVERIFY(cache.contains(ImageCacheManager::cache_key(images[10], std::nullopt)));
}

void TestImageCacheManager::bounded_by_bytes_as_well_as_by_count()
{
    // Room for two 100 x 100 pixmaps of 4 bytes a pixel.
    ImageCacheManager cache(10, 2 * 100 * 100 * 4);
    const QImage a = flat(100, 100, Qt::red), b = flat(100, 100, Qt::green), c = flat(100, 100, Qt::blue);
    cache.get_pixmap(a);
    cache.get_pixmap(b);
    // Three pixmaps would take 120,000 bytes against a budget of 80,000, so the first goes
    // although the count limit of 10 is far off.
    cache.get_pixmap(c);
    QCOMPARE(cache.size(), 2);
    QVERIFY(cache.bytes() <= cache.max_bytes());
    QVERIFY(!cache.contains(ImageCacheManager::cache_key(a, std::nullopt)));
    // Larger than the whole budget: shown, not kept, and nothing else is pushed out.
    const QPixmap big = cache.get_pixmap(flat(300, 300, Qt::white));
    // At 4 bytes a pixel this one takes 360,000 bytes, so even an empty cache of 80,000 could not
    // hold it.
    QCOMPARE(big.size(), QSize(300, 300));
    QCOMPARE(cache.size(), 2);
}

void TestImageCacheManager::images_with_the_same_samples_never_share_an_entry()
{
    // Two scans with the same white margins: same size, same first and last rows.
    QImage first = flat(200, 200, Qt::white);
    QImage second = flat(200, 200, Qt::white);
    // In rows 80 to 119, 400 bytes are 100 pixels: the first image gets its left half zeroed, the
    // second its right half.
    for (int y = 80; y < 120; ++y) {
        memset(first.scanLine(y), 0, 400);
        memset(second.scanLine(y) + 400, 0, 400);
    }
    QVERIFY(first != second);
    ImageCacheManager cache;
    const QPixmap a = cache.get_pixmap(first);
    const QPixmap b = cache.get_pixmap(second);
    QCOMPARE(cache.size(), 2);
    // Column 10 is in the left half: zeroed in the first image, still white in the second. A
    // shared entry would give the same red for both.
    QCOMPARE(a.toImage().pixelColor(10, 100).red(), 0);
    QCOMPARE(b.toImage().pixelColor(10, 100).red(), 255);
    // Writing to an image makes it another image for the cache.
    const QString before = ImageCacheManager::cache_key(first, std::nullopt);
    first.setPixelColor(150, 150, Qt::red);
    QVERIFY(ImageCacheManager::cache_key(first, std::nullopt) != before);
}

void TestImageCacheManager::adjusted_pixmaps_render_only_on_a_miss()
{
    ImageCacheManager cache;
    const QImage source = flat(40, 30, Qt::gray);
    int renders = 0;
    // Black, where the source is grey, so the last check can tell a rendered pixmap from the plain
    // one; the count shows whether the cache called it.
    const auto render = [&] {
        ++renders;
        return flat(40, 30, Qt::black);
    };
    cache.get_adjusted_pixmap(source, ImageAdjustmentSettings { 1.1, 1.0, false }, render);
    cache.get_adjusted_pixmap(source, ImageAdjustmentSettings { 1.1, 1.0, false }, render);
    QCOMPARE(renders, 1);
    cache.get_adjusted_pixmap(source, ImageAdjustmentSettings { 1.1, 1.0, true }, render);
    QCOMPARE(renders, 2);
    // The unadjusted pixmap of the same image is not the adjusted one.
    QCOMPARE(cache.get_pixmap(source, ImageAdjustmentSettings { 1.1, 1.0, false }).toImage().pixelColor(0, 0),
        QColor(Qt::gray));
}

void TestImageCacheManager::clear_empties_and_resets_the_counter()
{
    ImageCacheManager &cache = ImageCacheManager::get_instance();
    QCOMPARE(&cache, &ImageCacheManager::get_instance());
    QCOMPARE(cache.max_size(), 10);
    // One entry gives clear() something to remove and an access to reset, so the zeros below are
    // not just the starting state.
    cache.get_pixmap(flat(10, 10, Qt::red));
    cache.clear();
    QCOMPARE(cache.size(), 0);
    QCOMPARE(cache.bytes(), qint64(0));
    QCOMPARE(cache.access_counter(), quint64(0));
}

void TestImageCacheManager::sample_size_follows_the_width()
{
    QCOMPARE(ImageCacheManager::sample_size(1), 4);
    QCOMPARE(ImageCacheManager::sample_size(100), 400);
    // The sample is 4 bytes a pixel up to a cap: 5000 pixels would make 20,000 bytes, and 1024 is
    // expected instead.
    QCOMPARE(ImageCacheManager::sample_size(5000), 1024);
}

QUORVIN_TEST_MAIN(TestImageCacheManager)
#include "test_image_cache_manager.moc"
