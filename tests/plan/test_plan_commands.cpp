/*
 * Checks the commands that add, delete and update plan objects, and the rebuild of the plan scene,
 * against a real main window. PlanBench holds the window and passes commands to the plan history;
 * a test then compares the project's record list, the items in the scene and often the undo count.
 * Scripted tests mix undo, redo and scene rebuilds, because a rebuild replaces the items, so a
 * command has to work with items other than those it first met. A bench is built anew inside the
 * test function, so data rows share no project or history.
 */
#include "editor/items/item_highlight_manager.h"
#include "foundation/constants.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/commands/delete_plan_items_command.h"
#include "plan/commands/update_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/plan_models.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QTabBar>

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives a vertical wall from (x, 0) to (x, 100) with a fresh id. The update tests rely on the
// default thickness of 8 as the value that undo returns to.
std::shared_ptr<WallModel> make_wall(double x, double thickness = 8.0)
{
    auto wall = std::make_shared<WallModel>();
    wall->id = new_record_id();
    wall->p1 = QPointF(x, 0);
    wall->p2 = QPointF(x, 100);
    wall->thickness = thickness;
    return wall;
}

// Gives a triangle with corners at (x, 0), (x + 10, 0) and (x + 10, 10), under a fresh id.
std::shared_ptr<RoomModel> make_room(double x)
{
    auto room = std::make_shared<RoomModel>();
    room->id = new_record_id();
    room->points = { { x, 0 }, { x + 10, 0 }, { x + 10, 10 } };
    return room;
}

// The plan tab of a main window, with the script runner of the tests: "x" runs the command
// through the plan history, "u" undoes, "r" redoes and "R" rebuilds the plan scene from the
// project (every plan item deleted and made anew, as when the tab is entered again).
struct PlanBench
{
    // Must stay the first member: the references below are bound from it, and members are
    // initialised in declaration order.
    MainWindowFixture f;
    PlanDrawerTab &tab = *f.window->plan_drawer_tab_widget;
    QGraphicsScene &scene = *tab.plan_scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_plan;
    UnifiedHistoryManager &manager = *f.context.unified_history_manager;

    // Ownership goes to the history, so a caller who still needs the command has to take a raw
    // pointer beforehand.
    void run(std::unique_ptr<Command> command) { history.execute(std::move(command)); }

    // Calls make once for each "x" and for no other step, so a redo replays the command held by
    // the history, and make may be empty when the script has no "x". An unknown step marks the
    // test as failed, but the loop goes on.
    void play(const QString &script, const std::function<std::unique_ptr<Command>()> &make)
    {
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("x"))
                run(make());
            else if (step == QLatin1String("u"))
                history.undo();
            else if (step == QLatin1String("r"))
                history.redo();
            else if (step == QLatin1String("R"))
                tab.sync_project_and_rebuild_scene();
            else
                QTest::qFail(qPrintable(QStringLiteral("unknown step %1").arg(step)), __FILE__, __LINE__);
        }
    }

    // Places records as if loaded: in the project's plan list, with their items in the scene.
    void place(const std::vector<std::shared_ptr<PlanRecord>> &records)
    {
        for (const auto &record : records)
            f.pm.document().insert_plan_object(record);
        // One rebuild after the last insertion makes all the items. No command runs here, so the
        // undo count of a new bench stays 0 after placing.
        tab.sync_project_and_rebuild_scene();
    }

    // Ids in list order, unsorted, so that a comparison also catches a record put back at the
    // wrong place.
    QStringList record_ids() const
    {
        QStringList ids;
        for (const auto &record : f.pm.plan_objects())
            ids << plan_record_id(*record);
        return ids;
    }
    // Ids shown by plan items, sorted; duplicates kept, so a leftover item shows.
    QStringList shown_ids() const
    {
        QStringList ids;
        // The scene also holds grid lines and room labels; items that yield no record are skipped,
        // so a room is listed once.
        for (QGraphicsItem *item : scene.items()) {
            if (const auto record = plan_record_of_item(item))
                ids << plan_record_id(*record);
        }
        ids.sort();
        return ids;
    }
    // Ids shown by plan items from the bottom of the drawing to the top.
    QStringList stacked_ids() const
    {
        QStringList ids;
        // Ascending order gives the lowest item first, the reverse of the default of items().
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
            if (const auto record = plan_record_of_item(item))
                ids << plan_record_id(*record);
        }
        return ids;
    }
    // Searches the scene at each call. Ask again after a rebuild rather than keep the pointer,
    // since the old item is deleted.
    QGraphicsItem *item_of(const QString &id) const { return find_plan_item(&scene, id); }
    // Every list entry is the very record its item shows.
    bool items_show_the_list_records() const
    {
        // Compares addresses, so an equal copy fails. The walk starts from the list and does not
        // notice an extra item in the scene; shown_ids covers that.
        for (const auto &record : f.pm.plan_objects()) {
            if (plan_record_of_item(item_of(plan_record_id(*record))).get() != record.get())
                return false;
        }
        return true;
    }
};

QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

// Qt Test runs initTestCase first and pairs a test with the function of the same name ending in
// _data, running it once per row.
class TestPlanCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void add_follows_the_script_data();
    void add_follows_the_script();
    void add_appends_on_top_and_flashes_only_rooms();
    void add_redo_installs_the_record_as_it_was_added();
    void add_at_the_item_limit_data();
    void add_at_the_item_limit();
    void add_warns_from_the_threshold();

    void delete_follows_the_script_data();
    void delete_follows_the_script();

    void update_follows_the_script_data();
    void update_follows_the_script();
    void update_installs_fresh_copies();
    void update_ignores_fields_the_record_lacks();

    void rebuild_shows_exactly_the_list();
    void objects_survive_tab_switches_and_undo();
    void context_relays_rebuild_the_plan_data();
    void context_relays_rebuild_the_plan();

private:
    // A member, so the directory lasts as long as the test object; QTemporaryDir removes it on
    // destruction.
    QTemporaryDir log_dir_;
};

void TestPlanCommands::initTestCase()
{
    LogCapture::enable(log_dir_.path());
}

// The last u or r of a script decides "applied"; R must not change it. In "x R u R r R u r" the
// add goes on, off, on, off and on again, hence true.
void TestPlanCommands::add_follows_the_script_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("applied");
    QTest::newRow("execute") << "x" << true;
    QTest::newRow("undo") << "x u" << false;
    QTest::newRow("redo") << "x u r" << true;
    QTest::newRow("rebuild, undo") << "x R u" << false;
    QTest::newRow("rebuild, undo, redo") << "x R u r" << true;
    QTest::newRow("undo, rebuild, redo") << "x u R r" << true;
    QTest::newRow("twice round with rebuilds") << "x R u R r R u r" << true;
}

void TestPlanCommands::add_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    PlanBench b;
    // Placed without a command, so undoing the add must leave this wall in the list.
    const auto kept = make_wall(10);
    b.place({ kept });
    const auto added = make_wall(50);
    b.play(script, [&] { return std::make_unique<AddPlanItemCommand>(&b.tab, added); });

    const QStringList expected = applied ? QStringList { kept->id, added->id } : QStringList { kept->id };
    QCOMPARE(b.record_ids(), expected);
    QCOMPARE(b.shown_ids(), sorted(expected));
    QVERIFY(b.items_show_the_list_records());
    // An undone command no longer counts as undoable: "x" gives 1, "x u" gives 0 and "x u r" gives
    // 1 again.
    QCOMPARE(b.manager.undo_count(), applied ? 1 : 0);
}

void TestPlanCommands::add_appends_on_top_and_flashes_only_rooms()
{
    PlanBench b;
    const auto wall = make_wall(10);
    const auto room = make_room(100);
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, wall));
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, room));

    QCOMPARE(b.f.pm.plan_objects().back().get(), room.get());
    // Descending order puts the topmost item first, so the smaller index is the higher item.
    const QList<QGraphicsItem *> stack = b.scene.items(Qt::DescendingOrder);
    QVERIFY(stack.indexOf(b.item_of(room->id)) < stack.indexOf(b.item_of(wall->id)));
    QVERIFY(get_highlight_manager().is_highlighted(b.item_of(room->id)));
    QVERIFY(!get_highlight_manager().is_highlighted(b.item_of(wall->id)));
    // The tab and the project each keep their own saved flag, and an add has to clear both.
    QVERIFY(!b.tab.work_is_saved);
    QVERIFY(!b.f.pm.work_is_saved());
}

