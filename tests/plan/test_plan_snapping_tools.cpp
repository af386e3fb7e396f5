// Rooms and dimension lines drawn over walls, in the real main window with its real tools: the
// area and the lengths printed on the figure are the walls' own, whatever the zoom and however
// carelessly the corners are clicked.

#include "editor/canvas_view.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/commands/delete_plan_items_command.h"
#include "plan/commands/update_plan_item_command.h"
#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_room_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/create_line_based_tool.h"
#include "plan/tools/create_room_tool.h"
#include "plan/tools/plan_wall_tool.h"
#include "plan/tools/wall_feedback_label.h"
#include "plan/tools/wall_snapping.h"
#include "project/plan_models.h"
#include "project/project_manager.h"
#include "project/record_conversions.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace {

QString point_text(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

// The plan tab of the real window, driven through its canvas in viewport pixels.
struct SnapBench
{
    SnapBench()
    {
        view->resize(1000, 900);
        view->resetTransform();
    }

    void use(const char *tool_id) { tab->tool_manager->activate_tool(QString::fromLatin1(tool_id)); }
    void zoom_on(double zoom, const QPointF &centre)
    {
        view->setTransform(QTransform::fromScale(zoom, zoom));
        view->centerOn(centre);
    }
    // The viewport pixel showing a scene point, moved by `offset` screen pixels.
    QPoint pixel(const QPointF &scene_point, QPoint offset = {}) const
    {
        return view->mapFromScene(scene_point) + offset;
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        const QPointF local(at);
        QMouseEvent event(type, local, view->viewport()->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    void click(QPoint at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    void hover(QPoint at) { send(QEvent::MouseMove, at, Qt::NoButton); }
    void drag(QPoint from, QPoint to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        tab->tool_manager->get_active_tool()->on_key_press(&event);
    }

    // Walls drawn with the wall tool at 100 %, a click on each corner: the label read before
    // each click is kept, wall by wall.
    QStringList draw_walls(const QList<QPointF> &corners)
    {
        use("tool_wall");
        zoom_on(1.0, QPointF(400, 300));
        auto *walls = dynamic_cast<CreateWallTool *>(tab->tool_manager->get_active_tool());
        QStringList labels;
        click(pixel(corners.first()));
        for (qsizetype i = 1; i < corners.size(); ++i) {
            hover(pixel(corners[i]));
            labels << walls->feedback_text.get()->label_text();
            click(pixel(corners[i]));
        }
        key(Qt::Key_Escape);
        return labels;
    }

    template <class K> std::vector<std::shared_ptr<K>> records() const
    {
        std::vector<std::shared_ptr<K>> found;
        for (const auto &record : tab->project_items()) {
            if (auto typed = std::dynamic_pointer_cast<K>(record))
                found.push_back(typed);
        }
        return found;
    }
    template <class Item> Item *item_of(const QString &id) const
    {
        for (QGraphicsItem *item : tab->plan_scene->items()) {
            auto *typed = dynamic_cast<Item *>(item);
            if (typed && typed->model() && typed->model()->get_field("id") == id.toStdString())
                return typed;
        }
        return nullptr;
    }

    MainWindowFixture f;
    PlanDrawerTab *tab = f.window->plan_drawer_tab_widget;
    InteractiveGraphicsView *view = tab->plan_view;
};

// A 4 m x 6 m room, its walls on the grid.
const QList<QPointF> ROOM_4_BY_6 { QPointF(100, 100), QPointF(300, 100), QPointF(300, 400), QPointF(100, 400) };

} // namespace

class TestPlanSnappingTools : public QObject
{
    Q_OBJECT

private slots:
    void room_on_its_walls_has_their_area_data();
    void room_on_its_walls_has_their_area();
    void room_points_snap_along_walls_and_to_the_grid();
    void dimension_over_a_wall_reads_its_label_data();
    void dimension_over_a_wall_reads_its_label();
    void snapping_follows_the_walls_mid_drawing_data();
    void snapping_follows_the_walls_mid_drawing();
};

void TestPlanSnappingTools::room_on_its_walls_has_their_area_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("off"); // screen pixels
    for (const double zoom : { 0.5, 0.66, 1.0, 2.0 }) {
        for (const int off : { 1, 3, 6 })
            QTest::newRow(qPrintable(QStringLiteral("zoom %1, %2 px off").arg(zoom).arg(off))) << zoom << off;
    }
}

// Each corner clicked a few pixels off, inside the room, outside it or along a wall: every
// vertex is the walls' corner exactly, and the label reads the area of 4 m by 6 m.
void TestPlanSnappingTools::room_on_its_walls_has_their_area()
{
    QFETCH(double, zoom);
    QFETCH(int, off);
    SnapBench b;
    b.draw_walls(ROOM_4_BY_6 + QList<QPointF> { ROOM_4_BY_6.first() });
    QCOMPARE(b.records<WallModel>().size(), std::size_t(4));

    b.use("tool_room");
    b.zoom_on(zoom, QPointF(200, 250));
    const QList<QPoint> offsets { QPoint(off, off), QPoint(off, -off), QPoint(0, off), QPoint(-off, 0) };
    for (qsizetype i = 0; i < ROOM_4_BY_6.size(); ++i) {
        // The outline shows where the click will land before it is made.
        b.hover(b.pixel(ROOM_4_BY_6[i], offsets[i]));
        auto *tool = dynamic_cast<CreateRoomTool *>(b.tab->tool_manager->get_active_tool());
        if (i > 0)
            QVERIFY2(tool->points().last() == ROOM_4_BY_6[i], qPrintable(point_text(tool->points().last())));
        b.click(b.pixel(ROOM_4_BY_6[i], offsets[i]));
    }
    b.f.boxes.answer_text(QStringLiteral("Séjour"));
    b.key(Qt::Key_Return);

    const auto rooms = b.records<RoomModel>();
    QCOMPARE(rooms.size(), std::size_t(1));
    for (qsizetype i = 0; i < ROOM_4_BY_6.size(); ++i)
        QVERIFY2(rooms.front()->points.at(i) == ROOM_4_BY_6[i], qPrintable(point_text(rooms.front()->points.at(i))));
    const RoomItem *item = b.item_of<RoomItem>(rooms.front()->id);
    QVERIFY(item);
    QCOMPARE(item->text_item->toPlainText(), QString::fromUtf8("Séjour\n24.00 m²"));

    // With QUORVIN_SCREENSHOT_DIR set, the room on its walls is saved there, to be looked at.
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty() && zoom == 0.66 && off == 6) {
        b.f.window->resize(1200, 800);
        b.f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.f.window.get()));
        b.zoom_on(zoom, QPointF(200, 250));
        QTest::qWait(50);
        QVERIFY(b.f.window->grab().save(QDir(shots).filePath(QStringLiteral("room_on_its_walls.png"))));
    }
}

