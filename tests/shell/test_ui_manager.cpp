/*
 * Checks what the main window does when the user moves between the plan tab, index 0, and the
 * annotation tab, index 1: palettes, side tabs, shortcuts, tool activation and the picture of the
 * plan laid under the photo. Most tests build a SwitchFixture, put walls into the project
 * document, drive the tab bar, then read the UI manager's overlay fields and the tools' log. The
 * overlay is kept as an image with an offset, a state hash and a refresh flag, and
 * overlay_render_count tells a new rendering from a reused one. The window starts on the plan tab,
 * so a step to index 1 is the first real switch.
 */
#include "annotator/annotator_tab.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_manager.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"
#include "project/project_manager.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"
#include "shell/layer_manager_widget.h"
#include "shell/navigator_view.h"
#include "shell/ui_main_window.h"
#include "shell/ui_manager.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <list>

namespace {

// A main window whose two tabs run recording tools, each with its "edit" tool active; the
// annotation edit tool turns the canvas's rubber band on while active, as the real one does.
struct SwitchFixture
{
    // Puts recording tools in place of the real ones in a window that is already built, activates
    // the edit tool of each tab, then empties the log. The hooks and factories capture this
    // fixture by address, so it has to stay where it was built.
    SwitchFixture()
    {
        // The recipe below takes a character pointer into this string. A std::list never moves its
        // elements, so that pointer stays valid while the fixture lives, even if names grows.
        names.push_back("tool_edit");
        std::vector<ToolManager::ToolRecipe> recipes { { names.back().c_str(), [this](ToolOwner *owner) {
                                                            auto tool = std::make_unique<RecordingTool>(
                                                                owner, QStringLiteral("ann"), log);
                                                            RecordingTool *raw = tool.get();
                                                            // The drag mode is the visible trace of activation:
                                                            // after a switch to the annotation tab the test
                                                            // reads it back to show that the tool is really on.
                                                            raw->on_activate = [this] {
                                                                window.canvas_view->setDragMode(
                                                                    QGraphicsView::RubberBandDrag);
                                                            };
                                                            raw->on_deactivate = [this] {
                                                                window.canvas_view->setDragMode(QGraphicsView::NoDrag);
                                                            };
                                                            return tool;
                                                        } } };
        // The canvas keeps reading the former manager; it lives until the fixture ends.
        former_manager = std::move(f.context.tool_manager);
        // The move above has emptied this pointer first; assigning straight over it would destroy
        // the manager that the canvas still reads.
        f.context.tool_manager = std::make_unique<ToolManager>(f.window.get(), recipes);
        // The annotation tab has its own pointer to the manager, next to the owning one in the
        // context. Both must change together, or the tab would go on using the former manager.
        window.annotator_tab_widget->tool_manager = f.context.tool_manager.get();
        f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));

        PlanDrawerTab *plan = window.plan_drawer_tab_widget;
        // The plan tab owns its manager, unlike the annotation tab, so nothing else has to be
        // pointed at the new one. The factory ignores the services and the recipe because a
        // recording tool needs neither.
        plan->tool_manager = std::make_unique<PlanToolManager>(plan,
            std::vector<PlanToolManager::ToolRecipe> { { "tool_edit", Qt::ArrowCursor,
                [this](PlanDrawerTab *owner, const ToolServices &, const PlanToolManager::ToolRecipe &) {
                    return std::make_unique<RecordingTool>(owner, QStringLiteral("plan"), log);
                } } });
        plan->tool_manager->activate_tool(QStringLiteral("tool_edit"));
        // The two activations above were recorded as well. Left in the log, they would make the
        // activation counts of the tests one too high.
        log.clear();
    }

    // Inserts the wall straight into the document, without telling the plan tab. A test that adds
    // a wall after the plan tab has been visited with a photo calls mark_as_unsaved itself. An
    // empty colour leaves the model's own default.
    void add_wall(QPointF p1, QPointF p2, const QString &colour = QString())
    {
        auto wall = std::make_shared<WallModel>();
        // Each wall gets its own id, which lets a test take one wall out again by its record id.
        wall->id = new_record_id();
        wall->p1 = p1;
        wall->p2 = p2;
        if (!colour.isEmpty())
            wall->color_hex = colour;
        f.pm.document().insert_plan_object(wall);
    }

    // Members are initialised in the order they are declared, so f must stay above window and ui,
    // which are references into it.
    MainWindowFixture f;
    MainWindow &window = *f.window;
    UIManager &ui = *f.context.ui_manager;
    // Both tools write here, as "plan.finalize" or "ann.activate", so one list gives the counts
    // and also the order of the calls.
    QStringList log;
    std::list<std::string> names;
    std::unique_ptr<ToolManager> former_manager;
};