void TestPlanCommands::add_redo_installs_the_record_as_it_was_added()
{
    // A handle drag writes into the live record before its update command is recorded; undoing
    // both and the add, then redoing the add, must bring the wall back as it was drawn.
    PlanBench b;
    const auto wall = make_wall(10);
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, wall));
    // Copied before the drag below, so the update command gets (10, 0) as the state to go back to.
    const auto before = wall->deep_copy();
    wall->p1 = QPointF(300, 300);
    b.run(std::make_unique<UpdatePlanItemCommand>(
        &b.tab, b.item_of(wall->id), before, Json { { "p1", Json::array({ 300.0, 300.0 }) } }));
    // The first undo takes back the move, the second the add. The redo then replays the add alone,
    // so the move to (300, 300) must not reappear.
    b.history.undo();
    b.history.undo();
    b.history.redo();

    QCOMPARE(b.f.pm.plan_objects().size(), size_t(1));
    const auto &shown = static_cast<const WallModel &>(*b.f.pm.plan_objects().front());
    // The object made by make_wall was itself written to during the drag; an add that kept no
    // state of its own could bring back (300, 300).
    QCOMPARE(shown.p1, QPointF(10, 0));
    QVERIFY(b.items_show_the_list_records());
}

void TestPlanCommands::add_at_the_item_limit_data()
{
    // With the 400 grid lines, 4600 objects make the 5000 counted items; a room counts twice
    // (its item and its label).
    QTest::addColumn<int>("walls");
    QTest::addColumn<int>("rooms");
    QTest::addColumn<bool>("refused");
    // 4599 walls and 400 grid lines make 4999, one below the limit, so one more fits. With 4600
    // walls the count is already 5000.
    QTest::newRow("4600th wall accepted") << 4599 << 0 << false;
    QTest::newRow("4601st wall refused") << 4600 << 0 << true;
    QTest::newRow("2300 rooms fill the scene") << 0 << 2300 << true;
    // 1 wall, 2299 rooms counted twice and 400 grid lines: 1 + 4598 + 400 = 4999, so the add still
    // goes through.
    QTest::newRow("one room label short") << 1 << 2299 << false;
}

void TestPlanCommands::add_at_the_item_limit()
{
    QFETCH(int, walls);
    QFETCH(int, rooms);
    QFETCH(bool, refused);
    PlanBench b;
    std::vector<std::shared_ptr<PlanRecord>> records;
    for (int i = 0; i < walls; ++i)
        records.push_back(make_wall(i));
    for (int i = 0; i < rooms; ++i)
        records.push_back(make_room(i));
    b.place(records);
    // Both flags are set after placing, so a cleared flag further down comes from the add and not
    // from the setup.
    b.f.pm.set_work_is_saved(true);
    b.tab.work_is_saved = true;
    const size_t before = b.f.pm.plan_objects().size();

    // Begun before the command runs, so that its message is caught.
    const LogCapture log;
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, make_wall(-5)));

    QCOMPARE(b.f.pm.plan_objects().size(), before + (refused ? 0 : 1));
    // A refused command must not stay in the history, or the user would have an undo step that
    // does nothing.
    QCOMPARE(b.manager.undo_count(), refused ? 0 : 1);
    // A refusal leaves the project as it was, so the flags stay true; an accepted add turns them
    // false. Both therefore equal "refused".
    QCOMPARE(b.f.pm.work_is_saved(), refused);
    QCOMPARE(b.tab.work_is_saved, refused);
    QCOMPARE(b.f.boxes.requests().size(), refused ? 1 : 0);
    QCOMPARE(log.text().contains(QStringLiteral("Limite d'items atteinte. Impossible d'ajouter l'item.")), refused);
    // Without a refusal the request list is empty and front() would be undefined.
    if (refused)
        QCOMPARE(b.f.boxes.requests().front().title, QStringLiteral("Limite d'items atteinte"));
}

