#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/layer_visible_item.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "foundation/debounce_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/image_adjustment_panel.h"
#include "project/annotation_models.h"
#include "project/image_cache_manager.h"
#include "project/plan_models.h"
#include "support/archive_fixture.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/photo_files.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Stands in for the annotation items: a registered rectangle that follows its record's layer.
class StandInItem : public QGraphicsRectItem, public LayerVisibleItem
{
public:
    explicit StandInItem(std::shared_ptr<AnnotationRecord> record)
        : QGraphicsRectItem(0, 0, 10, 10)
        , record(std::move(record))
    {
        setPen(Qt::NoPen);
    }
    void update_visibility(const LayerList &layers) override
    {
        setVisible(is_layer_visible(layers, QString::fromStdString(record->get_field("layer_id").get<std::string>())));
    }
    std::shared_ptr<AnnotationRecord> record;

private:
    LiveItemToken live_token_ { this };
};

QGraphicsItem *stand_in_creator(const std::shared_ptr<AnnotationRecord> &record, ProjectManager *)
{
    return new StandInItem(record);
}

std::shared_ptr<AnnotationRecord> layered_text_record(const QString &layer = QStringLiteral("default"))
{
    return make_annotation_record("text",
        Json { { "id", new_record_id().toStdString() }, { "text", "T" }, { "position", Json::array({ 10.0, 20.0 }) },
            { "layer_id", layer.toStdString() } });
}

QList<StandInItem *> stand_ins(QGraphicsScene *scene)
{
    QList<StandInItem *> found;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (auto *stand_in = dynamic_cast<StandInItem *>(item))
            found << stand_in;
    }
    return found;
}

bool drawn_through_an_effect(const QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget->graphicsEffect())
            return true;
    }
    return false;
}

// Notes, at each paint of the canvas, the size of the background picture drawn and the size
// of the scene rectangle it stands in.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *viewport, QGraphicsScene *scene)
        : scene_(scene)
    {
        viewport->installEventFilter(this);
    }
    struct Frame
    {
        QSize picture;
        QSizeF area;
    };
    QList<Frame> frames;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && scene_) {
            for (const QGraphicsItem *item : scene_->items()) {
                const auto *pixmap = dynamic_cast<const QGraphicsPixmapItem *>(item);
                if (pixmap && item->zValue() == ViewManager::BACKGROUND_Z)
                    frames << Frame { pixmap->pixmap().size(), item->sceneBoundingRect().size() };
            }
        }
        return false;
    }

private:
    QPointer<QGraphicsScene> scene_;
};

// A photo of 60 megapixels (above the threshold of the loader thread), written quickly.
QByteArray large_jpeg(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient ground(0, 0, size.width(), size.height());
    ground.setColorAt(0, QColor(120, 160, 110));
    ground.setColorAt(1, QColor(200, 180, 140));
    painter.fillRect(picture.rect(), ground);
    painter.fillRect(QRect(size.width() / 2, size.height() / 4, 800, 800), Qt::black);
    painter.end();
    return turbo_jpeg(picture, 80);
}

QImage photo(int width, int height, QColor colour = QColor(90, 140, 200))
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

} // namespace

class TestViewManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void context_holds_the_view_manager();
    void shown_window_shows_and_adjusts_the_background();
    void missing_file_shows_one_box_and_no_background();
    void file_background_sits_at_the_bottom_with_its_toast();
    void large_file_is_fitted_everywhere();
    void in_memory_background_shows_no_toast();
    void adjustments_are_debounced_and_mark_unsaved_only_on_change();
    void adjustment_after_removal_changes_nothing();
    void very_large_source_loads_behind_the_progress_dialog();
    void closing_the_window_mid_load_never_aborts();
    void a_newer_background_supersedes_a_running_load();
    void rebuild_makes_one_item_per_record_hidden_layers_hidden();
    void rebuild_depths_grow_and_follow_the_records();
    void rebuild_shows_every_record_held();
    void unregistered_items_never_enter_the_scene();
    void overlay_lies_between_background_and_items();
    void null_overlay_leaves_the_scene_rectangle();
    void cleanup_keeps_the_annotation_items();
    void pasted_image_becomes_the_background();
    void pasted_image_into_an_unwritable_folder_drops_the_former_path();
    void clipboard_image_becomes_the_background();
    void replacing_the_background_asks_when_marks_would_go_data();
    void replacing_the_background_asks_when_marks_would_go();
    void new_project_decodes_its_photo_once();
    void replaced_project_leaves_no_picture_in_the_cache_data();
    void replaced_project_leaves_no_picture_in_the_cache();
    void large_photo_stays_through_tab_switches();
    void drag_on_an_empty_scene_ends_under_the_pointer();
    void large_photo_shows_at_its_fit_before_its_full_decode();
    void photo_is_held_once_data();
    void photo_is_held_once();
    void very_large_photo_reports_its_rows_behind_its_preview();
    void drag_past_the_photo_edge_keeps_the_view_data();
    void drag_past_the_photo_edge_keeps_the_view();

private:
    // The window on the annotation tab, its canvas on screen with its size and done fading in.
    bool show_canvas_at_rest();
    QString write_png(const QString &name, const QImage &image);

    QTemporaryDir folder_;
    std::unique_ptr<MainWindowFixture> f_;
    std::unique_ptr<ScopedAnnotationItemCreatorOverride> creator_;
};

void TestViewManager::initTestCase()
{
    QVERIFY(folder_.isValid());
}

void TestViewManager::init()
{
    f_ = std::make_unique<MainWindowFixture>();
    creator_ = std::make_unique<ScopedAnnotationItemCreatorOverride>(&stand_in_creator);
    ImageCacheManager::get_instance().clear();
}

void TestViewManager::cleanup()
{
    creator_.reset();
    DebounceManager::get_instance().clear();
    f_.reset();
}

