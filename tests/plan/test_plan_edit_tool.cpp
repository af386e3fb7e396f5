/*
 * Drives the plan's edit tool through a real main window and checks what selecting, dragging,
 * resizing and turning do to the records, the selection and the undo history. Board owns the
 * window and turns scene points into mouse events on the view's viewport. A test puts records on
 * the plan, selects some, drags, then looks the records up again by id, because a command may
 * leave another item or record behind that id. Records put down with place() bypass the history,
 * so the undo count then starts at 0; two tests add a wall through a command instead, to have an
 * add to undo.
 */
#include "editor/canvas_view.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/commands/update_plan_item_command.h"
#include "plan/items/base_plan_item.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "plan/tools/plan_edit_tool.h"
#include "project/plan_models.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTest>

namespace {

// The id is set here because items are found in the scene by record id, and the tests keep that id
// to look the wall up after a drag or an undo.
std::shared_ptr<WallModel> make_wall(QPointF p1, QPointF p2, double thickness = 8.0)
{
    auto wall = std::make_shared<WallModel>();
    wall->id = new_record_id();
    wall->p1 = p1;
    wall->p2 = p2;
    wall->thickness = thickness;
    return wall;
}

// The given corner comes first in the outline, so points.front() serves the tests as the room's
// position: a room at (500, 500) with side 100 runs to (600, 600).
std::shared_ptr<RoomModel> make_room(QPointF corner, double side)
{
    auto room = std::make_shared<RoomModel>();
    room->id = new_record_id();
    room->points = { corner, corner + QPointF(side, 0), corner + QPointF(side, side), corner + QPointF(0, side) };
    return room;
}

// A furniture record is placed by its centre: one at (600, 600) measuring 50 by 50 has its corners
// at 575 and 625 on both axes.
std::shared_ptr<FurnitureModel> make_furniture(QPointF centre, double width, double height, double angle = 0.0)
{
    auto furniture = std::make_shared<FurnitureModel>();
    furniture->id = new_record_id();
    furniture->symbol_type = QStringLiteral("bathtub");
    furniture->x = centre.x();
    furniture->y = centre.y();
    furniture->width = width;
    furniture->height = height;
    furniture->angle = angle;
    return furniture;
}

std::shared_ptr<DoorModel> make_door(QPointF centre)
{
    auto door = std::make_shared<DoorModel>();
    door->id = new_record_id();
    door->x = centre.x();
    door->y = centre.y();
    return door;
}

// The plan tab of a main window on its edit tool, with a pointer that presses, moves and
// releases through the real plan view as the user's mouse would.
struct Board
{
    // Has to stay the first member. The references below bind to objects reached through it, and
    // members are initialised in the order they are declared; tool in turn needs tab.
    MainWindowFixture f;
    PlanDrawerTab &tab = *f.window->plan_drawer_tab_widget;
    QGraphicsScene &scene = *tab.plan_scene;
    InteractiveGraphicsView &view = *tab.plan_view;
    UnifiedHistoryService &history = *f.context.unified_history_service_plan;
    UnifiedHistoryManager &manager = *f.context.unified_history_manager;
    PlanEditTool &tool = *dynamic_cast<PlanEditTool *>(tab.tool_manager->tool(QStringLiteral("tool_edit")));

    Board()
    {
        // With no zoom and the view centred on (500, 500), one scene unit is one pixel. Whole
        // scene coordinates then survive the rounding to pixels in send(), which lets the tests
        // compare exact positions.
        view.resize(1000, 1000);
        view.resetTransform();
        view.centerOn(500, 500);
        tab.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    }

