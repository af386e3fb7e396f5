/*
 * Checks what the plan tab does on delete keys, field edits, door mirrors and colour changes,
 * through a real main window. HandlerBench fills the project's plan list, rebuilds the scene from
 * it, selects items by their place in that list, then calls the handler or the tab or sends a key.
 * Results are read back from the shared state: the plan records, the undo count, the overlay flag
 * and the requests recorded by the fixture's boxes. Answers to a box are queued before the action
 * that opens it.
 */
#include "foundation/unified_history_manager.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tab_event_handler.h"
#include "project/plan_models.h"
#include "shell/ui_manager.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QTest>

namespace {

// The id is given here because the bench later matches records to scene items by it.
template <class K> std::shared_ptr<K> make_record()
{
    auto record = std::make_shared<K>();
    record->id = new_record_id();
    return record;
}

// Builds a record from its kind name, with the model's defaults except where a branch sets more.
// The bench inserts the result unchecked, so a new kind needs its branch here before a test can
// name it.
std::shared_ptr<PlanRecord> make_of_kind(const QString &kind)
{
    if (kind == QLatin1String("wall"))
        return make_record<WallModel>();
    if (kind == QLatin1String("door"))
        return make_record<DoorModel>();
    if (kind == QLatin1String("window"))
        return make_record<WindowModel>();
    if (kind == QLatin1String("room")) {
        auto room = make_record<RoomModel>();
        // A triangle, so that the room has an outline with an area; the other kinds keep their
        // default geometry.
        room->points = { { 0, 0 }, { 10, 0 }, { 10, 10 } };
        return room;
    }
    if (kind == QLatin1String("dimensionline"))
        return make_record<DimensionLineModel>();
    if (kind == QLatin1String("stairs"))
        return make_record<StairsModel>();
    if (kind == QLatin1String("furniture")) {
        auto furniture = make_record<FurnitureModel>();
        furniture->symbol_type = QStringLiteral("wc");
        return furniture;
    }
    if (kind == QLatin1String("plantext"))
        return make_record<PlanTextModel>();
    // Reached for a name that matches none of the branches above.
    return nullptr;
}

// A main window's plan tab holding the given objects, none selected.
struct HandlerBench
{
    // Members are initialised in the order declared: the fixture must come first because the
    // references below are taken from its window and context, and the tab must precede the
    // handler, which is read from it.
    MainWindowFixture f;
    PlanDrawerTab &tab = *f.window->plan_drawer_tab_widget;
    PlanTabEventHandler &handler = *tab.event_handler;
    UnifiedHistoryManager &manager = *f.context.unified_history_manager;

    explicit HandlerBench(const QStringList &kinds = {})
    {
        for (const QString &kind : kinds)
            f.pm.document().insert_plan_object(make_of_kind(kind));
        // The records were put straight into the document, so the scene has to be rebuilt before
        // item() can find anything for them.
        tab.sync_project_and_rebuild_scene();
        // Cleared after the rebuild, so that overlay_marked() reports what the test itself caused
        // and not the setup.
        if (f.context.ui_manager)
            f.context.ui_manager->_plan_overlay_needs_refresh = false;
    }

    QGraphicsItem *item(int index) const { return find_plan_item(tab.plan_scene, id(index)); }
    // The index is a place in the current list, not a lasting handle: after a delete the same
    // number can mean another object, so tests that compare across changes keep the ids.
    QString id(int index) const { return plan_record_id(*f.pm.plan_objects()[size_t(index)]); }
    // The cast is unchecked: K must be the model of the kind given at that index.
    template <class K> K &record(int index) const { return static_cast<K &>(*f.pm.plan_objects()[size_t(index)]); }
    // Adds to the selection without clearing it, so select({ 0 }) followed by select({ 1 }) leaves
    // both objects selected.
    void select(const QList<int> &indices)
    {
        for (int index : indices)
            item(index)->setSelected(true);
    }
    void select_all()
    {
        for (size_t i = 0; i < f.pm.plan_objects().size(); ++i)
            item(int(i))->setSelected(true);
    }
    // Calls the handler directly, past focus and event delivery, and returns whether it took the
    // key.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return handler.handle_key_press(&event);
    }
    QStringList list_ids() const
    {
        QStringList ids;
        for (const auto &record : f.pm.plan_objects())
            ids << plan_record_id(*record);
        return ids;
    }
    // The records the plan items show, from the bottom of the drawing to the top.
    QStringList stacked_ids() const
    {
        QStringList ids;
        for (QGraphicsItem *shown : tab.plan_scene->items(Qt::AscendingOrder)) {
            // The scene may also hold items that stand for no record; these are skipped, which
            // makes the result comparable with list_ids().
            if (const auto record = plan_record_of_item(shown))
                ids << plan_record_id(*record);
        }
        return ids;
    }
    // Reads as false when the context has no UI manager.
    bool overlay_marked() const { return f.context.ui_manager && f.context.ui_manager->_plan_overlay_needs_refresh; }
};