QString TestViewManager::write_png(const QString &name, const QImage &image)
{
    const QString path = QDir(folder_.path()).filePath(name);
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestViewManager::context_holds_the_view_manager()
{
    ViewManager *vm = f_->context.view_manager;
    QVERIFY(vm);
    QCOMPARE(vm->scene.data(), f_->context.scene);
    QCOMPARE(vm->pm, &f_->pm);
    QCOMPARE(vm->main_win, f_->window.get());
    // The project's display request reaches it.
    f_->context._connect_project_manager_signals();
    emit f_->signals_.background_image_needs_display(ImageSource(photo(40, 30)));
    QVERIFY(f_->context.background_image_item);
}

// With QUORVIN_SCREENSHOT_DIR set, the window is also saved there before and after the
// adjustment, for a look by eye.
void TestViewManager::shown_window_shows_and_adjusts_the_background()
{
    MainWindow &window = *f_->window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_bar->setCurrentIndex(1);
    QImage picture(800, 600, QImage::Format_RGBA8888);
    for (int y = 0; y < 600; ++y) {
        uchar *p = picture.scanLine(y);
        for (int x = 0; x < 800; ++x, p += 4) {
            p[0] = uchar(x * 255 / 800);
            p[1] = uchar(120);
            p[2] = uchar(30 + y / 100);
            p[3] = 255;
        }
    }
    const QString path = write_png(QStringLiteral("piece.png"), picture);
    f_->context.view_manager->display_background_image(path);
    QTest::qWait(ViewManager::ADJUSTMENT_DELAY_MS + 50);
    const auto centre_of_canvas = [&] {
        QWidget *viewport = window.canvas_view->viewport();
        return viewport->grab().toImage().pixelColor(viewport->width() / 2, viewport->height() / 2);
    };
    const QColor before = centre_of_canvas();
    QVERIFY2(qAbs(before.green() - 120) <= 2 && before.red() != before.blue(), qPrintable(before.name()));
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("background_shown.png")));

    // The adjustment panel announces each changed control, as a user's moves would.
    window.image_adj_panel->set_values(ImageAdjustmentSettings { 1.3, 1.4, true });
    QTRY_VERIFY(!f_->pm.work_is_saved());
    QTest::qWait(50);
    const QColor after = centre_of_canvas();
    QVERIFY2(after.red() == after.green() && after.green() == after.blue(), qPrintable(after.name()));
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("background_adjusted.png")));
}

void TestViewManager::missing_file_shows_one_box_and_no_background()
{
    f_->context.view_manager->display_background_image(QDir(folder_.path()).filePath(QStringLiteral("nope.png")));
    QCOMPARE(f_->boxes.requests().size(), 1);
    QCOMPARE(f_->boxes.requests().first().title, QStringLiteral("Erreur de chargement d'image"));
    QVERIFY(!f_->context.background_image_item);
    QVERIFY(f_->context.scene->items().isEmpty());
}

void TestViewManager::file_background_sits_at_the_bottom_with_its_toast()
{
    const QString path = write_png(QStringLiteral("salon.png"), photo(400, 300));
    f_->context.view_manager->display_background_image(path);
    QGraphicsPixmapItem *item = f_->context.background_image_item.get();
    QVERIFY(item);
    QCOMPARE(item->zValue(), -100.0);
    QCOMPARE(item->pos(), QPointF(0, 0));
    QVERIFY(!(item->flags() & (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable)));
    QVERIFY(LiveItemRegistry::contains(item));
    QCOMPARE(f_->context.scene->sceneRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(f_->pm.current_image_path(), QDir::cleanPath(path));
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(400, 300));
    bool toast = false;
    for (const ToastNotification *shown : f_->window->findChildren<ToastNotification *>())
        toast = toast || shown->message() == QStringLiteral("Image chargée\u00a0: salon.png");
    QVERIFY(toast);
    QVERIFY(f_->boxes.requests().isEmpty());
    // Displaying anew replaces the item instead of stacking another.
    f_->context.view_manager->display_background_image(path);
    QCOMPARE(f_->context.scene->items().size(), 1);
}

void TestViewManager::large_file_is_fitted_everywhere()
{
    // 12000 x 400 in memory goes through the same fit as a file (12000 x 9000 is 10000 x 7500).
    QImage wide = photo(12000, 400);
    f_->context.view_manager->display_background_image(wide);
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(10000, 333));
    QCOMPARE(f_->context.scene->sceneRect().size(), QSizeF(10000, 333));
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(10000, 333));
}

void TestViewManager::in_memory_background_shows_no_toast()
{
    f_->context.view_manager->display_background_image(photo(40, 30));
    QVERIFY(f_->context.background_image_item);
    QVERIFY(f_->window->findChildren<ToastNotification *>().isEmpty());
    QVERIFY(f_->pm.current_image_path().isEmpty());
}

void TestViewManager::adjustments_are_debounced_and_mark_unsaved_only_on_change()
{
    ViewManager *vm = f_->context.view_manager;
    vm->display_background_image(photo(40, 30, QColor(100, 100, 100)));
    // The display itself requests a pass with the project's own values: the project stays saved.
    QTRY_VERIFY(!DebounceManager::get_instance().is_pending(QStringLiteral("image_adjustment")));
    QVERIFY(f_->pm.work_is_saved());

    f_->window->image_adjustment_settings = ImageAdjustmentSettings { 2.0, 1.0, false };
    for (int i = 0; i < 20; ++i) {
        vm->on_image_adjustment_changed();
        QTest::qWait(5);
    }
    // Nothing applied while the requests keep coming.
    QCOMPARE(f_->pm.image_adjustment_settings().brightness, 1.0);
    QVERIFY(DebounceManager::get_instance().is_pending(QStringLiteral("image_adjustment")));
    QTRY_COMPARE(f_->pm.image_adjustment_settings().brightness, 2.0);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().toImage().pixelColor(5, 5), QColor(200, 200, 200));
    QVERIFY(!f_->pm.work_is_saved());
}

void TestViewManager::adjustment_after_removal_changes_nothing()
{
    ViewManager *vm = f_->context.view_manager;
    vm->display_background_image(photo(40, 30));
    f_->window->image_adjustment_settings = ImageAdjustmentSettings { 1.5, 1.0, false };
    vm->on_image_adjustment_changed();
    vm->cleanup();
    QTest::qWait(ViewManager::ADJUSTMENT_DELAY_MS + 100);
    QVERIFY(!f_->context.background_image_item);
    QVERIFY(f_->context.scene->items().isEmpty());
    // Without a background no pass is requested at all.
    vm->on_image_adjustment_changed();
    QVERIFY(!DebounceManager::get_instance().is_pending(QStringLiteral("image_adjustment")));
}

