/*
 * Drives the plan's wall tool inside a real window and checks where wall ends land, which walls a
 * chain of clicks adds, and what the drawing aids, label and status bar show. WallFixture turns
 * scene points into viewport mouse events, and its run() plays short scripts of such steps.
 * Snapping is mostly tested by calling the tool directly, the rest through events. Results are
 * read from the project's records, the scene's items and the undo history, which must agree with
 * each other. Lengths are in plan units, 50 to a metre, on a grid of 20.
 */
#include "editor/canvas_view.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_wall_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/plan_wall_tool.h"
#include "plan/tools/wall_feedback_label.h"
#include "plan/tools/wall_snapping.h"
#include "project/plan_models.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace {

using Segments = QList<QLineF>;

// Bit flags kept as an int in the test table: both guides together are 3, and each is tested with
// &.
enum Guides { NO_GUIDE = 0, VERTICAL = 1, HORIZONTAL = 2 };

// Compares each axis by itself and includes the tolerance, so a tolerance of 0 asks for identical
// coordinates. QPointF's own == is fuzzy and could not ask for that.
bool same_point(const QPointF &a, const QPointF &b, double tolerance)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Seventeen significant digits tell any two doubles apart, so a failure message shows even a
// difference in the last bit.
QString text_of(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

// Scene y grows downwards, so positive angles point down: 100 units at 45 degrees from (1000,
// 1000) end near (1070.7, 1070.7). The tool's label counts the other way and calls that direction
// 315 degrees.
QPointF at_angle(const QPointF &start, double length, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return start + QPointF(std::cos(radians), std::sin(radians)) * length;
}

// The window's plan tab with its own wall tool active, its view at a chosen zoom.
struct WallFixture
{
    WallFixture()
    {
        view->resize(800, 600);
        tab->tool_manager->activate_tool(QStringLiteral("tool_wall"));
        // The tab's manager owns the tool; this pointer only borrows it and is null if the active
        // tool has another type.
        tool = dynamic_cast<CreateWallTool *>(tab->tool_manager->get_active_tool());
    }

    // Replaces the view's transform instead of multiplying it, so the zoom is absolute: 2.0 means
    // 200 % whatever was set before.
    void set_zoom(double zoom) { view->setTransform(QTransform::fromScale(zoom, zoom)); }

    // A wall in the scene only, as the rebuild would show a project's wall.
    void put_wall(const QLineF &line)
    {
        // The record never enters the project or the history, so project_walls() does not list it
        // and undo does not remove it, yet the tool can still snap to its ends.
        auto record = std::make_shared<WallModel>();
        record->id = new_record_id();
        record->p1 = line.p1();
        record->p2 = line.p2();
        tab->plan_scene->addItem(create_plan_item(record));
    }

    // The scene point is rounded to a whole viewport pixel, so fractions survive only as far as
    // the zoom allows. button is the one that caused the event, and held lists those down after
    // it: none for a release.
    void send(QEvent::Type type, Qt::MouseButton button, const QPointF &scene_point, Qt::MouseButtons held)
    {
        const QPoint pos = view->mapFromScene(scene_point);
        QMouseEvent event(
            type, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(const QPointF &p, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, button, p, button);
        send(QEvent::MouseButtonRelease, button, p, Qt::NoButton);
    }
    // Follows Qt's own order of press, release, double click, release. The tool therefore sees an
    // ordinary click at the point before the double click arrives.
    void double_click(const QPointF &p)
    {
        click(p);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton, p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, p, Qt::NoButton);
    }
    // Sent straight to the viewport, so it arrives whether or not mouse tracking is on.
    void move(const QPointF &p) { send(QEvent::MouseMove, Qt::NoButton, p, Qt::NoButton); }
    // Goes to the tool directly, without the view or keyboard focus, and expects the tool not to
    // ignore the key.
    void escape()
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        tool->on_key_press(&key);
        QVERIFY(key.isAccepted());
    }

    // Runs "c x,y" (click), "d x,y" (double click), "m x,y" (move), "r x,y" (right click), "e" (Escape).
    void run(const QString &script)
    {
        // Steps are separated by spaces: "c107.5,100" gives the action 'c' and the point (107.5,
        // 100), while "e" has no coordinates and leaves the point at its default.
        for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
            const QChar action = step.front();
            QPointF p;
            if (step.size() > 1) {
                const QStringList xy = step.mid(1).split(u',');
                p = QPointF(xy[0].toDouble(), xy[1].toDouble());
            }
            switch (action.toLatin1()) {
            case 'c':
                click(p);
                break;
            case 'd':
                double_click(p);
                break;
            case 'm':
                move(p);
                break;
            case 'r':
                click(p, Qt::RightButton);
                break;
            case 'e':
                escape();
                break;
            default:
                // QFAIL marks the test as failed but returns only from run(); the calling test
                // goes on with its next line.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }

    // Keeps the order of the project's records and the direction from p1 to p2, so comparing with
    // an expected list also checks the order in which walls were added and which way each was
    // drawn.
    Segments project_walls() const
    {
        Segments walls;
        for (const auto &record : tab->project_items()) {
            if (const auto *wall = dynamic_cast<const WallModel *>(record.get()))
                walls << QLineF(wall->p1, wall->p2);
        }
        return walls;
    }
    // Counts the wall items in the scene, including those from put_wall(), which are in no project
    // record.
    int wall_items() const
    {
        int count = 0;
        for (QGraphicsItem *item : tab->plan_scene->items())
            count += dynamic_cast<WallItem *>(item) != nullptr;
        return count;
    }
    QString status() const { return f.window->statusBar()->currentMessage(); }

    // Must stay the first member: tab and view are initialised from its window, in order of
    // declaration, before the constructor body uses them.
    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    InteractiveGraphicsView *view = tab->plan_view;
    CreateWallTool *tool = nullptr;
};

} // namespace

// The first tests cover the snapping rules, the next ones chains of walls and their records, then
// the aids and the label, and the last ones the window with its palette.
class TestPlanWallTool : public QObject
{
    Q_OBJECT

private slots:
    void snapping_rules_data();
    void snapping_rules();
    void grid_and_direction_rounding_data();
    void grid_and_direction_rounding();
    void endpoints_come_topmost_first();
    void walls_on_the_grid_match_dimension_lines();
    void chains_data();
    void chains();
    void plan_full_refuses_the_wall_and_the_chain_goes_on();
    void walls_take_the_preferred_thickness_data();
    void walls_take_the_preferred_thickness();
    void label_reads_length_and_direction_data();
    void label_reads_length_and_direction();
    void aids_and_status_follow_the_chain();
    void aids_outlive_nothing_after_a_rebuild();
    void abandon_question_data();
    void abandon_question();
    void room_drawn_in_the_window_looks_right();
};

void TestPlanWallTool::snapping_rules_data()
{
    // A row whose start equals its pointer stands for the first click of a chain, where no
    // direction exists yet. The marker column expects the endpoint marker, and guides holds the
    // Guides flags.
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<int>("guides");

    // One wall from (200, 200) to (400, 200) stands in the plan for every row.
    const QPointF far_start(1000, 1000);
    // 33 is 1.65 grid steps and 47 is 2.35, so both round to 2 steps, which is 40.
    QTest::newRow("first click goes to the grid")
        << QPointF(33, 47) << QPointF(33, 47) << 1.0 << QPointF(40, 40) << true << false << int(NO_GUIDE);
    // The distances in these row names are across plus down: 4 + 2 = 6 pixels at 100 %. In the
    // next row (2 + 1) units at 200 % make 6 pixels again, so the reach is measured on the screen
    // and not in the plan.
    QTest::newRow("6 px from an end, 100 %")
        << QPointF(204, 202) << far_start << 1.0 << QPointF(200, 200) << true << true << int(NO_GUIDE);
    QTest::newRow("6 px from an end, 200 %")
        << QPointF(202, 201) << far_start << 2.0 << QPointF(200, 200) << true << true << int(NO_GUIDE);
    // At 200 % the same 6 plan units are 12 pixels: no endpoint, both axes line up instead.
    QTest::newRow("6 units from an end, 200 %, aligned")
        << QPointF(204, 202) << far_start << 2.0 << QPointF(200, 200) << true << false << int(VERTICAL | HORIZONTAL);
    // 5 + 5 = 10 pixels is too far for the endpoint, but each axis alone is only 5 pixels off, so
    // both line up and lead to the same point without the marker.
    QTest::newRow("10 px from an end is no endpoint")
        << QPointF(205, 205) << far_start << 1.0 << QPointF(200, 200) << true << false << int(VERTICAL | HORIZONTAL);
    // The coordinate no end lines up with goes to the grid.
    QTest::newRow("7 px off in x only, 100 %")
        << QPointF(207, 333.3) << far_start << 1.0 << QPointF(200, 340) << true << false << int(VERTICAL);
    // x is 3.5 units, or 7 pixels, from the end at 400 and lines up with it. 512.7 is about 25.6
    // grid steps and goes to 26, which is 520.
    QTest::newRow("7 px off in x only, 200 %")
        << QPointF(403.5, 512.7) << far_start << 2.0 << QPointF(400, 520) << true << false << int(VERTICAL);
    // Lined up, y would stay 345; the grid takes both (210 is a tie: 200).
    QTest::newRow("10 px off in x is no alignment")
        << QPointF(210, 345) << QPointF(210, 345) << 1.0 << QPointF(200, 340) << true << false << int(NO_GUIDE);
    // Along a diagonal the end is the grid point as many steps across as down nearest the
    // pointer's distance: 100 units are 70.7 across, 4 steps; 90 units 63.6, 3 steps.
    QTest::newRow("100 units at 40 degrees go to 45, 4 steps across")
        << at_angle(far_start, 100, 40) << far_start << 1.0 << QPointF(1080, 1080) << true << false << int(NO_GUIDE);
    QTest::newRow("90 units at 50 degrees go to 45, 3 steps across")
        << at_angle(far_start, 90, 50) << far_start << 1.0 << QPointF(1060, 1060) << true << false << int(NO_GUIDE);
    // Negative angles point up in the scene. The pointer is 5 degrees from the diagonal, and 4
    // steps of 20 up and to the left give 920 on both axes.
    QTest::newRow("100 units at -130 degrees go to -135")
        << at_angle(far_start, 100, -130) << far_start << 1.0 << QPointF(920, 920) << true << false << int(NO_GUIDE);
    QTest::newRow("100 units at -50 degrees go to -45")
        << at_angle(far_start, 100, -50) << far_start << 1.0 << QPointF(1080, 920) << true << false << int(NO_GUIDE);
    // Just longer than a grid step, the diagonal is one step across.
    QTest::newRow("21 units at 45 degrees: one step across")
        << at_angle(far_start, 21, 45) << far_start << 1.0 << QPointF(1020, 1020) << true << false << int(NO_GUIDE);
    // No diagonal from (1003.5, 1001.3) meets a grid point: the grid takes the pointer.
    QTest::newRow("from a start off the grid, a diagonal goes to the grid")
        << at_angle(QPointF(1003.5, 1001.3), 100, 45) << QPointF(1003.5, 1001.3) << 1.0 << QPointF(1080, 1080) << true
        << false << int(NO_GUIDE);
    // 30 degrees is too far from both 0 and 45 for the direction rule, so each coordinate is
    // rounded alone: 1086.6 goes to 1080, and 1050, a tie of 52.5 steps, to the even step at 1040.
    QTest::newRow("100 units at 30 degrees go to the grid")
        << at_angle(far_start, 100, 30) << far_start << 1.0 << QPointF(1080, 1040) << true << false << int(NO_GUIDE);
    // Along an axis the end goes to the grid: 295 units (5.90 m) to the right make 6.00 m.
    QTest::newRow("a straight wall stays exactly straight")
        << QPointF(1100, 1004) << far_start << 1.0 << QPointF(1100, 1000) << true << false << int(NO_GUIDE);
    // 13 units over a length of 295 is about 2.5 degrees, close enough to the axis: y stays at the
    // start's 1000 and 1295 is rounded to 1300.
    QTest::newRow("a closing wall 13 px off ends on the grid")
        << QPointF(1295, 1013) << far_start << 1.0 << QPointF(1300, 1000) << true << false << int(NO_GUIDE);
    // The wall runs straight down, so x stays at the start's 1003.5 although that is off the grid.
    // Only y is rounded: 1147 is 57.35 steps, which gives 1140.
    QTest::newRow("from a start off the grid, along an axis")
        << QPointF(1003, 1147) << QPointF(1003.5, 1001.3) << 1.0 << QPointF(1003.5, 1140) << true << false
        << int(NO_GUIDE);
    // The direction would keep the length 19.904 at 0 degrees.
    QTest::newRow("under 20 units is too short for a direction")
        << QPointF(1019.9, 1000.4) << far_start << 1.0 << QPointF(1020, 1000) << true << false << int(NO_GUIDE);
}

void TestPlanWallTool::snapping_rules()
{
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, start);
    QFETCH(double, zoom);
    QFETCH(QPointF, expected);
    QFETCH(bool, exact);
    QFETCH(bool, marker);
    QFETCH(int, guides);

    WallFixture w;
    w.put_wall(QLineF(200, 200, 400, 200));
    w.set_zoom(zoom);
    // The direct call keeps fractions such as 333.3 that a mouse event would lose to pixel
    // rounding. It also updates the marker and the guides, which are checked next.
    const QPointF snapped = w.tool->get_snapped_pos(pointer, start);

    // An exact row allows no rounding error at all; otherwise a billionth of a unit would be
    // accepted.
    QVERIFY2(same_point(snapped, expected, exact ? 0.0 : 1e-9), qPrintable(text_of(snapped)));
    if (QTest::currentDataTag() == QByteArray("a straight wall stays exactly straight"))
        QCOMPARE(snapped.y(), 1000.0);
    QCOMPARE(w.tool->snap_indicator.get()->isVisible(), marker);
    if (marker)
        QCOMPARE(w.tool->snap_indicator.get()->pos(), expected);
    // Index 0 is the vertical guide and index 1 the horizontal one. Each runs from -10000 to 10000
    // through the coordinate that was lined up.
    QGraphicsLineItem *vertical = w.tool->guide_lines[0].get();
    QGraphicsLineItem *horizontal = w.tool->guide_lines[1].get();
    QCOMPARE(vertical->isVisible(), bool(guides & VERTICAL));
    QCOMPARE(horizontal->isVisible(), bool(guides & HORIZONTAL));
    if (guides & VERTICAL)
        QCOMPARE(vertical->line(), QLineF(expected.x(), -10000, expected.x(), 10000));
    if (guides & HORIZONTAL)
        QCOMPARE(horizontal->line(), QLineF(-10000, expected.y(), 10000, expected.y()));
}

