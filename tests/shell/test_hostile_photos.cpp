#include "annotator/commands/image_transform_commands.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/transform_service.h"
#include "foundation/modal_progress_dialog.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/hostile_jpegs.h"
#include "support/json_text.h"
#include "support/main_window_fixture.h"
#include "support/oriented_photo.h"
#include "support/photo_files.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The photo every case starts from: a JPEG of whole 16-pixel blocks (so that its turns are
// lossless), with its landmark off centre.
constexpr QSize HOSTILE_CASE_PHOTO_SIZE { 640, 480 };
const QRect HOSTILE_CASE_LANDMARK { 440, 60, 40, 40 };

QString stored_image_member(const QString &project)
{
    for (const QString &name : archive_member_names(project)) {
        if (name.startsWith(QLatin1String("background_image")))
            return name;
    }
    return {};
}

QImage decoded_member(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

bool any_picture_in(QGraphicsScene *scene)
{
    for (const QGraphicsItem *item : scene->items()) {
        if (dynamic_cast<const QGraphicsPixmapItem *>(item))
            return true;
    }
    return false;
}

} // namespace

// Pictures that cannot hurt, through the real window: hostile JPEG files refused with their
// reason and nothing of the project lost, whether chosen, dropped or pasted; a new photo dropped
// or pasted over marks, asked first and taken back by one undo; the loading dialog that no key
// dismisses, and a JPEG photo that stays a JPEG (its own bytes when edits cancel out) through
// turns, mirrors and crops.
class TestHostilePhotos : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostile_jpeg_is_refused_with_its_reason_data();
    void hostile_jpeg_is_refused_with_its_reason();
    void the_loading_dialog_cannot_be_dismissed();
    void replacing_the_photo_is_one_entry_data();
    void replacing_the_photo_is_one_entry();
    void edited_photo_is_stored_as_a_jpeg_data();
    void edited_photo_is_stored_as_a_jpeg();

private:
    // A window showing a new project on the landmark photo, written as `name`.
    void open_photo_project(const QByteArray &photo, const QString &name);
    // Hands the file to the window as the user does: "drop" on the annotation canvas, "paste"
    // as a copied file through the clipboard import.
    void give_photo_file(const QString &route, const QString &path);
    QString saved_as(const QString &name);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<MainWindowFixture> f_;
};

void TestHostilePhotos::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    f_ = std::make_unique<MainWindowFixture>();
    f_->window->resize(1000, 800);
    f_->window->show();
    f_->window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f_->window.get()));
}

void TestHostilePhotos::cleanup()
{
    f_.reset();
    folder_.reset();
}

void TestHostilePhotos::open_photo_project(const QByteArray &photo, const QString &name)
{
    const QString path = folder_->filePath(name);
    write_file(path, photo);
    f_->boxes.answer_file(path);
    QVERIFY(f_->pm.new_project());
    QVERIFY(f_->context.background_image_item);
}

void TestHostilePhotos::give_photo_file(const QString &route, const QString &path)
{
    if (route == QLatin1String("drop")) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(path) });
        QWidget *viewport = f_->window->canvas_view->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    } else {
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(path) });
        QApplication::clipboard()->setMimeData(data);
        QVERIFY(f_->window->_import_image_from_clipboard());
    }
}

QString TestHostilePhotos::saved_as(const QString &name)
{
    const QString project = folder_->filePath(name);
    f_->boxes.answer_file(project);
    return f_->pm.save_project() ? project : QString();
}

void TestHostilePhotos::hostile_jpeg_is_refused_with_its_reason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    for (const hostile_jpegs::Case &hostile : hostile_jpegs::table())
        QTest::newRow(qPrintable(hostile.name)) << hostile.data << hostile.reason;
    // A photo any viewer shows to 60 %: not a grey-filled picture here.
    const QByteArray whole = encoded_photo(landmark_photo(QSize(640, 480), HOSTILE_CASE_LANDMARK), "JPEG");
    QTest::newRow("photo cut at 60 %") << whole.left(whole.size() * 6 / 10)
                                       << QStringLiteral("s'arrête avant la fin de l'image");
}

