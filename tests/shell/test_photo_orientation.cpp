#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "project/annotation_models.h"
#include "project/background_renderer.h"
#include "project/export_service.h"
#include "project/image_reading.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/oriented_photo.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Where a scene point of the background lands in an export: the photo's ground shows where the
// background was drawn and at what scale.
QPoint export_pixel(const QImage &picture, QSizeF background, QPointF scene_point)
{
    QRect ground;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            if (is_photo_ground(picture.pixelColor(x, y)))
                ground |= QRect(x, y, 1, 1);
        }
    }
    const double scale = ground.width() / background.width();
    return (QPointF(ground.topLeft()) + scene_point * scale).toPoint();
}

// The square of the photo lies right under the sample in the export, and ends within 150 scene
// units of it: the mark and the photo spot it was put on went out together.
void verify_mark_under(const QImage &picture, QSizeF background, QPointF sample)
{
    QVERIFY(!picture.isNull());
    const QColor under = picture.pixelColor(export_pixel(picture, background, sample + QPointF(0, 100)));
    QVERIFY2(is_mark_red(under), qPrintable(under.name()));
    const QColor beyond = picture.pixelColor(export_pixel(picture, background, sample + QPointF(0, 300)));
    QVERIFY2(is_photo_ground(beyond), qPrintable(beyond.name()));
}

} // namespace

// Phone photos carry their orientation in a tag: they become a project's background upright, and
// a project keeps its marks on the photo spot they were placed on, before and after the tags
// were read.
class TestPhotoOrientation : public QObject
{
    Q_OBJECT

private slots:
    void readers_turn_only_when_asked_data();
    void readers_turn_only_when_asked();
    void new_project_on_a_sideways_photo();
    void project_saved_with_a_tagged_photo_keeps_its_marks();
    void autosave_of_a_sideways_photo_comes_back_upright();
    void dropped_or_pasted_photo_is_upright_data();
    void dropped_or_pasted_photo_is_upright();
};

void TestPhotoOrientation::readers_turn_only_when_asked_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("upright");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("mark"); // where the stored top-left corner lands
    QTest::newRow("1, upright") << 1 << true << QSize(64, 40) << QPoint(4, 4);
    QTest::newRow("3, upright: half turn") << 3 << true << QSize(64, 40) << QPoint(59, 35);
    QTest::newRow("6, upright: quarter turn clockwise") << 6 << true << QSize(40, 64) << QPoint(35, 4);
    QTest::newRow("8, upright: quarter turn back") << 8 << true << QSize(40, 64) << QPoint(4, 59);
    QTest::newRow("6, as stored") << 6 << false << QSize(64, 40) << QPoint(4, 4);
}

void TestPhotoOrientation::readers_turn_only_when_asked()
{
    QFETCH(int, tag);
    QFETCH(bool, upright);
    QFETCH(QSize, size);
    QFETCH(QPoint, mark);
    const ImageOrientation orientation = upright ? ImageOrientation::Upright : ImageOrientation::AsStored;
    const QByteArray jpeg = jpeg_with_orientation(photo_with_mark(QSize(64, 40), QRect(0, 0, 10, 10)), tag);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    write_file(path, jpeg);

    for (const QImage &read :
        { image_reading::read_file(path, orientation), image_reading::read_data(jpeg, orientation),
            background_image::decode_for_fit(path, std::nullopt, orientation) }) {
        QCOMPARE(read.size(), size);
        QVERIFY2(is_mark_red(read.pixelColor(mark)), qPrintable(read.pixelColor(mark).name()));
    }
    QImageReader reader(path);
    image_reading::apply_orientation(reader, orientation);
    QCOMPARE(image_reading::read_size(reader, orientation), size);
    QCOMPARE(image_reading::is_turned(reader), tag != 1);
    // A fit within 32 x 32 decodes at half size from the stored sides, then turns.
    const QImage fitted = background_image::decode_and_fit(path, QSize(32, 32), orientation);
    QCOMPARE(fitted.size(), size.scaled(32, 32, Qt::KeepAspectRatio));
    QVERIFY(is_mark_red(fitted.pixelColor(mark / 2)));
}

// A photo taken upright, stored sideways (2560 x 1600 with the tag 6), chosen for a new project:
// the inspector sees it upright, marks it, exports, saves and opens it again.
void TestPhotoOrientation::new_project_on_a_sideways_photo()
{
    MainWindowFixture f;
    f.window->resize(1000, 800);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    // Stored at x 1900..2200, y 200..500: upright, x 1100..1400, y 1900..2200.
    write_file(photo, jpeg_with_orientation(photo_with_mark(QSize(2560, 1600), QRect(1900, 200, 300, 300)), 6));
    f.boxes.answer_file(photo);
    QVERIFY(f.pm.new_project());
    QTRY_VERIFY(f.context.background_image_item);
    const QSize upright(1600, 2560);
    QCOMPARE(f.context.background_image_item.get()->pixmap().size(), upright);
    QCOMPARE(f.pm.get_original_pil_image().size(), upright);

    // The sample goes where the user sees the square.
    f.context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
    InteractiveGraphicsView *canvas = f.window->canvas_view;
    const auto send = [canvas](QEvent::Type type, QPointF scene_point) {
        send_canvas_mouse_at(canvas, type, scene_point, Qt::LeftButton);
    };
    send(QEvent::MouseButtonPress, QPointF(1250, 2050));
    send(QEvent::MouseMove, QPointF(1500, 2050));
    send(QEvent::MouseButtonRelease, QPointF(1500, 2050));
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    const QPointF sample = std::static_pointer_cast<AnnotationModel>(f.pm.annotations().front())->start_pos;
    QVERIFY(is_mark_red(f.pm.get_original_pil_image().pixelColor(sample.toPoint())));
    verify_mark_under(f.context.export_service->create_final_image(1), upright, sample);

    // Saved, the project holds the upright picture as a JPEG; opened again, the sample is on its spot.
    const QString project = dir.filePath(QStringLiteral("maison.qvproj"));
    f.boxes.answer_file(project);
    QVERIFY(f.pm.save_project());
    QVERIFY(archive_member_names(project).contains(QStringLiteral("background_image.jpg")));
    QVERIFY(f.window->open_project_path(project));
    QTRY_VERIFY(f.context.background_image_item);
    QCOMPARE(f.context.background_image_item.get()->pixmap().size(), upright);
    QCOMPARE(f.pm.annotations().size(), std::size_t(1));
    QCOMPARE(std::static_pointer_cast<AnnotationModel>(f.pm.annotations().front())->start_pos, sample);
    verify_mark_under(f.context.export_service->create_final_image(1), upright, sample);
}