void TestPlanWallTool::grid_and_direction_rounding_data()
{
    // Ties go to the even number of steps: 30 is 1.5 steps and becomes 2 (40), while 50 is 2.5
    // steps and also becomes 2 (40). 29.99 is just under the tie and goes down to 20.
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("on_grid");
    QTest::newRow("10") << 10.0 << 0.0;
    QTest::newRow("30") << 30.0 << 40.0;
    QTest::newRow("50") << 50.0 << 40.0;
    QTest::newRow("70") << 70.0 << 80.0;
    QTest::newRow("-10") << -10.0 << 0.0;
    QTest::newRow("-30") << -30.0 << -40.0;
    QTest::newRow("29.99") << 29.99 << 20.0;
}

void TestPlanWallTool::grid_and_direction_rounding()
{
    QFETCH(double, value);
    QFETCH(double, on_grid);
    // One value serves both coordinates, so x and y are seen to follow the same rule.
    QCOMPARE(snap_to_grid(QPointF(value, value), 20.0), QPointF(on_grid, on_grid));
    // Ties of the direction rule go to the even multiple of 45 too: 22.5 degrees is 0.5 steps.
    QCOMPARE(round_half_even(0.5), 0.0);
    QCOMPARE(round_half_even(-2.5), -2.0);
}