// Selecting the box makes the scene announce a changed selection, so a test can see whether the
// annotation tab still listens. The flag has to come before setSelected, which does nothing on an
// item that is not selectable. The scene owns the item returned.
QGraphicsItem *selected_box(QGraphicsScene *scene)
{
    auto *item = scene->addRect(QRectF(0, 0, 10, 10));
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    item->setSelected(true);
    return item;
}

QWidget *tools_content(MainWindow &w)
{
    return w.tools_dock->content_widget();
}

// The centre of the pixels of the overlay that are mostly red.
QPointF red_centre(const QImage &image)
{
    // Sums of the matching pixel centres; the mean of them is the centre of the wall when the wall
    // is drawn whole.
    double sx = 0;
    double sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb values holds only for formats of 32 bits a pixel, which is what
        // the overlay uses.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Limits, not an exact red, leave out the smoothed pixels at the edge of the wall,
            // whose alpha is lower, without shifting the centre of an even shape.
            if (qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                // The centre of a pixel lies half a unit past its index: a single red pixel at
                // column 3, row 5 gives (3.5, 5.5).
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    // With no red pixel there is no mean to take. The far point makes the caller's distance check
    // fail plainly.
    return n ? QPointF(sx / n, sy / n) : QPointF(-1e9, -1e9);
}

// Takes the line items below depth 0 for the grid. One hidden line is enough for false, and so is
// a scene without such lines, so a grid that has vanished does not pass for a visible one.
bool grid_visible(PlanDrawerTab *plan)
{
    int lines = 0;
    for (QGraphicsItem *item : plan->plan_scene->items()) {
        if (item->type() == QGraphicsLineItem::Type && item->zValue() < 0) {
            if (!item->isVisible())
                return false;
            ++lines;
        }
    }
    return lines > 0;
}

} // namespace

class TestUIManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::enable(logs_dir.path()); }
    void switch_sets_up_the_shown_tab_data();
    void switch_sets_up_the_shown_tab();
    void overlay_skips_an_empty_plan();
    void overlay_renders_again_for_a_changed_plan();
    void overlay_places_the_plan_under_the_photo();
    void overlay_grows_with_a_drawing_beyond_the_grid();
    void overlay_failure_leaves_nothing_and_retries();
    void rebuild_on_the_annotation_tab_keeps_the_plan_overlay();
    void switch_runs_no_event();
    void load_on_the_annotation_tab_lays_the_plan();
    void new_blank_project_keeps_the_selection_followed();
    void close_cleanup_drops_everything();
    void properties_context_follows_the_shown_tab();
    void plan_view_shows_the_photo_of_a_new_project_data();
    void plan_view_shows_the_photo_of_a_new_project();

private:
    // Shared by the whole run: it receives the logs and the photo file that the new-project test
    // saves, and it is removed with the test object.
    QTemporaryDir logs_dir;
};

