/*
 * Checks how a graphics scene becomes the exported picture, and what can stop that. Most rendering
 * tests build a SceneFixture, render it and compare the picture's size and single pixels, with
 * expected values worked out from the enlargement factor and the border. The memory tests replace
 * the query for free memory and script the answer to the message box, so they do not depend on the
 * machine, except for one that asks the real system. The remaining tests cover the geometry
 * calculation, the parsing of meminfo text, the ways the service obtains its scene data, and the
 * colour adjustments of the background.
 */
#include "project/export_service.h"
#include "support/test_registry.h"

#include "foundation/message_box_provider.h"
#include "foundation/platform_memory.h"
#include "project/annotation_models.h"
#include "project/annotation_record_item.h"
#include "project/background_renderer.h"
#include "project/project_manager.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <sstream>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// An annotation as the scene holds it: a plain rectangle that shows a record and, when
// selected, draws the blue selection outline and a handle the canvas shows.
class RecordRectItem : public QGraphicsRectItem, public AnnotationRecordItem
{
public:
    // Without a pen the fill covers exactly the rectangle, so pixel positions can be computed from
    // it. The selectable flag is required because Qt ignores setSelected() on an item that lacks
    // it.
    RecordRectItem(const QRectF &rect, const QColor &fill)
        : QGraphicsRectItem(rect)
        , record_(std::make_shared<AnnotationModel>())
    {
        setBrush(fill);
        setPen(Qt::NoPen);
        setFlag(ItemIsSelectable);
    }
    std::shared_ptr<AnnotationRecord> displayed_record() const override { return record_; }

    // The outline and handle use a blue found nowhere else in these scenes, so a search for that
    // colour tells whether the selection leaked into a picture.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        QGraphicsRectItem::paint(painter, option, widget);
        if (isSelected()) {
            painter->setPen(QPen(QColor(0x60, 0xA5, 0xFA), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(rect(), 3, 3);
            painter->fillRect(QRectF(rect().topRight(), QSizeF(8, 8)), QColor(0x60, 0xA5, 0xFA));
        }
    }
    // Leaves room for the 8 unit handle beyond the right edge and for the outline. The margins
    // apply even when unselected and count towards the area to render: a 50 x 50 rectangle reports
    // 62 x 62.
    QRectF boundingRect() const override { return rect().adjusted(-2, -2, 10, 10); }

private:
    std::shared_ptr<AnnotationRecord> record_;
};

// The format stores colours without premultiplying them by alpha, so a half-transparent colour
// reads back exactly.
QImage solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A scene with an opaque background item at depth -100, registered live as the view manager does.
struct SceneFixture
{
    SceneFixture() { pm.set_original_pil_image_cache(solid(200, 150, QColor(10, 120, 200))); }

    // The scene takes ownership of the item, and background only points to it. A test that skips
    // this call renders annotations alone.
    void add_background()
    {
        auto *item = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap::fromImage(pm.get_original_pil_image()));
        item->setZValue(-100);
        scene.addItem(item);
        background = item;
    }
    // The scene owns the item too; the returned pointer is valid as long as the fixture lives.
    RecordRectItem *add_annotation(const QRectF &rect, QColor fill = Qt::red)
    {
        auto *item = new RecordRectItem(rect, fill);
        scene.addItem(item);
        return item;
    }
    QImage render(int factor = 3) { return service.create_final_image_for_export(&scene, background, {}, &pm, factor); }

    // Members are built in this order and destroyed in reverse. The service takes the address of
    // pm, so pm has to come first.
    ProjectManager pm;
    QGraphicsScene scene;
    GraphicsItemPointer<QGraphicsPixmapItem> background;
    ExportService service { &pm };
};

// Looks for an exact match, so blended edge pixels do not count. Alpha is dropped by the
// conversion. Each row is fetched separately because QImage pads rows to four bytes: ten RGB
// pixels take 30 bytes but occupy 32.
bool has_colour(const QImage &image, QColor colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *p = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3)
            if (p[0] == colour.red() && p[1] == colour.green() && p[2] == colour.blue())
                return true;
    }
    return false;
}

} // namespace