void TestPlanWallTool::endpoints_come_topmost_first()
{
    WallFixture w;
    w.put_wall(QLineF(0, 0, 100, 0));
    w.put_wall(QLineF(100, 0, 100, 100));
    // The wall added last is on top and comes first, each wall giving p1 before p2. The shared
    // corner (100, 0) is listed twice; duplicates are not removed.
    const QList<QPointF> expected { QPointF(100, 0), QPointF(100, 100), QPointF(0, 0), QPointF(100, 0) };
    QCOMPARE(w.tool->_get_existing_endpoints(), expected);
}

// A room drawn with a careless hand, then a chain that turns by 45 degrees again and again:
// every end lies on the grid whatever the directions before it, the label read while drawing
// each wall gives its length, and a dimension line dragged over each wall, as carelessly, reads
// exactly that length.
void TestPlanWallTool::walls_on_the_grid_match_dimension_lines()
{
    WallFixture w;
    // The last click, at (99, 103), is within reach of the first corner and closes the room
    // exactly at (100, 100). Escape then ends the chain so that the next one starts fresh.
    w.run("c101,99 c347,104 c352,279 c96,283 c99,103 e");
    const QList<QPointF> chain_clicks { QPointF(500, 500), QPointF(566, 563), QPointF(700, 575), QPointF(771, 486),
        QPointF(784, 380), QPointF(690, 455), QPointF(622, 462) };
    QStringList read_while_drawing;
    w.click(chain_clicks.first());
    // Starts at 1 because the first click only sets the start. The move comes before the click, so
    // the label is read while the wall that this click adds is still a preview.
    for (qsizetype i = 1; i < chain_clicks.size(); ++i) {
        w.move(chain_clicks[i]);
        read_while_drawing << w.tool->feedback_text.get()->label_text().section(QStringLiteral(" | "), 0, 0);
        w.click(chain_clicks[i]);
    }
    w.escape();

    const Segments walls = w.project_walls();
    const Segments room { QLineF(100, 100, 340, 100), QLineF(340, 100, 340, 280), QLineF(340, 280, 100, 280),
        QLineF(100, 280, 100, 100) };
    // Down-right, right, up-right, up, down-left, left: the ends of the diagonals stay on the
    // grid, so the walls after them do too.
    const Segments chain { QLineF(500, 500, 560, 560), QLineF(560, 560, 700, 560), QLineF(700, 560, 780, 480),
        QLineF(780, 480, 780, 380), QLineF(780, 380, 700, 460), QLineF(700, 460, 620, 460) };
    // Project records follow the order of drawing, so the four room walls come before the six of
    // the chain.
    QCOMPARE(walls, room + chain);
    for (const QLineF &wall : walls) {
        for (const QPointF &end : { wall.p1(), wall.p2() }) {
            QVERIFY2(std::fmod(end.x(), 20.0) == 0.0 && std::fmod(end.y(), 20.0) == 0.0, qPrintable(text_of(end)));
        }
    }

    w.tab->tool_manager->activate_tool(QStringLiteral("tool_dimension"));
    // Both offsets are under half a grid step: (100, 100) is pressed at (106, 95), which is 5.3
    // and 4.75 steps, and both round back to 5.
    const QPointF careless(6, -5);
    for (const QLineF &wall : walls) {
        // A dimension line is dragged, not clicked: the left button stays down during the move and
        // is released at the far end.
        w.send(QEvent::MouseButtonPress, Qt::LeftButton, wall.p1() + careless, Qt::LeftButton);
        w.send(QEvent::MouseMove, Qt::NoButton, wall.p2() - careless, Qt::LeftButton);
        w.send(QEvent::MouseButtonRelease, Qt::LeftButton, wall.p2() - careless, Qt::NoButton);
    }
    QList<const DimensionLineItem *> dimensions;
    // Ascending order lists the bottom items first, so the dimension lines come in the order they
    // were drawn and can be matched to the walls by index.
    for (QGraphicsItem *item : w.tab->plan_scene->items(Qt::AscendingOrder)) {
        if (const auto *dimension = dynamic_cast<const DimensionLineItem *>(item))
            dimensions << dimension;
    }
    QCOMPARE(dimensions.size(), walls.size());
    for (qsizetype i = 0; i < walls.size(); ++i) {
        const auto record = std::dynamic_pointer_cast<DimensionLineModel>(dimensions[i]->model());
        QCOMPARE(QLineF(record->p1, record->p2), walls[i]);
        // 50 units make a metre, so the first room wall of 240 units reads 4.80 m.
        QCOMPARE(
            dimensions[i]->_label_text(), QString::number(walls[i].length() / 50.0, 'f', 2) + QStringLiteral(" m"));
    }
    QCOMPARE(dimensions[0]->_label_text(), QStringLiteral("4.80 m"));
    QCOMPARE(dimensions[1]->_label_text(), QStringLiteral("3.60 m"));
    QStringList chain_dimensions;
    // Skips the dimensions of the room, whose labels were not read while drawing.
    for (qsizetype i = room.size(); i < dimensions.size(); ++i)
        chain_dimensions << dimensions[i]->_label_text();
    QCOMPARE(read_while_drawing, chain_dimensions);
    // The first diagonal spans 60 across and 60 down, 84.85 units, which reads 1.70 m; 80 by 80 is
    // 113.14 units and reads 2.26 m.
    QCOMPARE(chain_dimensions, QStringList({ "1.70 m", "2.80 m", "2.26 m", "2.00 m", "2.26 m", "1.60 m" }));
}