void TestHostilePhotos::hostile_jpeg_is_refused_with_its_reason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    open_photo_project(encoded_photo(landmark_photo(HOSTILE_CASE_PHOTO_SIZE, HOSTILE_CASE_LANDMARK), "JPEG"),
        QStringLiteral("bon.jpg"));
    f_->place_sample(QStringLiteral("1"), QPointF(460, 80));
    const qint64 shown = f_->context.background_image_item.get()->pixmap().cacheKey();
    const QString former_path = f_->pm.current_image_path();
    const QString hostile = folder_->filePath(QStringLiteral("piege.jpg"));
    write_file(hostile, content);

    // Chosen as a new project's photo: refused before the project is replaced.
    f_->boxes.answer_file(hostile);
    QVERIFY(!f_->pm.new_project());
    QCOMPARE(f_->boxes.requests().size(), qsizetype(1));
    const MessageBoxRequest &box = f_->boxes.requests().first();
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("piege.jpg")), qPrintable(box.text));
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().cacheKey(), shown);
    QCOMPARE(f_->pm.current_image_path(), former_path);
    QCOMPARE(f_->pm.annotations().size(), std::size_t(1));
    QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());

    // Dropped on the canvas or pasted as a copied file: the same decoder, the same refusal, once
    // the user agreed to lose the mark; the project keeps its photo and its mark.
    const int entries = f_->context.unified_history_manager->undo_count();
    for (const QString &route : { QStringLiteral("drop"), QStringLiteral("paste") }) {
        f_->boxes.clear();
        f_->boxes.answer(QStringLiteral("Oui"));
        give_photo_file(route, hostile);
        QCOMPARE(f_->boxes.requests().size(), qsizetype(2));
        const MessageBoxRequest &refusal = f_->boxes.requests().last();
        QCOMPARE(refusal.title, QStringLiteral("Erreur de chargement d'image"));
        QVERIFY2(refusal.text.contains(reason), qPrintable(refusal.text));
        QVERIFY2(refusal.text.contains(QStringLiteral("piege.jpg")), qPrintable(refusal.text));
        QCOMPARE(f_->context.background_image_item.get()->pixmap().cacheKey(), shown);
        QCOMPARE(f_->pm.current_image_path(), former_path);
        QCOMPARE(f_->pm.annotations().size(), std::size_t(1));
        QCOMPARE(f_->context.unified_history_manager->undo_count(), entries);
        QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());
    }
    f_->boxes.clear();

    // Named by a project being opened: one box with the reason, and no grey picture behind it.
    emit f_->signals_.background_image_needs_display(ImageSource(hostile));
    QCOMPARE(f_->boxes.requests().size(), qsizetype(1));
    const MessageBoxRequest &second = f_->boxes.requests().last();
    QCOMPARE(second.title, QStringLiteral("Erreur de chargement d'image"));
    QVERIFY2(second.text.contains(reason), qPrintable(second.text));
    QVERIFY(!f_->context.background_image_item);
    QVERIFY(!any_picture_in(f_->context.scene));
}

void TestHostilePhotos::the_loading_dialog_cannot_be_dismissed()
{
    // Over 50 megapixels: the display returns with the load on its way behind the dialog.
    QImage huge(7072, 7071, QImage::Format_Mono);
    huge.fill(1);
    f_->context.view_manager->display_background_image(huge);
    const QList<ModalProgressDialog *> dialogs = f_->window->findChildren<ModalProgressDialog *>();
    QCOMPARE(dialogs.size(), qsizetype(1));
    ModalProgressDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());
    QVERIFY(f_->context.view_manager->is_loading());
    QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item, 30000);
    QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());
}

void TestHostilePhotos::replacing_the_photo_is_one_entry_data()
{
    QTest::addColumn<QString>("route");
    // A file keeps its own bytes (turned losslessly to be upright as shown); a picture from
    // memory is stored as PNG.
    QTest::newRow("JPEG file dropped on the canvas") << QStringLiteral("drop file");
    QTest::newRow("JPEG file pasted as a copied file") << QStringLiteral("paste file");
    QTest::newRow("JPEG bytes pasted") << QStringLiteral("paste bytes");
    QTest::newRow("picture dropped from another program") << QStringLiteral("drop picture");
}

