/*
 * Drives the plan editor's drawing and placing tools with synthetic mouse and key events and
 * checks the records, scene items, status hints, dialogs and history entries that result. Tests
 * build a fresh PlanToolsFixture around a real main window, so one data row does not see the
 * project of another. Events take one of two paths: mouse(), click() and key() call a tool's
 * handlers directly, whether or not it is the active tool, while view_event() goes through the
 * viewport and needs activate() first. Points are written in scene coordinates and results are
 * read back from the project's records. Dialog answers have to be queued in f.boxes before the
 * event that opens the dialog.
 */
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/door_properties_panel.h"
#include "plan/commands/add_plan_item_command.h"
#include "panels/furniture_properties_panel.h"
#include "panels/properties_manager.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/create_line_based_tool.h"
#include "plan/tools/create_plan_text_tool.h"
#include "plan/tools/create_room_tool.h"
#include "plan/tools/place_furniture_tool.h"
#include "plan/tools/place_opening_tool.h"
#include "plan/tools/plan_wall_tool.h"
#include "project/plan_models.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

// The plan tab of a real main window, its tools driven with scene points.
struct PlanToolsFixture
{
    // At identity scale one scene unit is one pixel. Under a zoom, the whole-pixel rounding of
    // mapFromScene could move a press to a neighbouring scene point and shift the expected
    // coordinates.
    PlanToolsFixture() { view->resetTransform(); }

    // Finds a tool of the plan tab by its palette id and casts it to the class under test. An
    // unknown id or a tool of another class trips the assertion, so callers use the result without
    // a check of their own.
    template <class T> T *tool(const char *id)
    {
        auto *found = dynamic_cast<T *>(tab->tool_manager->tool(QString::fromLatin1(id)));
        Q_ASSERT(found);
        return found;
    }
    // As the palette does: the properties dock follows (a furniture tool's size shows there).
    void activate(const char *id) { tab->on_tool_changed(QString::fromLatin1(id)); }

    // The viewport pixel of a scene point; whole scene points map back exactly.
    QPoint at(const QPointF &scene_point) const { return view->mapFromScene(scene_point); }

    // Straight to the tool, as the canvas hands events over.
    void mouse(BaseTool *tool, QEvent::Type type, const QPointF &scene_point, Qt::MouseButton button = Qt::LeftButton)
    {
        // at() gives whole pixels, so a fractional scene point loses its fraction on this path.
        const QPointF pos(at(scene_point));
        // Moves carry no button, even between a press and a release. A drag therefore advances on
        // what the tool remembers from the press, not on the buttons held during the move.
        const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, pos, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        switch (type) {
        case QEvent::MouseButtonPress:
            tool->on_press(&event);
            break;
        case QEvent::MouseMove:
            tool->on_move(&event);
            break;
        case QEvent::MouseButtonDblClick:
            tool->on_double_click(&event);
            break;
        // Any type not handled above counts as a release; the tests pass MouseButtonRelease here.
        default:
            tool->on_release(&event);
            break;
        }
    }
    // Sends both halves because the tools act on different ones: outlines take their points on the
    // press, while openings and plan texts are placed on the release. No move comes before it, so
    // an opening tool may have no preview at this point.
    void click(BaseTool *tool, const QPointF &scene_point)
    {
        mouse(tool, QEvent::MouseButtonPress, scene_point);
        mouse(tool, QEvent::MouseButtonRelease, scene_point);
    }
    // Through the canvas, as Qt delivers them to the viewport.
    void view_event(QEvent::Type type, const QPointF &scene_point)
    {
        const QPointF pos(at(scene_point));
        const bool move = type == QEvent::MouseMove;
        // The global position is derived from the viewport, so both positions in the event name
        // the same spot on screen.
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), move ? Qt::NoButton : Qt::LeftButton,
            move ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the outcome on the next line,
        // and the event may live on the stack.
        QApplication::sendEvent(view->viewport(), &event);
    }
    // Follows Qt's own sequence, in which the double-click event takes the place of the second
    // press. One double click thus brings two releases, and a tool that places on release would
    // place twice if it acted on both.
    void view_double_click(const QPointF &scene_point)
    {
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                 QEvent::MouseButtonRelease })
            view_event(type, scene_point);
    }
    // Goes to the tool itself, so the result does not depend on which widget has the keyboard
    // focus.
    void key(BaseTool *tool, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        tool->on_key_press(&event);
    }

    // Puts the wall into the document without a history command, so a test's undo counts are not
    // affected. The document shares ownership of the record, which keeps the returned reference
    // valid while the record stays in the project; closest_wall compares its address with the one
    // the tool finds.
    WallModel &add_wall(const QPointF &p1, const QPointF &p2, double thickness)
    {
        auto record = std::make_shared<WallModel>();
        record->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record->p1 = p1;
        record->p2 = p2;
        record->thickness = thickness;
        tab->context->editor_project_manager()->document().insert_plan_object(record);
        return *record;
    }
    // Every item destroyed and made anew from the records, the grid drawn again.
    void rebuild_scene() { tab->sync_project_and_rebuild_scene(); }

    // Collects the project's records that are a K, in project order. The cast follows inheritance,
    // so asking for OpeningModel gives doors and windows together.
    template <class K> std::vector<std::shared_ptr<K>> records() const
    {
        std::vector<std::shared_ptr<K>> found;
        for (const auto &entry : tab->project_items()) {
            if (auto typed = std::dynamic_pointer_cast<K>(entry))
                found.push_back(typed);
        }
        return found;
    }
    // Counts the scene items that carry a plan record, which leaves out grid lines and the dashed
    // preview line. The preview of an opening does carry a record, so it would be counted while it
    // shows.
    int plan_items_shown() const
    {
        int count = 0;
        for (QGraphicsItem *item : tab->plan_scene->items()) {
            if (plan_record_of_item(item))
                ++count;
        }
        return count;
    }
    QString status() const { return f.window->statusBar()->currentMessage(); }

    // The order of these three members matters: they are initialised as declared, tab is read from
    // f's window and view from tab. Put before f, either pointer would be taken from a window that
    // does not exist yet.
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    QGraphicsView *view = tab->plan_view;
};

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// is not a test: it fills the table of the slot with the same name, which then runs once for each
// row.
class TestPlanCreationTools : public QObject
{
    Q_OBJECT

private slots:
    void grid_snapping_data();
    void grid_snapping();
    void two_point_drag_data();
    void two_point_drag();
    void two_point_preview_jumps_between_grid_points();
    void two_point_drag_interrupted_data();
    void two_point_drag_interrupted();

    void closest_wall_data();
    void closest_wall();
    void opening_moves_onto_a_joined_thicker_wall();
    void opening_clicks_data();
    void opening_clicks();
    void opening_widths_data();
    void opening_widths();
    void opening_preview_after_a_rebuild();
    void opening_preview_follows_hover_after_other_tools();

    void furniture_size_data();
    void furniture_size();
    void furniture_double_click_gives_one_symbol();

    void plan_text_data();
    void plan_text();

    void room_outline_data();
    void room_outline();
    void room_escape_then_new_outline();
    void room_outline_survives_a_rebuild();
    void rebuild_on_the_annotation_tab_leaves_the_plan_tool_asleep();
    void history_step_drops_an_open_outline_data();
    void history_step_drops_an_open_outline();
    void history_step_drops_an_open_zone_outline();
    void room_abandoned_on_tool_change();