// The steps are the tabs entered one after the other from the plan tab; the other columns are
// totals at the end. For "1, 0, 1" the plan tab is left twice and the annotation tab once, hence 2
// plan finishes and 1 annotation finish.
void TestUIManager::switch_sets_up_the_shown_tab_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("renders");
    QTest::addColumn<int>("plan_finishes");
    QTest::addColumn<int>("annotation_finishes");
    QTest::newRow("0 to 1") << QList<int> { 1 } << 1 << 1 << 0;
    QTest::newRow("1 to 0") << QList<int> { 1, 0 } << 1 << 1 << 1;
    // The visit to the plan tab rebuilds its scene but leaves the plan as it was: no new rendering.
    QTest::newRow("1, 0, 1") << QList<int> { 1, 0, 1 } << 1 << 2 << 1;
    // The second step enters the tab that is already shown. The plan tool is finished again, but
    // the annotation tool is not, since its tab is the one being entered.
    QTest::newRow("1 twice") << QList<int> { 1, 1 } << 1 << 2 << 0;
}

// Walks through the steps, then checks the window as it stands for the last tab, and the counts
// over the whole walk.
void TestUIManager::switch_sets_up_the_shown_tab()
{
    QFETCH(QList<int>, steps);
    QFETCH(int, renders);
    QFETCH(int, plan_finishes);
    QFETCH(int, annotation_finishes);
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));

    for (int index : steps) {
        // QTabBar emits nothing when it is set to the index it already has, so a repeated step
        // must call the slot directly.
        if (w.tab_bar->currentIndex() == index)
            s.ui.on_tab_changed(index); // the start-up's second entry into the restored tab
        else
            w.tab_bar->setCurrentIndex(index);
    }
    const int shown = steps.last();
    const bool plan = shown == 0;
    QCOMPARE(w.view_stack->currentIndex(), shown);
    QCOMPARE(s.f.context.unified_history_manager->current_tab(), plan ? TabType::PLAN : TabType::ANNOTATOR);
    const QKeySequence undo(QStringLiteral("Ctrl+Z"));
    // Ctrl+Z may sit on one of the two undo actions only. Qt treats a shortcut held by two enabled
    // actions as ambiguous and triggers neither.
    QCOMPARE((plan ? w.plan_undo_action : w.undo_action)->shortcut(), undo);
    QVERIFY((plan ? w.undo_action : w.plan_undo_action)->shortcut().isEmpty());
    QWidget *palette = plan ? w.plan_drawer_tab_widget->get_tools_widget() : w.annotator_tab_widget->get_tools_widget();
    QWidget *other = plan ? w.annotator_tab_widget->get_tools_widget() : w.plan_drawer_tab_widget->get_tools_widget();
    QCOMPARE(tools_content(w), palette);
    // The palette taken out lives on, hidden, for the next switch.
    QVERIFY(other);
    QVERIFY(!other->parent());
    QVERIFY(other->isHidden());
    QVERIFY(w.adjustment_dock->isHidden());
    // The shown tab's navigator, then, for the annotation tab, its layer list.
    if (plan) {
        QCOMPARE(w.left_tabs_widget->count(), 1);
        QCOMPARE(w.left_tabs_widget->widget(0), w.plan_navigator_view);
        // The second half lets the check pass while the window is not on screen, because
        // isVisible() is false for a child of a hidden window.
        QVERIFY(w.plan_navigator_view->is_connected || !w.plan_navigator_view->isVisible());
    } else {
        QCOMPARE(w.left_tabs_widget->count(), 2);
        QCOMPARE(w.left_tabs_widget->tabText(0), QStringLiteral("Navigateur"));
        QCOMPARE(w.left_tabs_widget->widget(0), w.annotator_navigator_view);
        QCOMPARE(w.left_tabs_widget->tabText(1), QStringLiteral("Calques"));
        QCOMPARE(w.left_tabs_widget->widget(1), w.annotator_layer_manager);
        QVERIFY(!w.plan_navigator_view || !w.plan_navigator_view->is_connected);
    }
    QVERIFY(w.left_tab_dock->isHidden()); // every run passes through the plan tab at start-up
    QCOMPARE(s.ui.overlay_render_count, renders);
    QCOMPARE(int(s.log.count(QStringLiteral("plan.finalize"))), plan_finishes);
    // Each entry into the plan tab also rebuilds its scene, which activates the plan tool again
    // without deactivating it (a drawing in progress survives a rebuild).
    QCOMPARE(int(s.log.count(QStringLiteral("plan.deactivate"))), plan_finishes);
    QCOMPARE(int(s.log.count(QStringLiteral("plan.activate"))), int(steps.count(0)));
    QCOMPARE(int(s.log.count(QStringLiteral("ann.finalize"))), annotation_finishes);
    QCOMPARE(int(s.log.count(QStringLiteral("ann.deactivate"))), annotation_finishes);
    // Each entry into the annotation tab activates its tool again, finalize before deactivate.
    QCOMPARE(int(s.log.count(QStringLiteral("ann.activate"))), int(steps.count(1)));
    // Every row leaves the plan tab at least once, so both entries are in the log and neither
    // search gives -1.
    QVERIFY(s.log.indexOf(QStringLiteral("plan.finalize")) < s.log.indexOf(QStringLiteral("plan.deactivate")));
    if (!plan) {
        QCOMPARE(w.canvas_view->dragMode(), QGraphicsView::RubberBandDrag);
        QVERIFY(s.f.context.plan_overlay_item);
        // A depth below 0 puts the plan behind items that keep the default depth.
        QCOMPARE(s.f.context.plan_overlay_item.get()->zValue(), -98.0);
    } else {
        // Leaving the annotation tab drops the scene item but not the cached image, which is how
        // "1, 0, 1" gets by with one rendering.
        QVERIFY(!s.f.context.plan_overlay_item);
    }
    QVERIFY(w.properties_dock->isVisible() || !w.isVisible());
}

