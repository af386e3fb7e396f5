#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "project/annotation_models.h"
#include "project/export_service.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/annotation_records.h"
#include "support/archive_fixture.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/oriented_photo.h"
#include "support/photo_files.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A camera's picture, 2560 x 1600 as stored, with its landmark towards the top right.
constexpr QSize STORED { 2560, 1600 };
const QRect LANDMARK { 1900, 200, 300, 300 };

QByteArray photo_file(const QString &kind, int tag)
{
    const QImage photo = landmark_photo(STORED, LANDMARK, kind == QLatin1String("png"));
    if (kind == QLatin1String("png"))
        return encoded_photo(photo, "PNG");
    if (kind == QLatin1String("grey"))
        return encoded_photo(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG");
    if (kind == QLatin1String("cmyk"))
        return turbo_jpeg(photo, 92, TJSAMP_420, true);
    if (kind == QLatin1String("progressive"))
        return encoded_photo(photo, "JPEG", 92, true);
    if (tag != 1)
        return jpeg_with_orientation(photo, tag);
    return encoded_photo(photo, "JPEG");
}

// The file as Qt's readers show it, turned upright.
QImage reference_reading(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage member_reading(const QByteArray &member, QImageIOHandler::Transformations *turn = nullptr)
{
    QBuffer buffer;
    buffer.setData(member);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (turn)
        *turn = reader.transformation();
    reader.setAutoTransform(false);
    return reader.read();
}

QString image_member(const QString &project)
{
    for (const QString &name : archive_member_names(project)) {
        if (name.startsWith(QLatin1String("background_image")))
            return name;
    }
    return {};
}

// A new project has no plan: any picture in its scene would be the photo's, or its preview.
bool scene_holds_a_picture(QGraphicsScene *scene)
{
    for (const QGraphicsItem *item : scene->items()) {
        if (dynamic_cast<const QGraphicsPixmapItem *>(item))
            return true;
    }
    return false;
}

} // namespace

// A photo chosen for a new project, in each form a background comes in: the canvas shows it
// upright, pixel for pixel, the export carries the same pixels, and a mark placed on a spot of
// the photo is on that spot again once the project is saved and opened.
class TestBackgroundPhotos : public QObject
{
    Q_OBJECT

private slots:
    void photo_is_shown_exported_and_stored_upright_data();
    void photo_is_shown_exported_and_stored_upright();
    void unreadable_photo_gives_one_box_and_no_background_data();
    void unreadable_photo_gives_one_box_and_no_background();
    void opened_marks_show_with_their_photo();
};

void TestBackgroundPhotos::photo_is_shown_exported_and_stored_upright_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tag");
    QTest::newRow("plain JPEG") << QStringLiteral("jpeg") << 1;
    QTest::newRow("orientation 3") << QStringLiteral("jpeg") << 3;
    QTest::newRow("orientation 6") << QStringLiteral("jpeg") << 6;
    QTest::newRow("orientation 8") << QStringLiteral("jpeg") << 8;
    QTest::newRow("grey JPEG") << QStringLiteral("grey") << 1;
    QTest::newRow("CMYK JPEG") << QStringLiteral("cmyk") << 1;
    QTest::newRow("progressive JPEG") << QStringLiteral("progressive") << 1;
    QTest::newRow("PNG with alpha") << QStringLiteral("png") << 1;
}

void TestBackgroundPhotos::photo_is_shown_exported_and_stored_upright()
{
    QFETCH(QString, kind);
    QFETCH(int, tag);
    QTemporaryDir dir;
    const QString photo
        = dir.filePath(kind == QLatin1String("png") ? QStringLiteral("IMG.png") : QStringLiteral("IMG.jpg"));
    const QByteArray file = photo_file(kind, tag);
    write_file(photo, file);
    const QImage reference = reference_reading(photo);
    QCOMPARE(reference.size(), tag == 6 || tag == 8 ? STORED.transposed() : STORED);
    const QRect landmark = landmark_area(reference);
    QVERIFY(!landmark.isEmpty());
    // The same library decodes for Qt's reader: JPEG rounding at most, none for a PNG.
    const int rounding = kind == QLatin1String("png") ? 0 : 2;

    MainWindowFixture f;
    f.window->resize(1000, 800);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.boxes.answer_file(photo);
    QVERIFY(f.pm.new_project());
    QTRY_VERIFY(f.context.background_image_item);
    QGraphicsPixmapItem *background = f.context.background_image_item.get();
    QCOMPARE(background->transform(), QTransform());
    const QImage shown = background->pixmap().toImage();
    QVERIFY2(largest_difference(shown, reference) <= rounding,
        qPrintable(QString::number(largest_difference(shown, reference))));
    // An opaque photo is held once: the pixmap on screen shares the working image's pixels.
    if (kind != QLatin1String("png"))
        QCOMPARE(shown.constBits(), f.pm._original_pil_image_cache().constBits());

    // The export lays the same pixels on white, inside its margins.
    const QImage exported = f.context.export_service->create_final_image(1);
    QCOMPARE(exported.size(), reference.size() + QSize(200, 200));
    const int exported_difference
        = largest_difference(exported.copy(QRect(QPoint(100, 100), reference.size())), on_white(reference));
    QVERIFY2(exported_difference <= rounding + 1, qPrintable(QString::number(exported_difference)));

    // A sample on the landmark, placed with the tool as the inspector does.
    f.context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
    InteractiveGraphicsView *canvas = f.window->canvas_view;
    const QPointF spot = QRectF(landmark).center();
    send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, spot, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseMove, spot + QPointF(250, 0), Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, spot + QPointF(250, 0), Qt::LeftButton);
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    const QPointF sample = std::static_pointer_cast<AnnotationModel>(f.pm.annotations().front())->start_pos;
    QVERIFY(is_landmark(f.pm.get_original_pil_image().pixelColor(sample.toPoint())));

    const QString project = dir.filePath(QStringLiteral("maison.qvproj"));
    f.boxes.answer_file(project);
    QVERIFY(f.pm.save_project());
    const QString member_name = image_member(project);
    const QByteArray member = archive_member(project, member_name);
    if (tag != 1) {
        // Stored upright, as a JPEG of about the photo's own size, with no tag to turn it again.
        QCOMPARE(member_name, QStringLiteral("background_image.jpg"));
        QVERIFY(member.startsWith(QByteArray::fromHex("ffd8ff")));
        QVERIFY2(member.size() * 10 <= file.size() * 11,
            qPrintable(QStringLiteral("%1 / %2").arg(member.size()).arg(file.size())));
        QImageIOHandler::Transformations turn;
        const QImage stored = member_reading(member, &turn);
        QCOMPARE(turn, QImageIOHandler::TransformationNone);
        QCOMPARE(stored.size(), reference.size());
    } else {
        QCOMPARE(member, file);
    }

    QVERIFY(f.window->open_project_path(project));
    QTRY_VERIFY(f.context.background_image_item);
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    QCOMPARE(std::static_pointer_cast<AnnotationModel>(f.pm.annotations().front())->start_pos, sample);
    const QImage reopened = f.pm.get_original_pil_image();
    QVERIFY(is_landmark(reopened.pixelColor(sample.toPoint())));
    QCOMPARE(landmark_area(reopened), landmark);
    // Blocks turned without loss decode to the same pixels up to their chroma's rounding.
    const int reopened_difference
        = largest_difference(f.context.background_image_item.get()->pixmap().toImage(), reference);
    QVERIFY2(reopened_difference <= (tag != 1 ? 4 : rounding), qPrintable(QString::number(reopened_difference)));
}