class TestExportService : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void background_only_gets_a_white_border();
    void items_outside_the_background_widen_the_picture_data();
    void items_outside_the_background_widen_the_picture();
    void a_transparent_result_is_not_cropped();
    void selection_never_shows_in_the_export();
    void memory_question_data();
    void memory_question();
    void memory_message();
    void meminfo_text_data();
    void meminfo_text();
    void system_memory_query();
    void unanswered_request_data();
    void unanswered_request();
    void adjustments_data();
    void adjustments();
};

// Sizes are content plus 100 units on each side, times the factor, then scaled down if a side
// exceeds 8000. For 2000 x 1500 at factor 3 that is 2200 x 1700 times 3, or 6600 x 5100. At factor
// 5 it would be 11000 x 8500, so the scale is 8000 / 11000 and the height of 6181.8 is cut to
// 6181, not rounded. A side of exactly 8000 keeps scale 1.
void TestExportService::geometry_data()
{
    QTest::addColumn<QRectF>("content");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");

    QTest::newRow("fits at factor 3") << QRectF(0, 0, 2000, 1500) << 3 << QSize(6600, 5100) << 1.0;
    QTest::newRow("factor 5 capped on the width")
        << QRectF(0, 0, 2000, 1500) << 5 << QSize(8000, 6181) << 8000.0 / 11000.0;
    QTest::newRow("capped on the height") << QRectF(0, 0, 100, 9000) << 3 << QSize(260, 8000) << 8000.0 / 27600.0;
    QTest::newRow("offset content") << QRectF(-500, 250, 300, 100) << 3 << QSize(1500, 900) << 1.0;
    QTest::newRow("empty content keeps the margin") << QRectF() << 1 << QSize(200, 200) << 1.0;
    QTest::newRow("exactly at the cap") << QRectF(0, 0, 7800, 100) << 1 << QSize(8000, 300) << 1.0;
}

void TestExportService::geometry()
{
    QFETCH(QRectF, content);
    QFETCH(int, factor);
    QFETCH(QSize, size);
    QFETCH(double, scale);
    const ExportService::Geometry geometry = ExportService::compute_geometry(content, factor);
    QCOMPARE(geometry.size, size);
    QCOMPARE(geometry.scale, scale);
    // The area stays in scene units: neither the factor nor the cap changes it.
    QCOMPARE(geometry.area, content.adjusted(-100, -100, 100, 100));
}

void TestExportService::background_only_gets_a_white_border()
{
    SceneFixture f;
    f.add_background();
    // The margin of 100 units would make a canvas of 1200 x 1050 at factor 3. The expected 800 x
    // 650 therefore also shows that the picture is cropped to what was drawn and given a border
    // counted in pixels.
    const QImage picture = f.render(3);
    // 200 x 150 enlarged three times, with 100 pixels of border on each side.
    QCOMPARE(picture.size(), QSize(800, 650));
    QVERIFY(!picture.hasAlphaChannel());
    QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(99, 325), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(100, 100), QColor(10, 120, 200));
    // The last background pixel, at 100 + 600 - 1 and 100 + 450 - 1; the next one diagonally is
    // border again.
    QCOMPARE(picture.pixelColor(699, 549), QColor(10, 120, 200));
    QCOMPARE(picture.pixelColor(700, 550), QColor(Qt::white));
}

void TestExportService::items_outside_the_background_widen_the_picture_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QSize>("size");
    // The item ends at x = 350, so the drawn width is 350 x 3 = 1050, plus 200 of border. The
    // height stays that of the background, 450 + 200.
    QTest::newRow("shown item widens") << true << QSize(1250, 650);
    QTest::newRow("item of a hidden layer is left out") << false << QSize(800, 650);
}

void TestExportService::items_outside_the_background_widen_the_picture()
{
    QFETCH(bool, visible);
    QFETCH(QSize, size);
    SceneFixture f;
    f.add_background();
    RecordRectItem *item = f.add_annotation(QRectF(300, 0, 50, 50), QColor(250, 20, 20));
    // What a hidden layer does to its items.
    item->setVisible(visible);
    const QImage picture = f.render(3);
    QCOMPARE(picture.size(), size);
    QCOMPARE(has_colour(picture, QColor(250, 20, 20)), visible);
    if (visible) {
        // Between the background and the item the transparent gap comes out white.
        QCOMPARE(picture.pixelColor(800, 200), QColor(Qt::white));
        // At factor 3 with the border, the item spans x from 1000 to 1149 and y from 100 to 249.
        // The background ends at x = 699, which puts the pixel checked before this one in the gap.
        QCOMPARE(picture.pixelColor(1100, 200), QColor(250, 20, 20));
    }
}