void TestHostilePhotos::replacing_the_photo_is_one_entry()
{
    QFETCH(QString, route);
    const bool from_file = route.endsWith(QLatin1String("file"));
    const QByteArray former = encoded_photo(landmark_photo(HOSTILE_CASE_PHOTO_SIZE, HOSTILE_CASE_LANDMARK), "JPEG");
    open_photo_project(former, QStringLiteral("maison.jpg"));
    QStringList ids;
    for (int i = 0; i < 18; ++i) {
        f_->place_sample(QString::number(i + 1), QPointF(30 + 30 * i, 300));
        ids << annotation_record_id(*f_->pm.annotations().back());
    }
    // Stored 320 x 192, shown upright as 192 x 320, its red mark then in the top right corner.
    const QImage stored = photo_with_mark(QSize(320, 192), QRect(0, 0, 32, 32));
    const QByteArray next = jpeg_with_orientation(stored, 6);
    const QString next_path = folder_->filePath(QStringLiteral("nouvelle.jpg"));
    write_file(next_path, next);

    f_->boxes.answer(QStringLiteral("Oui"));
    if (from_file) {
        give_photo_file(
            route.startsWith(QLatin1String("drop")) ? QStringLiteral("drop") : QStringLiteral("paste"), next_path);
    } else if (route == QLatin1String("paste bytes")) {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/jpeg"), next);
        QApplication::clipboard()->setMimeData(data);
        QVERIFY(f_->window->_import_image_from_clipboard());
    } else {
        QMimeData data;
        data.setImageData(decoded_member(next).transformed(QTransform().rotate(90)));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f_->window->canvas_view->viewport(), &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f_->window->canvas_view->viewport(), &drop);
    }
    QCOMPARE(f_->boxes.requests().size(), qsizetype(1));
    QCOMPARE(f_->boxes.requests().first().text,
        QStringLiteral("Remplacer l'image de fond\u00a0? Les 18 annotations seront supprimées."));
    QVERIFY(f_->pm.annotations().empty());
    QGraphicsPixmapItem *background = f_->context.background_image_item.get();
    QVERIFY(background);
    QCOMPARE(background->pixmap().size(), QSize(192, 320));
    QVERIFY(is_mark_red(background->pixmap().toImage().pixelColor(180, 10)));
    QVERIFY(!f_->pm.work_is_saved());
    QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());

    // What a save and the autosave store for it: the file's JPEG (its blocks turned upright,
    // its size kept), or a PNG of a picture from memory, either way upright.
    QVERIFY(f_->pm.perform_autosave());
    const QString copy = QFileInfo(f_->pm.autosave_file_path()).dir().filePath(f_->pm._autosave_background_copy);
    QFile autosaved(copy);
    QVERIFY2(autosaved.open(QIODevice::ReadOnly), qPrintable(copy));
    const QByteArray autosaved_bytes = autosaved.readAll();
    // The next window must find no session to offer.
    f_->pm.clear_autosave_file();
    const QString after = saved_as(QStringLiteral("apres.qvproj"));
    QVERIFY(!after.isEmpty());
    const QByteArray member = archive_member(after, stored_image_member(after));
    for (const QByteArray &kept : { member, autosaved_bytes }) {
        QCOMPARE(kept.startsWith(QByteArray::fromHex("ffd8ff")), from_file);
        if (from_file)
            QVERIFY2(kept.size() * 10 <= next.size() * 11, qPrintable(QString::number(kept.size())));
        const QImage upright = decoded_member(kept);
        QCOMPARE(upright.size(), QSize(192, 320));
        QVERIFY(is_mark_red(upright.pixelColor(180, 10)));
    }
    QCOMPARE(stored_image_member(after),
        from_file ? QStringLiteral("background_image.jpg") : QStringLiteral("background_image.png"));

    // The former photo is gone from the disk: its bytes, kept by the entry, bring it back.
    QVERIFY(QFile::remove(folder_->filePath(QStringLiteral("maison.jpg"))));
    QTest::keyClick(f_->window->canvas_view->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());
    QStringList back;
    for (const auto &record : f_->pm.annotations())
        back << annotation_record_id(*record);
    QCOMPARE(back, ids);
    background = f_->context.background_image_item.get();
    QVERIFY(background);
    QCOMPARE(background->pixmap().size(), HOSTILE_CASE_PHOTO_SIZE);
    QVERIFY(is_landmark(background->pixmap().toImage().pixelColor(HOSTILE_CASE_LANDMARK.center())));
    const QString before = saved_as(QStringLiteral("avant.qvproj"));
    QVERIFY(!before.isEmpty());
    QVERIFY(archive_member(before, QStringLiteral("background_image.jpg")) == former);
    const Json document = json(archive_member(before, QStringLiteral("project.json")));
    QCOMPARE(document.at("annotations").size(), std::size_t(18));
    QCOMPARE(QString::fromStdString(document.at("image_filename").get<std::string>()),
        QStringLiteral("background_image.jpg"));

    // And the redo takes them again, from what the entry kept.
    QTest::keyClick(f_->window->canvas_view->viewport(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_VERIFY(f_->window->findChildren<ModalProgressDialog *>().isEmpty());
    QVERIFY(f_->pm.annotations().empty());
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(192, 320));
    QApplication::clipboard()->clear();
}

