/*
 * Runs real loads from a file or a picture in memory through to the callbacks for progress,
 * preview, picture and error. The loader starts a worker and passes its results on; one test
 * drives the worker alone and spies on its signals. Loads finish asynchronously, so the tests wait
 * with the QTRY macros, which keep the event loop turning. The PNG that several tests load is
 * written once, before the first of them.
 */
#include "project/lazy_image_load_worker.h"
#include "project/lazy_image_loader.h"
#include "support/photo_files.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLazyImageLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reports_progress_then_the_fitted_image_data();
    void reports_progress_then_the_fitted_image();
    void corrupt_file_reports_10_then_one_error();
    void worker_signals_in_order();
    void dropping_the_loader_mid_load_detaches_the_worker();
    void jpeg_rows_advance_the_progress_after_its_preview_data();
    void jpeg_rows_advance_the_progress_after_its_preview();

private:
    QTemporaryDir folder_;
    QString photo_path_;
};

void TestLazyImageLoader::initTestCase()
{
    QVERIFY(folder_.isValid());
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(QColor(10, 120, 200));
    photo_path_ = QDir(folder_.path()).filePath(QStringLiteral("photo.png"));
    QVERIFY(photo.save(photo_path_));
}

void TestLazyImageLoader::reports_progress_then_the_fitted_image_data()
{
    QTest::addColumn<bool>("from_file");
    QTest::newRow("file") << true;
    QTest::newRow("memory") << false;
}

void TestLazyImageLoader::reports_progress_then_the_fitted_image()
{
    QFETCH(bool, from_file);
    QImage memory(600, 400, QImage::Format_RGB32);
    memory.fill(Qt::green);
    const ImageSource source = from_file ? ImageSource(photo_path_) : ImageSource(memory);

    LazyImageLoader loader;
    QList<int> progress;
    QStringList events;
    QPixmap pixmap;
    QImage fitted, unfitted;
    // Set by both end callbacks, so a failed load ends the wait at once and the event list shows
    // the error, instead of the test running into its timeout.
    bool done = false;
    QVERIFY(loader.load_image_async(
        source,
        [&](const QPixmap &p, const QImage &f, const QImage &u) {
            events << QStringLiteral("loaded");
            pixmap = p;
            fitted = f;
            unfitted = u;
            done = true;
        },
        [&](const QString &) {
            events << QStringLiteral("error");
            done = true;
        },
        [&](int percent) { progress << percent; }, QSize(300, 300)));
    QTRY_VERIFY(done);
    // Decoded, fitted, converted: a PNG or a picture in memory has no rows to report.
    QCOMPARE(progress, (QList<int> { 10, 80, 90, 100 }));
    QCOMPARE(events, QStringList { QStringLiteral("loaded") });
    // Fitting 600 x 400 into 300 x 300 keeps the proportions: the smaller of the ratios 0.5 and
    // 0.75 gives 300 x 200.
    QCOMPARE(pixmap.size(), QSize(300, 200));
    QCOMPARE(fitted.size(), QSize(300, 200));
    // Opaque: 32-bit RGB, which the pixmap shares.
    QCOMPARE(fitted.format(), QImage::Format_RGB32);
    // The addresses are compared, not the pixels: both must point at one buffer. constBits()
    // matters here, since bits() would detach shared data and make a copy.
    QCOMPARE(pixmap.toImage().constBits(), fitted.constBits());
    QCOMPARE(unfitted.size(), QSize(600, 400));
}

void TestLazyImageLoader::corrupt_file_reports_10_then_one_error()
{
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Starts with the JPEG start-of-image and APP0 markers, so the file looks like a JPEG until
    // its segments are read.
    file.write("\xff\xd8\xff\xe0 this is no picture");
    file.close();

    LazyImageLoader loader;
    QList<int> progress;
    QStringList errors;
    bool loaded = false;
    loader.load_image_async(
        path, [&](const QPixmap &, const QImage &, const QImage &) { loaded = true; },
        [&](const QString &text) { errors << text; }, [&](int percent) { progress << percent; });
    QTRY_COMPARE(errors.size(), 1);
    QTRY_VERIFY(!loader.is_running());
    // Keeps the event loop turning a little after the worker has ended, so that a second error or
    // a late result would be delivered and fail the checks below.
    QTest::qWait(20);
    QCOMPARE(progress, QList<int> { 10 });
    QVERIFY(!errors.first().isEmpty());
    QVERIFY(!loaded);
    QCOMPARE(errors.size(), 1);
}