void TestExportService::a_transparent_result_is_not_cropped()
{
    SceneFixture f;
    RecordRectItem *invisible_paint = f.add_annotation(QRectF(0, 0, 50, 50));
    // With neither pen nor brush the item still has bounds but paints nothing, which is the case
    // where there is no drawn area to crop to.
    invisible_paint->setBrush(Qt::NoBrush);
    const QImage picture = f.render(3);
    // Nothing drawn: the whole area (the item's 62 units of bounds plus 2 x 100) at factor 3, all white.
    QCOMPARE(picture.size(), QSize(786, 786));
    QVERIFY(!has_colour(picture, QColor(250, 20, 20)));
    QCOMPARE(picture.pixelColor(393, 393), QColor(Qt::white));
    QImage clear(10, 10, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    // A null rectangle is the result when no pixel is opaque.
    QVERIFY(ExportService::opaque_bounds(clear, 5).isNull());
}

void TestExportService::selection_never_shows_in_the_export()
{
    SceneFixture f;
    f.add_background();
    RecordRectItem *item = f.add_annotation(QRectF(40, 40, 60, 40), QColor(250, 20, 20));
    item->setSelected(true);
    // Created after setSelected(), so the test's own change is not counted and any signal seen
    // comes from the export.
    QSignalSpy selection(&f.scene, &QGraphicsScene::selectionChanged);
    const QImage picture = f.render(3);
    QVERIFY(!picture.isNull());
    QVERIFY(has_colour(picture, QColor(250, 20, 20)));
    QVERIFY(!has_colour(picture, QColor(0x60, 0xA5, 0xFA)));
    // The interface's selection is as it was, and never heard of a change.
    QVERIFY(item->isSelected());
    QCOMPARE(selection.count(), 0);
}

// The last row has no active window to put the question on: the export then goes ahead without
// asking.
void TestExportService::memory_question_data()
{
    QTest::addColumn<bool>("active_window");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("rendered");
    QTest::addColumn<int>("boxes");
    QTest::newRow("Non ends the export") << true << QStringLiteral("Non") << false << 1;
    QTest::newRow("Oui goes on") << true << QStringLiteral("Oui") << true << 1;
    QTest::newRow("no window to ask on") << false << QString() << true << 0;
}

void TestExportService::memory_question()
{
    QFETCH(bool, active_window);
    QFETCH(QString, answer);
    QFETCH(bool, rendered);
    QFETCH(int, boxes);

    ScriptedMessageBoxProvider provider;
    // The scripted provider takes the place of real message boxes while this object lives, so it
    // must exist before the render.
    ScopedMessageBoxProvider scope(provider);
    provider.answer(answer);
    std::unique_ptr<QWidget> window;
    if (active_window) {
        window = std::make_unique<QWidget>();
        window->show();
        // The row depends on a window that is really active, and activation can arrive late, hence
        // the wait before rendering.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    SceneFixture f;
    f.add_background();
    // One mebibyte free. The 1200 x 1050 canvas alone needs about 5 million bytes at four bytes a
    // pixel, so the check fails in every row.
    f.service.set_free_memory_query([] { return std::optional<quint64>(1024 * 1024); });
    QSignalSpy toasts(f.pm.project_signals, &ProjectSignals::toast_warning);

    const QImage picture = f.render(3);
    QCOMPARE(!picture.isNull(), rendered);
    QCOMPARE(provider.requests().size(), boxes);
    if (boxes) {
        const MessageBoxRequest &box = provider.requests().first();
        QCOMPARE(box.title, QStringLiteral("Mémoire insuffisante"));
        QVERIFY(box.text.startsWith(QStringLiteral("Mémoire insuffisante pour l'export.\n\n")));
        QVERIFY(box.text.endsWith(QStringLiteral("\n\nVoulez-vous continuer quand même\u00a0?")));
        // The default is the button that stops the export, so pressing Enter does not start a
        // render that memory may not hold.
        QCOMPARE(box.buttons.at(box.default_button).text, QStringLiteral("Non"));
        QCOMPARE(box.icon, QMessageBox::Warning);
    }
    // The toast belongs to the refusal only: going on, asked or not, shows none.
    const QStringList expected_toasts
        = rendered ? QStringList() : QStringList { QStringLiteral("Export annulé\u00a0: mémoire insuffisante") };
    QStringList shown;
    for (const QList<QVariant> &toast : toasts)
        shown << toast.at(0).toString();
    QCOMPARE(shown, expected_toasts);
}

void TestExportService::memory_message()
{
    ProjectManager pm;
    ExportService service(&pm);
    service.set_free_memory_query([] { return std::optional<quint64>(100 * 1048576ull); });
    // The second argument is the margin: 80 MB plus half is 120 MB, more than the 100 MB free.
    // Below, 60 MB plus half is 90 MB and passes. One MB is 1048576 bytes here.
    const ExportService::MemoryCheck low = service.check_available_memory(80 * 1048576ull, 0.5);
    QVERIFY(!low.sufficient);
    QCOMPARE(low.message,
        QStringLiteral(
            "Mémoire insuffisante pour l'export.\n\nMémoire disponible\u00a0: 100.0 MB\nMémoire requise (avec "
            "marge)\u00a0: 120.0 MB\n\nVeuillez réduire la résolution d'export ou fermer d'autres applications."));
    const ExportService::MemoryCheck enough = service.check_available_memory(60 * 1048576ull, 0.5);
    QVERIFY(enough.sufficient);
    QVERIFY(enough.message.isEmpty());
    // A system that cannot tell does not stop the export.
    service.set_free_memory_query([] { return std::optional<quint64>(); });
    // About a quarter of the 64-bit range, so adding the margin of one half still fits in the
    // type.
    QVERIFY(service.check_available_memory(~0ull / 4, 0.5).sufficient);
}

void TestExportService::meminfo_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    // MemFree stands before MemAvailable, as in the real file, so a parser that stopped at the
    // first usable line would fail the first row.
    const QString head = QStringLiteral("MemTotal:       32768000 kB\nMemFree:         1000 kB\n");
    QTest::newRow("available wins over free")
        << head + QStringLiteral("MemAvailable:    2000 kB\nBuffers:  10 kB\n") << qint64(2000 * 1024);
    QTest::newRow("an old kernel: free") << head + QStringLiteral("Buffers:  10 kB\n") << qint64(1000 * 1024);
    QTest::newRow("no newline at the end") << head + QStringLiteral("MemAvailable: 7 kB") << qint64(7 * 1024);
    // Only kB is understood. Another unit gives no value at all instead of a wrongly scaled one;
    // -1 stands for that in this table.
    QTest::newRow("a unit it cannot read") << QStringLiteral("MemAvailable: 7 MB\n") << qint64(-1);
    QTest::newRow("nothing to read") << QString() << qint64(-1);
}

void TestExportService::meminfo_text()
{
#ifdef Q_OS_WIN
    QSKIP("/proc/meminfo is Linux's");
#else
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    // The parser takes a stream, so text can stand in for /proc/meminfo.
    std::istringstream meminfo(text.toStdString());
    const std::optional<quint64> read = meminfo_available_bytes(meminfo);
    QCOMPARE(read ? qint64(*read) : qint64(-1), bytes);
#endif
}

void TestExportService::system_memory_query()
{
#ifndef Q_OS_LINUX
    QSKIP("the system's own answer is checked where /proc/meminfo is read");
#else
    // The real query answers, within the machine's memory.
    const std::optional<quint64> available = available_physical_memory_bytes();
    QVERIFY(available.has_value());
    QVERIFY(*available > 0);
    // Both factors are widened before multiplying, so the product cannot overflow a 32-bit long.
    const quint64 total = quint64(sysconf(_SC_PHYS_PAGES)) * quint64(sysconf(_SC_PAGE_SIZE));
    QVERIFY(*available <= total);

    // And the export's check, with no stand-in, refuses what no machine has.
    ProjectManager pm;
    ExportService service(&pm);
    // Four times the physical memory plus half is six times what the machine has, so the refusal
    // does not depend on the current load.
    const ExportService::MemoryCheck check = service.check_available_memory(total * 4, 0.5);
    QVERIFY(!check.sufficient);
    QVERIFY(check.message.startsWith(QStringLiteral("Mémoire insuffisante pour l'export.")));
    QVERIFY(service.check_available_memory(1024, 0.5).sufficient);
#endif
}

// The service emits a request for scene data and can use a reply given during the emission.
// Without one it falls back on the scene data source, but only when the project manager has a
// window.
void TestExportService::unanswered_request_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("with_window");
    QTest::addColumn<bool>("rendered");
    QTest::newRow("answered inside the emission") << true << false << true;
    QTest::newRow("unanswered, read from the window's context") << false << true << true;
    QTest::newRow("unanswered, no window: failure") << false << false << false;
}