    void palette_tools_are_the_creation_tools();
};

// Expected values come from dividing by the grid step of 20, rounding to a whole number and
// multiplying back.
void TestPlanCreationTools::grid_snapping_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("snapped");
    // 33 / 20 = 1.65 rounds to 2 and 47 / 20 = 2.35 rounds to 2, hence (40, 40).
    QTest::newRow("nearest") << QPointF(33, 47) << QPointF(40, 40);
    // 50 / 20 = 2.5 goes down to 2 and 70 / 20 = 3.5 goes up to 4. Rounding halves away from zero
    // would give 60 instead of 40 for the first.
    QTest::newRow("halves to even") << QPointF(50, 70) << QPointF(40, 80);
    // -0.5 goes to 0 and -1.5 to -2, so the even rule holds on both sides of the origin.
    QTest::newRow("negative halves to even") << QPointF(-10, -30) << QPointF(0, -40);
    QTest::newRow("on the grid") << QPointF(-60, 120) << QPointF(-60, 120);
    // 50.001 / 20 = 2.50005 rounds up to 3 and 69.999 / 20 = 3.49995 rounds down to 3; the even
    // rule applies to exact halves alone.
    QTest::newRow("just past a half") << QPointF(50.001, 69.999) << QPointF(60, 60);
}

// Calls get_snapped_pos directly instead of sending an event, since a trip through viewport pixels
// would turn 50.001 into 50 and lose the case.
void TestPlanCreationTools::grid_snapping()
{
    QFETCH(QPointF, point);
    QFETCH(QPointF, snapped);
    PlanToolsFixture p;
    auto *stairs = p.tool<CreateLineBasedTool>("tool_stairs");
    // All the expected points in the table assume this step, so a changed grid fails here first,
    // with a clear cause.
    QCOMPARE(stairs->grid_size(), 20.0);
    QCOMPARE(stairs->get_snapped_pos(point), snapped);
}

// When created is false, p1 and p2 are placeholders that the test does not read.
void TestPlanCreationTools::two_point_drag_data()
{
    QTest::addColumn<QString>("tool_id");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    // The release at x = 147 gives 147 / 20 = 7.35, so the end snaps to 140, while both y values
    // of 47 snap to 40.
    QTest::newRow("stairs") << "tool_stairs" << QPointF(33, 47) << QPointF(147, 47) << true << QPointF(40, 40)
                            << QPointF(140, 40);
    QTest::newRow("dimension") << "tool_dimension" << QPointF(33, 47) << QPointF(147, 47) << true << QPointF(40, 40)
                               << QPointF(140, 40);
    // The release at y = 21 snaps to 20, which makes a line of one grid step, the shortest that
    // can be drawn along an axis.
    QTest::newRow("one grid step") << "tool_dimension" << QPointF(0, 0) << QPointF(0, 21) << true << QPointF(0, 0)
                                   << QPointF(0, 20);
    // (41, 38) snaps to (40, 40), as the press does. The pointer moved, but the snapped line has
    // no length, so nothing is to be created.
    QTest::newRow("same grid point") << "tool_stairs" << QPointF(33, 47) << QPointF(41, 38) << false << QPointF()
                                     << QPointF();
}

// Runs one whole drag by direct calls and follows it from the preview to the record, the scene
// item and the undo step.
void TestPlanCreationTools::two_point_drag()
{
    QFETCH(QString, tool_id);
    QFETCH(QPointF, press);
    QFETCH(QPointF, release);
    QFETCH(bool, created);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);

    PlanToolsFixture p;
    p.activate(qPrintable(tool_id));
    auto *tool = p.tool<CreateLineBasedTool>(qPrintable(tool_id));
    QCOMPARE(p.status(), QStringLiteral("Cliquez-glissez pour dessiner la ligne."));

    p.mouse(tool, QEvent::MouseButtonPress, press);
    // The preview exists from the press on, before any move.
    QVERIFY(tool->preview_line());
    QCOMPARE(tool->preview_line()->scene(), p.tab->plan_scene);
    QCOMPARE(tool->preview_line()->pen().color(), QColor(Qt::cyan));
    QCOMPARE(tool->preview_line()->pen().style(), Qt::DashLine);
    p.mouse(tool, QEvent::MouseMove, release);
    p.mouse(tool, QEvent::MouseButtonRelease, release);

    // The tool drops its preview and its start point even when the drag was too short to create
    // anything. A start point left behind would let a later move or release go on with the old
    // line.
    QVERIFY(!tool->preview_line());
    QVERIFY(!tool->start_pos());
    const bool stairs = tool_id == QLatin1String("tool_stairs");
    const std::size_t count = stairs ? p.records<StairsModel>().size() : p.records<DimensionLineModel>().size();
    QCOMPARE(count, std::size_t(created ? 1 : 0));
    // The total is checked besides the count by type, so a record of another kind made by the same
    // drag would show up too.
    QCOMPARE(p.tab->project_items().size(), std::size_t(created ? 1 : 0));
    QCOMPARE(p.plan_items_shown(), created ? 1 : 0);
    if (!created)
        return;
    if (stairs) {
        const auto record = p.records<StairsModel>().front();
        QCOMPARE(record->p1, p1);
        QCOMPARE(record->p2, p2);
        QCOMPARE(record->width, 70.0);
        QCOMPARE(record->color_hex, QStringLiteral("#C0C0C0"));
        // fromString returns a null UUID for text it cannot parse, so this checks that the record
        // was given a well-formed id of its own.
        QVERIFY(!QUuid::fromString(record->id).isNull());
    } else {
        const auto record = p.records<DimensionLineModel>().front();
        QCOMPARE(record->p1, p1);
        QCOMPARE(record->p2, p2);
        QCOMPARE(record->color_hex, QStringLiteral("#3498DB"));
    }
    // One history entry, which takes the object back.
    QVERIFY(p.f.context.unified_history_manager->undo().has_value());
    QVERIFY(p.tab->project_items().empty());
    // The undo has to remove the scene item as well as the record.
    QCOMPARE(p.plan_items_shown(), 0);
}

// Checks that the preview's end is snapped on each move rather than trailing the pointer, while
// its start stays where the press was snapped.
void TestPlanCreationTools::two_point_preview_jumps_between_grid_points()
{
    PlanToolsFixture p;
    auto *tool = p.tool<CreateLineBasedTool>("tool_dimension");
    p.mouse(tool, QEvent::MouseButtonPress, QPointF(3, -4));
    // (3, -4) snaps to the origin, and until the first move the line has both its ends there.
    QCOMPARE(tool->preview_line()->line(), QLineF(0, 0, 0, 0));
    // With a step of 20, (29, 11) is 1.45 and 0.55 steps and gives (20, 20), while (31, 9) is 1.55
    // and 0.45 and gives (40, 0). (39, 2) stays on that same point, and (-51, 88) is -2.55 and 4.4
    // steps, hence (-60, 80).
    const QList<QPair<QPointF, QPointF>> steps { { QPointF(29, 11), QPointF(20, 20) },
        { QPointF(31, 9), QPointF(40, 0) }, { QPointF(39, 2), QPointF(40, 0) },
        { QPointF(-51, 88), QPointF(-60, 80) } };
    for (const auto &[pointer, end] : steps) {
        p.mouse(tool, QEvent::MouseMove, pointer);
        QCOMPARE(tool->preview_line()->line(), QLineF(QPointF(0, 0), end));
    }
}