void TestHostilePhotos::edited_photo_is_stored_as_a_jpeg_data()
{
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("stored");
    // "r" a quarter turn right, "l" left, "h" and "v" mirrors, "c" a crop, "d" the file deleted.
    QTest::newRow("right then left") << QStringLiteral("rl") << HOSTILE_CASE_PHOTO_SIZE << QStringLiteral("original");
    QTest::newRow("mirrored twice") << QStringLiteral("hh") << HOSTILE_CASE_PHOTO_SIZE << QStringLiteral("original");
    QTest::newRow("four right turns") << QStringLiteral("rrrr") << HOSTILE_CASE_PHOTO_SIZE
                                      << QStringLiteral("original");
    QTest::newRow("right") << QStringLiteral("r") << HOSTILE_CASE_PHOTO_SIZE << QStringLiteral("lossless");
    QTest::newRow("right and mirrored") << QStringLiteral("rv") << HOSTILE_CASE_PHOTO_SIZE
                                        << QStringLiteral("lossless");
    QTest::newRow("right, partial blocks") << QStringLiteral("r") << QSize(650, 490) << QStringLiteral("encoded");
    QTest::newRow("cropped") << QStringLiteral("c") << HOSTILE_CASE_PHOTO_SIZE << QStringLiteral("encoded");
    QTest::newRow("cropped then undone") << QStringLiteral("cu") << HOSTILE_CASE_PHOTO_SIZE
                                         << QStringLiteral("original");
    QTest::newRow("file deleted before the save")
        << QStringLiteral("d") << HOSTILE_CASE_PHOTO_SIZE << QStringLiteral("original");
    QTest::newRow("PNG turned right") << QStringLiteral("r") << QSize() << QStringLiteral("png");
}

void TestHostilePhotos::edited_photo_is_stored_as_a_jpeg()
{
    QFETCH(QString, edits);
    QFETCH(QSize, size);
    QFETCH(QString, stored);
    const bool png = !size.isValid();
    const QSize photo_size = png ? HOSTILE_CASE_PHOTO_SIZE : size;
    const QImage picture = landmark_photo(photo_size, HOSTILE_CASE_LANDMARK);
    const QByteArray file = png ? encoded_photo(picture, "PNG") : encoded_photo(picture, "JPEG", 90);
    const QString name = png ? QStringLiteral("photo.png") : QStringLiteral("photo.jpg");
    open_photo_project(file, name);
    // A sample on the landmark; it must stay on it through every edit, the save and the reopening.
    f_->place_sample(QStringLiteral("1"), QRectF(HOSTILE_CASE_LANDMARK).center());

    for (const QChar edit : edits) {
        switch (edit.toLatin1()) {
        case 'r':
            QVERIFY(f_->context.transform_service->rotate(90));
            break;
        case 'l':
            QVERIFY(f_->context.transform_service->rotate(-90));
            break;
        case 'h':
            QVERIFY(f_->context.transform_service->flip(QStringLiteral("horizontal")));
            break;
        case 'v':
            QVERIFY(f_->context.transform_service->flip(QStringLiteral("vertical")));
            break;
        case 'c':
            f_->context.unified_history_service_annotator->execute(
                std::make_unique<CropCommand>(&f_->context, QRectF(400, 40, 200, 160)));
            break;
        case 'u':
            f_->window->unified_undo();
            break;
        case 'd':
            QVERIFY(QFile::remove(folder_->filePath(name)));
            break;
        }
    }
    const auto sample = std::static_pointer_cast<AnnotationModel>(f_->pm.annotations().front());
    QVERIFY(is_landmark(f_->pm._original_pil_image_cache().pixelColor(sample->start_pos.toPoint())));

    const QString project = folder_->filePath(QStringLiteral("maison.qvproj"));
    f_->boxes.answer_file(project);
    QVERIFY(f_->pm.save_project());
    const QString member_name = stored_image_member(project);
    const QByteArray member = archive_member(project, member_name);
    if (stored == QLatin1String("png")) {
        QCOMPARE(member_name, QStringLiteral("background_image.png"));
        QVERIFY(member.startsWith(QByteArray::fromHex("89504e47")));
    } else if (stored == QLatin1String("original")) {
        QCOMPARE(member_name, QStringLiteral("background_image.jpg"));
        QVERIFY(member == file);
    } else {
        QCOMPARE(member_name, QStringLiteral("background_image.jpg"));
        QVERIFY(member.startsWith(QByteArray::fromHex("ffd8ff")));
        QCOMPARE(decoded_member(member).size(), f_->pm._original_pil_image_cache().size());
        // A lossless turn keeps the photo's size; an encoding at quality 95 stays near it.
        if (stored == QLatin1String("lossless"))
            QVERIFY2(member.size() * 10 <= file.size() * 11, qPrintable(QString::number(member.size())));
    }

    const QPointF spot = sample->start_pos;
    QVERIFY(f_->window->open_project_path(project));
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(std::static_pointer_cast<AnnotationModel>(f_->pm.annotations().front())->start_pos, spot);
    QVERIFY(is_landmark(f_->pm._original_pil_image_cache().pixelColor(spot.toPoint())));
}

QUORVIN_TEST_MAIN(TestHostilePhotos)
#include "test_hostile_photos.moc"