// The count is taken before the new item goes in. 3599 walls and 400 grid lines make 3999, so the
// first add is silent although it brings the scene to 4000; the second add finds 4000 and warns
// with that number.
void TestPlanCommands::add_warns_from_the_threshold()
{
    PlanBench b;
    std::vector<std::shared_ptr<PlanRecord>> records;
    for (int i = 0; i < 3599; ++i)
        records.push_back(make_wall(i));
    b.place(records);
    {
        // The block ends this capture before the next one starts, keeping the two adds apart.
        LogCapture log;
        b.run(std::make_unique<AddPlanItemCommand>(&b.tab, make_wall(-1)));
        QVERIFY(!log.text().contains(QStringLiteral("Seuil d'avertissement atteint")));
    }
    LogCapture log;
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, make_wall(-2)));
    QVERIFY(log.text().contains(QStringLiteral("Seuil d'avertissement atteint : 4000/5000 items dans la scène")));
}

// As for the add, the last u or r decides: "x R u R r" ends deleted, while "x R u R" ends with the
// objects back.
void TestPlanCommands::delete_follows_the_script_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("execute") << "x" << true;
    QTest::newRow("undo") << "x u" << false;
    QTest::newRow("redo") << "x u r" << true;
    QTest::newRow("rebuild, undo") << "x R u" << false;
    QTest::newRow("rebuild, undo, rebuild, redo") << "x R u R r" << true;
    QTest::newRow("rebuild, undo, rebuild") << "x R u R" << false;
}

void TestPlanCommands::delete_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, deleted);
    PlanBench b;
    const auto a = make_wall(10);
    const auto c = make_room(20);
    const auto d = make_wall(30);
    const auto e = make_wall(40);
    const auto g = make_wall(50);
    b.place({ a, c, d, e, g });
    // The items are given as e, a, c, at list positions 3, 0 and 1. After the delete only d and g
    // remain, so an undo that put e back first at position 3 would run past the end; the positions
    // have to be filled in rising order.
    b.play(script, [&] {
        return std::make_unique<DeletePlanItemsCommand>(
            &b.tab, QList<QGraphicsItem *> { b.item_of(e->id), b.item_of(a->id), b.item_of(c->id) });
    });

    // Undo puts the three back where they were in the list, whatever order they were given
    // in, and draws them where they were: the stacking follows the list.
    const QStringList expected
        = deleted ? QStringList { d->id, g->id } : QStringList { a->id, c->id, d->id, e->id, g->id };
    QCOMPARE(b.record_ids(), expected);
    QCOMPARE(b.shown_ids(), sorted(expected));
    // Checked apart from the sorted ids, which cannot show that a restored item came back at the
    // wrong height.
    QCOMPARE(b.stacked_ids(), expected);
    QVERIFY(b.items_show_the_list_records());
    if (!deleted)
        QCOMPARE(b.f.pm.plan_objects()[0].get(), a.get()); // the very records come back
}

void TestPlanCommands::update_follows_the_script_data()
{
    // The thickness changed in the panel (t), then an endpoint dragged (p), each one command.
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<QPointF>("p1");
    QTest::newRow("both") << "t p" << 20.0 << QPointF(70, 70);
    QTest::newRow("two undos") << "t p u u" << 8.0 << QPointF(10, 0);
    QTest::newRow("two undos, one redo") << "t p u u r" << 20.0 << QPointF(10, 0);
    // Traced: t sets 20, p moves to (70, 70), the two undos return to (10, 0) and then 8, and the
    // redo brings back the thickness alone. The rebuilds between must change nothing.
    QTest::newRow("with rebuilds") << "t R p R u R u R r" << 20.0 << QPointF(10, 0);
    QTest::newRow("undo one, redo it after a rebuild") << "t p u R r" << 20.0 << QPointF(70, 70);
}

