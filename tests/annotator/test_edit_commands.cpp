/*
 * Runs the undoable commands for property edits, stacking and moves on a real main window fixture,
 * and checks that project records and scene items agree after execute, undo and redo. A
 * CommandDesk places records through the project, finds their items by record id and plays short
 * scripts on the history. The record the project holds and the model an item shows can be two
 * objects, so several tests split them on purpose. A rebuild deletes the items, so state is looked
 * up by id afterwards and not through old item pointers.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/change_z_order_command.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/view_manager.h"
#include "editor/commands/move_items_command.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/record_conversions.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

// Lets a record pointer travel through addColumn and QFETCH as a column of the move table.
Q_DECLARE_METATYPE(std::shared_ptr<AnnotationRecord>)

namespace {

// Records placed as if loaded, with the real item classes; "R" in the scripts rebuilds the scene
// from the records (every item deleted and made anew).
struct CommandDesk
{
    // Must stay the first member: the references below are bound from it, and members are
    // initialised in the order they are declared.
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;

    // Adding the record to the project must already create its scene item, since the item is
    // looked up right after and used without a null check. The record is shared, so a test can
    // read a command's writes through its own pointer.
    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record, double depth = 0.0)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        item->setZValue(depth);
        return item;
    }
    // The real rebuild: every item made anew from the records.
    void rebuild() { f.context.view_manager->rebuild_scene_from_models(); }
    // Steps are split at spaces: x executes a new command, u undoes, r redoes, R rebuilds. For
    // example "x R u" undoes a command on items that did not exist when it ran. make is called for
    // x alone, so scripts without x may pass an empty function.
    void play(const QString &script, const std::function<std::unique_ptr<Command>()> &make)
    {
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("x"))
                history.execute(make());
            else if (step == QLatin1String("u"))
                history.undo();
            else if (step == QLatin1String("r"))
                history.redo();
            else if (step == QLatin1String("R"))
                rebuild();
        }
    }
    // Looks the item up afresh at each call, so the answer still fits after a rebuild has replaced
    // the items.
    AnnotationItemInterface *item_of(const QString &id) const
    {
        return annotation_item_of(find_annotation_item(&scene, id));
    }
    // Searches the project's own list and does not go down into groups; an id that is not listed
    // gives nullptr.
    std::shared_ptr<AnnotationRecord> project_record(const QString &id) const
    {
        for (const auto &record : f.pm.annotations()) {
            if (annotation_record_id(*record) == id)
                return record;
        }
        return nullptr;
    }
    int depth(const QString &id) const { return int(item_of(id)->graphics_item()->zValue()); }
};

// Starts from an explicit object, so an empty list gives an empty object rather than null. A key
// given twice keeps its last value.
Json fields(std::initializer_list<std::pair<const char *, Json>> list)
{
    Json map = Json::object();
    for (const auto &[key, value] : list)
        map[key] = value;
    return map;
}

} // namespace

class TestEditCommands : public QObject
{
    Q_OBJECT

private slots:
    void property_edit_writes_item_and_project_records();
    void property_edit_skips_unknown_fields_and_writes_nothing_twice();
    void property_snapshots_line_up_with_their_items();
    void property_history_keeps_its_own_copies();
    void property_edit_announces_every_direction();
    void z_order_against_the_depth_bands_data();
    void z_order_against_the_depth_bands();
    void move_shifts_each_geometry_data();
    void move_shifts_each_geometry();
    void move_of_a_group_moves_nested_members();
    void move_survives_rebuilds_and_keeps_the_project_modified();
};

void TestEditCommands::property_edit_writes_item_and_project_records()
{
    CommandDesk d;
    auto sample = make_sample(QStringLiteral("1"));
    sample->box_size = 20;
    AnnotationItemInterface *item = annotation_item_of(d.place(sample));
    // As the edit tool leaves it: the item shows a copy, the project keeps its own object.
    item->set_model(sample->deep_copy());
    // box_size is a whole number: 12.7 must arrive as 12, cut and not rounded to 13. Both the copy
    // the item shows and the project's object must get it, or the canvas and a save would differ.
    d.history.execute(
        std::make_unique<UpdatePropertiesCommand>(&d.f.context, QList<QGraphicsItem *> { item->graphics_item() },
            std::vector<PropertyChanges> { fields({ { "box_size", 12.7 } }) }));
    QCOMPARE(static_cast<AnnotationModel &>(*d.item_of(sample->id)->model()).box_size, 12);
    QCOMPARE(sample->box_size, 12);
    QVERIFY(d.history.manager().can_undo());

    d.history.undo();
    QCOMPARE(static_cast<AnnotationModel &>(*d.item_of(sample->id)->model()).box_size, 20);
    // The project's object goes back to 20 along with the item's copy; an undo that reached just
    // one of them would fail here.
    QCOMPARE(sample->box_size, 20);
    d.history.redo();
    QCOMPARE(sample->box_size, 12);
}

void TestEditCommands::property_edit_skips_unknown_fields_and_writes_nothing_twice()
{
    CommandDesk d;
    auto text = make_text(QStringLiteral("Cuisine"));
    text->color_hex = QStringLiteral("#112233");
    QGraphicsItem *item = d.place(text);
    // Set after placing the record, so that a false later on must come from a command.
    d.f.pm.set_work_is_saved(true);

    // A field the record lacks, and the same value written back: no entry, still saved.
    for (const Json &map : { fields({ { "box_size", 3 } }), fields({ { "color_hex", "#112233" } }) }) {
        d.history.execute(std::make_unique<UpdatePropertiesCommand>(
            &d.f.context, QList<QGraphicsItem *> { item }, std::vector<PropertyChanges> { map }));
        // The command was executed, yet an edit without effect must leave nothing to undo and must
        // not mark the project as modified.
        QVERIFY(!d.history.manager().can_undo());
        QVERIFY(d.f.pm.work_is_saved());
        QCOMPARE(text->color_hex, QStringLiteral("#112233"));
    }

    // A real change next to an unknown key: the known one is written, the other ignored.
    d.history.execute(std::make_unique<UpdatePropertiesCommand>(&d.f.context, QList<QGraphicsItem *> { item },
        std::vector<PropertyChanges> { fields({ { "box_size", 3 }, { "color_hex", "#445566" } }) }));
    QVERIFY(d.history.manager().can_undo());
    QVERIFY(!d.f.pm.work_is_saved());
    QCOMPARE(text->color_hex, QStringLiteral("#445566"));
}

void TestEditCommands::property_snapshots_line_up_with_their_items()
{
    CommandDesk d;
    auto first = make_text(QStringLiteral("A"));
    auto second = make_text(QStringLiteral("B"));
    QGraphicsItem *gone = d.place(first);
    QGraphicsItem *kept = d.place(second);
    QGraphicsItem *stock = d.scene.addRect(0, 0, 5, 5); // shows no record
    // Changes are matched to items by position. If the rectangle were dropped from the items but
    // not from the changes, the first text would get "x" and the second "A2".
    const QList<QGraphicsItem *> items { stock, gone, kept };
    auto command = std::make_unique<UpdatePropertiesCommand>(&d.f.context, items,
        std::vector<PropertyChanges> {
            fields({ { "text", "x" } }), fields({ { "text", "A2" } }), fields({ { "text", "B2" } }) });
    // The command was built while the item lived and runs after its deletion, so it cannot lean on
    // the item pointer it was given. removeItem hands the item to the caller, who then deletes it.
    d.scene.removeItem(gone);
    delete gone;
    d.history.execute(std::move(command));
    QCOMPARE(first->text, QStringLiteral("A2")); // the record is written without its item
    QCOMPARE(second->text, QStringLiteral("B2"));
    // Undo also has to reach the first record, which has had no item since before the command ran.
    d.history.undo();
    QCOMPARE(first->text, QStringLiteral("A"));
    QCOMPARE(second->text, QStringLiteral("B"));
}

void TestEditCommands::property_history_keeps_its_own_copies()
{
    CommandDesk d;
    auto sample = make_sample(QStringLiteral("1"), QPointF(0, 0));
    // A list field is used because its contents can change in place, which would show up in a
    // stored state that shared them.
    sample->end_positions = { QPointF(1, 1) };
    QGraphicsItem *item = d.place(sample);
    Json tips = Json::array({ Json::array({ 5.0, 5.0 }), Json::array({ 6.0, 6.0 }) });
    d.history.execute(std::make_unique<UpdatePropertiesCommand>(&d.f.context, QList<QGraphicsItem *> { item },
        std::vector<PropertyChanges> { fields({ { "end_positions", tips } }) }));
    QCOMPARE(sample->end_positions.size(), size_t(2));

    d.play(QStringLiteral("u"), {});
    QCOMPARE(sample->end_positions, PointList({ QPointF(1, 1) }));
    // An edit made behind the history's back after the undo: neither stored state may follow it.
    sample->end_positions.push_back(QPointF(9, 9));
    d.play(QStringLiteral("r"), {});
    // The redo writes the stored tips (5,5) and (6,6) and does not build on the (9,9) added in
    // between.
    QCOMPARE(sample->end_positions, PointList({ QPointF(5, 5), QPointF(6, 6) }));
    sample->end_positions[0] = QPointF(-1, -1);
    d.play(QStringLiteral("R u"), {});
    // The undo brings back what the record held just before the redo, (1,1) and (9,9), and not the
    // lone (1,1) from before the first execute. The rebuild in between shows that this does not
    // need the old item.
    QCOMPARE(sample->end_positions, PointList({ QPointF(1, 1), QPointF(9, 9) }));
}

void TestEditCommands::property_edit_announces_every_direction()
{
    CommandDesk d;
    QGraphicsItem *item = d.place(make_text(QStringLiteral("A")));
    // Created after the record is placed, so the three signals counted are one each for execute,
    // undo and redo.
    QSignalSpy announced(&d.tab, &AnnotatorTab::selection_or_tool_changed);
    d.history.execute(std::make_unique<UpdatePropertiesCommand>(
        &d.f.context, QList<QGraphicsItem *> { item }, std::vector<PropertyChanges> { fields({ { "text", "B" } }) }));
    d.history.undo();
    d.history.redo();
    QCOMPARE(announced.count(), 3);
}

void TestEditCommands::z_order_against_the_depth_bands_data()
{
    QTest::addColumn<QList<int>>("others");
    QTest::addColumn<bool>("front");
    QTest::addColumn<QList<int>>("expected");
    // The items are raised in the order given: the highest other is at 5, so a gets 6 and b gets
    // 7, although b started below a.
    QTest::newRow("front above 5") << QList<int> { 5, 2, -3 } << true << QList<int> { 6, 7 };
    // The highest other is at -5, yet numbering starts at 1: items brought to the front end up
    // above 0.
    QTest::newRow("front over items below 0") << QList<int> { -5, -40 } << true << QList<int> { 1, 2 };
    QTest::newRow("front alone") << QList<int> {} << true << QList<int> { 1, 2 };
    // Two records may not meet at one depth: the list orders them, so the canvas is numbered anew.
    QTest::newRow("back under -96") << QList<int> { -96, 4 } << false << QList<int> { 2, 1 };
    // Sending back also follows the order given, so b ends lowest: under 3, a gets 2 and b gets 1.
    QTest::newRow("back under 3") << QList<int> { 3, 8 } << false << QList<int> { 2, 1 };
    QTest::newRow("back alone") << QList<int> {} << false << QList<int> { -1, -2 };
}

void TestEditCommands::z_order_against_the_depth_bands()
{
    QFETCH(QList<int>, others);
    QFETCH(bool, front);
    QFETCH(QList<int>, expected);
    CommandDesk d;
    // The photo and the plan overlay lie below the annotation band and never count.
    d.scene.addRect(0, 0, 10, 10)->setZValue(-100);
    // Between this depth and a record at -96 just one whole number, -97, is free, too few for two
    // records sent to the back.
    d.scene.addRect(0, 0, 10, 10)->setZValue(-98);
    auto a = make_text(QStringLiteral("a"));
    auto b = make_text(QStringLiteral("b"));
    // Listed bottom first, as a load stacks them.
    std::vector<std::pair<int, std::shared_ptr<AnnotationRecord>>> marks { { 10, a }, { -50, b } };
    for (int depth : others)
        marks.emplace_back(depth, make_text(QStringLiteral("o")));
    // Compares depths alone; the default order of pairs would go on to compare pointers on a tie.
    // A stable sort leaves records of equal depth in the order they were added.
    std::stable_sort(marks.begin(), marks.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    // Sorting mixes a and b in among the others, so their items are kept by id.
    QHash<QString, QGraphicsItem *> placed;
    for (const auto &[depth, record] : marks)
        placed.insert(annotation_record_id(*record), d.place(record, depth));
    QGraphicsItem *item_a = placed.value(a->id);
    QGraphicsItem *item_b = placed.value(b->id);
    const auto listed = [&d] {
        QStringList ids;
        for (const auto &record : d.f.pm.annotations())
            ids << annotation_record_id(*record);
        return ids;
    };
    const QStringList order_before = listed();
    // The order a, b in this list decides the result: the later item ends further out, higher at
    // the front and lower at the back.
    const auto make = [&] {
        return std::make_unique<ChangeZOrderCommand>(&d.f.context, QList<QGraphicsItem *> { item_a, item_b }, front);
    };
    // The list follows: the moved records at its end or its start, stacked as on the canvas,
    // so that a save and a reopen keep the new stacking.
    QStringList order_after = order_before;
    order_after.removeAll(a->id);
    order_after.removeAll(b->id);
    if (front)
        order_after << a->id << b->id;
    else
        order_after = QStringList { b->id, a->id } + order_after;
    // The canvas stacks the records as the list orders them, both ways.
    const auto stacked = [&d] {
        QStringList ids;
        for (QGraphicsItem *item : d.scene.items(Qt::AscendingOrder)) {
            // Keeps top-level items that show a record. This leaves out the two rectangles and
            // items nested in others, which have no place of their own in the project's list.
            if (!item->parentItem() && record_of_item(item))
                ids << record_id_of_item(item);
        }
        return ids;
    };
    d.history.execute(make());
    // Depths are compared where the order changes. In "back alone", b at -50 already lies under a
    // at 10, so the order b, a is the same before and after.
    if (order_after != order_before) {
        QCOMPARE(d.depth(a->id), expected[0]);
        QCOMPARE(d.depth(b->id), expected[1]);
    }
    QCOMPARE(listed(), order_after);
    QCOMPARE(stacked(), order_after);
    d.play(QStringLiteral("u"), {});
    QCOMPARE(listed(), order_before);
    QCOMPARE(stacked(), order_before);
    d.play(QStringLiteral("r"), {});
    QCOMPARE(listed(), order_after);
    QCOMPARE(stacked(), order_after);
    // A second undo shows that the redo kept a usable way back, for the list as well as for the
    // canvas.
    d.play(QStringLiteral("u"), {});
    QCOMPARE(listed(), order_before);
    QCOMPARE(stacked(), order_before);
}

void TestEditCommands::move_shifts_each_geometry_data()
{
    QTest::addColumn<std::shared_ptr<AnnotationRecord>>("record");
    QTest::addColumn<QString>("moved");
    // Start, single tip, tip list and position are separate fields, and the move by (10, 0) must
    // shift them together: (100,100) becomes (110,100) and the tip (90,160) becomes (100,160).
    auto zpso = make_zpso({}, QPointF(100, 100));
    zpso->end_pos = QPointF(150, 150);
    zpso->end_positions = { QPointF(150, 150), QPointF(90, 160) };
    QTest::newRow("zpso")
        << std::shared_ptr<AnnotationRecord>(zpso)
        << R"({"start_pos":[110.0,100.0],"end_pos":[160.0,150.0],"end_positions":[[160.0,150.0],[100.0,160.0]],"position":[110.0,100.0]})";
    // A tip expected at (50,40) after the shift means that the sample starts with its tip at
    // (40,40).
    QTest::newRow("sample") << std::shared_ptr<AnnotationRecord>(make_sample(QStringLiteral("1"), QPointF(0, 0)))
                            << R"({"start_pos":[10.0,0.0],"end_pos":[50.0,40.0],"end_positions":[[50.0,40.0]]})";
    QTest::newRow("text") << std::shared_ptr<AnnotationRecord>(make_text(QStringLiteral("t"), QPointF(5, 5)))
                          << R"({"position":[15.0,5.0]})";
    auto highlight = std::make_shared<HighlightModel>();
    // The test finds the record again by its id, so one is set here by hand.
    highlight->id = new_record_id();
    highlight->points = { QPointF(0, 0), QPointF(2, 3) };
    QTest::newRow("highlight") << std::shared_ptr<AnnotationRecord>(highlight)
                               << R"({"points":[[10.0,0.0],[12.0,3.0]]})";
}

void TestEditCommands::move_shifts_each_geometry()
{
    QFETCH(std::shared_ptr<AnnotationRecord>, record);
    QFETCH(QString, moved);
    CommandDesk d;
    // Taken before the command runs, because the move may change the same object in place.
    const Json before = record->to_json();
    QGraphicsItem *item = d.place(record);
    d.history.execute(std::make_unique<MoveItemsCommand>(QList<QGraphicsItem *> { item }, 10.0, 0.0, &d.tab));
    const Json expected = Json::parse(moved.toStdString());
    // Fetched again after the move, since the move can make the item's model the project's record
    // in place of the one passed in.
    const auto now = d.project_record(annotation_record_id(*record));
    // Only the listed geometry fields are compared, as JSON text. The table therefore writes 110.0
    // and not 110, which would be dumped differently.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(QString::fromStdString(now->get_field(it.key()).dump()), QString::fromStdString(it.value().dump()));
    d.history.undo();
    // The whole record is compared here, so a field that the move changed and the undo left alone
    // would show up.
    QCOMPARE(d.project_record(annotation_record_id(*record))->to_json(), before);
}

void TestEditCommands::move_of_a_group_moves_nested_members()
{
    CommandDesk d;
    auto inner_text = make_text(QStringLiteral("in"), QPointF(0, 0));
    auto inner = GroupModel::from_members({ inner_text });
    auto outer_text = make_text(QStringLiteral("out"), QPointF(50, 50));
    // from_members gets the text first and the inner group second; the indexes 0 and 1 below rely
    // on that order.
    auto outer = GroupModel::from_members({ outer_text, inner });
    QGraphicsItem *item = d.place(outer);
    AnnotationItemInterface *group_item = annotation_item_of(item);
    // The item shows a copy, as after an edit-tool drag: the move makes it the project's record.
    group_item->set_model(outer->deep_copy());
    d.history.execute(std::make_unique<MoveItemsCommand>(QList<QGraphicsItem *> { item }, 5.0, 7.0, &d.tab));
    const auto stored = std::static_pointer_cast<GroupModel>(d.project_record(outer->id));
    // Comparing shared pointers checks identity: project and item must hold the same object after
    // the move, not equal copies.
    QCOMPARE(stored, std::static_pointer_cast<GroupModel>(group_item->model()));
    const auto &members = stored->child_models;
    QCOMPARE(static_cast<TextModel &>(*members[0]).position, QPointF(55, 57));
    const auto &nested = static_cast<GroupModel &>(*members[1]).child_models;
    // Members lie two levels deep, and each must move exactly once: (0,0) plus (5,7) gives (5,7),
    // while a double shift would give (10,14).
    QCOMPARE(static_cast<TextModel &>(*nested[0]).position, QPointF(5, 7));
    d.history.undo();
    // nested still refers to the objects seen before the undo, so the undo must write into them
    // rather than put new ones in their place.
    QCOMPARE(static_cast<TextModel &>(*nested[0]).position, QPointF(0, 0));
}

void TestEditCommands::move_survives_rebuilds_and_keeps_the_project_modified()
{
    CommandDesk d;
    auto text = make_text(QStringLiteral("t"), QPointF(5, 5));
    QGraphicsItem *item = d.place(text);
    d.f.pm.set_work_is_saved(true);
    // item is deleted by the first R. That is fine for this lambda because x, the one step that
    // calls it, comes before.
    const auto make
        = [&] { return std::make_unique<MoveItemsCommand>(QList<QGraphicsItem *> { item }, 10.0, 20.0, &d.tab); };
    d.play(QStringLiteral("x R u"), make);
    auto position = [&] { return static_cast<TextModel &>(*d.project_record(text->id)).position; };
    // The text block is centred on the record's position.
    const auto shown_centre = [&] { return d.item_of(text->id)->graphics_item()->sceneBoundingRect().center(); };
    // Measured with the record back at (5,5). If the undo or redo moved the record but not the new
    // item, the offset would change.
    const QPointF centre_offset = shown_centre() - position();
    QCOMPARE(position(), QPointF(5, 5));
    QCOMPARE(static_cast<TextModel &>(*d.item_of(text->id)->model()).position, QPointF(5, 5));
    // The text is back where it was when the project was marked saved, yet the undo must not bring
    // that mark back.
    QVERIFY(!d.f.pm.work_is_saved());
    d.play(QStringLiteral("R r"), {});
    // A redo after a second rebuild moves the new item: 5 + 10 and 5 + 20 give (15,25), and the
    // shown centre must follow by the same amount.
    QCOMPARE(position(), QPointF(15, 25));
    QCOMPARE(shown_centre() - position(), centre_offset);
}

QUORVIN_TEST_MAIN(TestEditCommands)
#include "test_edit_commands.moc"