QStringList repeated(const QString &kind, int count)
{
    QStringList kinds;
    for (int i = 0; i < count; ++i)
        kinds << kind;
    return kinds;
}

} // namespace

// Qt Test runs the slot named with _data first, then the test once for each row it added. Since
// the class is declared in a .cpp file, its Q_OBJECT needs the .moc include at the end.
class TestPlanTabEventHandler : public QObject
{
    Q_OBJECT

private slots:
    void delete_asks_above_ten_data();
    void delete_asks_above_ten();
    void undo_of_a_mixed_delete_puts_everything_back_in_place();
    void deletion_details_data();
    void deletion_details();
    void delete_keys_data();
    void delete_keys();
    void delete_key_reaches_the_tab_widget();

    void field_edit_data();
    void field_edit();
    void door_mirrors();
    void mirrors_leave_windows_alone();
    void colour_choice_data();
    void colour_choice();
    void colour_needs_exactly_one_object();
};

void TestPlanTabEventHandler::delete_asks_above_ten_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("answer"); // empty: the box is closed
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deleted");
    // Ten and eleven are the two sides of the limit: ten walls go without a question, eleven open
    // the box.
    QTest::newRow("10: no question") << 10 << QString() << false << true;
    QTest::newRow("11, yes") << 11 << "Oui" << true << true;
    QTest::newRow("11, no") << 11 << "Non" << true << false;
    QTest::newRow("11, closed") << 11 << QString() << true << false;
}

void TestPlanTabEventHandler::delete_asks_above_ten()
{
    QFETCH(int, count);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, deleted);
    HandlerBench b(repeated(QStringLiteral("wall"), count));
    b.select_all();
    if (!answer.isEmpty())
        b.f.boxes.answer(answer);

    QVERIFY(b.press(Qt::Key_Delete)); // taken whatever the answer

    QCOMPARE(b.f.pm.plan_objects().size(), deleted ? size_t(0) : size_t(count));
    // One undo step for the whole delete, however many objects went.
    QCOMPARE(b.manager.undo_count(), deleted ? 1 : 0);
    QCOMPARE(b.overlay_marked(), deleted);
    QCOMPARE(b.f.boxes.requests().size(), asked ? 1 : 0);
    if (!asked)
        return;
    const MessageBoxRequest &box = b.f.boxes.requests().front();
    QCOMPARE(box.title, QStringLiteral("Confirmation de suppression"));
    // The 11 can be written out because the rows that get this far all have eleven walls. The
    // spaces before the colon and the question mark are no-break spaces, so a plain space would
    // fail the comparison.
    QCOMPARE(box.text,
        QStringLiteral("Vous êtes sur le point de supprimer 11 élément(s).\n\nDétails\u00a0: 11 Murs\n\n"
                       "Cette action est annulable (Ctrl+Z). Voulez-vous continuer\u00a0?"));
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(box.buttons[0].text, QStringLiteral("Oui"));
    QCOMPARE(box.buttons[1].text, QStringLiteral("Non"));
    // The default is the second button, "Non": confirming without reading deletes nothing.
    QCOMPARE(box.default_button, 1);
    if (deleted) {
        b.manager.undo();
        QCOMPARE(b.f.pm.plan_objects().size(), size_t(count)); // the delete is undoable
    }
}

// 15 of 30 objects of every kind deleted at once (the scene hands them over in no particular
// order), then Ctrl+Z in the window: the plan list, hence the saved order, and the drawing's
// stacking are those of the start, also after the tab is entered again.
void TestPlanTabEventHandler::undo_of_a_mixed_delete_puts_everything_back_in_place()
{
    const QStringList kinds { QStringLiteral("wall"), QStringLiteral("door"), QStringLiteral("window"),
        QStringLiteral("furniture"), QStringLiteral("room"), QStringLiteral("plantext"), QStringLiteral("stairs"),
        QStringLiteral("dimensionline") };
    QStringList mixed;
    // Thirty objects over eight kinds: the first six kinds come four times, stairs and dimension
    // lines three times, and neighbours always differ in kind.
    for (int i = 0; i < 30; ++i)
        mixed << kinds[i % kinds.size()];
    HandlerBench b(mixed);
    b.f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.f.window.get()));
    const QStringList start = b.list_ids();
    // At the start the stacking equals the list order, which lets one list serve as the reference
    // for both below.
    QCOMPARE(b.stacked_ids(), start);

    // Fifteen different places, out of order, with the first and last objects and neighbours such
    // as 0 and 1 or 11 and 12 among them. Putting them back right therefore needs their old
    // places, not the order of selection.
    b.select({ 29, 0, 17, 3, 11, 26, 5, 8, 21, 14, 1, 19, 24, 6, 12 });
    // Fifteen is above ten, so the box will ask and needs its answer ready.
    b.f.boxes.answer(QStringLiteral("Oui"));
    QVERIFY(b.press(Qt::Key_Delete));
    QCOMPARE(b.f.pm.plan_objects().size(), size_t(15));

    // A real key event to the window, unlike the direct undo() calls below; the undo count of 0
    // shows that it reached the history.
    QTest::keyClick(b.f.window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(b.manager.undo_count(), 0);
    QCOMPARE(b.list_ids(), start);
    QCOMPARE(b.stacked_ids(), start);

    // Redo and undo again, then a rebuild from the list: the same order everywhere.
    b.manager.redo();
    b.manager.undo();
    QCOMPARE(b.list_ids(), start);
    QCOMPARE(b.stacked_ids(), start);
    b.tab.sync_project_and_rebuild_scene();
    QCOMPARE(b.stacked_ids(), start);
}