    // Writes straight to the document rather than through a command, so nothing lands on the undo
    // stack. The rebuild at the end creates the items; item_of() finds nothing for the new records
    // before it.
    void place(const std::vector<std::shared_ptr<PlanRecord>> &records)
    {
        for (const auto &record : records)
            f.pm.document().insert_plan_object(record);
        tab.sync_project_and_rebuild_scene();
    }
    QGraphicsItem *item_of(const QString &id) const { return find_plan_item(&scene, id); }
    // The cast is unchecked, so K must be the record's real type. Call it again after a command or
    // an undo instead of keeping the reference.
    template <class K> K &live(const QString &id) const { return static_cast<K &>(*plan_record_of_item(item_of(id))); }
    void select(const QStringList &ids)
    {
        for (const QString &id : ids)
            item_of(id)->setSelected(true);
    }
    QStringList selected_ids() const
    {
        QStringList ids;
        for (QGraphicsItem *item : scene.selectedItems())
            ids << plan_record_id(*plan_record_of_item(item));
        // A scene returns its selected items in no particular order, so the ids are sorted; a list
        // to compare with must be sorted too.
        ids.sort();
        return ids;
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers mods)
    {
        // The events go to the viewport, where a scroll area takes its mouse input, and
        // mapFromScene() rounds to whole pixels. sendEvent() returns after the event is handled,
        // so a test can check the outcome on its next line.
        const QPoint local = view.mapFromScene(at);
        QMouseEvent event(type, QPointF(local), view.viewport()->mapToGlobal(QPointF(local)), button, held, mods);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    }
    // A move has no button of its own, just the buttons held during it. Pass false for plain
    // hovering, as the cursor test does.
    void move(QPointF at, bool held = true)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    }
    // In Qt the buttons held at a release no longer include the one let go, hence NoButton as the
    // fourth argument.
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier); }
    // Moves in two steps, halfway and then to the end, so the tool sees a drag in progress before
    // the final position. The modifiers apply to the press alone.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, mods);
        move((from + to) / 2.0);
        move(to);
        release(to);
    }
    // The fields the last recorded update changes, or none when the last entry is no update.
    std::optional<QStringList> last_update_fields()
    {
        std::optional<QStringList> fields;
        // Used as a way to walk the history: the predicate returns false for every entry, so none
        // is removed. A later update overwrites the list left by an earlier one.
        manager.remove_entries_if([&fields](const UnifiedCommand &entry) {
            if (const auto *update = dynamic_cast<const UpdatePlanItemCommand *>(entry.command())) {
                // Comparing the two models as JSON works for any kind of record and names the
                // changed fields by their keys, such as "p2" or "thickness".
                const Json before = update->before_model()->to_json();
                const Json after = update->after_model()->to_json();
                QStringList changed;
                for (auto it = after.begin(); it != after.end(); ++it) {
                    if (before[it.key()] != it.value())
                        changed << QString::fromStdString(it.key());
                }
                fields = changed;
            }
            return false;
        });
        return fields;
    }
};

} // namespace

// Each test builds its own Board, so no selection, history or half-finished drag carries over from
// one test or data row to the next.
class TestPlanEditTool : public QObject
{
    Q_OBJECT

private slots:
    void activation_sets_the_view();
    void selection_data();
    void selection();
    void drag_of_one_selected_item_moves_all();
    void short_drags_data();
    void short_drags();
    void endpoint_drag_carries_only_that_endpoint();
    void width_drag_data();
    void width_drag();
    void corner_resize_never_below_one();
    void turned_symbol_keeps_its_opposite_corner();
    void door_turned_with_the_pointer_below();
    void cursor_follows_the_handle_data();
    void cursor_follows_the_handle();
    void add_drag_undo_undo_redo_gives_the_wall_as_drawn();
    void press_on_empty_canvas_after_a_room_drag_starts_a_rubber_band();
    void undo_in_mid_drag_ends_it();
};

void TestPlanEditTool::activation_sets_the_view()
{
    Board b;
    QCOMPARE(b.view.dragMode(), QGraphicsView::RubberBandDrag);
    QVERIFY(b.view.hasMouseTracking());
    // Switching tools must give up the rubber band but leave mouse tracking on.
    b.tab.tool_manager->activate_tool(QStringLiteral("tool_wall"));
    QCOMPARE(b.view.dragMode(), QGraphicsView::NoDrag);
    QVERIFY(b.view.hasMouseTracking()); // other plan tools rely on it
}

void TestPlanEditTool::selection_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QStringList>("expected"); // of "a" (wall), "b" (wall, selected before), "room"
    // (150, 100) is on the wall but 50 away from both its end and its midpoint, which keeps the
    // click clear of the handles.
    QTest::newRow("click") << QPointF(150, 100) << false << QStringList { "a" };
    QTest::newRow("Shift-click") << QPointF(150, 100) << true << QStringList { "a", "b" };
    // This point is clear of both walls and of the room, which ends at (600, 600).
    QTest::newRow("empty canvas") << QPointF(810, 790) << false << QStringList {};
    QTest::newRow("a room") << QPointF(550, 550) << false << QStringList { "room" };
    // Where an unselected thin wall shows its width handles, the view selects it.
    QTest::newRow("the middle of a wall") << QPointF(200, 100) << false << QStringList { "a" };
}