void TestPlanCreationTools::two_point_drag_interrupted_data()
{
    QTest::addColumn<QString>("interruption");
    QTest::newRow("deactivated") << "deactivated";
    QTest::newRow("scene rebuilt") << "rebuilt";
    // The line destroyed without a word to the tool.
    QTest::newRow("scene cleared") << "cleared";
}

// Breaks a drag off between its press and its release in three ways. In each, the late release
// must add nothing and the tool must be ready for another drag.
void TestPlanCreationTools::two_point_drag_interrupted()
{
    QFETCH(QString, interruption);
    PlanToolsFixture p;
    p.activate("tool_stairs");
    auto *tool = p.tool<CreateLineBasedTool>("tool_stairs");
    p.mouse(tool, QEvent::MouseButtonPress, QPointF(0, 0));
    p.mouse(tool, QEvent::MouseMove, QPointF(100, 0));
    // Kept as an address to look for in the scene later. The item may be destroyed by then, so the
    // pointer is compared but not followed.
    QGraphicsLineItem *line = tool->preview_line();
    if (interruption == QLatin1String("deactivated")) {
        tool->deactivate();
        QVERIFY(!p.tab->plan_scene->items().contains(line));
        // Deactivation also clears the tool's hint from the status bar.
        QVERIFY(p.status().isEmpty());
    } else {
        if (interruption == QLatin1String("rebuilt"))
            p.rebuild_scene();
        else
            p.tab->plan_scene->clear();
        // The scene has destroyed the line, and the tool has to report none rather than hand out a
        // pointer to the dead item.
        QVERIFY(!tool->preview_line());
        // A move after the loss must neither touch the destroyed line nor bring the drag back; the
        // release below then finds nothing to finish.
        p.mouse(tool, QEvent::MouseMove, QPointF(200, 0));
    }
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(200, 0));
    QVERIFY(p.tab->project_items().empty());
    QVERIFY(!tool->preview_line());

    // The next drag starts afresh.
    p.mouse(tool, QEvent::MouseButtonPress, QPointF(0, 0));
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(0, 60));
    // Exactly one record: the new drag works and the interrupted one has not added its own
    // belatedly.
    QCOMPARE(p.records<StairsModel>().size(), std::size_t(1));
}

// One wall of a closest_wall row. The direction of the axis matters, from p1 to p2, because the
// angle of an opening is taken from it.
struct WallSpec
{
    QLineF axis;
    double thickness;
};
// Lets Qt Test store the list in a column and fetch it again. The macro has to stand at global
// scope, after the complete type and before its first use as a column.
Q_DECLARE_METATYPE(QList<WallSpec>)

void TestPlanCreationTools::closest_wall_data()
{
    // Rows may hold several walls. They are added in list order, which decides the tie row further
    // down.
    QTest::addColumn<QList<WallSpec>>("walls");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<int>("wall"); // index into walls; -1 for none
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("angle");

    const QList<WallSpec> one { { QLineF(100, 100, 300, 100), 8.0 } };
    // The reach is 30 units and excludes the limit itself: y = 129 is 29 away from the axis at y =
    // 100 and hits, while y = 130 in the next row is exactly 30 away and misses.
    QTest::newRow("29 units: foot of the perpendicular") << one << QPointF(200, 129) << 0 << QPointF(200, 100) << 0.0;
    QTest::newRow("30 units: none") << one << QPointF(200, 130) << -1 << QPointF() << 0.0;
    // The foot of the perpendicular would lie at x = 320, beyond the wall, so the point is held to
    // the end (300, 100). Its distance is the root of 20² + 5², about 20.6, which is still within
    // reach.
    QTest::newRow("past the end: the end") << one << QPointF(320, 105) << 0 << QPointF(300, 100) << 0.0;
    // The same at the other end: 15 to the left and 10 above is about 18 units from (100, 100).
    QTest::newRow("before the start: the start") << one << QPointF(85, 90) << 0 << QPointF(100, 100) << 0.0;
    QTest::newRow("no wall") << QList<WallSpec> {} << QPointF(0, 0) << -1 << QPointF() << 0.0;
    // Scene y grows downwards, so a wall running from (0, 0) to (0, 200) has the angle 90.
    QTest::newRow("downwards is clockwise")
        << QList<WallSpec> { { QLineF(0, 0, 0, 200), 8.0 } } << QPointF(10, 50) << 0 << QPointF(0, 50) << 90.0;
    // Drawn from right to left, the wall has the angle 180 although it covers the same ground as
    // one drawn the other way at 0.
    QTest::newRow("leftwards") << QList<WallSpec> { { QLineF(200, 0, 0, 0), 8.0 } } << QPointF(50, -10) << 0
                               << QPointF(50, 0) << 180.0;
    // With equal ends there is no direction to project on, and dividing by the squared length
    // would be a division by zero. The expected hit is the point itself with the angle 0.
    QTest::newRow("a wall of no length: its point")
        << QList<WallSpec> { { QLineF(50, 50, 50, 50), 8.0 } } << QPointF(60, 50) << 0 << QPointF(50, 50) << 0.0;
    // Both walls 10 units away: the topmost (added last) comes first in the scene's order.
    QTest::newRow("tie: the first in scene order")
        << QList<WallSpec> { { QLineF(0, 100, 200, 100), 8.0 }, { QLineF(0, 120, 200, 120), 20.0 } }
        << QPointF(100, 110) << 1 << QPointF(100, 120) << 0.0;
    // The pointer is 9 units from the first axis and 11 from the second. The second wall is 20
    // thick, so its face at y = 110 is only 1 unit away, yet it loses: distance is measured to the
    // axis, not to the face.
    QTest::newRow("strictly nearer wins")
        << QList<WallSpec> { { QLineF(0, 100, 200, 100), 8.0 }, { QLineF(0, 120, 200, 120), 20.0 } }
        << QPointF(100, 109) << 0 << QPointF(100, 100) << 0.0;
}