void TestViewManager::very_large_source_loads_behind_the_progress_dialog()
{
    // 7072 x 7071 pixels (over 50000000) in a one-bit image of a few megabytes.
    QImage huge(7072, 7071, QImage::Format_Mono);
    huge.fill(1);
    ViewManager *vm = f_->context.view_manager;
    vm->display_background_image(huge);
    QVERIFY(!f_->context.background_image_item); // the call returns before the worker ends
    QVERIFY(vm->is_loading());
    const QList<QProgressDialog *> dialogs = f_->window->findChildren<QProgressDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.first()->labelText(), QStringLiteral("Chargement de l'image en cours..."));
    QCOMPARE(dialogs.first()->windowModality(), Qt::WindowModal);
    QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item, 30000);
    QCOMPARE(f_->context.background_image_item.get()->zValue(), -100.0);
    QCOMPARE(f_->context.scene->sceneRect().size(), QSizeF(7072, 7071));
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(7072, 7071));
    QVERIFY(!vm->is_loading());
    QTRY_VERIFY(f_->window->findChildren<QProgressDialog *>().isEmpty());
    QVERIFY(f_->boxes.requests().isEmpty());
}

void TestViewManager::closing_the_window_mid_load_never_aborts()
{
    QImage huge(7072, 7071, QImage::Format_Mono);
    huge.fill(0);
    f_->context.view_manager->display_background_image(huge);
    QPointer<QGraphicsScene> scene = f_->context.scene;
    f_.reset(); // the window, the context and the view manager go while the worker runs
    QVERIFY(scene.isNull());
    // The detached worker ends on its own; nothing calls back into the dead window.
    QTest::qWait(200);
    f_ = std::make_unique<MainWindowFixture>();
}

void TestViewManager::a_newer_background_supersedes_a_running_load()
{
    QImage huge(7072, 7071, QImage::Format_Mono);
    huge.fill(0);
    ViewManager *vm = f_->context.view_manager;
    vm->display_background_image(huge);
    vm->display_background_image(photo(40, 30));
    QVERIFY(!vm->is_loading());
    QTest::qWait(1500);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(40, 30));
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(40, 30));
}

void TestViewManager::rebuild_makes_one_item_per_record_hidden_layers_hidden()
{
    LayerRecord hidden;
    hidden.id = QStringLiteral("cave");
    hidden.name = QStringLiteral("Cave");
    hidden.visible = false;
    f_->pm.set_layers({ LayerRecord::make_default(), hidden });
    f_->pm.set_annotations({ layered_text_record(), layered_text_record(QStringLiteral("cave")),
        layered_text_record(QStringLiteral("unknown")) });
    f_->pm.set_plan_objects({ std::make_shared<WallModel>() });

    f_->context.view_manager->rebuild_scene_from_models();
    const QList<StandInItem *> items = stand_ins(f_->context.scene);
    QCOMPARE(items.size(), 3); // the wall gets none
    QCOMPARE(f_->context.scene->items().size(), 3);
    QVERIFY(items[0]->isVisible());
    QVERIFY(!items[1]->isVisible());
    // No record names a layer that does not exist: one that does is not drawn.
    QVERIFY(!items[2]->isVisible());
    QCOMPARE(items[0]->record, f_->pm.annotations()[0]);

    // Showing the layer again needs no rebuild.
    f_->pm.document().set_layer_visible(f_->pm.layers()[1].id, true);
    f_->context.view_manager->update_scene_visibility();
    QVERIFY(items[1]->isVisible());
    // No photo: the scene rectangle is the canvas's area (a default one while the canvas is not
    // laid out), with room for the items.
    QCOMPARE(f_->context.scene->sceneRect(),
        QRectF(QPointF(0, 0), AnnotationSceneBounds::DEFAULT_EMPTY_AREA)
            .united(f_->context.scene->itemsBoundingRect().adjusted(-50, -50, 50, 50)));
}

void TestViewManager::rebuild_depths_grow_and_follow_the_records()
{
    f_->pm.set_annotations({ layered_text_record(), layered_text_record(), layered_text_record() });
    f_->pm.set_original_pil_image_cache(photo(40, 30));
    ViewManager *vm = f_->context.view_manager;
    vm->rebuild_scene_from_models();
    QList<StandInItem *> first = stand_ins(f_->context.scene);
    QCOMPARE(first.size(), 3);
    const qreal highest = first.last()->zValue();
    // Above what the scene held before (the items the records were given as they came in).
    QVERIFY(first[0]->zValue() >= 1.0);
    QCOMPARE(first[1]->zValue(), first[0]->zValue() + 1.0);
    QCOMPARE(f_->context.background_image_item.get()->zValue(), -100.0);

    vm->rebuild_scene_from_models();
    const QList<StandInItem *> second = stand_ins(f_->context.scene);
    QCOMPARE(second.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(second[i]->zValue() > highest);
        QCOMPARE(second[i]->record, f_->pm.annotations()[size_t(i)]);
    }
    QVERIFY(second[0]->zValue() < second[1]->zValue() && second[1]->zValue() < second[2]->zValue());
    QVERIFY(f_->pm.work_is_saved());
}

void TestViewManager::rebuild_shows_every_record_held()
{
    // The item limit is kept where records come in; what the document holds is always drawn, so
    // nothing a save writes back or a delete of everything leaves behind is out of sight.
    AnnotationList records;
    for (int i = 0; i < 5100; ++i)
        records.push_back(layered_text_record());
    f_->pm.set_annotations(records);
    f_->context.view_manager->rebuild_scene_from_models();
    QCOMPARE(stand_ins(f_->context.scene).size(), 5100);
    QCOMPARE(f_->pm.annotations().size(), size_t(5100));
}

void TestViewManager::unregistered_items_never_enter_the_scene()
{
    const ScopedAnnotationItemCreatorOverride plain(
        [](const std::shared_ptr<AnnotationRecord> &, ProjectManager *) -> QGraphicsItem * {
            return new QGraphicsRectItem(0, 0, 5, 5);
        });
    f_->pm.set_annotations({ layered_text_record() });
    f_->context.view_manager->rebuild_scene_from_models();
    QVERIFY(f_->context.scene->items().isEmpty());
}

