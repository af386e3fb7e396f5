/*
 * Checks how a drawing tool finds what it works with (scene, view, history, project manager) and
 * that its previews can be seen on a large photo. The tool asks its owner, falls back on the main
 * window for what the owner lacks, and prefers a services record where one is given. The first
 * cases swap the owner or the record and compare the resulting pointers; others run a command
 * through the history found that way, or do without a status bar. The last one sends real mouse
 * events to a shown window and counts coloured pixels in a grab of the canvas.
 */
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "editor/tools/tool_owner.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

namespace {

// An owner like the plan tab: a scene and view of its own, inside the main window.
class PlanLikeOwner : public ToolOwner
{
public:
    explicit PlanLikeOwner(MainWindow &window)
        : window_(window)
    { }
    QWidget *tool_owner_widget() override { return &widget; }
    AppContext *tool_context() override { return window_.context.get(); }
    ToolOwner *tool_main_window() override { return &window_; }
    QGraphicsScene *tool_plan_scene() override { return &scene; }
    QGraphicsView *tool_plan_view() override { return view; }

    QWidget widget;
    QGraphicsScene scene;
    // Null until a test sets it, which stands for a tab whose view is not built yet.
    QGraphicsView *view = nullptr;

private:
    // Held by reference: the window has to outlive this owner.
    MainWindow &window_;
};

} // namespace

class TestBaseTool : public QObject
{
    Q_OBJECT

private slots:
    void annotation_tool_resolves_from_the_main_window();
    void plan_like_owner_gets_its_own_scene_and_the_plan_history();
    void a_services_record_comes_first();
    void commands_run_through_the_tab_history();
    void status_texts_skipped_without_a_status_bar();
    void previews_show_at_the_fit_of_a_large_photo_data();
    void previews_show_at_the_fit_of_a_large_photo();
};

void TestBaseTool::annotation_tool_resolves_from_the_main_window()
{
    MainWindowFixture f;
    BaseTool tool(f.window.get());
    // QCOMPARE wants both sides of one type, hence the cast to the base class here and in the view
    // comparisons.
    QCOMPARE(tool.main_window(), static_cast<ToolOwner *>(f.window.get()));
    QCOMPARE(tool.scene(), f.context.scene);
    QCOMPARE(tool.view(), static_cast<QGraphicsView *>(f.window->canvas_view));
    QCOMPARE(tool.project_manager(), &f.pm);
    // The window has no history of its own: the annotator's entry point.
    QCOMPARE(tool.history_service(), f.context.unified_history_service_annotator.get());
    QCOMPARE(tool.history_manager(), f.context.unified_history_manager.get());
}

void TestBaseTool::plan_like_owner_gets_its_own_scene_and_the_plan_history()
{
    MainWindowFixture f;
    PlanLikeOwner owner(*f.window);
    BaseTool tool(&owner);
    QCOMPARE(tool.main_window(), static_cast<ToolOwner *>(f.window.get()));
    QCOMPARE(tool.scene(), &owner.scene);
    QCOMPARE(tool.history_service(), f.context.unified_history_service_plan.get());
    // Both tabs have their own history service but share one manager, so this is the same pointer
    // as for the annotation tool.
    QCOMPARE(tool.history_manager(), f.context.unified_history_manager.get());
    // The view is looked up at each use: the tab's view once it exists.
    QCOMPARE(tool.view(), static_cast<QGraphicsView *>(f.window->canvas_view));
    QGraphicsView plan_view(&owner.scene);
    owner.view = &plan_view;
    // The same tool as before, not built anew: it now returns the owner's view, where a pointer
    // kept from the first call would still be the main canvas.
    QCOMPARE(tool.view(), &plan_view);
}

void TestBaseTool::a_services_record_comes_first()
{
    MainWindowFixture f;
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    ToolServices record;
    // Only scene, view and history service are filled in. The project manager is left out and, as
    // the last check shows, still comes from the main window.
    record.scene = &scene;
    record.view = &view;
    record.history_service = f.context.unified_history_service_plan.get();
    BaseTool tool(f.window.get(), record);
    QCOMPARE(tool.scene(), &scene);
    QCOMPARE(tool.view(), &view);
    // The owner alone would give the annotator's service, so getting the plan's proves that the
    // record wins.
    QCOMPARE(tool.history_service(), f.context.unified_history_service_plan.get());
    // The record's service brings its manager.
    QCOMPARE(tool.history_manager(), f.context.unified_history_manager.get());
    QCOMPARE(tool.project_manager(), &f.pm);
}

