/*
 * Exercises the plan's tool manager: which tool an id selects, which cursor and canvas it sets,
 * what the tools share, and when the user is asked before a drawing is lost. Some tests use the
 * manager the window built for its plan tab. The others use ManagerFixture, which puts a second
 * manager on the same tab with test tools that write their calls to a log or count finished
 * outlines. Message boxes are answered from a queue, so an answer has to be queued before the
 * action that opens the box. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "editor/canvas_view.h"
#include "editor/tools/base_polygon_tool.h"
#include "editor/tools/base_tool.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"
#include "support/main_window_fixture.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// A wall-like tool: presses place points, deactivation drops them.
class PointsTool : public RecordingTool
{
public:
    using RecordingTool::RecordingTool;
    // One press is enough to make has_drawing_in_progress() true, so a single call to press() puts
    // the tool in the state where leaving it must be confirmed.
    void on_press(QMouseEvent *event) override
    {
        RecordingTool::on_press(event);
        points << scene_pos(event);
    }
    // Clearing the points here is how an abandoned drawing disappears: the manager deactivates the
    // old tool on a switch, and abandon_question() then expects no drawing in progress.
    void deactivate() override
    {
        RecordingTool::deactivate();
        points.clear();
    }
    bool has_drawing_in_progress() const override { return !points.isEmpty(); }

    QList<QPointF> points;
};

// A room-like polygon tool whose finished outlines are counted instead of added.
class OutlineTool : public BasePolygonTool
{
public:
    // The counter is held by reference inside the command executor, so it must outlive the tool.
    // ManagerFixture ensures this by declaring rooms_finished before the manager that owns the
    // tools.
    OutlineTool(ToolOwner *owner, const ToolServices &services, int &finished)
        : BasePolygonTool(owner, options(services, finished))
    { }

private:
    // Static because it runs while the base class is still being constructed, when no OutlineTool
    // member may be used yet.
    static Options options(const ToolServices &services, int &finished)
    {
        Options options;
        options.model_class = &RoomModel::record_schema();
        options.services = services;
        // Takes the place of the command that would add a room: a finished outline only raises the
        // counter, and the project stays as it was.
        options.command_executor = [&finished](BasePolygonTool &, const std::shared_ptr<Record> &) { ++finished; };
        return options;
    }
};

// Hands the event straight to the tool, without going through the view's event delivery. The
// position is in view coordinates; PointsTool converts it with scene_pos().
void press(BaseTool *tool, QPoint pos)
{
    QMouseEvent event(
        QEvent::MouseButtonPress, QPointF(pos), QPointF(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    tool->on_press(&event);
}

// Matches on the dynamic property "tool_id" that the palette buttons carry. Returns null for an id
// without a button, and click() uses the result unchecked, so ids passed there must be in the
// palette.
QAbstractButton *button_of(PlanDrawerTab *tab, const QString &tool_id)
{
    for (QAbstractButton *button : tab->tool_button_group->buttons()) {
        if (button->property("tool_id").toString() == tool_id)
            return button;
    }
    return nullptr;
}

// A second manager on the window's plan tab, over test tools, sharing the tab's palette.
struct ManagerFixture
{
    // The members are initialised before this body runs, so the makers can already use the log,
    // the counter and the tab. They capture this, which means the fixture must stay at its address
    // as long as the manager may call them.
    ManagerFixture()
    {
        const auto recording = [this](PlanDrawerTab *owner, const ToolServices &services,
                                   const PlanToolManager::ToolRecipe &recipe) -> std::unique_ptr<BaseTool> {
            auto made = std::make_unique<RecordingTool>(owner, QString::fromLatin1(recipe.id), log);
            Q_UNUSED(services);
            return made;
        };
        const auto wall = [this](PlanDrawerTab *owner, const ToolServices &,
                              const PlanToolManager::ToolRecipe &recipe) -> std::unique_ptr<BaseTool> {
            return std::make_unique<PointsTool>(owner, QString::fromLatin1(recipe.id), log);
        };
        const auto room = [this](PlanDrawerTab *owner, const ToolServices &services,
                              const PlanToolManager::ToolRecipe &) -> std::unique_ptr<BaseTool> {
            return std::make_unique<OutlineTool>(owner, services, rooms_finished);
        };
        // Wall and room can hold an unfinished drawing; edit and stairs only log their calls. That
        // makes stairs a plain destination for tests that try to leave a drawing.
        manager = std::make_unique<PlanToolManager>(tab,
            std::vector<PlanToolManager::ToolRecipe> { { "tool_edit", Qt::ArrowCursor, recording },
                { "tool_wall", Qt::CrossCursor, wall }, { "tool_stairs", Qt::CrossCursor, recording },
                { "tool_room", Qt::CrossCursor, room } });
    }

    // What a palette click does: the exclusive group moves the check, then the manager runs.
    void click(const QString &tool_id)
    {
        // setChecked() moves the check without emitting clicked(), so the manager has to be called
        // by hand afterwards. When the user refuses the switch, the check has therefore already
        // moved and the manager must put it back.
        button_of(tab, tool_id)->setChecked(true);
        manager->activate_tool(tool_id);
    }

    // Declared first and so destroyed last. The manager, declared last, goes first, while the tab,
    // the log and the counter that its tools refer to still exist.
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    QStringList log;
    int rooms_finished = 0;
    std::unique_ptr<PlanToolManager> manager;
};

} // namespace

// Qt Test calls each private slot, once per row where a _data slot exists. The test slots build
// their own window or fixture, so no active tool or queued answer carries over from one row to the
// next.
class TestPlanToolManager : public QObject
{
    Q_OBJECT

private slots:
    void table_ids_and_cursors_data();
    void table_ids_and_cursors();
    void cursor_goes_to_the_canvas_of_the_shown_tab();
    void tools_share_one_services_record();
    void furniture_defaults_data();
    void furniture_defaults();
    void switching_deactivates_then_activates_without_finishing();
    void same_or_unknown_id_changes_nothing_data();
    void same_or_unknown_id_changes_nothing();
    void abandon_question_data();
    void abandon_question();
    void mouse_tracking_survives_a_tool_that_drops_it();
};

void TestPlanToolManager::table_ids_and_cursors_data()
{
    // The cursor column is an int, so the test converts the shapes to int before comparing them.
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("cursor");
    const QList<QPair<const char *, Qt::CursorShape>> rows { { "tool_edit", Qt::ArrowCursor },
        { "tool_wall", Qt::CrossCursor }, { "tool_stairs", Qt::CrossCursor }, { "tool_door", Qt::PointingHandCursor },
        { "tool_window", Qt::PointingHandCursor }, { "tool_toilet", Qt::PointingHandCursor },
        { "tool_sink", Qt::PointingHandCursor }, { "tool_bathtub", Qt::PointingHandCursor },
        { "tool_shower", Qt::PointingHandCursor }, { "tool_kitchen_sink", Qt::PointingHandCursor },
        { "tool_plan_text", Qt::CrossCursor }, { "tool_dimension", Qt::CrossCursor },
        { "tool_room", Qt::CrossCursor } };
    for (const auto &[id, cursor] : rows)
        QTest::newRow(id) << QString::fromLatin1(id) << int(cursor);
}

void TestPlanToolManager::table_ids_and_cursors()
{
    QFETCH(QString, id);
    QFETCH(int, cursor);
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    PlanToolManager *manager = tab->tool_manager.get();

    // Leave the edit tool first, so that the arrow row also shows a real change of cursor.
    manager->activate_tool(
        id == QLatin1String("tool_edit") ? QStringLiteral("tool_wall") : QStringLiteral("tool_edit"));
    manager->activate_tool(id);
    // The expected id is wrapped in an optional because QCOMPARE needs the same type on both
    // sides, and the manager returns an optional id.
    QCOMPARE(manager->get_active_tool_id(), std::optional<QString>(id));
    QCOMPARE(manager->get_active_tool(), manager->tool(id));
    // The view's real cursor is checked as well as the table's entry below, so a right entry that
    // is not applied to the view still fails.
    QCOMPARE(int(tab->plan_view->cursor().shape()), cursor);
    QCOMPARE(int(manager->cursor_of(id)), cursor);
}

void TestPlanToolManager::cursor_goes_to_the_canvas_of_the_shown_tab()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    // No tool in the table uses the busy cursor, so the change to the pointing hand can only come
    // from the activation below.
    f.window->canvas_view->setCursor(Qt::BusyCursor);

    f.window->tab_bar->setCurrentIndex(1);
    QTest::qWait(300); // the switch and its fade end before the plan tool is chosen
    tab->tool_manager->activate_tool(QStringLiteral("tool_door"));
    QCOMPARE(f.window->canvas_view->cursor().shape(), Qt::PointingHandCursor);
    // The plan view keeps its arrow: the cursor is set on the canvas being shown, not on both.
    QCOMPARE(tab->plan_view->cursor().shape(), Qt::ArrowCursor);

    // Back on the plan the cursor goes to the plan view; the canvas now belongs to the annotation
    // tools again, which were finished when the tab was left.
    f.window->tab_bar->setCurrentIndex(0);
    QTest::qWait(300);
    // The door is still the active tool here, and choosing the active id again changes nothing. A
    // different tool is needed to see the cursor set anew.
    tab->tool_manager->activate_tool(QStringLiteral("tool_wall"));
    QCOMPARE(tab->plan_view->cursor().shape(), Qt::CrossCursor);
}

void TestPlanToolManager::tools_share_one_services_record()
{
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    const ToolServices &services = tab->tool_manager->services();
    // The casts to ToolOwner pointers give both sides of QCOMPARE one type; the window and the tab
    // are both tool owners.
    QCOMPARE(services.main_window, static_cast<ToolOwner *>(f.window.get()));
    QCOMPARE(services.scene, tab->plan_scene);
    QCOMPARE(services.view, nullptr);
    QCOMPARE(services.history_manager, f.context.unified_history_manager.get());
    QCOMPARE(services.history_service, f.context.unified_history_service_plan.get());
    QCOMPARE(services.project_manager, &f.pm);

    // Walks the real recipe table instead of a list of ids, so a recipe added later is checked
    // without touching this test.
    for (const auto &recipe : PlanToolManager::tool_recipes()) {
        BaseTool *tool = tab->tool_manager->tool(QString::fromLatin1(recipe.id));
        // Stops the test with the recipe's id as message when no tool was made, before the next
        // lines use the pointer.
        QVERIFY2(tool, recipe.id);
        QCOMPARE(tool->owner(), static_cast<ToolOwner *>(tab));
        QCOMPARE(tool->scene(), tab->plan_scene);
        // The view comes from the owner, which made it after the tools.
        QCOMPARE(tool->view(), tab->plan_view);
        QCOMPARE(tool->history_service(), f.context.unified_history_service_plan.get());
        QCOMPARE(tool->status_bar(), f.window->statusBar());
    }
}

void TestPlanToolManager::furniture_defaults_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("toilet") << "tool_toilet"
                            << "wc" << 30.0 << 50.0;
    QTest::newRow("sink") << "tool_sink"
                          << "sink" << 50.0 << 50.0;
    QTest::newRow("bathtub") << "tool_bathtub"
                             << "bathtub" << 50.0 << 50.0;
    QTest::newRow("shower") << "tool_shower"
                            << "shower" << 50.0 << 50.0;
    QTest::newRow("kitchen sink") << "tool_kitchen_sink"
                                  << "kitchen_sink" << 50.0 << 50.0;
    // An empty symbol marks the rows where no defaults are expected: a tool that is no furniture,
    // and an id that is not in the table.
    QTest::newRow("not furniture") << "tool_door" << QString() << 0.0 << 0.0;
    QTest::newRow("unknown") << "tool_sofa" << QString() << 0.0 << 0.0;
}

void TestPlanToolManager::furniture_defaults()
{
    QFETCH(QString, id);
    QFETCH(QString, symbol);
    QFETCH(double, width);
    QFETCH(double, height);
    MainWindowFixture f;
    const auto defaults = f.window->plan_drawer_tab_widget->tool_manager->furniture_defaults(id);
    // For "tool_door" the symbol is empty, so has_value() must be false and the test ends at the
    // return below. For "tool_toilet" it goes on to compare "wc", 30 and 50.
    QCOMPARE(defaults.has_value(), !symbol.isEmpty());
    if (!defaults)
        return;
    QCOMPARE(defaults->symbol_type, symbol);
    QCOMPARE(defaults->default_width, width);
    QCOMPARE(defaults->default_height, height);
}

void TestPlanToolManager::switching_deactivates_then_activates_without_finishing()
{
    ManagerFixture m;
    m.manager->activate_tool(QStringLiteral("tool_edit"));
    m.manager->activate_tool(QStringLiteral("tool_stairs"));
    // The whole log is compared, so an extra call, such as one that finishes the old tool, or a
    // different order would fail. The old tool is deactivated before the new one is activated.
    QCOMPARE(m.log, QStringList({ "tool_edit.activate", "tool_edit.deactivate", "tool_stairs.activate" }));
    QCOMPARE(m.manager->get_active_tool_id(), std::optional<QString>("tool_stairs"));
}

void TestPlanToolManager::same_or_unknown_id_changes_nothing_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("same id") << "tool_stairs";
    QTest::newRow("unknown id") << "tool_sofa";
    QTest::newRow("empty id") << QString();
}

void TestPlanToolManager::same_or_unknown_id_changes_nothing()
{
    QFETCH(QString, id);
    ManagerFixture m;
    m.manager->activate_tool(QStringLiteral("tool_stairs"));
    BaseTool *active = m.manager->get_active_tool();
    // Drops the entry written by the activation above, so that whatever is in the log afterwards
    // comes from the call under test.
    m.log.clear();

    m.manager->activate_tool(id);
    QVERIFY(m.log.isEmpty());
    QCOMPARE(m.manager->get_active_tool(), active);
    QCOMPARE(m.manager->get_active_tool_id(), std::optional<QString>("tool_stairs"));
    QVERIFY(m.f.boxes.requests().isEmpty());
}

void TestPlanToolManager::abandon_question_data()
{
    // The points column is the number of presses made before leaving the tool. An empty answer
    // means that none is queued: either no box is expected, or the box closes without a choice,
    // which counts as a refusal.
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("switched");
    QTest::newRow("wall, one point, Non") << "tool_wall" << 1 << "Non" << true << false;
    QTest::newRow("wall, one point, Oui") << "tool_wall" << 1 << "Oui" << true << true;
    QTest::newRow("wall, one point, box closed") << "tool_wall" << 1 << QString() << true << false;
    QTest::newRow("wall, no point") << "tool_wall" << 0 << QString() << false << true;
    QTest::newRow("room outline, Non") << "tool_room" << 3 << "Non" << true << false;
    QTest::newRow("room outline, Oui") << "tool_room" << 3 << "Oui" << true << true;
    QTest::newRow("room, no point") << "tool_room" << 0 << QString() << false << true;
}

void TestPlanToolManager::abandon_question()
{
    QFETCH(QString, from);
    QFETCH(int, points);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, switched);
    ManagerFixture m;
    m.click(from);
    BaseTool *drawing = m.manager->get_active_tool();
    // Three presses land at (10, 10), (40, 30) and (70, 10), so the room outline is a triangle and
    // not a flat line.
    for (int i = 0; i < points; ++i)
        press(drawing, QPoint(10 + 30 * i, 10 + 20 * (i % 2)));
    QCOMPARE(drawing->has_drawing_in_progress(), points > 0);
    if (!answer.isEmpty())
        m.f.boxes.answer(answer);

    // The box opens and is answered inside this call, which is why the answer had to be queued
    // above.
    m.click(QStringLiteral("tool_stairs"));

    QCOMPARE(m.f.boxes.requests().size(), asked ? 1 : 0);
    if (asked) {
        const MessageBoxRequest &box = m.f.boxes.requests().first();
        // The title and the text have a no-break space before the question mark, as French
        // typography asks; a plain space would not compare equal.
        QCOMPARE(box.title, QStringLiteral("Annuler le dessin en cours\u00a0?"));
        QCOMPARE(box.text, QStringLiteral("Le dessin en cours sera perdu. Voulez-vous continuer\u00a0?"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons.at(box.default_button).text, QStringLiteral("Non"));
        QCOMPARE(box.parent.data(), static_cast<QWidget *>(m.f.window.get()));
    }
    const QString active = switched ? QStringLiteral("tool_stairs") : from;
    QCOMPARE(m.manager->get_active_tool_id(), std::optional<QString>(active));
    // After a refusal the check must be back on the tool that stays active, although click() had
    // already moved it to the stairs.
    QCOMPARE(m.tab->tool_button_group->checkedButton(), button_of(m.tab, active));
    // Kept, the drawing is untouched; abandoned, it is dropped and never finished.
    QCOMPARE(drawing->has_drawing_in_progress(), !switched);
    QCOMPARE(m.rooms_finished, 0);
    if (from == QLatin1String("tool_room")) {
        // The cast holds because ManagerFixture makes the "tool_room" recipe an OutlineTool.
        auto *outline = static_cast<OutlineTool *>(drawing);
        // While it is being drawn the outline holds one point more than was pressed, so three
        // presses give four; after the switch it holds none.
        QCOMPARE(outline->points().size(), switched ? 0 : points + 1);
        QCOMPARE(bool(outline->preview_item()), !switched && points > 0);
    }
}

void TestPlanToolManager::mouse_tracking_survives_a_tool_that_drops_it()
{
    ManagerFixture m;
    m.manager->activate_tool(QStringLiteral("tool_stairs"));
    auto *stairs = static_cast<RecordingTool *>(m.manager->tool(QStringLiteral("tool_stairs")));
    // Stands in for a tool that turns tracking off as it leaves. The manager has to turn it on
    // again after deactivating the old tool, or moves without a pressed button would no longer
    // reach the next one.
    stairs->on_deactivate = [&m] {
        m.tab->plan_view->setMouseTracking(false);
        // Both widgets matter: a graphics view receives its mouse events through the viewport,
        // which has a tracking flag of its own.
        m.tab->plan_view->viewport()->setMouseTracking(false);
    };
    m.manager->activate_tool(QStringLiteral("tool_edit"));
    QVERIFY(m.tab->plan_view->hasMouseTracking());
    QVERIFY(m.tab->plan_view->viewport()->hasMouseTracking());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
QUORVIN_TEST_MAIN(TestPlanToolManager)
#include "test_plan_tool_manager.moc"