void TestViewManager::overlay_lies_between_background_and_items()
{
    ViewManager *vm = f_->context.view_manager;
    f_->pm.set_annotations({ layered_text_record() });
    f_->pm.set_original_pil_image_cache(photo(400, 300));
    vm->rebuild_scene_from_models();
    QImage plan(200, 100, QImage::Format_ARGB32);
    plan.fill(Qt::transparent);
    vm->set_plan_overlay(plan, QPointF(-100, 20));
    QGraphicsPixmapItem *overlay = f_->context.plan_overlay_item.get();
    QVERIFY(overlay);
    QVERIFY(LiveItemRegistry::contains(overlay));
    QCOMPARE(overlay->zValue(), -98.0);
    QCOMPARE(overlay->pos(), QPointF(-100, 20));
    QVERIFY(overlay->zValue() > f_->context.background_image_item.get()->zValue());
    QVERIFY(overlay->zValue() < stand_ins(f_->context.scene).first()->zValue());
    // The photo, and the part of the plan that lies beyond its left edge.
    QCOMPARE(f_->context.scene->sceneRect(), QRectF(-100, 0, 500, 300));

    // A second overlay replaces the first.
    vm->set_plan_overlay(plan);
    QCOMPARE(f_->context.scene->items().size(), 3);
    vm->clear_plan_overlay();
    QVERIFY(!f_->context.plan_overlay_item);
    QCOMPARE(f_->context.scene->items().size(), 2);
}

void TestViewManager::null_overlay_leaves_the_scene_rectangle()
{
    ViewManager *vm = f_->context.view_manager;
    QImage plan(200, 100, QImage::Format_ARGB32);
    plan.fill(Qt::transparent);
    vm->set_plan_overlay(plan);
    const QRectF rect = f_->context.scene->sceneRect();
    vm->set_plan_overlay(QImage());
    QVERIFY(!f_->context.plan_overlay_item);
    QVERIFY(f_->context.scene->items().isEmpty());
    QCOMPARE(f_->context.scene->sceneRect(), rect);
}

void TestViewManager::cleanup_keeps_the_annotation_items()
{
    ViewManager *vm = f_->context.view_manager;
    f_->pm.set_annotations({ layered_text_record(), layered_text_record() });
    f_->pm.set_original_pil_image_cache(photo(40, 30));
    vm->rebuild_scene_from_models();
    QImage plan(20, 10, QImage::Format_ARGB32);
    plan.fill(Qt::transparent);
    vm->set_plan_overlay(plan);
    auto *welcome = new QWidget(f_->window.get());
    f_->window->welcome_screen = welcome;
    QPointer<QWidget> welcome_guard(welcome);

    vm->cleanup();
    QVERIFY(!f_->context.background_image_item);
    QVERIFY(!f_->context.plan_overlay_item);
    QVERIFY(!f_->window->welcome_screen);
    QTRY_VERIFY(welcome_guard.isNull());
    QCOMPARE(stand_ins(f_->context.scene).size(), 2);
    QCOMPARE(f_->context.scene->items().size(), 2);
}

void TestViewManager::pasted_image_becomes_the_background()
{
    f_->pm.set_annotations({ layered_text_record() });
    f_->pm.set_plan_objects({ std::make_shared<WallModel>() });
    int counter = 0;
    f_->context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(counter));
    f_->pm.set_work_is_saved(true);

    QImage pasted(60, 40, QImage::Format_RGB32);
    pasted.fill(Qt::yellow);
    f_->context.view_manager->load_new_pil_image_into_project(pasted, {});
    // Until the file is complete, a save stores the picture from memory, never a former file.
    QVERIFY(f_->pm.current_image_path().isEmpty());
    f_->context.view_manager->wait_for_temporary_images();

    const QString path = f_->pm.current_image_path();
    QVERIFY(QRegularExpression(QStringLiteral("^pasted_image_[0-9a-f]{8}\\.png$"))
                .match(QFileInfo(path).fileName())
                .hasMatch());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(f_->pm.temp_project_dir()).absoluteFilePath());
    QCOMPARE(QImage(path).size(), QSize(60, 40));
    QVERIFY(f_->pm.annotations().empty());
    QCOMPARE(f_->pm.plan_objects().size(), size_t(1));
    QCOMPARE(f_->context.unified_history_manager->undo_count(), 1); // the whole-image edits rely on it
    QVERIFY(!f_->pm.work_is_saved());
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(60, 40));
    // Held once: the pixmap shares the working image's pixels.
    QCOMPARE(f_->pm._original_pil_image_cache().format(), QImage::Format_RGB32);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().toImage().constBits(),
        f_->pm._original_pil_image_cache().constBits());
}

void TestViewManager::pasted_image_into_an_unwritable_folder_drops_the_former_path()
{
    const QString blocked = QDir(f_->pm.temp_project_dir()).filePath(QStringLiteral("x"));
    // The temporary folder replaced by a plain file: nothing can be written into it.
    QDir(f_->pm.temp_project_dir()).removeRecursively();
    QFile file(f_->pm.temp_project_dir());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    f_->pm.set_current_image_path(QStringLiteral("/earlier/photo.jpg"));

    f_->context.view_manager->load_new_pil_image_into_project(photo(30, 20), {});
    f_->context.view_manager->wait_for_temporary_images();
    // The former path would make a save store the former picture with the new records.
    QVERIFY(f_->pm.current_image_path().isEmpty());
    QCOMPARE(f_->pm.get_original_pil_image().size(), QSize(30, 20));
    QVERIFY(f_->context.background_image_item);
    QVERIFY(!f_->pm.work_is_saved());
    QFile::remove(f_->pm.temp_project_dir());
    QDir().mkpath(f_->pm.temp_project_dir());
    (void)blocked;
}

void TestViewManager::clipboard_image_becomes_the_background()
{
    QImage copied(30, 20, QImage::Format_RGB32);
    copied.fill(Qt::magenta);
    QApplication::clipboard()->setImage(copied);
    f_->pm.set_annotations({ layered_text_record() });
    f_->boxes.answer(QStringLiteral("Oui"));
    QVERIFY(f_->window->_import_image_from_clipboard());
    QVERIFY(f_->pm.annotations().empty());
    QCOMPARE(f_->window->tab_bar->currentIndex(), 1);
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(30, 20));
    QApplication::clipboard()->clear();
}