void TestBaseTool::commands_run_through_the_tab_history()
{
    MainWindowFixture f;
    BaseTool tool(f.window.get());
    int value = 0;
    // The command changes the local through a reference: 0 becomes 1 when it runs and returns to 0
    // when it is undone.
    QVERIFY(tool.execute_command(std::make_unique<CounterCommand>(value)));
    QCOMPARE(value, 1);
    QVERIFY(f.context.unified_history_manager->can_undo());
    // Undo reports the tab the command belonged to, which shows that it was filed under the
    // annotator.
    QCOMPARE(f.context.unified_history_manager->undo(), std::optional<TabType>(TabType::ANNOTATOR));
    QCOMPARE(value, 0);

    // Without any history the command is dropped, not run.
    BareToolWindow bare;
    BaseTool orphan(&bare);
    // The return value tells the caller that nothing ran; the counter staying at 0 confirms it.
    QVERIFY(!orphan.execute_command(std::make_unique<CounterCommand>(value)));
    QCOMPARE(value, 0);
}

void TestBaseTool::status_texts_skipped_without_a_status_bar()
{
    // Overrides nothing but the widget, so everything else comes from the defaults of ToolOwner,
    // and a plain QWidget brings no status bar.
    class NoBarOwner : public ToolOwner
    {
    public:
        QWidget *tool_owner_widget() override { return &widget; }
        QWidget widget;
    } owner;
    BaseTool tool(&owner);
    QCOMPARE(tool.status_bar(), nullptr);
    // There is no result to compare: the two calls pass if they return without touching the
    // missing bar.
    tool.show_status_message(QStringLiteral("x"));
    tool.clear_status_message();
    QCOMPARE(tool.scene(), nullptr);
    QCOMPARE(tool.view(), nullptr);
    QCOMPARE(tool.history_service(), nullptr);
}

void TestBaseTool::previews_show_at_the_fit_of_a_large_photo_data()
{
    // The colour is the one the tool's preview is expected to have; the pixel count below is taken
    // against it.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("sample drag") << QStringLiteral("tool_prelevement") << QColor(Qt::yellow);
    QTest::newRow("zone outline") << QStringLiteral("tool_zone") << QColor(Qt::yellow);
    QTest::newRow("crop rubber band") << QStringLiteral("tool_crop") << QColor(96, 165, 250);
}

// At the fit of a 6000 x 4000 photo one scene unit is a sixth of a pixel: a preview drawn two
// scene units wide would be a faint smudge.
void TestBaseTool::previews_show_at_the_fit_of_a_large_photo()
{
    QFETCH(QString, tool);
    QFETCH(QColor, colour);
    MainWindowFixture f;
    f.window->resize(1000, 720);
    f.window->show();
    f.window->tab_bar->setCurrentIndex(1);
    // The window must be on screen with its final size before the photo is fitted and the viewport
    // grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QImage photo(6000, 4000, QImage::Format_Grayscale8);
    // Black, so that a thin or half-transparent line darkens clearly and falls out of the colour
    // match.
    photo.fill(0);
    f.context.view_manager->display_background_image(ImageSource(photo));
    QGraphicsView *canvas = f.window->canvas_view;
    // Makes sure the case tests what it means to: a sixth is about 0.167, and at a larger scale
    // even a thin preview would show.
    QVERIFY(canvas->transform().m11() < 0.2);

    f.context.tool_manager->activate_tool(tool);
    const auto send = [canvas](QEvent::Type type, QPointF scene_point, Qt::MouseButton button) {
        send_canvas_mouse_at(canvas, type, scene_point, button);
    };
    // For the sample and the crop this starts a drag that is never released, so the preview is
    // still up when the picture is taken.
    send(QEvent::MouseButtonPress, QPointF(1500, 1000), Qt::LeftButton);
    // A zone is drawn by clicks instead: two vertices here, and the move below carries the rubber
    // point to the third corner.
    if (tool == QLatin1String("tool_zone")) {
        send(QEvent::MouseButtonRelease, QPointF(1500, 1000), Qt::LeftButton);
        send(QEvent::MouseButtonPress, QPointF(4500, 1000), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPointF(4500, 1000), Qt::LeftButton);
    }
    send(QEvent::MouseMove, QPointF(4500, 3000), Qt::NoButton);

    const QImage shot = canvas->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The drawing spans 1500 to 4500 by 1000 to 3000; the rectangle adds 100 scene units on each
    // side, some 16 pixels at this scale, to take in the line's width.
    const QRect drawn = canvas->mapFromScene(QRectF(1400, 900, 3200, 2200)).boundingRect();
    int strong = 0;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            // For yellow (255, 255, 0) a pixel counts with red and green above 195 and blue below
            // 60; an even blend with black, about (127, 127, 0), does not.
            const QColor pixel = shot.pixelColor(x, y);
            // Near the preview's own colour, not a blend with the black photo.
            if (std::abs(pixel.red() - colour.red()) < 60 && std::abs(pixel.green() - colour.green()) < 60
                && std::abs(pixel.blue() - colour.blue()) < 60)
                ++strong;
        }
    }
    // An edge of 3000 units is about 500 pixels long at this scale, so a preview in full colour
    // passes 100 easily, even with a dashed line.
    QVERIFY2(strong > 100, qPrintable(QStringLiteral("%1 pixels of the preview's colour").arg(strong)));
}

QUORVIN_TEST_MAIN(TestBaseTool)
#include "test_base_tool.moc"