void TestExportService::unanswered_request()
{
    QFETCH(bool, answered);
    QFETCH(bool, with_window);
    QFETCH(bool, rendered);
    QWidget window;
    ProjectManager pm(with_window ? &window : nullptr);
    pm.set_original_pil_image_cache(solid(20, 10, Qt::green));
    QGraphicsScene scene;
    auto *background = new TrackedGraphicsItem<QGraphicsPixmapItem>(QPixmap::fromImage(solid(20, 10, Qt::green)));
    scene.addItem(background);
    // Holds plain pointers to the local scene and its item, so copies captured by the lambdas are
    // valid only inside this test.
    const ExportSceneData data { &scene, background, {}, std::nullopt };
    ExportService service(&pm);
    // An unknown amount of free memory lets the export pass, which keeps the memory question out
    // of this test.
    service.set_free_memory_query([] { return std::optional<quint64>(); });
    // Set in all three rows, including the failing one: a source alone is not enough without a
    // window.
    service.set_scene_data_source([data] { return std::optional<ExportSceneData>(data); });
    // The receiver lives in the same thread, so the connection is direct and the callback runs
    // before the emission returns.
    if (answered)
        connect(pm.project_signals, &ProjectSignals::request_export_scene_data, &pm,
            [data](const ExportSceneDataCallback &callback) { callback(data); });
    const QImage picture = service.create_final_image(1);
    QCOMPARE(!picture.isNull(), rendered);
    // At factor 1 the 20 x 10 background gains 100 pixels on each side.
    if (rendered)
        QCOMPARE(picture.size(), QSize(220, 210));
}