void TestViewManager::replacing_the_background_asks_when_marks_would_go_data()
{
    QTest::addColumn<int>("marks");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<bool>("replaced");
    // Nothing is lost that an undo cannot give back: no save question, even over unsaved work.
    QTest::newRow("no marks, unsaved work: no question") << 0 << false << QString() << QString() << true;
    QTest::newRow("one mark, Annuler") << 1 << true << QStringLiteral("Annuler")
                                       << QStringLiteral(
                                              "Remplacer l'image de fond\u00a0? L'annotation sera supprimée.")
                                       << false;
    QTest::newRow("three marks, closed") << 3 << true << QString()
                                         << QStringLiteral("Remplacer l'image de fond\u00a0? Les 3 annotations seront "
                                                           "supprimées.")
                                         << false;
    QTest::newRow("three marks, Oui") << 3 << false << QStringLiteral("Oui")
                                      << QStringLiteral("Remplacer l'image de fond\u00a0? Les 3 annotations seront "
                                                        "supprimées.")
                                      << true;
}

void TestViewManager::replacing_the_background_asks_when_marks_would_go()
{
    QFETCH(int, marks);
    QFETCH(bool, saved);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, replaced);
    AnnotationList records;
    QStringList ids;
    for (int i = 0; i < marks; ++i) {
        records.push_back(layered_text_record());
        ids << annotation_record_id(*records.back());
    }
    f_->pm.set_annotations(records);
    f_->context.view_manager->display_background_image(photo(40, 30, Qt::red));
    int plan_counter = 0;
    f_->context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(plan_counter));
    f_->pm.set_work_is_saved(saved);
    if (!answer.isEmpty())
        f_->boxes.answer(answer);

    QImage dropped(50, 20, QImage::Format_RGB32);
    dropped.fill(Qt::blue);
    QCOMPARE(f_->context.view_manager->replace_background_from_image(dropped), replaced);

    QStringList asked;
    for (const MessageBoxRequest &request : f_->boxes.requests()) {
        asked << request.text;
        QCOMPARE(request.title, QStringLiteral("Remplacer l'image de fond"));
        QCOMPARE(request.buttons.size(), qsizetype(2));
        QCOMPARE(request.buttons[0].text, QStringLiteral("Oui"));
        QCOMPARE(request.buttons[1].text, QStringLiteral("Annuler"));
    }
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList { question });
    UnifiedHistoryManager &history = *f_->context.unified_history_manager;
    const auto shown_ids = [this] {
        QStringList shown;
        for (const auto &record : f_->pm.annotations())
            shown << annotation_record_id(*record);
        return shown;
    };
    if (!replaced) {
        QCOMPARE(shown_ids(), ids);
        QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(40, 30));
        QCOMPARE(history.undo_count(), 1);
        return;
    }
    QVERIFY(f_->pm.annotations().empty());
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(50, 20));
    QVERIFY(!f_->pm.work_is_saved());
    // One entry of the annotation tab, above the plan's: its undo gives back the picture and
    // every record, its redo takes them again.
    QCOMPARE(history.undo_count(), 2);
    QCOMPARE(history.undo(), std::optional<TabType>(TabType::ANNOTATOR));
    QCOMPARE(shown_ids(), ids);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(40, 30));
    QCOMPARE(f_->pm._original_pil_image_cache().pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(plan_counter, 1);
    QCOMPARE(history.redo(), std::optional<TabType>(TabType::ANNOTATOR));
    QVERIFY(f_->pm.annotations().empty());
    QCOMPARE(f_->pm._original_pil_image_cache().size(), QSize(50, 20));
    QCOMPARE(history.undo(), std::optional<TabType>(TabType::ANNOTATOR));
    QCOMPARE(history.undo(), std::optional<TabType>(TabType::PLAN));
    QCOMPARE(plan_counter, 0);
    QCOMPARE(shown_ids(), ids);
}

void TestViewManager::replaced_project_leaves_no_picture_in_the_cache_data()
{
    QTest::addColumn<QString>("by"); // what replaces the first project
    QTest::addColumn<QSize>("next_size");
    const QSize small(300, 200);
    // Above the loader's threshold: the flow returns with the picture on its way.
    const QSize large(7072, 7071);
    QTest::newRow("a new project") << QStringLiteral("new") << small;
    QTest::newRow("an opened project") << QStringLiteral("open") << small;
    QTest::newRow("a pasted picture") << QStringLiteral("paste") << small;
    QTest::newRow("a new project whose photo lands later") << QStringLiteral("new") << large;
    QTest::newRow("an opened project whose photo lands later") << QStringLiteral("open") << large;
}