// Checks the search twice over, once by calling it and once through a mouse move, whose preview
// must agree with the hit. The tool is not activated, since both calls go straight to it.
void TestPlanCreationTools::closest_wall()
{
    QFETCH(QList<WallSpec>, walls);
    QFETCH(QPointF, pointer);
    QFETCH(int, wall);
    QFETCH(QPointF, point);
    QFETCH(double, angle);

    PlanToolsFixture p;
    // The addresses stay valid for the whole test because the document holds the records; they
    // identify the wall found.
    std::vector<WallModel *> made;
    for (const WallSpec &spec : walls)
        made.push_back(&p.add_wall(spec.axis.p1(), spec.axis.p2(), spec.thickness));
    auto *tool = p.tool<PlaceOpeningTool>("tool_door");

    const PlaceOpeningTool::WallSegmentHit hit = tool->_find_closest_wall_segment(pointer);
    QCOMPARE(hit.wall != nullptr, wall >= 0);
    p.mouse(tool, QEvent::MouseMove, pointer);
    QCOMPARE(tool->preview_item() != nullptr, wall >= 0);
    if (wall < 0)
        return;
    // Compares identities: the hit has to lead to the document's own record, not to an equal copy.
    // The cast brings both sides to the same pointer type for QCOMPARE.
    QCOMPARE(hit.wall->model().get(), static_cast<PlanRecord *>(made[wall]));
    QCOMPARE(hit.point, point);
    QCOMPARE(hit.angle, angle);
    QCOMPARE(hit.thickness, walls[wall].thickness);

    // The preview is a real door on the wall, kept out of the project.
    auto *door = dynamic_cast<DoorItem *>(tool->preview_item());
    QVERIFY(door);
    const auto &record = static_cast<const DoorModel &>(*door->model());
    QCOMPARE(record.id, QStringLiteral("preview"));
    QCOMPARE(QPointF(record.x, record.y), point);
    QCOMPARE(record.angle, angle);
    QCOMPARE(record.thickness, walls[wall].thickness);
    // The item's position is checked apart from the record's x and y, as the two could drift apart
    // when a preview is moved.
    QCOMPARE(door->pos(), point);
    QCOMPARE(door->scene(), p.tab->plan_scene);
    QCOMPARE(p.tab->project_items().size(), std::size_t(walls.size()));
}

// Moves one window preview around the corner that two walls share, then places it. Thickness and
// angle have to follow the wall under the pointer.
void TestPlanCreationTools::opening_moves_onto_a_joined_thicker_wall()
{
    PlanToolsFixture p;
    p.add_wall(QPointF(100, 100), QPointF(300, 100), 8.0);
    p.add_wall(QPointF(300, 100), QPointF(300, 300), 20.0);
    auto *tool = p.tool<PlaceOpeningTool>("tool_window");

    // (250, 105) is 5 units from the first axis and 50 from the second, so the preview takes the
    // first wall's thickness of 8.
    p.mouse(tool, QEvent::MouseMove, QPointF(250, 105));
    QGraphicsItem *first = tool->preview_item();
    QVERIFY(dynamic_cast<WindowItem *>(first));
    QCOMPARE(static_cast<const WindowModel &>(*plan_record_of_item(first)).thickness, 8.0);
    // At (295, 110) the first axis is 10 away and the second 5, so the preview changes walls there
    // already. At (305, 200) only the second wall is within reach.
    for (const QPointF &pointer : { QPointF(295, 110), QPointF(305, 200) })
        p.mouse(tool, QEvent::MouseMove, pointer);
    // The same preview, now on the second wall.
    QCOMPARE(tool->preview_item(), first);
    const auto &shown = static_cast<const WindowModel &>(*plan_record_of_item(first));
    QCOMPARE(shown.thickness, 20.0);
    QCOMPARE(shown.angle, 90.0);

    p.mouse(tool, QEvent::MouseButtonPress, QPointF(305, 200));
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(305, 200));
    const auto windows = p.records<WindowModel>();
    QCOMPARE(windows.size(), std::size_t(1));
    QCOMPARE(windows.front()->thickness, 20.0);
    QCOMPARE(windows.front()->angle, 90.0);
    // The foot of the perpendicular from (305, 200) on the axis x = 300.
    QCOMPARE(QPointF(windows.front()->x, windows.front()->y), QPointF(300, 200));
    // The placeholder id of the preview must not reach the project, where two openings placed one
    // after the other would then share it.
    QVERIFY(windows.front()->id != QLatin1String("preview"));
    QVERIFY(!QUuid::fromString(windows.front()->id).isNull());
    // The preview went with the click; the added window is an item of its own.
    QVERIFY(!tool->preview_item());
    QVERIFY(find_plan_item(p.tab->plan_scene, windows.front()->id));
    QVERIFY(!find_plan_item(p.tab->plan_scene, QStringLiteral("preview")));
}

void TestPlanCreationTools::opening_clicks_data()
{
    QTest::addColumn<bool>("double_click");
    QTest::addColumn<int>("openings");
    // A second slow click finds no preview and searches the wall at its own point.
    QTest::newRow("two slow clicks") << false << 2;
    QTest::newRow("one double click") << true << 1;
}

// Goes through the viewport because the double-click handling depends on the full series of events
// that Qt sends. The door tool has to be active for them to reach it.
void TestPlanCreationTools::opening_clicks()
{
    QFETCH(bool, double_click);
    QFETCH(int, openings);
    PlanToolsFixture p;
    p.add_wall(QPointF(100, 100), QPointF(300, 100), 8.0);
    p.activate("tool_door");
    // 10 units below the axis at y = 100, so the doors are expected at (200, 100), not at the
    // pointer.
    const QPointF pointer(200, 110);
    p.view_event(QEvent::MouseMove, pointer);
    QVERIFY(p.tool<PlaceOpeningTool>("tool_door")->preview_item());
    if (double_click) {
        p.view_double_click(pointer);
    } else {
        for (int i = 0; i < 2; ++i) {
            p.view_event(QEvent::MouseButtonPress, pointer);
            p.view_event(QEvent::MouseButtonRelease, pointer);
        }
    }
    const auto doors = p.records<DoorModel>();
    // The double click brings two releases but one door, while two separate clicks place two doors
    // on the very same spot.
    QCOMPARE(int(doors.size()), openings);
    for (const auto &door : doors) {
        QCOMPARE(QPointF(door->x, door->y), QPointF(200, 100));
        QCOMPARE(door->door_style, QStringLiteral("classic"));
        QCOMPARE(door->hinge_side, 1);
        QCOMPARE(door->swing_side, -1);
        QCOMPARE(door->color_hex, QStringLiteral("#808080"));
    }
    // Doors in the same place are still separate records and need ids of their own.
    if (openings == 2)
        QVERIFY(doors[0]->id != doors[1]->id);
}

// One plan unit stands for 2 cm, so the widths are halved: 80 cm gives 40 units and a stored 95 cm
// gives 47.5.
void TestPlanCreationTools::opening_widths_data()
{
    QTest::addColumn<QString>("tool_id");
    QTest::addColumn<double>("stored"); // centimetres; 0 for none stored
    QTest::addColumn<double>("width"); // plan units
    QTest::newRow("door: 80 cm") << "tool_door" << 0.0 << 40.0;
    QTest::newRow("window: 100 cm") << "tool_window" << 0.0 << 50.0;
    QTest::newRow("stored door") << "tool_door" << 95.0 << 47.5;
    QTest::newRow("stored window") << "tool_window" << 140.0 << 70.0;
}