void TestPlanWallTool::chains_data()
{
    // The existing walls are put in the scene only, and added lists what the project must hold
    // afterwards. points_left is what the tool still keeps: 0 once the chain has ended.
    QTest::addColumn<Segments>("existing");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("script");
    QTest::addColumn<Segments>("added");
    QTest::addColumn<int>("points_left");

    // At 400 % the end (108, 100) is 32 px from the first click: not taken, but 2 px from the second.
    QTest::newRow("second click 8 units away adds nothing")
        << Segments { QLineF(108, 100, 108, 300) } << 4.0 << "c100,100 c107.5,100" << Segments {} << 1;
    // The ordinary click inside the double click adds the second wall; the double click itself
    // then ends the chain without another one.
    QTest::newRow("double click ends after two walls")
        << Segments {} << 1.0 << "c100,100 m250,110 c300,100 m300,250 d300,300"
        << Segments { QLineF(100, 100, 300, 100), QLineF(300, 100, 300, 300) } << 0;
    QTest::newRow("Escape keeps the walls") << Segments {} << 1.0 << "c100,100 c300,100 c300,300 m200,250 e"
                                            << Segments { QLineF(100, 100, 300, 100), QLineF(300, 100, 300, 300) } << 0;
    // The right click's own position is not used: no wall goes to (250, 250).
    QTest::newRow("right click ends the chain")
        << Segments {} << 1.0 << "c100,100 c300,100 r250,250" << Segments { QLineF(100, 100, 300, 100) } << 0;
    // (104, 103) is 4 + 3 = 7 pixels from the first point, so the last wall ends exactly there.
    // Closing does not end the chain, so all five points, the first one twice, are still held.
    QTest::newRow("closing on the first point") << Segments {} << 1.0 << "c100,100 c300,100 c300,300 c100,300 c104,103"
                                                << Segments { QLineF(100, 100, 300, 100), QLineF(300, 100, 300, 300),
                                                       QLineF(300, 300, 100, 300), QLineF(100, 300, 100, 100) }
                                                << 5;
    // (703, 497) is 6 pixels from the old wall's end and takes it as the start. The second click
    // is nearly straight below, so x stays at 700.
    QTest::newRow("a new chain starts on an old wall's end")
        << Segments { QLineF(500, 500, 700, 500) } << 1.0 << "c703,497 c703,640 e"
        << Segments { QLineF(700, 500, 700, 640) } << 0;
}