// The cache's entries of a project's picture are keyed by that very picture: once another
// project (or picture) replaces it nothing asks for them again, and kept they would hold the
// former photo in memory beside the next one. Nor may anything else hold it (the scene, the
// plan's reference of the photo) once another project has taken its place, even while that
// project's own photo is still being decoded.
void TestViewManager::replaced_project_leaves_no_picture_in_the_cache()
{
    QFETCH(QString, by);
    QFETCH(QSize, next_size);
    ImageCacheManager &cache = ImageCacheManager::get_instance();
    f_->boxes.answer_file(write_png(QStringLiteral("premier.png"), photo(400, 300)));
    QVERIFY(f_->pm.new_project());
    QVERIFY(f_->context.background_image_item);
    // With adjustments, the first picture has two entries: as it is, and adjusted.
    f_->window->image_adj_panel->set_values(ImageAdjustmentSettings { 1.2, 1.0, false });
    QTRY_COMPARE(f_->pm.image_adjustment_settings(), (ImageAdjustmentSettings { 1.2, 1.0, false }));
    QTRY_VERIFY(!DebounceManager::get_instance().is_pending(QStringLiteral("image_adjustment")));
    const QImage former = f_->pm._original_pil_image_cache();
    const QPixmap former_shown = f_->context.background_image_item.get()->pixmap();
    const QString former_key = ImageCacheManager::adjusted_cache_key(former, ImageAdjustmentSettings {});
    const QString former_adjusted
        = ImageCacheManager::adjusted_cache_key(former, ImageAdjustmentSettings { 1.2, 1.0, false });
    QVERIFY(cache.contains(former_key));
    QVERIFY(cache.contains(former_adjusted));
    // Nothing to ask about: the replacement goes ahead.
    f_->pm.set_work_is_saved(true);

    const bool lands_later = qint64(next_size.width()) * next_size.height() > LAZY_LOAD_THRESHOLD;
    QImage next = photo(next_size.width(), next_size.height(), Qt::red);
    if (lands_later) {
        // A one-bit file: written and read quickly.
        next = QImage(next_size, QImage::Format_Mono);
        next.fill(1);
    }
    if (by == QLatin1String("new")) {
        f_->boxes.answer_file(write_png(QStringLiteral("second.png"), next));
        QVERIFY(f_->pm.new_project());
    } else if (by == QLatin1String("open")) {
        const QString project = QDir(folder_.path()).filePath(QStringLiteral("second.qvproj"));
        QVERIFY(write_archive(project,
            { { QStringLiteral("project.json"),
                  R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [], "annotations": []})" },
                { QStringLiteral("background_image.png"), png(next) } }));
        QVERIFY(f_->pm.validate_and_open_project(project));
    } else {
        QVERIFY(f_->context.view_manager->replace_background_from_image(next));
    }
    if (lands_later)
        QVERIFY(f_->context.view_manager->is_loading());
    // The history keeps a pasted picture's former background for its undo; a project's flow
    // leaves this test the only holder of the former pixels.
    if (by != QLatin1String("paste")) {
        QVERIFY(former.isDetached());
        QVERIFY(former_shown.isDetached());
    }
    const int landing_ms = lands_later ? 60000 : 5000;
    QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item && !f_->context.view_manager->is_loading(), landing_ms);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), next_size);
    QVERIFY(!cache.contains(former_key));
    QVERIFY(!cache.contains(former_adjusted));
    // What the cache holds is the new picture's alone.
    QVERIFY(cache.size() >= 1);
    QVERIFY(cache.bytes() <= 2 * qint64(next_size.width()) * next_size.height() * 4);
}

void TestViewManager::new_project_decodes_its_photo_once()
{
    const QString path = write_png(QStringLiteral("chosen.png"), photo(400, 300));
    ViewManager *vm = f_->context.view_manager;
    const int before = vm->background_load_count();
    f_->boxes.answer_file(path);
    f_->pm.new_project();
    QVERIFY(f_->context.background_image_item);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(400, 300));
    // The flow's rebuild shows the file; its display request that follows finds it shown.
    QCOMPARE(vm->background_load_count(), before + 1);
    // The same name written again (another size) is another picture.
    const QImage replaced = photo(200, 100, Qt::red);
    write_png(QStringLiteral("chosen.png"), replaced);
    vm->display_background_image(path);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(200, 100));
    QCOMPARE(vm->background_load_count(), before + 2);
}

void TestViewManager::large_photo_stays_through_tab_switches()
{
    // 9000 x 6700 pixels (60 megapixels, loaded on the worker) in a one-bit file.
    QImage huge(9000, 6700, QImage::Format_Mono);
    huge.fill(1);
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("large.png"));
    QVERIFY(huge.save(path, "PNG"));
    creator_.reset();
    MainWindow &w = *f_->window;
    ViewManager *vm = f_->context.view_manager;
    const int before = vm->background_load_count();
    f_->boxes.answer_file(path);
    // The loader's thread reads the header; once it shows a picture above the threshold, the
    // flow replaces the project and returns with the load still on its way behind the dialog.
    f_->pm.new_project();
    QVERIFY(vm->is_loading());
    QCOMPARE(w.findChildren<QProgressDialog *>().size(), qsizetype(1));
    QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item, 60000);
    QCOMPARE(vm->background_load_count(), before + 1);
    // A wall over the photo, which the plan centres on its sheet at (-2500, -1350).
    auto wall = std::make_shared<WallModel>();
    wall->id = new_record_id();
    wall->p1 = QPointF(-2000, -1000);
    wall->p2 = QPointF(-1000, -1000);
    f_->pm.document().insert_plan_object(wall);
    f_->pm.add_annotation(make_annotation_record("text",
        Json {
            { "id", new_record_id().toStdString() }, { "text", "T" }, { "position", Json::array({ 500.0, 500.0 }) } }));
    const qint64 shown = f_->context.background_image_item.get()->pixmap().cacheKey();

    std::optional<QTransform> zoom;
    for (int entry = 0; entry < 3; ++entry) {
        w.tab_bar->setCurrentIndex(1);
        // The same picture at once: no worker, no dialog, the zoom kept.
        QVERIFY(!vm->is_loading());
        QVERIFY(w.findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(f_->context.background_image_item);
        QCOMPARE(f_->context.background_image_item.get()->pixmap().cacheKey(), shown);
        QCOMPARE(vm->background_load_count(), before + 1);
        QCOMPARE(f_->context.scene->sceneRect(), QRectF(0, 0, 9000, 6700));
        QVERIFY(f_->context.plan_overlay_item);
        if (zoom)
            QCOMPARE(w.canvas_view->transform(), *zoom);
        w.canvas_view->scale(1.25, 1.25);
        zoom = w.canvas_view->transform();
        w.tab_bar->setCurrentIndex(0);
    }
}

void TestViewManager::drag_on_an_empty_scene_ends_under_the_pointer()
{
    creator_.reset();
    MainWindow &w = *f_->window;
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(!f_->context.background_image_item);
    f_->context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
    QWidget *viewport = w.canvas_view->viewport();
    const QPoint from(viewport->width() / 2, viewport->height() / 2);
    const QPoint to = from + QPoint(100, 50);
    const QPointF scene_from = w.canvas_view->mapToScene(from);
    const QPointF scene_to = w.canvas_view->mapToScene(to);

    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(viewport, from + (to - from) * step / 10);
        // The scene grows with the preview, and the view follows its rectangle, between moves.
        QCoreApplication::processEvents();
        QCOMPARE(w.canvas_view->mapToScene(from), scene_from);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCOMPARE(int(f_->pm.annotations().size()), 1);
    const auto *sample = dynamic_cast<const AnnotationModel *>(f_->pm.annotations().front().get());
    QVERIFY(sample);
    QVERIFY2(QLineF(sample->start_pos, scene_from).length() < 1.5 && QLineF(sample->end_pos, scene_to).length() < 1.5,
        qPrintable(QStringLiteral("(%1, %2) - (%3, %4)")
                       .arg(sample->start_pos.x())
                       .arg(sample->start_pos.y())
                       .arg(sample->end_pos.x())
                       .arg(sample->end_pos.y())));
    // After the gesture the rectangle holds what was drawn.
    QTRY_VERIFY(f_->context.scene->sceneRect().contains(f_->context.scene->itemsBoundingRect()));
}