// Between the corners a vertex lands on the wall, its coordinate along it on the grid; away
// from every wall it takes the grid point.
void TestPlanSnappingTools::room_points_snap_along_walls_and_to_the_grid()
{
    SnapBench b;
    b.draw_walls(ROOM_4_BY_6 + QList<QPointF> { ROOM_4_BY_6.first() });
    b.use("tool_room");
    b.zoom_on(0.66, QPointF(200, 250));
    auto *tool = dynamic_cast<CreateRoomTool *>(b.tab->tool_manager->get_active_tool());
    // On the top wall, 7 px below its line: onto it, 193 going to the grid's 200.
    b.click(b.pixel(QPointF(193, 100), QPoint(0, 7)));
    QCOMPARE(tool->points().first(), QPointF(200, 100));
    // Inside the room, far from its walls: the grid point.
    b.hover(b.pixel(QPointF(207, 251)));
    QCOMPARE(tool->points().last(), QPointF(200, 260));
    // 12 px beyond the right wall: too far for it, the grid again.
    b.hover(b.pixel(QPointF(300, 233), QPoint(12, 0)));
    QCOMPARE(tool->points().last(), snap_to_grid(b.view->mapToScene(b.pixel(QPointF(300, 233), QPoint(12, 0))), 20));
    b.key(Qt::Key_Escape);
    QVERIFY(b.records<RoomModel>().empty());
}

void TestPlanSnappingTools::dimension_over_a_wall_reads_its_label_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("zoom 0.66") << 0.66;
    QTest::newRow("zoom 1") << 1.0;
    QTest::newRow("zoom 2") << 2.0;
}

// A straight wall and one at 45 degrees, drawn with the wall tool; a dimension dragged over
// each, pressed and released 7 px from its visible ends, lies on the wall's ends and reads the
// length the wall tool showed, in the wall's direction.
void TestPlanSnappingTools::dimension_over_a_wall_reads_its_label()
{
    QFETCH(double, zoom);
    SnapBench b;
    const QList<QPointF> chain { QPointF(100, 100), QPointF(400, 100), QPointF(560, 260) };
    const QStringList labels = b.draw_walls(chain);
    QCOMPARE(labels, QStringList({ QString::fromUtf8("6.00 m | 0.0°"), QString::fromUtf8("4.53 m | 315.0°") }));

    b.use("tool_dimension");
    b.zoom_on(zoom, QPointF(330, 180));
    for (qsizetype i = 1; i < chain.size(); ++i)
        b.drag(b.pixel(chain[i - 1], QPoint(4, 3)), b.pixel(chain[i], QPoint(-3, -4)));

    const auto dimensions = b.records<DimensionLineModel>();
    QCOMPARE(dimensions.size(), std::size_t(2));
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        const DimensionLineModel &line = *dimensions[i];
        QVERIFY2(line.p1 == chain[qsizetype(i)] && line.p2 == chain[qsizetype(i) + 1],
            qPrintable(point_text(line.p1) + QStringLiteral(" - ") + point_text(line.p2)));
        const DimensionLineItem *item = b.item_of<DimensionLineItem>(line.id);
        QVERIFY(item);
        QCOMPARE(item->_label_text(), labels[qsizetype(i)].section(QStringLiteral(" | "), 0, 0));
        QCOMPARE(wall_feedback_text(line.p2 - line.p1, PIXELS_PER_METER), labels[qsizetype(i)]);
    }
}