void TestPlanWallTool::chains()
{
    QFETCH(Segments, existing);
    QFETCH(double, zoom);
    QFETCH(QString, script);
    QFETCH(Segments, added);
    QFETCH(int, points_left);

    WallFixture w;
    for (const QLineF &line : existing)
        w.put_wall(line);
    // The zoom has to be set before the script runs, because the view converts each scripted point
    // through it.
    w.set_zoom(zoom);
    w.run(script);

    QCOMPARE(w.project_walls(), added);
    QCOMPARE(w.wall_items(), int(existing.size() + added.size()));
    QCOMPARE(w.tool->points.size(), points_left);
    // One history entry per wall, each undone alone.
    for (qsizetype i = 0; i < added.size(); ++i)
        QVERIFY(w.f.context.unified_history_manager->undo().has_value());
    QVERIFY(!w.f.context.unified_history_manager->can_undo());
    QVERIFY(w.project_walls().isEmpty());
}

void TestPlanWallTool::plan_full_refuses_the_wall_and_the_chain_goes_on()
{
    WallFixture w;
    // Grid lines and the five aids count too: fill up to the limit.
    const int present = int(w.tab->plan_scene->items().size());
    // Fills the scene to exactly MAX_SCENE_ITEMS, so the next wall is the first item over the
    // limit.
    for (int i = present; i < MAX_SCENE_ITEMS; ++i)
        w.tab->plan_scene->addRect(QRectF(0, 0, 1, 1));
    w.run("c100,100 c300,100");

    QVERIFY(w.project_walls().isEmpty());
    QCOMPARE(w.wall_items(), 0);
    // The refused wall's end is kept as a point all the same, so the next click would draw on from
    // (300, 100).
    QCOMPARE(w.tool->points, (QList<QPointF> { QPointF(100, 100), QPointF(300, 100) }));
    QCOMPARE(w.f.boxes.requests().size(), 1);
    QCOMPARE(w.f.boxes.requests().first().title, QStringLiteral("Limite d'items atteinte"));
    QVERIFY(!w.f.context.unified_history_manager->can_undo());
}