bool TestViewManager::show_canvas_at_rest()
{
    creator_.reset();
    MainWindow &w = *f_->window;
    w.resize(1000, 800);
    w.show();
    w.tab_bar->setCurrentIndex(1);
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    // The tab's transition may still be running: a page fading in from transparent paints
    // nothing of its own, and slow builds reach here within the fade.
    QWidget *viewport = w.canvas_view->viewport();
    return QTest::qWaitFor([&] {
        return w.canvas_view->isVisible() && viewport->width() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE
            && viewport->height() >= AnnotationSceneBounds::MIN_VIEWPORT_SIDE && !drawn_through_an_effect(viewport);
    });
}

// The first frame after the choice of a large photo shows it whole at the fit, from a decode at a
// fraction of its size scaled to the photo's own scene size; the full picture then takes its
// place before the display returns.
void TestViewManager::large_photo_shows_at_its_fit_before_its_full_decode()
{
    QVERIFY(show_canvas_at_rest());
    QWidget *viewport = f_->window->canvas_view->viewport();
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("grand.jpg"));
    write_file(path, encoded_photo(landmark_photo(QSize(2560, 1600), QRect(1900, 200, 300, 300)), "JPEG"));
    PaintWatch watch(viewport, f_->context.scene);
    f_->boxes.answer_file(path);
    QVERIFY(f_->pm.new_project());
    QVERIFY(!watch.frames.isEmpty());
    const PaintWatch::Frame first = watch.frames.first();
    QVERIFY2(first.picture.width() < 2560, qPrintable(QString::number(first.picture.width())));
    QCOMPARE(first.area, QSizeF(2560, 1600));
    QGraphicsPixmapItem *background = f_->context.background_image_item.get();
    QVERIFY(background);
    QCOMPARE(background->pixmap().size(), QSize(2560, 1600));
    QCOMPARE(background->transform(), QTransform());
    QCOMPARE(f_->context.scene->sceneRect(), QRectF(0, 0, 2560, 1600));
    QCOMPARE(f_->context.scene->items().size(), 1);
    QVERIFY(f_->boxes.requests().isEmpty());
}

void TestViewManager::photo_is_held_once_data()
{
    QTest::addColumn<bool>("on_the_worker");
    QTest::newRow("shown directly") << false;
    QTest::newRow("loaded on the worker") << true;
}

// One picture in memory for the photo, however it came: the pixmap shares the working image's
// pixels, and the adjustment pass with neutral settings keeps that very pixmap.
void TestViewManager::photo_is_held_once()
{
    QFETCH(bool, on_the_worker);
    ViewManager *vm = f_->context.view_manager;
    if (on_the_worker) {
        QImage huge(7072, 7071, QImage::Format_Mono);
        huge.fill(1);
        vm->display_background_image(huge);
        QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item, 30000);
    } else {
        const QString path = QDir(folder_.path()).filePath(QStringLiteral("salon.jpg"));
        write_file(path, encoded_photo(landmark_photo(QSize(1200, 800), QRect(10, 10, 40, 40)), "JPEG"));
        vm->display_background_image(path);
    }
    QGraphicsPixmapItem *background = f_->context.background_image_item.get();
    QVERIFY(background);
    const qint64 shown = background->pixmap().cacheKey();
    QCOMPARE(background->pixmap().toImage().constBits(), f_->pm._original_pil_image_cache().constBits());
    QTRY_VERIFY(!DebounceManager::get_instance().is_pending(QStringLiteral("image_adjustment")));
    QCOMPARE(background->pixmap().cacheKey(), shown);
    QCOMPARE(background->pixmap().toImage().constBits(), f_->pm._original_pil_image_cache().constBits());
}

// A photo above the loader's threshold: its preview shows behind the progress dialog, whose value
// follows the rows decoded rather than jumping from the start to the end.
void TestViewManager::very_large_photo_reports_its_rows_behind_its_preview()
{
    QVERIFY(show_canvas_at_rest());
    MainWindow &w = *f_->window;
    const QString path = QDir(folder_.path()).filePath(QStringLiteral("tres_grand.jpg"));
    write_file(path, large_jpeg(QSize(9500, 6320)));
    f_->boxes.answer_file(path);
    QVERIFY(f_->pm.new_project());
    const QList<QProgressDialog *> dialogs = w.findChildren<QProgressDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QProgressBar *bar = dialogs.first()->findChild<QProgressBar *>();
    QVERIFY(bar);
    QList<int> values;
    bool preview_seen = false;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        values << value;
        // The preview stands in the scene, at the photo's size, before the photo is its background.
        for (const QGraphicsItem *item : f_->context.scene->items()) {
            if (item->zValue() == ViewManager::BACKGROUND_Z && !f_->context.background_image_item
                && item->sceneBoundingRect().size() == QSizeF(9500, 6320))
                preview_seen = true;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(f_->context.background_image_item, 60000);
    QVERIFY(!f_->context.view_manager->is_loading());
    QVERIFY2(values.size() > 3, qPrintable(QString::number(values.size())));
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.last(), 100);
    int increases = 0;
    for (int i = 1; i < values.size(); ++i)
        increases += values[i] > values[i - 1] ? 1 : 0;
    QVERIFY2(increases > 2, qPrintable(QString::number(increases)));
    // Some values come from the rows, between the start and the end of the decode.
    QVERIFY(std::any_of(values.begin(), values.end(), [](int value) { return value > 10 && value < 80; }));
    QVERIFY(preview_seen);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), QSize(9500, 6320));
    QCOMPARE(f_->context.scene->sceneRect(), QRectF(0, 0, 9500, 6320));
    QVERIFY(f_->boxes.requests().isEmpty());
}