// An emptied plan must also clear a rendering made earlier, beyond making no new one.
void TestUIManager::overlay_skips_an_empty_plan()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    w.tab_bar->setCurrentIndex(1);
    // Shows that the cache was filled, so the null image further down can only come from its being
    // cleared.
    QVERIFY(!s.ui._plan_overlay_image.isNull());
    w.tab_bar->setCurrentIndex(0);

    s.f.pm.set_plan_objects({});
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(s.ui._plan_overlay_image.isNull());
    QVERIFY(!s.ui._plan_overlay_offset);
    QVERIFY(!s.f.context.plan_overlay_item);
}

void TestUIManager::overlay_renders_again_for_a_changed_plan()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    w.tab_bar->setCurrentIndex(1);
    // QImage shares its data until one side changes, so this copy keeps the first picture whatever
    // the manager renders next.
    const QImage first = s.ui._plan_overlay_image;
    w.tab_bar->setCurrentIndex(0);
    // A wall made longer in place, as the plan's edit tool does.
    std::static_pointer_cast<WallModel>(s.f.pm.plan_objects().front())->p2 = QPointF(500, 100);
    // Writing p2 went through no call of the document, so the tab has to be told that the plan
    // changed.
    w.plan_drawer_tab_widget->mark_as_unsaved();
    w.tab_bar->setCurrentIndex(1);
    QCOMPARE(s.ui.overlay_render_count, 2);
    // The wall grows from 200 to 400 units. At one pixel a unit the picture gains about 200
    // pixels, and 150 leaves some slack.
    QVERIFY(s.ui._plan_overlay_image.width() > first.width() + 150);
}