void TestPlanWallTool::walls_take_the_preferred_thickness_data()
{
    // The preference is in centimetres, the record in plan units.
    QTest::addColumn<bool>("stored");
    // With 50 units to a metre a centimetre is half a unit: 12.5 cm becomes 6.25 and 8 cm becomes
    // 4.
    QTest::addColumn<double>("thickness");
    QTest::newRow("12.5 cm from the preferences") << true << 6.25;
    QTest::newRow("8 cm when absent") << false << 4.0;
}

void TestPlanWallTool::walls_take_the_preferred_thickness()
{
    QFETCH(bool, stored);
    QFETCH(double, thickness);
    WallFixture w;
    // The fixture has already activated the tool, so the preference changes under an active tool
    // and must be read when the wall is made. Writing an empty defaults object removes the key and
    // brings in the fallback of 8 cm.
    AppSettingsManager &settings = *w.f.context.settings_manager;
    if (stored)
        settings.set(QStringLiteral("preferences.defaults.wall_thickness"), 12.5);
    else
        settings.set(QStringLiteral("preferences.defaults"), Json::object());
    w.run("c100,100 c300,100");
    QCOMPARE(w.tab->project_items().size(), 1);
    const auto *wall = dynamic_cast<const WallModel *>(w.tab->project_items().front().get());
    QVERIFY(wall);
    QCOMPARE(wall->thickness, thickness);
    QCOMPARE(wall->color_hex, QStringLiteral("#A9A9A9"));
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(wall->id.size(), 36);
}

void TestPlanWallTool::label_reads_length_and_direction_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QString>("text");
    QTest::newRow("100 to the right") << QPointF(1100, 1000) << QPointF(1100, 1000)
                                      << QString::fromUtf8("2.00 m | 0.0°");
    // The preview and the label show the wall the click would add: its end on the grid.
    QTest::newRow("55 to the right") << QPointF(1055, 1002) << QPointF(1060, 1000)
                                     << QString::fromUtf8("1.20 m | 0.0°");
    // Directions are counted counter-clockwise as seen on the screen, so up is 90 and down is 270
    // although scene y grows downwards.
    QTest::newRow("40 up") << QPointF(1000, 960) << QPointF(1000, 960) << QString::fromUtf8("0.80 m | 90.0°");
    QTest::newRow("40 down") << QPointF(1000, 1040) << QPointF(1000, 1040) << QString::fromUtf8("0.80 m | 270.0°");
    QTest::newRow("on the start") << QPointF(1000, 1000) << QPointF(1000, 1000) << QString::fromUtf8("0.00 m | 0.0°");
    // 4 steps across and down: 80 x 1.414 = 113.1 units.
    QTest::newRow("100 down to the right")
        << at_angle(QPointF(1000, 1000), 100, 45) << QPointF(1080, 1080) << QString::fromUtf8("2.26 m | 315.0°");
}

void TestPlanWallTool::label_reads_length_and_direction()
{
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, end);
    QFETCH(QString, text);
    WallFixture w;
    // Sets the start of the chain; the label and the preview line need one before a move can show
    // anything.
    w.run("c1000,1000");
    w.move(pointer);

    WallFeedbackLabel *label = w.tool->feedback_text.get();
    QVERIFY(label->isVisible());
    QCOMPARE(label->label_text(), text);
    QVERIFY(label->label_html().startsWith(
        QStringLiteral("<div style=\"background-color: rgba(0,0,0,0.7); color: white; padding: 2px 5px; "
                       "border-radius: 3px;\">")));
    // The label sits 15 units right of and below the pointer, not the snapped end. The expected
    // position makes the same trip through whole viewport pixels as the event did, or fractional
    // pointers would not match.
    QCOMPARE(label->pos(), w.view->mapToScene(w.view->mapFromScene(pointer)) + QPointF(15, 15));
    QCOMPARE(w.tool->preview_line.get()->line(), QLineF(QPointF(1000, 1000), end));
}