void TestPlanCreationTools::opening_widths()
{
    QFETCH(QString, tool_id);
    QFETCH(double, stored);
    QFETCH(double, width);
    PlanToolsFixture p;
    const bool door = tool_id == QLatin1String("tool_door");
    // The fixture has built its window and tools by now, so a width stored here is expected to
    // reach a tool that already exists. Rows with 0 leave the setting alone and test the default.
    if (stored > 0)
        p.f.context.settings_manager->set(door ? QStringLiteral("preferences.defaults.door_width")
                                               : QStringLiteral("preferences.defaults.window_width"),
            stored);
    // A short wall: the width does not depend on it.
    p.add_wall(QPointF(0, 0), QPointF(40, 0), 8.0);
    auto *tool = p.tool<PlaceOpeningTool>(qPrintable(tool_id));
    p.mouse(tool, QEvent::MouseMove, QPointF(20, 5));
    const auto preview = std::dynamic_pointer_cast<OpeningModel>(plan_record_of_item(tool->preview_item()));
    QVERIFY(preview);
    // The stored window of 140 cm is 70 units wide, more than the 40 units of the wall, and is
    // still not cut down.
    QCOMPARE(preview->width, width);
    // A release alone is enough to place the opening; no press comes before it.
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(20, 5));
    // Without a preview the release searches the wall itself.
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(30, 5));
    // Asks for the common base so that an opening of the wrong kind is still collected, and then
    // fails on kind() below.
    const auto added = p.records<OpeningModel>();
    QCOMPARE(added.size(), std::size_t(2));
    for (const auto &opening : added) {
        QCOMPARE(opening->width, width);
        QCOMPARE(opening->kind(), door ? PlanKind::Door : PlanKind::Window);
    }
}

// A rebuild destroys the preview item behind the tool's back. The tool has to notice that and make
// a new one on the next move.
void TestPlanCreationTools::opening_preview_after_a_rebuild()
{
    PlanToolsFixture p;
    p.add_wall(QPointF(100, 100), QPointF(300, 100), 8.0);
    auto *tool = p.tool<PlaceOpeningTool>("tool_door");
    p.mouse(tool, QEvent::MouseMove, QPointF(150, 110));
    QVERIFY(tool->preview_item());

    p.rebuild_scene();
    // A stale pointer here would make the next move write to a destroyed item.
    QVERIFY(!tool->preview_item());
    // The rebuild brings the wall back; the next move shows a new preview on it.
    p.mouse(tool, QEvent::MouseMove, QPointF(160, 110));
    QVERIFY(tool->preview_item());
    QCOMPARE(tool->preview_item()->pos(), QPointF(160, 100));
    tool->deactivate();
    QVERIFY(!tool->preview_item());
    // The one item left is the wall. A preview that outlived deactivate() would count as well,
    // since it carries a record.
    QCOMPARE(p.plan_items_shown(), 1);
}

// Switches to the door tool from three others, in a fresh window each time, and checks that plain
// hovering shows the preview.
void TestPlanCreationTools::opening_preview_follows_hover_after_other_tools()
{
    for (const char *before : { "tool_wall", "tool_edit", "tool_room" }) {
        PlanToolsFixture p;
        p.add_wall(QPointF(100, 100), QPointF(300, 100), 8.0);
        p.activate(before);
        p.activate("tool_door");
        // Real moves without a button reach a widget only while it tracks the mouse. The event
        // sent below gets there either way, so the flag needs a check of its own.
        QVERIFY2(p.view->viewport()->hasMouseTracking(), before);
        p.view_event(QEvent::MouseMove, QPointF(200, 120));
        QGraphicsItem *preview = p.tool<PlaceOpeningTool>("tool_door")->preview_item();
        QVERIFY2(preview, before);
        QCOMPARE(preview->pos(), QPointF(200, 100));
    }
}

// Rows name what happens before the click, and furniture_size looks for the words in that text.
// Sizes are plan units of 2 cm, so 160 x 80 cm is expected as 80 x 40.
void TestPlanCreationTools::furniture_size_data()
{
    QTest::addColumn<QString>("before"); // what the user did before the click
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("nothing: the tool's size") << "" << QSizeF(50, 50);
    // The properties dock shows the door's page: the furniture panel was never shown for the tool.
    QTest::newRow("a door selected") << "door" << QSizeF(50, 50);
    QTest::newRow("160 x 80 cm set in the panel") << "panel" << QSizeF(80, 40);
    QTest::newRow("set in the panel, then a door selected") << "panel, door" << QSizeF(80, 40);
    // Each tool keeps its own size.
    QTest::newRow("set for the sink, then the kitchen sink") << "sink panel" << QSizeF(50, 50);
}

// "Évier Cuisine" from the palette, then a click on the plan: the symbol takes the tool's
// size, its default or the one the user set in the furniture panel for this tool, whatever
// is selected when the click comes and whatever the panel showed last.
void TestPlanCreationTools::furniture_size()
{
    QFETCH(QString, before);
    QFETCH(QSizeF, size);
    PlanToolsFixture p;
    PropertiesManager &m = *p.f.window->properties_manager;
    // Sets 160 x 80 cm through the furniture panel while the given tool is active. A failing
    // QCOMPARE leaves only this lambda, so the test goes on after it and is still reported as
    // failed.
    const auto set_in_panel = [&](const char *tool) {
        p.activate(tool);
        QCOMPARE(m.current_panel, static_cast<QWidget *>(m.furniture_panel));
        QCOMPARE(m.furniture_panel->width_spin->value(), 100.0); // 50 units, shown in centimetres
        m.furniture_panel->width_spin->setValue(160.0);
        m.furniture_panel->height_spin->setValue(80.0);
    };
    // "sink panel" also contains "panel", so the longer text has to be tested first; otherwise
    // that row would set the size of the kitchen sink.
    if (before.contains(QLatin1String("sink panel")))
        set_in_panel("tool_sink");
    else if (before.contains(QLatin1String("panel")))
        set_in_panel("tool_kitchen_sink");
    // Always done last before the click, so the tool starts from the same state whichever panel
    // steps came before.
    p.activate("tool_kitchen_sink");
    if (before.contains(QLatin1String("door"))) {
        auto door = std::make_shared<DoorModel>();
        door->id = new_record_id();
        door->x = 300;
        door->y = 300;
        // Added by a command, as a user's door would be, so it gets a scene item that can be
        // selected.
        p.tab->history_service->execute(std::make_unique<AddPlanItemCommand>(p.tab, door));
        find_plan_item(p.tab->plan_scene, door->id)->setSelected(true);
        // Confirms that the furniture panel has given way. The size used below can then not come
        // from whatever panel is showing.
        QCOMPARE(m.current_panel, static_cast<QWidget *>(m.door_panel));
    }
    auto *tool = p.tool<PlaceFurnitureTool>("tool_kitchen_sink");
    p.click(tool, QPointF(123, 457));
    const auto symbols = p.records<FurnitureModel>();
    QCOMPARE(symbols.size(), std::size_t(1));
    const FurnitureModel &symbol = *symbols.front();
    QCOMPARE(symbol.symbol_type, QStringLiteral("kitchen_sink"));
    // The click point is kept as it is: on the grid of 20 it would have become (120, 460).
    QCOMPARE(QPointF(symbol.x, symbol.y), QPointF(123, 457));
    QCOMPARE(QSizeF(symbol.width, symbol.height), size);
    QCOMPARE(symbol.angle, 0.0);
    QCOMPARE(symbol.color_hex, QStringLiteral("#C0C0C0"));
    QVERIFY(find_plan_item(p.tab->plan_scene, symbol.id));
    // Placing a symbol does not reset the size, so the next click would use it again.
    QCOMPARE(tool->symbol_size(), size);
}