void TestViewManager::drag_past_the_photo_edge_keeps_the_view_data()
{
    QTest::addColumn<QSize>("photo_size");
    QTest::addColumn<int>("wheel_steps"); // zoom steps about the pointer first
    QTest::addColumn<QPointF>("wheel_at"); // where the pointer is for them, in viewport fractions
    QTest::addColumn<int>("past_edge"); // how far right of the photo the drag ends, viewport pixels
    const QSize portrait(300, 400);
    const QSize landscape(1200, 800);
    QTest::newRow("photo fitted") << portrait << 0 << QPointF(0.5, 0.5) << 0;
    QTest::newRow("zoomed in") << portrait << 1 << QPointF(0.5, 0.5) << 0;
    QTest::newRow("zoomed out") << portrait << -2 << QPointF(0.5, 0.5) << 0;
    // The inspector's: fitted, two notches out with the pointer off centre, 427 px past the
    // edge, or as far as the viewport allows: the mark's arrow then reaches beyond what shows.
    QTest::newRow("landscape zoomed out, 427 px past") << landscape << -2 << QPointF(0.35, 0.45) << 427;
    QTest::newRow("portrait zoomed out, 427 px past") << portrait << -2 << QPointF(0.6, 0.4) << 427;
    QTest::newRow("portrait zoomed in off centre, to the edge") << portrait << 1 << QPointF(0.6, 0.4) << 2000;
    QTest::newRow("landscape far out") << landscape << -6 << QPointF(0.5, 0.5) << 427;
}

// Marks dragged beyond the photo grow the scene's rectangle at the release; the view does not
// move for it: they stay under the pointer, the photo where it was, and so after an undo and a
// redo.
void TestViewManager::drag_past_the_photo_edge_keeps_the_view()
{
    QFETCH(QSize, photo_size);
    QFETCH(int, wheel_steps);
    QFETCH(QPointF, wheel_at);
    QFETCH(int, past_edge);
    creator_.reset();
    MainWindow &w = *f_->window;
    w.resize(1600, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.tab_bar->setCurrentIndex(1);
    f_->context.view_manager->load_new_pil_image_into_project(photo(photo_size.width(), photo_size.height()), {});
    QVERIFY(f_->context.background_image_item);
    InteractiveGraphicsView *canvas = w.canvas_view;
    QWidget *viewport = canvas->viewport();
    QCoreApplication::processEvents();
    for (int step = 0; step != wheel_steps; step += wheel_steps > 0 ? 1 : -1) {
        const QPointF at(viewport->width() * wheel_at.x(), viewport->height() * wheel_at.y());
        QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, wheel_steps > 0 ? 120 : -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    auto sample = std::make_shared<AnnotationModel>();
    sample->number = QStringLiteral("1");
    sample->start_pos = QPointF(photo_size.width() * 2 / 3, photo_size.height() / 2);
    sample->end_pos = sample->start_pos + QPointF(40, 0);
    sample->end_positions = { sample->end_pos };
    f_->place(sample);
    f_->context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    QCoreApplication::processEvents();

    // Pressed on the box's body, not on one of its handles: the whole mark moves.
    QGraphicsItem *item = find_annotation_item(f_->context.scene, sample->id);
    item->setSelected(true);
    std::optional<QPoint> body;
    for (int y = -20; y <= 20 && !body; ++y) {
        for (int x = -20; x <= 20 && !body; ++x) {
            const QPoint at = canvas->mapFromScene(sample->start_pos) + QPoint(x, y);
            if (annotation_item_of(item)->get_handle_at(canvas->mapToScene(at)) == HandleType::BODY)
                body = at;
        }
    }
    QVERIFY(body);
    const QPoint from = *body;
    const QPointF grip = canvas->mapToScene(from) - sample->start_pos;
    const int photo_right = canvas->mapFromScene(QPointF(photo_size.width(), 0)).x();
    // Beyond the photo's right edge, the arrow's tip too, still inside the viewport.
    const QPoint to(past_edge > 0 ? std::min(photo_right + past_edge, viewport->width() - 8)
                                  : photo_right + (viewport->width() - photo_right) / 3,
        from.y() + 30);
    QVERIFY2(
        to.x() > photo_right + 40, qPrintable(QStringLiteral("%1 px of room").arg(viewport->width() - photo_right)));
    const QRectF rect_before = f_->context.scene->sceneRect();
    const QPoint origin = canvas->mapFromScene(QPointF(0, 0));
    const QPointF placed = sample->start_pos;

    send_canvas_mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step)
        send_canvas_mouse(canvas, QEvent::MouseMove, from + (to - from) * step / 8, Qt::LeftButton);
    send_canvas_mouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    const QString id = sample->id;
    const auto start = [this, id] {
        for (const auto &record : f_->pm.annotations()) {
            if (annotation_record_id(*record) == id)
                return static_cast<const AnnotationModel &>(*record).start_pos;
        }
        return QPointF(qQNaN(), qQNaN());
    };
    const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
    const auto where = [](QPoint p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); };
    const auto view_holds = [&](const char *when, QPoint mark_at) {
        QCoreApplication::processEvents();
        const QPoint photo_at = canvas->mapFromScene(QPointF(0, 0));
        const QPoint mark = canvas->mapFromScene(start() + grip);
        if (!near(photo_at, origin))
            return QStringLiteral("%1: the photo at %2 instead of %3")
                .arg(QLatin1String(when), where(photo_at), where(origin));
        if (!near(mark, mark_at))
            return QStringLiteral("%1: the mark at %2 instead of %3")
                .arg(QLatin1String(when), where(mark), where(mark_at));
        return QString();
    };
    QTRY_VERIFY(f_->context.scene->sceneRect() != rect_before);
    QVERIFY(f_->context.scene->sceneRect().contains(find_annotation_item(f_->context.scene, id)->sceneBoundingRect()));
    QString moved = view_holds("released", to);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));

    QVERIFY(f_->context.unified_history_service_annotator->undo());
    QCOMPARE(start(), placed);
    moved = view_holds("undone", from);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
    QVERIFY(f_->context.unified_history_service_annotator->redo());
    moved = view_holds("redone", to);
    QVERIFY2(moved.isEmpty(), qPrintable(moved));
}

QUORVIN_TEST_MAIN(TestViewManager)
#include "test_view_manager.moc"