void TestPlanSnappingTools::snapping_follows_the_walls_mid_drawing_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("upper_before");
    QTest::addColumn<bool>("upper_after");
    QTest::newRow("the upper wall added") << "add" << false << true;
    QTest::newRow("its addition undone") << "undo" << true << false;
    QTest::newRow("its addition redone") << "redo" << false << true;
    QTest::newRow("its end moved away") << "move" << true << false;
    QTest::newRow("the scene rebuilt with its end moved") << "rebuild" << true << false;
    QTest::newRow("the upper wall deleted") << "delete" << true << false;
    QTest::newRow("its deletion undone") << "undelete" << false << true;
}

// The tools keep the walls they snap to from one pointer move to the next: a wall added,
// undone, redone, reshaped, rebuilt or deleted while an outline is open is snapped to as it now
// is at the very next move, by the room, wall and dimension tools alike. Two wall ends lie
// within reach of the pointer, off the grid: the upper wall's, while it is there, wins.
void TestPlanSnappingTools::snapping_follows_the_walls_mid_drawing()
{
    QFETCH(QString, change);
    QFETCH(bool, upper_before);
    QFETCH(bool, upper_after);
    const QPointF lower_end(287, 97);
    const QPointF upper_end(291, 99);
    const QPointF pointer_at(289, 98);
    const QPointF far_start(600, 500);
    SnapBench b;
    UnifiedHistoryManager &history = *b.f.context.unified_history_manager;
    const auto add_wall = [&](const QPointF &p1, const QPointF &p2) {
        auto wall = std::make_shared<WallModel>();
        wall->id = new_record_id();
        wall->p1 = p1;
        wall->p2 = p2;
        b.tab->history_service->execute(std::make_unique<AddPlanItemCommand>(b.tab, wall));
        return wall;
    };
    const auto delete_upper = [&](const QString &id) {
        b.tab->history_service->execute(
            std::make_unique<DeletePlanItemsCommand>(b.tab, QList<QGraphicsItem *> { b.item_of<WallItem>(id) }));
    };
    add_wall(QPointF(87, 97), lower_end);
    QString upper_id;
    if (change != QLatin1String("add"))
        upper_id = add_wall(QPointF(291, 299), upper_end)->id;
    if (change == QLatin1String("redo"))
        history.undo();
    if (change == QLatin1String("undelete"))
        delete_upper(upper_id);

    b.use("tool_room");
    b.zoom_on(1.0, QPointF(400, 300));
    auto *room = dynamic_cast<CreateRoomTool *>(b.tab->tool_manager->get_active_tool());
    auto *walls = dynamic_cast<CreateWallTool *>(b.tab->tool_manager->tool(QStringLiteral("tool_wall")));
    auto *dimensions = dynamic_cast<CreateLineBasedTool *>(b.tab->tool_manager->tool(QStringLiteral("tool_dimension")));
    QVERIFY(room && walls && dimensions);
    b.click(b.pixel(far_start));
    const QPoint pointer = b.pixel(pointer_at);
    const auto check = [&](bool upper) {
        const QPointF expected = upper ? upper_end : lower_end;
        b.hover(pointer);
        const QPointF scene_pointer = b.view->mapToScene(pointer);
        QVERIFY2(room->points().last() == expected, qPrintable(point_text(room->points().last())));
        const QPointF wall_end = walls->get_snapped_pos(scene_pointer, far_start);
        QVERIFY2(wall_end == expected, qPrintable(point_text(wall_end)));
        const QPointF dimension_end = dimensions->end_at(scene_pointer, far_start);
        QVERIFY2(dimension_end == expected, qPrintable(point_text(dimension_end)));
    };
    check(upper_before);

    if (change == QLatin1String("add")) {
        add_wall(QPointF(291, 299), upper_end);
    } else if (change == QLatin1String("undo") || change == QLatin1String("undelete")) {
        history.undo();
    } else if (change == QLatin1String("redo")) {
        history.redo();
    } else if (change == QLatin1String("move")) {
        const auto upper = std::dynamic_pointer_cast<WallModel>(plan_record_of_item(b.item_of<WallItem>(upper_id)));
        b.tab->history_service->execute(std::make_unique<UpdatePlanItemCommand>(b.tab, b.item_of<WallItem>(upper_id),
            upper->deep_copy(), Json { { "p2", record_conversion::point_json(QPointF(291, 199)) } }));
    } else if (change == QLatin1String("rebuild")) {
        RecordDocument &document = b.tab->context->editor_project_manager()->document();
        auto moved = std::static_pointer_cast<WallModel>(document.find_plan_object(upper_id)->deep_copy());
        moved->p2 = QPointF(291, 199);
        document.replace_plan_object(upper_id, moved);
        b.tab->sync_project_and_rebuild_scene();
    } else if (change == QLatin1String("delete")) {
        delete_upper(upper_id);
    }
    // The outline is still open: the change did not restart the tool.
    QCOMPARE(room->points().size(), 2);
    check(upper_after);
}

QUORVIN_TEST_MAIN(TestPlanSnappingTools)
#include "test_plan_snapping_tools.moc"