// Sends the whole double-click series through the viewport: both of its releases reach the tool,
// but one symbol may result.
void TestPlanCreationTools::furniture_double_click_gives_one_symbol()
{
    PlanToolsFixture p;
    p.activate("tool_bathtub");
    auto *tool = p.tool<PlaceFurnitureTool>("tool_bathtub");
    QCOMPARE(tool->symbol_type, QStringLiteral("bathtub"));
    QCOMPARE(tool->symbol_size(), QSizeF(50, 50));
    p.view_double_click(QPointF(200, 200));
    QCOMPARE(p.records<FurnitureModel>().size(), std::size_t(1));
    // The double click's closing release is used up: the next click places again.
    p.view_event(QEvent::MouseButtonPress, QPointF(300, 200));
    p.view_event(QEvent::MouseButtonRelease, QPointF(300, 200));
    QCOMPARE(p.records<FurnitureModel>().size(), std::size_t(2));
    // New records go to the end, so back() is the symbol of the last click, and x = 300 shows that
    // it was placed there.
    QCOMPARE(p.records<FurnitureModel>().back()->x, 300.0);
}

// An answer without a value stands for a cancelled dialog, an empty string for one confirmed with
// no text. The two are told apart here, but neither may create a text.
void TestPlanCreationTools::plan_text_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("created");
    QTest::newRow("pre-filled text") << std::optional<QString>(QStringLiteral("Pièce")) << true;
    QTest::newRow("typed text") << std::optional<QString>(QStringLiteral("Cuisine")) << true;
    QTest::newRow("cancelled") << std::optional<QString>() << false;
    QTest::newRow("empty") << std::optional<QString>(QString()) << false;
}

void TestPlanCreationTools::plan_text()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, created);
    PlanToolsFixture p;
    auto *tool = p.tool<CreatePlanTextTool>("tool_plan_text");
    // Queued before any event, so that the dialog finds its answer as soon as the tool opens it.
    p.f.boxes.answer_text(answer);
    // Releasing the right button must not open the dialog. If it did, it would use up the answer
    // meant for the click below.
    p.mouse(tool, QEvent::MouseButtonRelease, QPointF(77, 88), Qt::RightButton);
    QVERIFY(p.f.boxes.text_requests().isEmpty());
    p.click(tool, QPointF(77, 88));

    // The question comes once whatever the answer is, so a refused text is not asked for again.
    QCOMPARE(p.f.boxes.text_requests().size(), 1);
    const TextInputRequest &asked = p.f.boxes.text_requests().first();
    QCOMPARE(asked.parent.data(), static_cast<QWidget *>(p.tab));
    QCOMPARE(asked.title, QStringLiteral("Ajouter du Texte au Plan"));
    // A no-break space comes before the colon in the label below, as French typography has it. An
    // ordinary space would make that comparison fail.
    QCOMPARE(asked.label, QStringLiteral("Texte\u00a0:"));
    QCOMPARE(asked.text, QStringLiteral("Pièce"));
    const auto texts = p.records<PlanTextModel>();
    QCOMPARE(texts.size(), std::size_t(created ? 1 : 0));
    if (!created)
        return;
    QCOMPARE(texts.front()->text, *answer);
    // Plan texts stay at the exact point of the click instead of snapping to the grid.
    QCOMPARE(QPointF(texts.front()->x, texts.front()->y), QPointF(77, 88));
    QCOMPARE(texts.front()->font_size, 20);
    QCOMPARE(texts.front()->color_hex, QStringLiteral("#000000"));
}

void TestPlanCreationTools::room_outline_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("finish"); // "return", "double", "right"
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<int>("vertices"); // 0: no room
    QTest::addColumn<bool>("warned");

    const auto room = std::optional<QString>(QStringLiteral("Pièce"));
    QTest::newRow("3 clicks and Return") << 3 << "return" << room << 3 << false;
    // Two corners are one short of the minimum of three, so the outline is dropped without a
    // question.
    QTest::newRow("2 clicks and Return") << 2 << "return" << room << 0 << false;
    // The double click lands on the fourth corner, which counts once: 3 + 1 = 4 vertices, although
    // the series holds a press and a double-click event at the same point.
    QTest::newRow("3 clicks and a double click") << 3 << "double" << room << 4 << false;
    // The right press ends the outline and adds no vertex of its own, so three remain.
    QTest::newRow("3 clicks and a right press") << 3 << "right" << room << 3 << false;
    // 255 characters is the longest name accepted; the next row has one more and gets a warning
    // instead of a room.
    QTest::newRow("name of 255") << 3 << "return" << std::optional<QString>(QString(255, QLatin1Char('a'))) << 3
                                 << false;
    QTest::newRow("name of 256") << 3 << "return" << std::optional<QString>(QString(256, QLatin1Char('a'))) << 0
                                 << true;
    QTest::newRow("name cancelled") << 3 << "return" << std::optional<QString>() << 0 << false;
    QTest::newRow("empty name") << 3 << "return" << std::optional<QString>(QString()) << 0 << false;
}

// Draws an outline through the viewport, ends it in one of three ways and follows the name
// question to its result: a room, a warning or nothing.
void TestPlanCreationTools::room_outline()
{
    QFETCH(int, clicks);
    QFETCH(QString, finish);
    QFETCH(std::optional<QString>, name);
    QFETCH(int, vertices);
    QFETCH(bool, warned);

    PlanToolsFixture p;
    p.activate("tool_room");
    auto *tool = p.tool<CreateRoomTool>("tool_room");
    QCOMPARE(p.status(), QStringLiteral("Cliquez pour placer le premier point. Clic droit ou Entrée pour terminer."));
    QVERIFY(p.view->viewport()->hasMouseTracking());
    p.f.boxes.answer_text(name);
    // The toast manager is a single instance for the whole process, so toasts of earlier rows may
    // still be there. The test compares the difference, not the total.
    const int toasts_before = int(ToastManager::get_instance().toasts().size());

    const QList<QPointF> corners { QPointF(0, 0), QPointF(200, 0), QPointF(200, 100), QPointF(0, 100) };
    // Corners follow one another around a rectangle; the fourth is reserved for the double-click
    // row.
    for (int i = 0; i < clicks; ++i) {
        p.view_event(QEvent::MouseButtonPress, corners[i]);
        p.view_event(QEvent::MouseButtonRelease, corners[i]);
    }
    QCOMPARE(p.status(), QStringLiteral("Cliquez pour ajouter un point. Clic droit ou Entrée pour terminer."));
    QVERIFY(tool->has_drawing_in_progress());
    // The pointer hovers without a button: the rubber point follows it, on the grid.
    p.view_event(QEvent::MouseMove, QPointF(53, 149));
    QCOMPARE(tool->points().last(), QPointF(60, 140));
    QVERIFY(tool->preview_item());
    if (finish == QLatin1String("return"))
        p.key(tool, Qt::Key_Return);
    else if (finish == QLatin1String("double"))
        p.view_double_click(corners[3]);
    else
        p.mouse(tool, QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton);

    const auto rooms = p.records<RoomModel>();
    QCOMPARE(int(rooms.size()), vertices > 0 ? 1 : 0);
    // The question comes only with enough vertices.
    QCOMPARE(p.f.boxes.text_requests().size(), clicks >= 3 ? 1 : 0);
    if (clicks >= 3) {
        const TextInputRequest &asked = p.f.boxes.text_requests().first();
        QCOMPARE(asked.parent.data(), static_cast<QWidget *>(p.tab));
        QCOMPARE(asked.title, QStringLiteral("Nom de la Pièce"));
        QCOMPARE(asked.label, QStringLiteral("Nom\u00a0:"));
        QCOMPARE(asked.text, QStringLiteral("Pièce"));
    }
    const QList<ToastNotification *> toasts = ToastManager::get_instance().toasts();
    // A cancelled or empty name ends quietly; of the rows without a room, the one with the
    // overlong name is the one that warns.
    QCOMPARE(int(toasts.size()) - toasts_before, warned ? 1 : 0);
    if (warned) {
        QCOMPARE(toasts.last()->notification_type(), QStringLiteral("warning"));
        QCOMPARE(toasts.last()->message(), QStringLiteral("Le nom est trop long (maximum 255 caractères)"));
    }
    // Finished or not, the outline is gone and the tool waits for a new one.
    QVERIFY(tool->points().isEmpty());
    QVERIFY(!tool->preview_item());
    // Ending an outline does not change the tool, so another room can be started at once.
    QCOMPARE(p.tab->tool_manager->get_active_tool(), static_cast<BaseTool *>(tool));
    if (vertices == 0)
        return;
    const RoomModel &made = *rooms.front();
    QCOMPARE(made.name, *name);
    QCOMPARE(made.color_hex, QStringLiteral("#2ECC71"));
    // The rubber point at (60, 140) must not become a vertex, so the room has just the corners
    // that were clicked, in click order.
    QCOMPARE(int(made.points.size()), vertices);
    for (int i = 0; i < vertices; ++i)
        QCOMPARE(made.points[i], corners[i]);
    QVERIFY(find_plan_item(p.tab->plan_scene, made.id));
}