void TestPlanEditTool::selection()
{
    QFETCH(QPointF, at);
    QFETCH(bool, shift);
    QFETCH(QStringList, expected);
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    const auto w = make_wall({ 100, 300 }, { 300, 300 });
    const auto room = make_room({ 500, 500 }, 100);
    b.place({ a, w, room });
    b.select({ w->id });
    const Json before = a->to_json();

    // Press and release at the same point, with no move between: the selection may change, but the
    // record and the history must not.
    b.press(at, shift ? Qt::ShiftModifier : Qt::NoModifier);
    b.release(at);

    // Ids are made anew on each run, so the data rows use short names that are turned into ids
    // here.
    const QMap<QString, QString> ids { { "a", a->id }, { "b", w->id }, { "room", room->id } };
    QStringList wanted;
    for (const QString &name : expected)
        wanted << ids[name];
    wanted.sort();
    QCOMPARE(b.selected_ids(), wanted);
    QCOMPARE(b.manager.undo_count(), 0);
    QCOMPARE(b.f.pm.plan_objects().front()->to_json(), before);
}

void TestPlanEditTool::drag_of_one_selected_item_moves_all()
{
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    const auto room = make_room({ 500, 500 }, 100);
    const auto door = make_door({ 700, 300 });
    b.place({ a, room, door });
    b.select({ a->id, room->id, door->id });

    // The room is grabbed and the pointer goes by (+30, -30). The wall and the door were not
    // touched by the pointer but must shift by the same amount: the door goes from (700, 300) to
    // (730, 270).
    b.drag({ 550, 550 }, { 580, 520 });

    QCOMPARE(b.manager.undo_count(), 1);
    QCOMPARE(b.live<WallModel>(a->id).p1, QPointF(130, 70));
    QCOMPARE(b.live<RoomModel>(room->id).points.front(), QPointF(530, 470));
    QCOMPARE(b.live<DoorModel>(door->id).x, 730.0);
    QCOMPARE(b.live<DoorModel>(door->id).y, 270.0);
    // All three moves share one history entry, so a single undo has to bring everything back.
    b.history.undo();
    QCOMPARE(b.live<WallModel>(a->id).p1, QPointF(100, 100));
    QCOMPARE(b.live<RoomModel>(room->id).points.front(), QPointF(500, 500));
    QCOMPARE(b.live<DoorModel>(door->id).x, 700.0);
}

void TestPlanEditTool::short_drags_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("moved");
    // The row names add up the two offsets: 1 + 1 = 2 still counts as a click, while 2 + 1 = 3 is
    // a drag. The straight distances would be 1.41 and 2.24.
    QTest::newRow("2 units") << QPointF(1, 1) << false;
    QTest::newRow("3 units") << QPointF(2, 1) << true;
}

void TestPlanEditTool::short_drags()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, moved);
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    b.place({ a });
    const Json before = a->to_json();

    b.drag({ 150, 100 }, QPointF(150, 100) + offset);

    QCOMPARE(b.manager.undo_count(), moved ? 1 : 0);
    // Once a drag counts, the whole offset is applied, including the part covered before it
    // counted: p1 ends at (102, 101).
    QCOMPARE(b.live<WallModel>(a->id).p1, moved ? QPointF(100, 100) + offset : QPointF(100, 100));
    if (!moved)
        QCOMPARE(b.f.pm.plan_objects().front()->to_json(), before);
}

void TestPlanEditTool::endpoint_drag_carries_only_that_endpoint()
{
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    b.place({ a });
    b.select({ a->id });

    b.drag({ 300, 100 }, { 350, 160 });

    QCOMPARE(b.manager.undo_count(), 1);
    // The update must differ in p2 alone; a changed p1 or thickness would show up in this list.
    QCOMPARE(b.last_update_fields(), QStringList { "p2" });
    QCOMPARE(b.live<WallModel>(a->id).p2, QPointF(350, 160));
    QCOMPARE(b.live<WallModel>(a->id).p1, QPointF(100, 100));
}