void TestLazyImageLoader::worker_signals_in_order()
{
    // Straight from the worker, without the loader: no fitting without a maximum size.
    QPointer<LazyImageLoadWorker> worker = new LazyImageLoadWorker(photo_path_, std::nullopt);
    QSignalSpy progress(worker.data(), &LazyImageLoadWorker::progress_updated);
    QSignalSpy loaded(worker.data(), &LazyImageLoadWorker::image_loaded);
    QSignalSpy errors(worker.data(), &LazyImageLoadWorker::error_occurred);
    worker->start();
    QTRY_COMPARE(loaded.size(), 1);
    // The image signal can arrive before the worker's thread has returned from its run, and
    // deleting a thread object that is still running aborts the process.
    QVERIFY(worker->wait(5000));
    QCOMPARE(progress.size(), 4);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(loaded.first().at(0).value<QImage>().size(), QSize(600, 400));
    // If the worker has already gone, the QPointer is null and the delete does nothing.
    delete worker.data();
}

void TestLazyImageLoader::dropping_the_loader_mid_load_detaches_the_worker()
{
    // A picture large enough that its fit is still running when the loader goes.
    QImage big(3000, 3000, QImage::Format_RGB32);
    big.fill(Qt::red);
    bool called = false;
    // Declared outside the block, so it outlives the loader; the QPointer turns null when the
    // worker is deleted, which is the sign awaited below.
    QPointer<LazyImageLoadWorker> worker;
    {
        LazyImageLoader loader;
        loader.load_image_async(
            big, [&](const QPixmap &, const QImage &, const QImage &) { called = true; },
            [&](const QString &) { called = true; }, [&](int) { called = true; }, QSize(100, 100));
        worker = loader.current_worker();
        QVERIFY(worker);
    }
    // The process neither aborts nor calls back; the worker deletes itself once finished.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 20000);
    // All three callbacks set the flag, so even a single progress report arriving after the loader
    // has gone would fail here.
    QVERIFY(!called);

    // A fresh loader still works afterwards.
    LazyImageLoader again;
    bool done = false;
    again.load_image_async(photo_path_, [&](const QPixmap &, const QImage &, const QImage &) { done = true; });
    QTRY_VERIFY(done);
}

void TestLazyImageLoader::jpeg_rows_advance_the_progress_after_its_preview_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    // Every scan of a progressive file is held whole by each decoder that reads it: no preview
    // is decoded beside the picture, which never costs two full-size buffers at once.
    QTest::newRow("progressive") << true;
}

void TestLazyImageLoader::jpeg_rows_advance_the_progress_after_its_preview()
{
    QFETCH(bool, progressive);
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("tall.jpg"));
    // The picture is tall because progress follows the decoded rows, which the check for values
    // between 10 and 80 depends on. The file is rewritten for each data row.
    write_file(
        path, encoded_photo(landmark_photo(QSize(640, 4096), QRect(0, 0, 64, 64)), "JPEG", 85, progressive));
    LazyImageLoader loader;
    QStringList events;
    QList<int> progress;
    QSize preview_size, stands_for;
    photo_preview::Plan plan;
    plan.eighths = 1;
    plan.picture = QSize(640, 4096);
    loader.request_preview(plan, [&](const QPixmap &preview, QSize picture) {
        events << QStringLiteral("preview");
        preview_size = preview.size();
        stands_for = picture;
    });
    QVERIFY(loader.load_image_async(
        path, [&](const QPixmap &, const QImage &, const QImage &) { events << QStringLiteral("loaded"); },
        [&](const QString &message) { events << message; }, [&](int percent) { progress << percent; }));
    QTRY_VERIFY(events.contains(QStringLiteral("loaded")) || events.size() > 1);
    if (progressive) {
        QCOMPARE(events, QStringList { QStringLiteral("loaded") });
    } else {
        QCOMPARE(events, (QStringList { QStringLiteral("preview"), QStringLiteral("loaded") }));
        // One eighth of 640 x 4096; the callback also gets the full size the preview stands for.
        QCOMPARE(preview_size, QSize(80, 512));
        QCOMPARE(stands_for, QSize(640, 4096));
    }
    QCOMPARE(progress.first(), 10);
    QCOMPARE(progress.last(), 100);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    // Sorted alone would accept 10, 10, 12; having no equal neighbours makes the rise strict, so
    // no percentage is reported twice.
    QVERIFY(std::adjacent_find(progress.begin(), progress.end()) == progress.end());
    // A PNG goes from 10 straight to 80, as the earlier test shows; a value in between proves that
    // the decoded rows were reported.
    QVERIFY(std::any_of(progress.begin(), progress.end(), [](int percent) { return percent > 10 && percent < 80; }));
}

QUORVIN_TEST_MAIN(TestLazyImageLoader)
#include "test_lazy_image_loader.moc"