// A project saved before the tags were read: its member is the camera's JPEG with the tag 6, and
// its sample was placed on the stored pixels.
void TestPhotoOrientation::project_saved_with_a_tagged_photo_keeps_its_marks()
{
    MainWindowFixture f;
    f.window->resize(1000, 800);
    f.window->show();
    QTemporaryDir dir;
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->number = QStringLiteral("1");
    record->start_pos = QPointF(2050, 350);
    record->end_pos = QPointF(2300, 350);
    record->end_positions = { record->end_pos };
    const QByteArray document = R"({"version": "2.3.3", "image_filename": "background_image.jpg", "layers": [], )"
                                R"("plan_objects": [], "annotations": [)"
        + QByteArray::fromStdString(record->to_tagged_json().dump()) + "]}";
    const QString project = dir.filePath(QStringLiteral("ancien.qvproj"));
    QVERIFY(write_archive(project,
        { { QStringLiteral("project.json"), document },
            { QStringLiteral("background_image.jpg"),
                jpeg_with_orientation(photo_with_mark(QSize(2560, 1600), QRect(1900, 200, 300, 300)), 6) } }));

    QVERIFY(f.window->open_project_path(project));
    QTRY_VERIFY(f.context.background_image_item);
    const QSize stored(2560, 1600);
    QCOMPARE(f.context.background_image_item.get()->pixmap().size(), stored);
    QVERIFY(is_mark_red(f.pm.get_original_pil_image().pixelColor(2050, 350)));
    verify_mark_under(f.context.export_service->create_final_image(1), stored, QPointF(2050, 350));
    // Its saves go on carrying the member as it was.
    QVERIFY(f.pm.image_file_holds_picture());
}

// The window closed without its orderly close (a crash) while a new project on a sideways photo
// was open: the recovered session shows the photo upright, under the marks placed on it.
void TestPhotoOrientation::autosave_of_a_sideways_photo_comes_back_upright()
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("IMG_0003.jpg"));
    write_file(photo, jpeg_with_orientation(photo_with_mark(QSize(64, 40), QRect(0, 0, 10, 10)), 6));
    {
        MainWindowFixture f;
        f.window->show();
        f.boxes.answer_file(photo);
        QVERIFY(f.pm.new_project());
        QTRY_VERIFY(f.context.background_image_item);
        f.place_sample(QStringLiteral("1"), QPointF(35, 4));
        QVERIFY(f.pm.perform_autosave());
    }
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    boxes.answer(QStringLiteral("Oui"));
    MainWindow window;
    const AppContext &context = *window.context;
    QCOMPARE(boxes.requests().size(), qsizetype(1));
    QTRY_VERIFY(context.background_image_item);
    const QImage shown = context.background_image_item.get()->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(40, 64));
    QVERIFY(is_mark_red(shown.pixelColor(35, 4)));
    QCOMPARE(context.project_manager->annotations().size(), std::size_t(1));
    boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
    window.close();
}

void TestPhotoOrientation::dropped_or_pasted_photo_is_upright_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("file dropped on the canvas") << QStringLiteral("drop");
    QTest::newRow("JPEG bytes pasted") << QStringLiteral("paste bytes");
    QTest::newRow("file URL pasted") << QStringLiteral("paste file");
}

void TestPhotoOrientation::dropped_or_pasted_photo_is_upright()
{
    QFETCH(QString, route);
    MainWindowFixture f;
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("IMG_0002.jpg"));
    const QByteArray jpeg = jpeg_with_orientation(photo_with_mark(QSize(64, 40), QRect(0, 0, 10, 10)), 6);
    write_file(photo, jpeg);

    if (route == QLatin1String("drop")) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(photo) });
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window->canvas_view->viewport(), &enter);
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.window->canvas_view->viewport(), &drop);
    } else {
        auto *data = new QMimeData;
        if (route == QLatin1String("paste bytes"))
            data->setData(QStringLiteral("image/jpeg"), jpeg);
        else
            data->setUrls({ QUrl::fromLocalFile(photo) });
        QApplication::clipboard()->setMimeData(data);
        QVERIFY(f.window->_import_image_from_clipboard());
    }
    QTRY_VERIFY(f.context.background_image_item);
    const QImage shown = f.context.background_image_item.get()->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(40, 64));
    QVERIFY(is_mark_red(shown.pixelColor(35, 4)));
}

QUORVIN_TEST_MAIN(TestPhotoOrientation)
#include "test_photo_orientation.moc"