// Escape drops an outline without asking for a name, and the next one must start with no points
// left over from it.
void TestPlanCreationTools::room_escape_then_new_outline()
{
    PlanToolsFixture p;
    p.activate("tool_room");
    auto *tool = p.tool<CreateRoomTool>("tool_room");
    for (const QPointF &corner : { QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100) })
        p.click(tool, corner);
    // Four corners and the rubber point that follows the pointer.
    QCOMPARE(tool->points().size(), 5);
    QGraphicsItem *outline = tool->preview_item();
    p.key(tool, Qt::Key_Escape);
    QVERIFY(tool->points().isEmpty());
    // Looks for the address alone, as the outline item may already be destroyed.
    QVERIFY(!p.tab->plan_scene->items().contains(outline));
    QVERIFY(p.f.boxes.text_requests().isEmpty());

    p.f.boxes.answer_text(QStringLiteral("Salon"));
    for (const QPointF &corner : { QPointF(300, 300), QPointF(400, 300), QPointF(360, 400) })
        p.click(tool, corner);
    QCOMPARE(tool->points().first(), QPointF(300, 300));
    // Key_Enter is the key of the numeric pad; it has to end the outline as Key_Return does in the
    // other tests.
    p.key(tool, Qt::Key_Enter);
    const auto rooms = p.records<RoomModel>();
    QCOMPARE(rooms.size(), std::size_t(1));
    // All three corners lie on the grid already, so they come back unchanged.
    QCOMPARE(rooms.front()->points, (PointList { QPointF(300, 300), QPointF(400, 300), QPointF(360, 400) }));
    QCOMPARE(rooms.front()->name, QStringLiteral("Salon"));
}

void TestPlanCreationTools::room_outline_survives_a_rebuild()
{
    PlanToolsFixture p;
    p.activate("tool_room");
    auto *tool = p.tool<CreateRoomTool>("tool_room");
    QCOMPARE(p.tab->tool_manager->get_active_tool(), tool);
    const PointList corners { QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100) };
    for (const QPointF &corner : corners)
        p.click(tool, corner);
    p.rebuild_scene();
    // The four points and the rubber point stay, the outline is drawn again on the new scene
    // and the hint still asks for the next point.
    QCOMPARE(tool->points().size(), 5);
    // The last entry is the rubber point, so it is left out when comparing with the clicked
    // corners.
    QCOMPARE(PointList(tool->points().cbegin(), tool->points().cend() - 1), corners);
    QVERIFY(tool->preview_item());
    QCOMPARE(tool->preview_item()->scene(), p.tab->plan_scene);
    QCOMPARE(p.status(), BasePolygonTool::DEFAULT_STATUS.further_points);
    p.mouse(tool, QEvent::MouseMove, QPointF(60, 160));
    // The move shifts the rubber point of the kept outline, which shows that the tool is still
    // drawing after the rebuild.
    QCOMPARE(tool->points().last(), QPointF(60, 160));

    p.f.boxes.answer_text(QStringLiteral("Bureau"));
    p.key(tool, Qt::Key_Return);
    const auto rooms = p.records<RoomModel>();
    QCOMPARE(rooms.size(), std::size_t(1));
    // The rubber point moved to (60, 160) is dropped at the end, leaving the four corners placed
    // before the rebuild.
    QCOMPARE(rooms.front()->points, corners);
}

// A rebuild while the other tab shows must not wake the plan tool, which would write its hint over
// the status bar of a tab that is not its own.
void TestPlanCreationTools::rebuild_on_the_annotation_tab_leaves_the_plan_tool_asleep()
{
    PlanToolsFixture p;
    p.activate("tool_wall");
    QCOMPARE(p.status(), QString::fromUtf8(CreateWallTool::FIRST_POINT_STATUS));
    // Index 1 is the annotation tab and index 0 the plan. Leaving the plan puts its tool to sleep
    // and clears the hint.
    p.f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(p.status().isEmpty());
    // A project loaded while the annotation tab shows rebuilds the plan scene.
    emit p.f.signals_.project_loaded(QStringLiteral("x.qvproj"), ImageSource());
    QVERIFY2(p.status().isEmpty(), qPrintable(p.status()));
    auto *wall_tool = p.tool<CreateWallTool>("tool_wall");
    // A preview line made now would belong to a tool that is not in use.
    QVERIFY(!wall_tool->preview_line.get());
    // Back on the plan the tool wakes up.
    p.f.window->tab_bar->setCurrentIndex(0);
    QCOMPARE(p.status(), QString::fromUtf8(CreateWallTool::FIRST_POINT_STATUS));
    // The wall tool has its preview line as soon as it is active, before the first point is
    // placed.
    QVERIFY(wall_tool->preview_line.get());
}

void TestPlanCreationTools::history_step_drops_an_open_outline_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("redo");
    QTest::newRow("undo, Oui") << "Oui" << false;
    QTest::newRow("undo, Non") << "Non" << false;
    QTest::newRow("redo, Oui") << "Oui" << true;
    QTest::newRow("redo, Non") << "Non" << true;
}