void TestPlanCommands::update_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(double, thickness);
    QFETCH(QPointF, p1);
    PlanBench b;
    const auto wall = make_wall(10);
    // The second wall gives the position check at the end its meaning: a record removed and
    // appended again would no longer be at the front.
    b.place({ wall, make_wall(90) });
    const QString id = wall->id;
    // Looks up the item and its record at each call, because an update installs another record
    // object and a rebuild makes other items.
    const auto live = [&] { return std::static_pointer_cast<WallModel>(plan_record_of_item(b.item_of(id))); };

    QStringList steps;
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("t")) {
            b.run(std::make_unique<UpdatePlanItemCommand>(
                &b.tab, b.item_of(id), live()->deep_copy(), Json { { "thickness", 20.0 } }));
        } else if (step == QLatin1String("p")) {
            // As the edit tool does: the drag writes the live record, the command keeps the snapshot.
            const auto snapshot = live()->deep_copy();
            // Comes after the snapshot; in the other order, undo would go back to (70, 70) instead
            // of the point before the drag.
            live()->p1 = QPointF(70, 70);
            b.run(std::make_unique<UpdatePlanItemCommand>(
                &b.tab, b.item_of(id), snapshot, Json { { "p1", Json::array({ 70.0, 70.0 }) } }));
        } else {
            // Only u, r and R get here, so the empty factory is never called.
            b.play(step, {});
        }
    }

    QCOMPARE(live()->thickness, thickness);
    QCOMPARE(live()->p1, p1);
    QCOMPARE(b.record_ids().front(), id); // replaced in place, not moved
    QVERIFY(b.items_show_the_list_records());
}

void TestPlanCommands::update_installs_fresh_copies()
{
    PlanBench b;
    const auto wall = make_wall(10);
    b.place({ wall });
    // Created after the placing, so it counts just the signals of the command and its undo and
    // redo.
    QSignalSpy announced(&b.tab, &PlanDrawerTab::selection_or_tool_changed);
    auto owned = std::make_unique<UpdatePlanItemCommand>(
        &b.tab, b.item_of(wall->id), wall->deep_copy(), Json { { "thickness", 12.0 } });
    // Taken before the move. The history keeps the command through the undo and redo below, so the
    // pointer stays valid to the end of the test.
    UpdatePlanItemCommand *command = owned.get();
    b.run(std::move(owned));

    QCOMPARE(announced.count(), 1);
    const auto installed = std::static_pointer_cast<WallModel>(b.f.pm.plan_objects().front());
    // The record handed in, the one in the list and the state kept by the command must be three
    // separate objects.
    QVERIFY(installed.get() != wall.get());
    QVERIFY(installed.get() != command->after_model().get());
    QVERIFY(b.items_show_the_list_records());
    // A later in-place edit of the live record leaves the kept state alone.
    installed->thickness = 99.0;
    QCOMPARE(static_cast<const WallModel &>(*command->after_model()).thickness, 12.0);
    // The redo has to install 12 again from the kept state, not the 99 written into the earlier
    // live record.
    b.history.undo();
    b.history.redo();
    QCOMPARE(std::static_pointer_cast<WallModel>(b.f.pm.plan_objects().front())->thickness, 12.0);
    // One signal each for the execution, the undo and the redo.
    QCOMPARE(announced.count(), 3);
}

void TestPlanCommands::update_ignores_fields_the_record_lacks()
{
    PlanBench b;
    auto window = std::make_shared<WindowModel>();
    window->id = new_record_id();
    b.place({ window });
    // A window has no door style, so the update must leave its JSON the same, with no extra key.
    const Json before = window->to_json();
    b.run(std::make_unique<UpdatePlanItemCommand>(
        &b.tab, b.item_of(window->id), window->deep_copy(), Json { { "door_style", "garage" } }));
    QCOMPARE(b.f.pm.plan_objects().front()->to_json(), before);
}