// Checks the step from plan to photo coordinates: a plan point minus the photo's corner. The wall
// at (600, 1100) less the corner (500, 1000) has to land at (100, 100).
void TestUIManager::overlay_places_the_plan_under_the_photo()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    PlanDrawerTab *plan = w.plan_drawer_tab_widget;
    // Centred on the 4000 sheet, a 3000 x 2000 photo has its corner at (500, 1000).
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(Qt::white);
    s.f.pm.set_original_pil_image_cache(photo);
    // Going away and coming back makes the plan tab take up the photo and work out its offset,
    // which the next checks need.
    w.tab_bar->setCurrentIndex(1);
    w.tab_bar->setCurrentIndex(0);
    QCOMPARE(plan->reference_bg_offset, QPointF(500, 1000));
    QVERIFY(plan->reference_bg_item);

    // A short red wall centred on plan point (600, 1100).
    s.add_wall(QPointF(596, 1100), QPointF(604, 1100), QStringLiteral("#FF0000"));
    plan->mark_as_unsaved();
    w.tab_bar->setCurrentIndex(1);

    QVERIFY(s.ui._plan_overlay_offset);
    // The offset is the scene position of the image's top left corner, so adding a position in
    // pixels gives a position in the scene.
    const QPointF where = *s.ui._plan_overlay_offset + red_centre(s.ui._plan_overlay_image);
    QVERIFY2(qAbs(where.x() - 100) < 1 && qAbs(where.y() - 100) < 1,
        qPrintable(QStringLiteral("%1, %2").arg(where.x()).arg(where.y())));
    QCOMPARE(s.f.context.plan_overlay_item.get()->pos(), *s.ui._plan_overlay_offset);
    // Neither the white photo nor the grid is in the rendering, which covers the wall alone.
    QVERIFY(s.ui._plan_overlay_image.width() < 60 && s.ui._plan_overlay_image.height() < 60);
    for (int y = 0; y < s.ui._plan_overlay_image.height(); ++y) {
        for (int x = 0; x < s.ui._plan_overlay_image.width(); ++x) {
            const QRgb pixel = s.ui._plan_overlay_image.pixel(x, y);
            // White has green and blue at 255, so solid remains of the photo fail here, while the
            // red wall and transparent pixels pass.
            QVERIFY(qAlpha(pixel) == 0 || (qGreen(pixel) < 40 && qBlue(pixel) < 40));
        }
    }
    // And both are still in the plan tab.
    QVERIFY(plan->reference_bg_item.get()->isVisible());
    QVERIFY(grid_visible(plan));
}

void TestUIManager::overlay_grows_with_a_drawing_beyond_the_grid()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(-300, -200), QPointF(5000, 4500), QStringLiteral("#FF0000"));
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(s.ui._plan_overlay_offset);
    QCOMPARE(s.ui._plan_overlay_image.format(), QImage::Format_ARGB32_Premultiplied);
    // The picture holds the whole wall, round ends (4 units past each end) included.
    const QImage &image = s.ui._plan_overlay_image;
    // Starts as a null rectangle. Uniting it with the first painted pixel gives that pixel, so the
    // corner (0, 0) is not drawn in by mistake.
    QRect painted;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                painted |= QRect(x, y, 1, 1);
        }
    }
    // Converted before its edges are read: right() of a QRect is one less than the real edge,
    // while that of a QRectF is left plus width.
    const QRectF in_scene = QRectF(painted).translated(*s.ui._plan_overlay_offset);
    // The wall's box from (-300, -200) to (5000, 4500), widened by 4, is -304, -204 to 5004, 4504.
    // Two units of slack cover rounding and smoothing.
    QVERIFY2(qAbs(in_scene.left() + 304) < 2 && qAbs(in_scene.top() + 204) < 2 && qAbs(in_scene.right() - 5004) < 2
            && qAbs(in_scene.bottom() - 4504) < 2,
        qPrintable(QStringLiteral("%1, %2 - %3, %4")
                       .arg(in_scene.left())
                       .arg(in_scene.top())
                       .arg(in_scene.right())
                       .arg(in_scene.bottom())));
}