// Ctrl+Z (or Ctrl+Y) with a room outline open, the step belonging to the annotation tab: the
// outline is dropped once the user agrees, so leaving the plan tab asks for no name, adds no
// room and leaves the other side of the history as it was.
void TestPlanCreationTools::history_step_drops_an_open_outline()
{
    QFETCH(QString, answer);
    QFETCH(bool, redo);
    PlanToolsFixture p;
    MainWindow &window = *p.f.window;
    UnifiedHistoryManager &history = *p.f.context.unified_history_manager;
    int counter = 0;
    // Two steps on the annotation side bring the counter to 2; each step adds 1 when done and
    // takes 1 away when undone.
    p.f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(counter));
    p.f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(counter));
    // For the redo rows, one step is taken back: the counter stands at 1, with one step left to
    // undo and one to redo.
    if (redo)
        history.undo();
    // The outline has to be opened on the plan while the pending step belongs to the annotations,
    // so the plan tab is chosen explicitly.
    window.tab_bar->setCurrentIndex(0);
    p.activate("tool_room");
    auto *tool = p.tool<CreateRoomTool>("tool_room");
    for (const QPointF &corner : { QPointF(0, 0), QPointF(100, 0), QPointF(100, 100) })
        p.click(tool, corner);
    const int count_before = counter;

    p.f.boxes.answer(answer);
    // Calls the window's own undo and redo, since the question about the open drawing comes on
    // that path; the manager's undo() above is used just to set the scene.
    redo ? window.unified_redo() : window.unified_undo();

    QCOMPARE(p.f.boxes.requests().size(), 1);
    QCOMPARE(p.f.boxes.requests().first().title, QString::fromUtf8(PlanToolManager::ABANDON_TITLE));
    QVERIFY(p.f.boxes.text_requests().isEmpty());
    QVERIFY(p.records<RoomModel>().empty());
    if (answer == QLatin1String("Non")) {
        // Nothing happens: the outline goes on, the plan shows.
        QCOMPARE(counter, count_before);
        // Three corners and the rubber point, as before the question.
        QCOMPARE(tool->points().size(), 4);
        QCOMPARE(window.tab_bar->currentIndex(), 0);
        return;
    }
    QCOMPARE(counter, count_before + (redo ? 1 : -1));
    // The window switches to the tab that the step belongs to.
    QCOMPARE(window.tab_bar->currentIndex(), 1);
    QVERIFY(tool->points().isEmpty());
    // No entry was added: the step just taken can be taken back.
    QCOMPARE(history.undo_count(), redo ? 2 : 1);
    QCOMPARE(history.redo_count(), redo ? 0 : 1);
    redo ? window.unified_undo() : window.unified_redo();
    QCOMPARE(counter, count_before);
    QCOMPARE(p.f.boxes.requests().size(), 1); // no drawing any more: no question
}

// The mirror case: the step belongs to the plan and the open outline is a zone on the annotation
// tab, so the undo goes from tab 1 to tab 0.
void TestPlanCreationTools::history_step_drops_an_open_zone_outline()
{
    PlanToolsFixture p;
    MainWindow &window = *p.f.window;
    int counter = 0;
    p.f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(counter));
    window.tab_bar->setCurrentIndex(1);
    // Uses the annotation side's tool manager from the context, not the plan tab's.
    p.f.context.tool_manager->activate_tool(QStringLiteral("tool_zone"));
    auto *zone_tool = dynamic_cast<BasePolygonTool *>(p.f.context.tool_manager->get_active_tool());
    QVERIFY(zone_tool);
    // Presses alone place the corners. The fixture resets the transform of the plan view but not
    // of this canvas, so the test relies on the number of points and not on their coordinates.
    for (const QPointF &corner : { QPointF(10, 10), QPointF(60, 10), QPointF(60, 60) }) {
        const QPointF pos(window.canvas_view->mapFromScene(corner));
        QMouseEvent press(QEvent::MouseButtonPress, pos, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        zone_tool->on_press(&press);
    }
    QCOMPARE(zone_tool->points().size(), 4);
    const std::size_t annotations = p.f.pm.annotations().size();

    p.f.boxes.answer(QStringLiteral("Oui"));
    window.unified_undo();
    // The one plan step, which had raised the counter to 1, is undone.
    QCOMPARE(counter, 0);
    QCOMPARE(window.tab_bar->currentIndex(), 0);
    QVERIFY(p.f.boxes.text_requests().isEmpty());
    // Dropping the outline must not leave a half-drawn zone among the annotations.
    QCOMPARE(p.f.pm.annotations().size(), annotations);
    QVERIFY(p.f.context.unified_history_manager->can_redo());
}

// Choosing another tool with an outline open asks once whether to abandon it. After "Oui" the
// switch goes through without a name question or a room.
void TestPlanCreationTools::room_abandoned_on_tool_change()
{
    PlanToolsFixture p;
    p.activate("tool_room");
    auto *tool = p.tool<CreateRoomTool>("tool_room");
    for (const QPointF &corner : { QPointF(0, 0), QPointF(100, 0), QPointF(100, 100) })
        p.click(tool, corner);
    p.f.boxes.answer(QStringLiteral("Oui"));
    p.activate("tool_stairs");

    QCOMPARE(p.f.boxes.requests().size(), 1);
    QCOMPARE(p.f.boxes.requests().first().title, QString::fromUtf8(PlanToolManager::ABANDON_TITLE));
    QCOMPARE(p.tab->tool_manager->get_active_tool_id(), std::optional<QString>(QStringLiteral("tool_stairs")));
    QVERIFY(tool->points().isEmpty());
    QVERIFY(!tool->preview_item());
    QVERIFY(p.f.boxes.text_requests().isEmpty());
    QVERIFY(p.records<RoomModel>().empty());
}

// Checks which classes and settings stand behind the palette ids that the other tests use by name.
void TestPlanCreationTools::palette_tools_are_the_creation_tools()
{
    PlanToolsFixture p;
    PlanToolManager &manager = *p.tab->tool_manager;
    // Compares addresses: the tool has to refer to the very schema object that its model returns.
    QCOMPARE(p.tool<CreateLineBasedTool>("tool_stairs")->model_class(), &StairsModel::record_schema());
    QCOMPARE(p.tool<CreateLineBasedTool>("tool_dimension")->model_class(), &DimensionLineModel::record_schema());
    QCOMPARE(p.tool<PlaceOpeningTool>("tool_door")->opening_model_class(), &DoorModel::record_schema());
    QCOMPARE(p.tool<PlaceOpeningTool>("tool_window")->opening_model_class(), &WindowModel::record_schema());
    for (const char *id : { "tool_toilet", "tool_sink", "tool_bathtub", "tool_shower", "tool_kitchen_sink" }) {
        auto *furniture = p.tool<PlaceFurnitureTool>(id);
        const FurnitureToolDefaults defaults = *manager.furniture_defaults(QString::fromLatin1(id));
        QCOMPARE(furniture->symbol_type, defaults.symbol_type);
        QCOMPARE(furniture->default_width, defaults.default_width);
        QCOMPARE(furniture->default_height, defaults.default_height);
        // No size has been set in a panel here, so the tool's size must equal the defaults given
        // for its id.
        QCOMPARE(furniture->symbol_size(), QSizeF(defaults.default_width, defaults.default_height));
    }
    QVERIFY(p.tool<CreatePlanTextTool>("tool_plan_text"));
    QCOMPARE(p.tool<CreateRoomTool>("tool_room")->model_class(), &RoomModel::record_schema());
    // The rows of room_outline rest on this minimum: two clicks give no question, three do.
    QCOMPARE(p.tool<CreateRoomTool>("tool_room")->min_vertices(), 3);
}

// A class with Q_OBJECT that is defined in a .cpp needs its moc output included at the end, as
// below. Without it the class has no meta-object and its test slots cannot be found or linked.
QUORVIN_TEST_MAIN(TestPlanCreationTools)
#include "test_plan_creation_tools.moc"