void TestPlanEditTool::width_drag_data()
{
    // The new thickness is twice the pointer's distance from the wall's line, so 30 away gives 60
    // and a pointer on the line gives 0. Going from x = 200 to 180 or 220, along the wall, makes
    // no difference.
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("thickness");
    QTest::newRow("on the line") << QPointF(220, 100) << 0.0;
    QTest::newRow("30 from the line") << QPointF(180, 130) << 60.0;
}

void TestPlanEditTool::width_drag()
{
    QFETCH(QPointF, to);
    QFETCH(double, thickness);
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    b.place({ a });
    b.select({ a->id });

    // The handle sits half the thickness from the midpoint: 100 + 8 / 2 = 104.
    b.drag({ 200, 104 }, to); // the width handle below the midpoint

    QCOMPARE(b.manager.undo_count(), 1);
    QCOMPARE(b.last_update_fields(), QStringList { "thickness" });
    QCOMPARE(b.live<WallModel>(a->id).thickness, thickness);
}

void TestPlanEditTool::corner_resize_never_below_one()
{
    Board b;
    const auto bath = make_furniture({ 600, 600 }, 50, 50);
    b.place({ bath });
    b.select({ bath->id });

    b.drag({ 625, 625 }, { 575, 575 }); // the bottom-right corner onto the top-left one

    QCOMPARE(b.manager.undo_count(), 1);
    // The two corners meet, which would leave a size of 0; width and height stop at 1.
    QCOMPARE(b.live<FurnitureModel>(bath->id).width, 1.0);
    QCOMPARE(b.live<FurnitureModel>(bath->id).height, 1.0);
    // x is the centre, and it lands where the two corners meet. The minimum size of 1 does not
    // push it half a unit further, to 575.5.
    QCOMPARE(b.live<FurnitureModel>(bath->id).x, 575.0);
}

void TestPlanEditTool::turned_symbol_keeps_its_opposite_corner()
{
    Board b;
    const auto bath = make_furniture({ 600, 600 }, 60, 40, 90.0);
    b.place({ bath });
    b.select({ bath->id });
    auto *item = dynamic_cast<BasePlanItem *>(b.item_of(bath->id));
    const QPointF top_left = item->mapToScene(item->record_rect().topLeft());
    const QPointF bottom_right = item->mapToScene(item->record_rect().bottomRight());

    // The drag is given in scene units but resizes along the symbol's own axes. Turned by 90
    // degrees, 30 down the scene is 30 along its width and 10 to the left is 10 along its height,
    // so 60 by 40 becomes 90 by 50.
    b.drag(bottom_right, bottom_right + QPointF(-10, 30));

    // Looked up again, since the item fetched before the drag may have been replaced.
    item = dynamic_cast<BasePlanItem *>(b.item_of(bath->id));
    const QPointF kept = item->mapToScene(item->record_rect().topLeft());
    QVERIFY2(QLineF(kept, top_left).length() < 1e-6, qPrintable(QStringLiteral("%1,%2").arg(kept.x()).arg(kept.y())));
    QCOMPARE(b.live<FurnitureModel>(bath->id).angle, 90.0);
    QCOMPARE(b.live<FurnitureModel>(bath->id).width, 90.0);
    QCOMPARE(b.live<FurnitureModel>(bath->id).height, 50.0);
}

void TestPlanEditTool::door_turned_with_the_pointer_below()
{
    Board b;
    const auto door = make_door({ 600, 600 });
    b.place({ door });
    b.select({ door->id });
    auto *item = dynamic_cast<BasePlanItem *>(b.item_of(door->id));
    const QPointF handle = item->mapToScene(item->_get_rotation_handle_rect(item->shape().boundingRect()).center());
    // Makes sure the press will hit the rotation handle, so that a wrong angle below cannot come
    // from a missed handle.
    QCOMPARE(item->get_handle_at(handle), HandleType::ROTATION);

    // The handle of an unturned door lies above it, so a pointer straight below the centre (600,
    // 600) means half a turn, 180.
    b.drag(handle, { 600, 700 });

    QCOMPARE(b.live<DoorModel>(door->id).angle, 180.0);
    QCOMPARE(b.last_update_fields(), QStringList { "angle" });
}