void TestPlanTabEventHandler::deletion_details_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QString>("details");
    // The groups are sorted by label, not by first appearance: doors come first in the input but
    // "Mur" precedes "Pièce", which precedes "Porte" since i is before o. The two runs of doors, 4
    // and 3, are counted together as 7.
    QTest::newRow("code-point order") << (repeated("door", 4) + repeated("wall", 3) + QStringList { "room" }
        + repeated("door", 3)) << "3 Murs, 1 Pièce, 7 Portes";
    // The plural s goes at the end of the whole label, so two give "Ligne de dimensions" with
    // "Ligne" unchanged.
    QTest::newRow("plural on the last word")
        << QStringList { "dimensionline", "window", "dimensionline" } << "1 Fenêtre, 2 Ligne de dimensions";
    QTest::newRow("one each") << QStringList { "stairs", "wall" } << "1 Escalier, 1 Mur";
}

void TestPlanTabEventHandler::deletion_details()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, details);
    HandlerBench b(kinds);
    QList<QGraphicsItem *> items;
    for (int i = 0; i < kinds.size(); ++i)
        items << b.item(i);
    QCOMPARE(PlanTabEventHandler::deletion_details(items), details);
}

void TestPlanTabEventHandler::delete_keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << true << true << true;
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true << true << true;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << true << true << true;
    // The key is still taken with an empty selection, but no undo step is made.
    QTest::newRow("Delete, nothing selected") << int(Qt::Key_Delete) << int(Qt::NoModifier) << false << true << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << true << false << false;
    QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << true << false << false;
}

void TestPlanTabEventHandler::delete_keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, select);
    QFETCH(bool, taken);
    QFETCH(bool, deleted);
    HandlerBench b({ "wall", "door", "room" });
    if (select)
        b.select({ 0, 2 });

    QCOMPARE(b.press(Qt::Key(key), Qt::KeyboardModifiers(modifiers)), taken);
    // Objects 0 and 2 are the selected ones, so one of the three is left.
    QCOMPARE(b.f.pm.plan_objects().size(), deleted ? size_t(1) : size_t(3));
    QCOMPARE(b.manager.undo_count(), deleted ? 1 : 0);
    // Two objects are below the limit for asking.
    QVERIFY(b.f.boxes.requests().isEmpty());
}

void TestPlanTabEventHandler::delete_key_reaches_the_tab_widget()
{
    HandlerBench b({ "wall", "door" });
    b.select({ 1 });
    // Sent to the widget, not the handler, to check that the tab passes its key events on. The
    // wall left over shows that the selected door was the one deleted.
    QTest::keyClick(&b.tab, Qt::Key_Delete);
    QCOMPARE(b.f.pm.plan_objects().size(), size_t(1));
    QCOMPARE(b.f.pm.plan_objects().front()->kind(), PlanKind::Wall);
}

void TestPlanTabEventHandler::field_edit_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("thickness of one wall") << QList<int> { 0 } << "thickness" << QVariant(20.0) << true;
    // The variant holds an int while the field is a double: 12 must be accepted and stored as
    // 12.0.
    QTest::newRow("a whole number into a real field") << QList<int> { 0 } << "thickness" << QVariant(12) << true;
    // A new wall is 8.0 thick, so this edit changes nothing and must leave neither an undo step
    // nor an overlay mark.
    QTest::newRow("the same value") << QList<int> { 0 } << "thickness" << QVariant(8.0) << false;
    QTest::newRow("two objects selected") << QList<int> { 0, 1 } << "thickness" << QVariant(20.0) << false;
    QTest::newRow("nothing selected") << QList<int> {} << "thickness" << QVariant(20.0) << false;
    QTest::newRow("a field walls lack") << QList<int> { 0 } << "width" << QVariant(20.0) << false;
}