// The settings are brightness, contrast and grey, in that order. Luma of (200, 100, 50) is 0.299 x
// 200 + 0.587 x 100 + 0.114 x 50 = 124.2, hence 124. Brightness 1.5 gives 300, 150 and 75, with
// the first clipped to 255. Brightness and contrast leave alpha at 128, while grey makes the
// result opaque.
void TestExportService::adjustments_data()
{
    QTest::addColumn<ImageAdjustmentSettings>("settings");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("neutral") << ImageAdjustmentSettings {} << QColor(200, 100, 50, 128);
    QTest::newRow("grey is opaque luma") << ImageAdjustmentSettings { 1.0, 1.0, true } << QColor(124, 124, 124, 255);
    QTest::newRow("brightness scales and clips")
        << ImageAdjustmentSettings { 1.5, 1.0, false } << QColor(255, 150, 75, 128);
    QTest::newRow("contrast zero gives the mean luma")
        << ImageAdjustmentSettings { 1.0, 0.0, false } << QColor(124, 124, 124, 128);
}

void TestExportService::adjustments()
{
    QFETCH(ImageAdjustmentSettings, settings);
    QFETCH(QColor, expected);
    // One colour throughout, so the mean luma of the picture equals the luma of any pixel and the
    // contrast row has a simple expected value.
    const QImage source = solid(4, 3, QColor(200, 100, 50, 128));
    const QImage adjusted = background_image::apply_adjustments(source, settings);
    QCOMPARE(adjusted.format(), QImage::Format_RGBA8888);
    QCOMPARE(adjusted.pixelColor(2, 1), expected);
    // The adjustment must work on a copy and leave the source pixels untouched.
    QCOMPARE(source.pixelColor(2, 1), QColor(200, 100, 50, 128));
}

QUORVIN_TEST_MAIN(TestExportService)
#include "test_export_service.moc"