void TestPlanCommands::rebuild_shows_exactly_the_list()
{
    PlanBench b;
    const auto a = make_wall(10);
    const auto room = make_room(40);
    const auto c = make_wall(80);
    b.place({ a, room, c });
    // Good only until the rebuild, which deletes the item behind it.
    QGraphicsItem *old = b.item_of(a->id);
    old->setSelected(true);
    QCOMPARE(b.tab.selection.size(), 1);
    // Created after the selection was made, so that the signal for selecting is not counted with
    // the one for emptying.
    QSignalSpy announced(&b.tab, &PlanDrawerTab::selection_or_tool_changed);
    // A copy of the shared pointers: the later comparison demands the same record objects in the
    // same order, not just equal contents.
    const std::vector<std::shared_ptr<PlanRecord>> list_before = b.f.pm.plan_objects();

    b.tab.sync_project_and_rebuild_scene();

    QCOMPARE(announced.count(), 1); // the selection emptied, announced once
    QVERIFY(b.tab.selection.isEmpty());
    QVERIFY(b.scene.selectedItems().isEmpty());
    QVERIFY(b.f.pm.plan_objects() == list_before);
    QVERIFY(b.items_show_the_list_records());
    QCOMPARE(b.shown_ids(), sorted({ a->id, room->id, c->id }));
    // List order is drawing order: a later record lies above an earlier one.
    const QList<QGraphicsItem *> stack = b.scene.items(Qt::DescendingOrder);
    QVERIFY(stack.indexOf(b.item_of(c->id)) < stack.indexOf(b.item_of(room->id)));
    QVERIFY(stack.indexOf(b.item_of(room->id)) < stack.indexOf(b.item_of(a->id)));
    int grid = 0;
    // Grid lines are told apart by their depth. The 400 found here is the share that the item
    // limit tests add to their objects.
    for (QGraphicsItem *item : b.scene.items())
        grid += item->zValue() == PlanDrawerTab::GRID_DEPTH ? 1 : 0;
    QCOMPARE(grid, 400);
    QCOMPARE(b.manager.undo_count(), 0); // the rebuild records nothing
}

void TestPlanCommands::objects_survive_tab_switches_and_undo()
{
    // The window's own road: the tab switch rebuilds the plan scene, undo and redo switch back.
    PlanBench b;
    QTabBar &tabs = *b.f.window->tab_bar;
    tabs.setCurrentIndex(0);
    const auto wall = make_wall(10);
    b.run(std::make_unique<AddPlanItemCommand>(&b.tab, wall));
    // Marks this very item. A new item lacks the mark, which is surer than comparing addresses,
    // since a new item may get the memory of the old one.
    b.item_of(wall->id)->setData(0, QStringLiteral("before the switch"));
    tabs.setCurrentIndex(1);
    tabs.setCurrentIndex(0);
    QVERIFY(b.item_of(wall->id));
    QVERIFY(!b.item_of(wall->id)->data(0).isValid()); // made anew

    // Undo is called from the other tab, so it must both switch back to the plan and take the wall
    // out of the list and the scene.
    tabs.setCurrentIndex(1);
    b.f.window->unified_undo();
    QCOMPARE(tabs.currentIndex(), 0);
    QVERIFY(b.record_ids().isEmpty());
    QVERIFY(b.shown_ids().isEmpty());
    tabs.setCurrentIndex(1);
    b.f.window->unified_redo();
    QCOMPARE(tabs.currentIndex(), 0);
    QCOMPARE(b.record_ids(), QStringList { wall->id });
    QCOMPARE(b.shown_ids(), QStringList { wall->id });
}

// The tab column is the index shown when the signal comes: 0 for the plan, 1 for the annotations.
void TestPlanCommands::context_relays_rebuild_the_plan_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("plan_tab_needs_sync") << "sync" << 0 << true;
    QTest::newRow("project_loaded on the annotation tab") << "loaded" << 1 << true;
    // The plan scene follows the project's records as they change, whichever relay comes.
    QTest::newRow("project_loaded on the plan tab") << "loaded" << 0 << true;
}

void TestPlanCommands::context_relays_rebuild_the_plan()
{
    QFETCH(QString, signal);
    QFETCH(int, tab);
    QFETCH(bool, rebuilt);
    PlanBench b;
    // The switch comes before the insertion: entering the plan tab rebuilds the scene by itself
    // and would show the wall without any relay.
    b.f.window->tab_bar->setCurrentIndex(tab);
    const auto wall = make_wall(10);
    b.f.pm.document().insert_plan_object(wall); // as a load fills the list

    if (signal == QLatin1String("sync"))
        emit b.f.signals_.plan_tab_needs_sync({});
    else
        emit b.f.signals_.project_loaded(QStringLiteral("projet.qvproj"), ImageSource());

    // Inserting into the document makes no item, so finding one here shows that the relay rebuilt
    // the scene.
    QCOMPARE(bool(b.item_of(wall->id)), rebuilt);
    QCOMPARE(b.manager.undo_count(), 0);
}

// The include that follows brings in the meta-object code, needed because the Q_OBJECT class is
// declared in a source file and not in a header.
QUORVIN_TEST_MAIN(TestPlanCommands)
#include "test_plan_commands.moc"