void TestPlanTabEventHandler::field_edit()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    HandlerBench b({ "wall", "wall" });
    b.select(selected);

    b.tab.on_property_value_changed(key, value);

    QCOMPARE(b.manager.undo_count(), applied ? 1 : 0);
    QCOMPARE(b.overlay_marked(), applied);
    QCOMPARE(b.record<WallModel>(0).thickness, applied ? value.toDouble() : 8.0);
    // The second wall keeps its default in all rows, even when it is selected too.
    QCOMPARE(b.record<WallModel>(1).thickness, 8.0);
}

void TestPlanTabEventHandler::door_mirrors()
{
    HandlerBench b({ "door" });
    b.select({ 0 });
    QCOMPARE(b.record<DoorModel>(0).hinge_side, 1);
    b.tab.on_horizontal_mirror_door();
    QCOMPARE(b.record<DoorModel>(0).hinge_side, -1);
    QVERIFY(b.overlay_marked());
    b.tab.on_horizontal_mirror_door();
    QCOMPARE(b.record<DoorModel>(0).hinge_side, 1);
    // Two flips restore the value, yet they stay two separate steps and are not merged or dropped.
    QCOMPARE(b.manager.undo_count(), 2);

    b.tab.on_vertical_mirror_door();
    // The swing side starts at -1, as the undo below confirms, so one flip gives 1.
    QCOMPARE(b.record<DoorModel>(0).swing_side, 1);
    b.manager.undo();
    QCOMPARE(b.record<DoorModel>(0).swing_side, -1);
}

void TestPlanTabEventHandler::mirrors_leave_windows_alone()
{
    HandlerBench b({ "window", "door" });
    b.select({ 0 });
    b.tab.on_horizontal_mirror_door();
    b.tab.on_vertical_mirror_door();
    b.select({ 1 }); // a window and a door: not one door
    b.tab.on_horizontal_mirror_door();
    QCOMPARE(b.manager.undo_count(), 0);
    // The door was part of the second selection, so its unchanged hinge shows that the mirror did
    // not pick it out of the pair.
    QCOMPARE(b.record<DoorModel>(1).hinge_side, 1);
}

void TestPlanTabEventHandler::colour_choice_data()
{
    QTest::addColumn<QColor>("chosen"); // invalid: the chooser is cancelled
    QTest::addColumn<QString>("stored");
    // A newly chosen colour is stored in lower case, whereas the wall's default is written in
    // upper case.
    QTest::newRow("a new colour") << QColor(0x12, 0xAB, 0xEF) << "#12abef";
    QTest::newRow("cancelled") << QColor() << "#A9A9A9";
    // The colour equals the stored one apart from the case of its hex text, so the old text stays
    // and no undo step is made.
    QTest::newRow("the same colour, other case") << QColor(0xA9, 0xA9, 0xA9) << "#A9A9A9";
}

void TestPlanTabEventHandler::colour_choice()
{
    QFETCH(QColor, chosen);
    QFETCH(QString, stored);
    HandlerBench b({ "wall" });
    b.select({ 0 });
    // With no answer queued the chooser counts as cancelled.
    if (chosen.isValid())
        b.f.boxes.answer_color(chosen);

    b.tab.change_item_color();

    QCOMPARE(b.f.boxes.color_requests().size(), 1);
    QCOMPARE(b.f.boxes.color_requests().front().title, QStringLiteral("Choisir une couleur"));
    // The chooser opens on the wall's present colour.
    QCOMPARE(b.f.boxes.color_requests().front().initial, QColor(QStringLiteral("#A9A9A9")));
    QCOMPARE(b.record<WallModel>(0).color_hex, stored);
    const bool changed = stored != QLatin1String("#A9A9A9");
    QCOMPARE(b.manager.undo_count(), changed ? 1 : 0);
    QCOMPARE(b.overlay_marked(), changed);
}

void TestPlanTabEventHandler::colour_needs_exactly_one_object()
{
    HandlerBench b({ "wall", "room" });
    // Red is queued so that a chooser opened by mistake would get an answer. Neither call may open
    // one: the first has nothing selected, the second has two objects.
    b.f.boxes.answer_color(Qt::red);
    b.tab.change_item_color();
    b.select({ 0, 1 });
    b.tab.change_item_color();
    QVERIFY(b.f.boxes.color_requests().isEmpty());
    QCOMPARE(b.manager.undo_count(), 0);
}

QUORVIN_TEST_MAIN(TestPlanTabEventHandler)
#include "test_plan_tab_event_handler.moc"