void TestPlanWallTool::aids_and_status_follow_the_chain()
{
    WallFixture w;
    CreateWallTool &tool = *w.tool;
    QCOMPARE(w.status(), QString::fromUtf8(CreateWallTool::FIRST_POINT_STATUS));
    const QList<QGraphicsItem *> aids { tool.snap_indicator.get(), tool.guide_lines[0].get(), tool.guide_lines[1].get(),
        tool.preview_line.get(), tool.feedback_text.get() };
    // Matched to the aids by index: the guides lie lowest at 90, then the preview line at 95, the
    // marker at 100 and the label on top at 110.
    const QList<double> depths { 100, 90, 90, 95, 110 };
    for (qsizetype i = 0; i < aids.size(); ++i) {
        QVERIFY(aids[i]);
        QCOMPARE(aids[i]->scene(), w.tab->plan_scene);
        QCOMPARE(aids[i]->zValue(), depths[i]);
        QVERIFY(!aids[i]->isVisible());
        QVERIFY(!(aids[i]->flags() & QGraphicsItem::ItemIsSelectable));
    }
    // Before the first click the pointer moves nothing.
    w.move(QPointF(500, 500));
    QVERIFY(!tool.preview_line.get()->isVisible());

    w.run("c100,100");
    QCOMPARE(w.status(), QString::fromUtf8(CreateWallTool::NEXT_POINT_STATUS));
    QVERIFY(tool.preview_line.get()->isVisible());
    QVERIFY(tool.feedback_text.get()->isVisible());
    // The grid redraw keeps the aids.
    w.tab->draw_grid();
    // The tool's handles give null once their item is destroyed, so this shows that draw_grid()
    // left the preview line in place.
    QVERIFY(tool.preview_line.get());

    w.run("e");
    // Escape ends the chain and clears the status text, but the tool stays active.
    QVERIFY(w.status().isEmpty());
    QVERIFY(!tool.preview_line.get()->isVisible());
    // Five fresh aids, the old ones gone from the scene.
    int aid_count = 0;
    // Counts by depth: 90 is the lowest depth of an aid, and a total of five shows that nothing
    // else in the scene lies that high.
    for (QGraphicsItem *item : w.tab->plan_scene->items())
        aid_count += item->zValue() >= 90;
    QCOMPARE(aid_count, 5);

    w.tab->tool_manager->activate_tool(QStringLiteral("tool_edit"));
    // Leaving the tool destroys its aids, while Escape only replaced them.
    QVERIFY(!tool.preview_line.get());
    QVERIFY(w.status().isEmpty());
    QVERIFY(w.view->hasMouseTracking());
}

void TestPlanWallTool::aids_outlive_nothing_after_a_rebuild()
{
    WallFixture w;
    w.run("c100,100 m200,120");
    // A rebuild destroys every item of the scene, the tool's aids included.
    w.tab->plan_scene->clear();
    // clear() deletes the items behind the tool's back; its handles turn null instead of dangling.
    QVERIFY(!w.tool->preview_line.get());
    // Moves and a click without any aids must not crash, and the click still adds a wall to the
    // project. The check after the tab's rebuild below relies on that wall.
    w.run("m220,140 c300,100 m320,140");
    // Activating the tool again drops the points of the old chain and makes new aids in the same
    // scene.
    w.tool->activate();
    QVERIFY(w.tool->points.isEmpty());
    QCOMPARE(w.tool->preview_line.get()->scene(), w.tab->plan_scene);
    w.run("c100,100 m200,100");
    QVERIFY(w.tool->preview_line.get()->isVisible());

    // The tab's own rebuild: the chain ends, five fresh aids, the rebuilt walls still catch.
    w.tab->sync_project_and_rebuild_scene();
    QVERIFY(w.tool->points.isEmpty());
    int aid_count = 0;
    for (QGraphicsItem *item : w.tab->plan_scene->items())
        aid_count += item->zValue() >= CreateWallTool::GUIDE_DEPTH;
    QCOMPARE(aid_count, 5);
    // The grid alone would also turn (303, 102) into (300, 100). The marker checked next is what
    // shows that the rebuilt wall's end was caught.
    QCOMPARE(w.tool->get_snapped_pos(QPointF(303, 102), QPointF(303, 102)), QPointF(300, 100));
    QVERIFY(w.tool->snap_indicator.get()->isVisible());
}

void TestPlanWallTool::abandon_question_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("walls");
    QTest::addColumn<bool>("keeps_tool");
    // Refusing keeps the tool and its point. Accepting drops only the open chain: the three
    // finished walls stay in the project.
    QTest::newRow("one point, Non") << "c100,100"
                                    << "Non" << 0 << true;
    QTest::newRow("three walls, Oui") << "c100,100 c300,100 c300,300 c100,300"
                                      << "Oui" << 3 << false;
}