void TestUIManager::rebuild_on_the_annotation_tab_keeps_the_plan_overlay()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(s.f.context.plan_overlay_item);
    // A rebuild asked for by the project (an image turned, an undo) clears the scene: the plan
    // comes back under the photo, from the cached rendering.
    w.rebuild_scene_from_models();
    QVERIFY(s.f.context.plan_overlay_item);
    QCOMPARE(s.f.context.plan_overlay_item.get()->pos(), *s.ui._plan_overlay_offset);
    QCOMPARE(s.ui.overlay_render_count, 1);
}

// Calls the preparation directly, without a switch, so that the failure and the second try show in
// the cached fields alone.
void TestUIManager::overlay_failure_leaves_nothing_and_retries()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    PlanDrawerTab *plan = w.plan_drawer_tab_widget;
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::white);
    plan->set_reference_background(ImageSource(photo));
    s.add_wall(QPointF(0, 0), QPointF(100, 0));
    // Too far away for any image to hold the drawing.
    s.add_wall(QPointF(0, 10), QPointF(200000, 10));

    LogCapture logs;
    s.ui._prepare_plan_overlay_for_annotator();
    QVERIFY(logs.text().contains(QStringLiteral("Erreur lors de la génération de l'overlay plan")));
    QVERIFY(s.ui._plan_overlay_image.isNull());
    QVERIFY(!s.ui._plan_overlay_offset);
    // The flag has to stay set and no hash may be kept, or the next try could take the failed
    // state for a finished rendering.
    QVERIFY(s.ui._plan_overlay_needs_refresh);
    QVERIFY(!s.ui._plan_overlay_state_hash);
    // A failure halfway must not leave the plan tab with its grid hidden.
    QVERIFY(grid_visible(plan));

    // The last record is the distant wall. Without it the drawing fits an image again, and the
    // same call has to succeed with nothing else reset.
    s.f.pm.document().take_plan_object(s.f.pm.plan_objects().back()->record_id());
    s.ui._prepare_plan_overlay_for_annotator();
    QVERIFY(!s.ui._plan_overlay_image.isNull());
    QVERIFY(s.ui._plan_overlay_state_hash);
}

void TestUIManager::switch_runs_no_event()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    QStringList order;
    // An event already waiting runs only once the switch has ended: the overlay is drawn from
    // the records, so nothing (a picture from the loader, a click) can land in the middle.
    QTimer::singleShot(0, &w, [&] { order << QStringLiteral("timer"); });
    // A zero timer fires on the next turn of the event loop, so "timer" would come first in the
    // list if the switch ran that loop anywhere.
    w.tab_bar->setCurrentIndex(1);
    order << QStringLiteral("switched");
    QCOMPARE(s.ui.overlay_render_count, 1);
    QVERIFY(s.f.context.plan_overlay_item);
    QTRY_COMPARE(order, QStringList({ QStringLiteral("switched"), QStringLiteral("timer") }));
}

void TestUIManager::load_on_the_annotation_tab_lays_the_plan()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(!s.f.context.plan_overlay_item);
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    // No tab changes here: the signal alone has to bring the plan under the photo. The name and
    // the empty image source stand for a project without a photo.
    emit s.f.signals_.project_loaded(QStringLiteral("x.qvproj"), ImageSource());
    QVERIFY(s.f.context.plan_overlay_item);
    QCOMPARE(s.f.context.plan_overlay_item.get()->pos(), *s.ui._plan_overlay_offset);
}

// This cleanup forgets the previous tab, setting it to -1, yet keeps the selection connected,
// where cleanup(true) in the next test cuts it.
void TestUIManager::new_blank_project_keeps_the_selection_followed()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    w.tab_bar->setCurrentIndex(1);
    LogCapture logs;
    emit s.f.signals_.ui_manager_needs_cleanup();
    QVERIFY(logs.text().contains(QStringLiteral("Nettoyage de UIManager...")));
    QCOMPARE(s.ui._previous_tab_index, -1);

    QGraphicsItem *item = selected_box(s.f.context.scene);
    QCOMPARE(w.annotator_tab_widget->selection, QList<QGraphicsItem *>({ item }));
}

