#include "annotator/canvas_view.h"
#include "annotator/tools/base_tool.h"
#include "annotator/tools/tool_owner.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"

#include <QGraphicsScene>
#include <QGraphicsView>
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
    QGraphicsView *view = nullptr;

private:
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
};

void TestBaseTool::annotation_tool_resolves_from_the_main_window()
{
    MainWindowFixture f;
    BaseTool tool(f.window.get());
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
    QCOMPARE(tool.history_manager(), f.context.unified_history_manager.get());
    // The view is looked up at each use: the tab's view once it exists.
    QCOMPARE(tool.view(), static_cast<QGraphicsView *>(f.window->canvas_view));
    QGraphicsView plan_view(&owner.scene);
    owner.view = &plan_view;
    QCOMPARE(tool.view(), &plan_view);
}

void TestBaseTool::a_services_record_comes_first()
{
    MainWindowFixture f;
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    ToolServices record;
    record.scene = &scene;
    record.view = &view;
    record.history_service = f.context.unified_history_service_plan.get();
    BaseTool tool(f.window.get(), record);
    QCOMPARE(tool.scene(), &scene);
    QCOMPARE(tool.view(), &view);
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
    QVERIFY(tool.execute_command(std::make_unique<CounterCommand>(value)));
    QCOMPARE(value, 1);
    QVERIFY(f.context.unified_history_manager->can_undo());
    QCOMPARE(f.context.unified_history_manager->undo(), std::optional<TabType>(TabType::ANNOTATOR));
    QCOMPARE(value, 0);

    // Without any history the command is dropped, not run.
    BareToolWindow bare;
    BaseTool orphan(&bare);
    QVERIFY(!orphan.execute_command(std::make_unique<CounterCommand>(value)));
    QCOMPARE(value, 0);
}

void TestBaseTool::status_texts_skipped_without_a_status_bar()
{
    class NoBarOwner : public ToolOwner
    {
    public:
        QWidget *tool_owner_widget() override { return &widget; }
        QWidget widget;
    } owner;
    BaseTool tool(&owner);
    QCOMPARE(tool.status_bar(), nullptr);
    tool.show_status_message(QStringLiteral("x"));
    tool.clear_status_message();
    QCOMPARE(tool.scene(), nullptr);
    QCOMPARE(tool.view(), nullptr);
    QCOMPARE(tool.history_service(), nullptr);
}

QTEST_MAIN(TestBaseTool)
#include "test_base_tool.moc"