void TestPlanWallTool::abandon_question()
{
    QFETCH(QString, script);
    QFETCH(QString, answer);
    QFETCH(int, walls);
    QFETCH(bool, keeps_tool);
    WallFixture w;
    QAbstractButton *wall_button = nullptr;
    QAbstractButton *edit_button = nullptr;
    for (QAbstractButton *button : w.tab->tool_button_group->buttons()) {
        if (button->property("tool_id") == QStringLiteral("tool_wall"))
            wall_button = button;
        if (button->property("tool_id") == QStringLiteral("tool_edit"))
            edit_button = button;
    }
    // The fixture chose the tool through the manager, which says nothing about the palette. The
    // check is set here so that the edit click starts from a matching state.
    wall_button->setChecked(true);
    w.run(script);
    const qsizetype points = w.tool->points.size();

    w.f.boxes.answer(answer);
    // A real click moves the check and emits clicked(), so the whole path from palette to question
    // is used. The answer must be queued already, as the box opens inside this call.
    edit_button->click();

    QCOMPARE(w.f.boxes.requests().size(), 1);
    QCOMPARE(w.f.boxes.requests().first().title, QStringLiteral("Annuler le dessin en cours\u00a0?"));
    QCOMPARE(w.project_walls().size(), walls);
    // The wall button's check, on the next line, must agree with the active tool, also after a
    // refusal, when the click had already moved it.
    QCOMPARE(w.tab->tool_manager->get_active_tool() == w.tool, keeps_tool);
    QCOMPARE(wall_button->isChecked(), keeps_tool);
    QCOMPARE(w.tool->points.size(), keeps_tool ? points : 0);
}

// With QUORVIN_SCREENSHOT_DIR set, the window is saved there mid-chain (guides, then the marker
// on the first point), and with the finished room and a door in both themes, for a look by eye.
void TestPlanWallTool::room_drawn_in_the_window_looks_right()
{
    WallFixture w;
    MainWindow &window = *w.f.window;
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Makes the click on the wall button below a real change of tool; choosing the active one
    // again would do nothing.
    w.tab->tool_manager->activate_tool(QStringLiteral("tool_edit"));
    QToolButton *wall_button = nullptr;
    for (QToolButton *button : w.tab->get_tools_widget()->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("Mur"))
            wall_button = button;
    }
    QVERIFY(wall_button);
    wall_button->click();
    // The manager keeps one object per tool, so the fixture's pointer is still valid after
    // switching away and back.
    QCOMPARE(w.tab->tool_manager->get_active_tool(), w.tool);
    // Brings the room, from (500, 400) to (700, 560), into the visible part of the view.
    w.view->centerOn(600, 475);

    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    const auto shoot = [&](const char *name) {
        // Gives the window time to repaint before it is grabbed. Without a directory nothing is
        // saved, but the wait still happens.
        QTest::qWait(30);
        if (!shots.isEmpty())
            QVERIFY(window.grab().save(QDir(shots).filePath(QString::fromLatin1(name))));
    };
    // A 4 m x 3.20 m room; the third corner and the last are caught by the walls already drawn.
    w.run("c500,400 c700,400 c701,560 m503,556");
    // The pointer at (503, 556) is 3 units from the x of the first corner and 4 from the y of the
    // third, so both guides show and the preview ends at (500, 560), 200 units or 4.00 m to the
    // left.
    QVERIFY(w.tool->guide_lines[0].get()->isVisible());
    QVERIFY(w.tool->guide_lines[1].get()->isVisible());
    QCOMPARE(w.tool->feedback_text.get()->label_text(), QString::fromUtf8("4.00 m | 180.0°"));
    shoot("wall_chain_guides.png");
    w.run("c500,560 m504,405");
    // (504, 405) is 4 + 5 = 9 units from the first corner, still within the endpoint's reach, so
    // the marker shows and the closing click lands on the corner itself.
    QVERIFY(w.tool->snap_indicator.get()->isVisible());
    shoot("wall_chain_marker.png");
    w.run("c504,405 e");
    const Segments room { QLineF(500, 400, 700, 400), QLineF(700, 400, 700, 560), QLineF(700, 560, 500, 560),
        QLineF(500, 560, 500, 400) };
    QCOMPARE(w.project_walls(), room);

    auto door = std::make_shared<DoorModel>();
    door->id = new_record_id();
    door->x = 600;
    door->y = 400;
    // Goes through the history, so the door is the newest entry and the first undo below removes
    // it alone, leaving the four walls.
    w.tab->history_service->execute(std::make_unique<AddPlanItemCommand>(w.tab, door));
    shoot("wall_room_door_dark.png");
    w.f.context.settings_manager->set(QStringLiteral("theme"), "light");
    window.apply_theme();
    // Redraws the grid after the change of theme, before the second picture is taken.
    w.tab->draw_grid();
    shoot("wall_room_door_light.png");

    UnifiedHistoryManager &history = *w.f.context.unified_history_manager;
    QVERIFY(history.undo().has_value());
    QCOMPARE(w.tab->project_items().size(), 4);
    // Each undo takes back the wall drawn last, so the walls left are the first ones of the room:
    // three, two, one, none. Records and scene items must shrink together.
    for (qsizetype left = room.size() - 1; left >= 0; --left) {
        QVERIFY(history.undo().has_value());
        QCOMPARE(w.project_walls(), room.mid(0, left));
        QCOMPARE(w.wall_items(), int(left));
    }
    shoot("wall_room_undone.png");
}

QUORVIN_TEST_MAIN(TestPlanWallTool)
#include "test_plan_wall_tool.moc"