void TestBackgroundPhotos::unreadable_photo_gives_one_box_and_no_background_data()
{
    const QByteArray baseline = photo_file(QStringLiteral("jpeg"), 1);
    const QByteArray progressive = photo_file(QStringLiteral("progressive"), 1);
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a picture") << QByteArray("\xff\xd8\xff\xe0 this is no picture");
    QTest::newRow("cut in its data") << baseline.left(baseline.size() * 6 / 10);
    QTest::newRow("progressive cut in a scan") << progressive.left(progressive.size() * 6 / 10);
}

void TestBackgroundPhotos::unreadable_photo_gives_one_box_and_no_background()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("IMG.jpg"));
    write_file(photo, content);
    MainWindowFixture f;
    f.window->resize(1000, 800);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // The project's request to show the file, as the new-project flow makes it.
    emit f.signals_.background_image_needs_display(ImageSource(photo));
    QCOMPARE(f.boxes.requests().size(), qsizetype(1));
    const MessageBoxRequest &box = f.boxes.requests().first();
    QCOMPARE(box.title, QStringLiteral("Erreur de chargement d'image"));
    QVERIFY2(box.text.contains(QStringLiteral("«\u00a0IMG.jpg\u00a0»")), qPrintable(box.text));
    // Not a grey-filled part of the photo, nor its preview: no background at all.
    QVERIFY(!f.context.background_image_item);
    QVERIFY(!scene_holds_a_picture(f.context.scene));
    QVERIFY(f.pm._original_pil_image_cache().isNull());
}

// Pixels of the magenta square the project below carries.
int magenta_pixels(const QImage &picture)
{
    int count = 0;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += qRed(line[x]) > 200 && qGreen(line[x]) < 60 && qBlue(line[x]) > 200 ? 1 : 0;
    }
    return count;
}

// An opened project shows nothing of itself until its photo is placed: while the photo loads,
// its marks are not drawn unfitted on an empty canvas; once it is placed they show on it.
void TestBackgroundPhotos::opened_marks_show_with_their_photo()
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("grand.png"));
    {
        QImage picture(2400, 1800, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 40));
        QVERIFY(picture.save(photo, "PNG"));
    }
    const QString project = dir.filePath(QStringLiteral("marques.qvproj"));
    {
        ProjectManager saved;
        auto square = make_shape_record(QPointF(1200, 900), 600);
        square->color_hex = QStringLiteral("#FF00FF");
        square->is_filled = true;
        saved.set_current_image_path(photo);
        saved.set_annotations({ square });
        QVERIFY(saved.perform_save(project));
    }
    MainWindowFixture f;
    f.window->resize(1000, 800);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    InteractiveGraphicsView *canvas = f.window->canvas_view;

    int seen_loading = 0;
    int magenta_while_loading = 0;
    QTimer during;
    during.setInterval(0);
    connect(&during, &QTimer::timeout, [&] {
        if (!f.context.view_manager->background().is_loading())
            return;
        ++seen_loading;
        magenta_while_loading += magenta_pixels(canvas->viewport()->grab().toImage());
    });
    during.start();
    QVERIFY(f.window->open_project_path(project));
    QVERIFY(QTest::qWaitFor([&] { return f.context.background_image_item && !f.context.view_manager->background().is_loading(); }, 20000));
    during.stop();
    QVERIFY(seen_loading > 0);
    QCOMPARE(magenta_while_loading, 0);
    QVERIFY(!canvas->items_withheld());
    QVERIFY(magenta_pixels(canvas->viewport()->grab().toImage()) > 100);
}

QUORVIN_TEST_MAIN(TestBackgroundPhotos)
#include "test_background_photos.moc"