void TestUIManager::close_cleanup_drops_everything()
{
    SwitchFixture s;
    MainWindow &w = s.window;
    s.add_wall(QPointF(100, 100), QPointF(300, 100));
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(!s.ui._plan_overlay_image.isNull());
    s.ui.cleanup(true);
    QVERIFY(s.ui._plan_overlay_image.isNull());
    QVERIFY(s.ui._plan_overlay_needs_refresh);
    QVERIFY(!s.ui.transition_animator);
    QCOMPARE(s.ui._previous_tab_index, -1);
    // The box is selected in the scene, but the tab's own list stays empty because nothing passes
    // the change on any more.
    selected_box(s.f.context.scene);
    QVERIFY(w.annotator_tab_widget->selection.isEmpty());

    // The next switch makes the connection again (the entry rebuilds the scene).
    w.tab_bar->setCurrentIndex(0);
    w.tab_bar->setCurrentIndex(1);
    QGraphicsItem *item = selected_box(s.f.context.scene);
    QCOMPARE(w.annotator_tab_widget->selection, QList<QGraphicsItem *>({ item }));
}

// The tool id comes from the plan tab's tool manager on one side and from the property of the
// checked button on the other.
void TestUIManager::properties_context_follows_the_shown_tab()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    UIManager &ui = *f.context.ui_manager;
    QCOMPARE(
        ui.current_properties_context().tool_id, f.window->plan_drawer_tab_widget->tool_manager->get_active_tool_id());

    w.tab_bar->setCurrentIndex(1);
    QButtonGroup *group = w.annotator_tab_widget->tool_button_group;
    QVERIFY(group->checkedButton());
    QCOMPARE(ui.current_properties_context().tool_id, group->checkedButton()->property("tool_id").toString());
    // With no button on, no tool id.
    group->setExclusive(false);
    group->checkedButton()->setChecked(false);
    group->setExclusive(true);
    QVERIFY(!ui.current_properties_context().tool_id);
}

void TestUIManager::plan_view_shows_the_photo_of_a_new_project_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("made while the plan tab shows") << 0;
    QTest::newRow("made on the annotation tab, then the plan tab") << 1;
}

// The window is really shown at a set size, because the centre of the view depends on the size of
// its viewport.
void TestUIManager::plan_view_shows_the_photo_of_a_new_project()
{
    QFETCH(int, tab);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.resize(1200, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QGraphicsView *view = w.plan_drawer_tab_widget->plan_view;
    const auto view_centre = [view] { return view->mapToScene(view->viewport()->rect().center()); };
    // Starts far from the photo, so that the right centre at the end cannot be there by chance.
    view->centerOn(0, 0);
    w.tab_bar->setCurrentIndex(tab);

    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString path = logs_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(photo.save(path));
    // The answer has to be waiting before new_project asks for the file.
    f.boxes.answer_file(path);
    f.pm.new_project();
    // In the first row the plan tab is already current and this does nothing; in the second it is
    // the entry that has to show the photo.
    w.tab_bar->setCurrentIndex(0);
    // The photo lies in the middle of the 80 m sheet: the view shows it.
    QVERIFY2(QLineF(view_centre(), QPointF(2000, 2000)).length() < 2,
        qPrintable(QStringLiteral("%1, %2").arg(view_centre().x()).arg(view_centre().y())));

    // Once only: where the user goes next is kept through the visits (give or take the docks'
    // widths, which the palettes change).
    view->centerOn(300, 300);
    // Read back instead of assumed to be (300, 300): a view scrolls in whole steps and stops at
    // the edge of its scene.
    const QPointF kept = view_centre();
    w.tab_bar->setCurrentIndex(1);
    w.tab_bar->setCurrentIndex(0);
    QVERIFY(QLineF(view_centre(), kept).length() < 50);
}

QUORVIN_TEST_MAIN(TestUIManager)
#include "test_ui_manager.moc"