void TestPlanEditTool::cursor_follows_the_handle_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("cursor");
    QTest::newRow("wall end") << QPointF(100, 100) << int(Qt::SizeVerCursor);
    QTest::newRow("wall width") << QPointF(200, 104) << int(Qt::SizeVerCursor);
    QTest::newRow("wall body") << QPointF(150, 100) << int(Qt::ArrowCursor);
    // The symbol is 50 by 50 around (600, 600), so its corners are at 575 and 625. Opposite
    // corners share a diagonal and therefore a cursor.
    QTest::newRow("top-left corner") << QPointF(575, 575) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner") << QPointF(625, 575) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right corner") << QPointF(625, 625) << int(Qt::SizeFDiagCursor);
    QTest::newRow("nothing") << QPointF(810, 790) << int(Qt::ArrowCursor);
}

void TestPlanEditTool::cursor_follows_the_handle()
{
    QFETCH(QPointF, at);
    QFETCH(int, cursor);
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    const auto bath = make_furniture({ 600, 600 }, 50, 50);
    b.place({ a, bath });
    b.select({ a->id, bath->id });
    // Starts from empty canvas so that the next move is a fresh arrival at the point. No button is
    // held in either move, so nothing is dragged.
    b.move({ 900, 900 }, false);
    b.move(at, false);
    // The tool's own idea of the cursor and the one the view shows must agree.
    QCOMPARE(int(b.tool.current_cursor()), cursor);
    QCOMPARE(int(b.view.cursor().shape()), cursor);
}

void TestPlanEditTool::add_drag_undo_undo_redo_gives_the_wall_as_drawn()
{
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    // Added by a command rather than place(), so that the add can itself be undone.
    b.history.execute(std::make_unique<AddPlanItemCommand>(&b.tab, a));
    b.select({ a->id });
    b.drag({ 300, 100 }, { 400, 200 });
    QCOMPARE(b.manager.undo_count(), 2);

    b.history.undo();
    b.history.undo();
    // Redoes the add but not the drag, so the wall must return with p2 at (300, 100). If the
    // drag's change had leaked into the record the add command holds, it could return with (400,
    // 200).
    b.history.redo();

    QCOMPARE(b.f.pm.plan_objects().size(), size_t(1));
    QCOMPARE(b.live<WallModel>(a->id).p2, QPointF(300, 100));
}

void TestPlanEditTool::press_on_empty_canvas_after_a_room_drag_starts_a_rubber_band()
{
    Board b;
    const auto room = make_room({ 500, 500 }, 100);
    b.place({ room });
    b.drag({ 550, 550 }, { 570, 550 });
    QCOMPARE(b.live<RoomModel>(room->id).points.front(), QPointF(520, 500));
    QVERIFY(!b.scene.mouseGrabberItem()); // the view saw the release and let the room go

    // A view starts a rubber band when no item takes the press. An item still grabbing the mouse
    // after the first drag would take it, and the room would move instead.
    b.press({ 810, 790 });
    // The band appears once the pointer has gone Qt's start-drag distance from the press, so the
    // moves are long. It is checked before the release, which ends it.
    b.move({ 850, 830 });
    b.move({ 900, 880 });
    QVERIFY(!b.view.rubberBandRect().isEmpty());
    b.release({ 900, 880 });
    QCOMPARE(b.live<RoomModel>(room->id).points.front(), QPointF(520, 500));
    QCOMPARE(b.manager.undo_count(), 1);
}

void TestPlanEditTool::undo_in_mid_drag_ends_it()
{
    Board b;
    const auto a = make_wall({ 100, 100 }, { 300, 100 });
    const auto other = make_wall({ 100, 300 }, { 300, 300 });
    // Placed outside the history, so this wall survives the undo and is the one record left at the
    // end.
    b.place({ other });
    b.history.execute(std::make_unique<AddPlanItemCommand>(&b.tab, a));
    b.select({ a->id });
    b.press({ 150, 100 });
    b.move({ 170, 120 });
    b.history.undo(); // the add: the dragged wall and its item are gone
    // The drag goes on with its wall gone. Neither this move nor the release may touch the missing
    // item or record a command.
    b.move({ 190, 140 });
    b.release({ 190, 140 });

    QCOMPARE(b.manager.undo_count(), 0);
    // The undone add must still be there to redo; a command recorded by the release would have
    // shown in the undo count.
    QCOMPARE(b.manager.redo_count(), 1);
    QCOMPARE(b.f.pm.plan_objects().size(), size_t(1));
    QVERIFY(!b.tool.has_pending_press());
}

QUORVIN_TEST_MAIN(TestPlanEditTool)
#include "test_plan_edit_tool.moc"
