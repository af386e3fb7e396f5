/*
 * Exercises the commands that add, delete, group, ungroup and merge layers, each run through the
 * annotator history of a real main window. A bench places records as if loaded and plays short
 * scripts of execute, undo, redo and scene rebuild. The tests then compare the project's record
 * list with the items on the canvas, the stacking and the selection. Most commands share one table
 * of scripts, so each has to survive its items being deleted and remade between two steps. Further
 * tests cover refusals: the item limit, members that cannot be grouped, and undo steps whose
 * records have changed behind the history's back.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/commands/delete_items_command.h"
#include "annotator/commands/group_command.h"
#include "annotator/commands/merge_layers_command.h"
#include "annotator/commands/scale_command.h"
#include "annotator/commands/ungroup_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/view_manager.h"
#include "editor/items/item_highlight_manager.h"
#include "foundation/constants.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/mark_layout.h"
#include "project/project_serializer.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A main window with the real item classes, with the script runner of the tests:
// "x" runs the command through the annotator history, "u" undoes, "r" redoes and "R" rebuilds
// the scene from the records (every annotation item deleted and made anew, as when the tab is
// entered again).
struct Bench
{
    // Must stay the first member: the two references below are initialised from it, and members
    // are built in the order they are declared.
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;

    void run(std::unique_ptr<Command> command) { history.execute(std::move(command)); }

    // The command is built at the moment its "x" is reached, so it is made from the items on the
    // canvas at that point. A script without an "x" never calls the maker and may pass an empty
    // one. An unknown step fails the test, so a misspelt script cannot pass quietly.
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
                rebuild();
            else
                QTest::qFail(qPrintable(QStringLiteral("unknown step %1").arg(step)), __FILE__, __LINE__);
        }
    }

    // The real rebuild: every item made anew from the records.
    void rebuild() { f.context.view_manager->rebuild_scene_from_models(); }

    // Ids of the project's records, in list order.
    QStringList record_ids() const
    {
        // Lists top-level records only. Members of a group do not appear, so a grouping shows as
        // its members' ids giving way to the one id of the group.
        QStringList ids;
        for (const auto &record : f.pm.annotations())
            ids << annotation_record_id(*record);
        return ids;
    }
    // Ids shown by top-level items, sorted; duplicates kept, so a leftover item shows.
    QStringList shown_ids() const
    {
        QStringList ids;
        // Children of a group item are skipped because they have a parent, and plain scene items
        // because they carry no record. What is left can be compared directly with the sorted
        // record ids.
        for (QGraphicsItem *item : scene.items()) {
            if (!item->parentItem() && record_of_item(item))
                ids << record_id_of_item(item);
        }
        ids.sort();
        return ids;
    }
    QStringList selected_ids() const
    {
        QStringList ids;
        for (QGraphicsItem *item : scene.selectedItems())
            ids << record_id_of_item(item);
        ids.sort();
        return ids;
    }
    QGraphicsItem *item_of(const QString &id) const { return find_annotation_item(&scene, id); }
    // Ids shown by top-level items as the canvas stacks them, bottom first.
    QStringList stacked_ids() const
    {
        QStringList ids;
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
            if (!item->parentItem() && record_of_item(item))
                ids << record_id_of_item(item);
        }
        return ids;
    }

    // Places records as if loaded: in the project, with items at the given depth.
    void place(const std::shared_ptr<AnnotationRecord> &record, double depth = 0.0)
    {
        // Goes to the project directly and not through a command, so it leaves no entry, and a
        // redo that is waiting stays available. Adding the record also makes its item, which is
        // why the lookup straight after it finds one.
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        item->setZValue(depth);
    }
    // Takes a record and its item away behind the history's back, as a step out of step would
    // find the project.
    void take_away(const QString &id)
    {
        // The record goes first, then whatever item is still found for it. Deleting a null pointer
        // does nothing, so this also holds if the item has already gone with its record.
        f.pm.remove_annotation(item_commands::find_project_record(f.pm, id));
        delete item_of(id);
    }
    // Stock items standing for annotations, to bring the scene near the item limit.
    void fill(int count)
    {
        // The rectangles carry no record, yet they count towards the scene's items, which is what
        // the limit looks at. This reaches thousands of items without making as many annotations.
        for (int i = 0; i < count; ++i)
            scene.addRect(0, 0, 1, 1);
    }
};

QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

// A braced list cannot be passed through make_unique, which has no type to deduce from it. Naming
// the vector type here lets the tests write the batch in place.
std::vector<std::shared_ptr<AnnotationRecord>> records(std::initializer_list<std::shared_ptr<AnnotationRecord>> list)
{
    return list;
}

// The second column tells whether the command is in force after the last step. In "x R u R r u"
// the steps end on an undo, so the project must look as it did before the command. A rebuild alone
// changes nothing in that respect.
void add_script_rows()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("applied");
    QTest::newRow("execute") << "x" << true;
    QTest::newRow("undo") << "x u" << false;
    QTest::newRow("redo") << "x u r" << true;
    QTest::newRow("rebuild, undo") << "x R u" << false;
    QTest::newRow("undo, rebuild, redo") << "x u R r" << true;
    QTest::newRow("rebuild, undo, rebuild, redo, undo") << "x R u R r u" << false;
    QTest::newRow("twice round with rebuilds") << "x R u r R u r" << true;
}

} // namespace

// There is no init() here: each test makes its own bench, so window, project and history start
// fresh for each data row and end with the test.
class TestItemCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void add_follows_the_script_data();
    void add_follows_the_script();
    void add_depth_is_one_above_the_highest();
    void add_takes_the_remembered_probe_style();
    void add_leaves_out_kinds_without_items();
    void add_at_the_item_limit_data();
    void add_at_the_item_limit();

    void delete_follows_the_script_data();
    void delete_follows_the_script();
    void delete_undo_restores_zpso_links();
    void delete_undo_keeps_the_stacking_of_a_batch();

    void group_follows_the_script_data();
    void group_follows_the_script();
    void group_redo_keeps_the_group_id();
    void group_refuses_lead_letters_and_zpso_boxes();
    void group_keeps_zpso_links();
    void group_takes_the_layer_its_members_share_data();
    void group_takes_the_layer_its_members_share();

    void ungroup_follows_the_script_data();
    void ungroup_follows_the_script();

    void steps_out_of_step_are_refused_data();
    void steps_out_of_step_are_refused();

    void merge_layers_follows_the_script_data();
    void merge_layers_follows_the_script();

private:
    // Holds the log files and is deleted with the test object, so it outlasts the tests that read
    // the log.
    QTemporaryDir log_dir_;
};

void TestItemCommands::initTestCase()
{
    // Done once before the first test, since the later tests read back what the commands log.
    LogCapture::enable(log_dir_.path());
}

void TestItemCommands::add_follows_the_script_data()
{
    add_script_rows();
}

void TestItemCommands::add_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    Bench b;
    const auto kept = make_sample(QStringLiteral("1"));
    b.place(kept);
    const auto first = make_sample(QStringLiteral("2"));
    const auto second = make_text(QStringLiteral("note"));
    const QStringList added { first->id, second->id };
    // The maker hands over the same two records each time it is called, in the order in which they
    // must appear at the end of the project's list.
    b.play(script, [&] { return std::make_unique<AddItemsCommand>(&b.f.context, records({ first, second })); });

    // The added records follow the one already there, in the order of the batch. The canvas is
    // compared by sorted ids, so an item left over from before an undo or a rebuild would show as
    // an extra id.
    const QStringList expected = applied ? QStringList { kept->id } + added : QStringList { kept->id };
    QCOMPARE(b.record_ids(), expected);
    QCOMPARE(b.shown_ids(), sorted(expected));
    if (applied && !script.endsWith(QLatin1Char('R')))
        QCOMPARE(b.selected_ids(), sorted(added));
    // Items show the project's records, never stale copies.
    for (const auto &record : b.f.pm.annotations())
        QCOMPARE(record_of_item(b.item_of(annotation_record_id(*record))).get(), record.get());
}

// The new depth is one above the highest item, counted from 0 at the least. With only an item at
// -50 the result is 1, not -49. With one at 5, both new items get 6, as a batch shares a single
// depth.
void TestItemCommands::add_depth_is_one_above_the_highest()
{
    Bench b;
    // Sent to the back: the new items still start at 1.
    b.place(make_sample(QStringLiteral("1")), -50);
    const auto a = make_sample(QStringLiteral("2"));
    b.run(std::make_unique<AddItemsCommand>(&b.f.context, records({ a })));
    QCOMPARE(b.item_of(a->id)->zValue(), 1.0);
    QVERIFY(get_highlight_manager().is_highlighted(b.item_of(a->id))); // flashed once placed

    b.place(make_text(QStringLiteral("haut")), 5);
    const auto c = make_sample(QStringLiteral("3"));
    const auto d = make_text(QStringLiteral("t"));
    b.run(std::make_unique<AddItemsCommand>(&b.f.context, records({ c, d })));
    QCOMPARE(b.item_of(c->id)->zValue(), 6.0);
    QCOMPARE(b.item_of(d->id)->zValue(), 6.0);

    // Redo computes the depth anew.
    b.history.undo();
    // Placed while the command is undone, so the highest depth is now 9. A redo that reused its
    // first result would put the items at 6, beneath this text; computing again gives 10.
    b.place(make_text(QStringLiteral("plus haut")), 9);
    b.history.redo();
    QCOMPARE(b.item_of(c->id)->zValue(), 10.0);
}

void TestItemCommands::add_takes_the_remembered_probe_style()
{
    Bench b;
    // A reference to the tab's own style, so that the change further down reaches the same object
    // the command reads from.
    ProbeStyle &style = b.f.window->annotator_tab_widget->last_used_probe_style;
    style["color_hex"] = "#123456";
    style["box_size"] = 44;
    const auto plain = make_sample(QStringLiteral("1"));
    const auto red = make_sample(QStringLiteral("2"));
    red->color_hex = QStringLiteral("#FF0000");
    const auto box = make_zpso({});
    const auto text = make_text(QStringLiteral("t"));
    const QString text_colour = text->color_hex;
    b.run(std::make_unique<AddItemsCommand>(&b.f.context, records({ plain, red, box, text })));

    // The sample with no colour of its own takes colour and size from the style. The one set to
    // red beforehand keeps its red and takes the size only, and the text takes neither.
    QCOMPARE(plain->color_hex, QStringLiteral("#123456"));
    QCOMPARE(plain->box_size, 44);
    QCOMPARE(red->color_hex, QStringLiteral("#FF0000"));
    QCOMPARE(red->box_size, 44);
    // The box's colour follows its linked samples' results (black without any); its size is the style's.
    QCOMPARE(box->box_size, 44);
    QCOMPARE(text->color_hex, text_colour);
    // A redo installs the styled records again.
    b.history.undo();
    // The style now holds another colour, but the redo must still bring back #123456. The style is
    // applied when the records are first added, and reading it again on a redo would give a
    // different result from the first run.
    style["color_hex"] = "#ABCDEF";
    b.history.redo();
    // Looked up by id in the project, so the check is about the record installed by the redo and
    // not about the object the test kept.
    const auto back = std::static_pointer_cast<AnnotationModel>(item_commands::find_project_record(b.f.pm, plain->id));
    QCOMPARE(back->color_hex, QStringLiteral("#123456"));
}

void TestItemCommands::add_leaves_out_kinds_without_items()
{
    MainWindowFixture f;
    // No item class makes an item for the kind: the record is the project's all the same (the
    // records are the truth), and the scene shows it once an item class does.
    ScopedAnnotationItemCreatorOverride no_items(
        [](const std::shared_ptr<AnnotationRecord> &, ProjectManager *) -> QGraphicsItem * { return nullptr; });
    const auto sample = make_sample(QStringLiteral("1"));
    f.context.unified_history_service_annotator->execute(std::make_unique<AddItemsCommand>(&f.context, records({ sample })));
    QVERIFY(f.pm.document().holds(sample->id));
    QVERIFY(!find_annotation_item(f.context.scene, sample->id));
}

// The limit of 5000 applies to the total after the batch, and the warning from 4000 to the number
// before it. So 3999 + 1 passes without a warning although it reaches 4000, and 4999 + 1 = 5000 is
// still allowed. A group of 2 counts as 3 items, the group and its members: 4997 + 3 fits, 4998 +
// 3 = 5001 does not.
void TestItemCommands::add_at_the_item_limit_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("group_members");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<bool>("warned");

    QTest::newRow("3999 + 1") << 3999 << 1 << 0 << true << false;
    QTest::newRow("4000 + 1") << 4000 << 1 << 0 << true << true;
    QTest::newRow("4999 + 1") << 4999 << 1 << 0 << true << true;
    // A refused batch stops before the warning.
    QTest::newRow("4999 + 2") << 4999 << 2 << 0 << false << false;
    QTest::newRow("5000 + 1") << 5000 << 1 << 0 << false << false;
    // A group brings its children: the batch goes in whole or not at all.
    QTest::newRow("4997 + group of 2") << 4997 << 0 << 2 << true << true;
    QTest::newRow("4998 + group of 2") << 4998 << 0 << 2 << false << false;
}

void TestItemCommands::add_at_the_item_limit()
{
    QFETCH(int, existing);
    QFETCH(int, samples);
    QFETCH(int, group_members);
    QFETCH(bool, placed);
    QFETCH(bool, warned);

    Bench b;
    b.fill(existing);
    std::vector<std::shared_ptr<AnnotationRecord>> batch;
    for (int i = 0; i < samples; ++i)
        batch.push_back(make_sample(QString::number(i + 1)));
    if (group_members > 0) {
        MemberList members;
        for (int i = 0; i < group_members; ++i)
            members.push_back(make_text(QStringLiteral("t%1").arg(i)));
        batch.push_back(GroupModel::from_members(members));
    }
    const LogCapture log;
    b.run(std::make_unique<AddItemsCommand>(&b.f.context, batch));

    // A refusal must leave no trace at all: no record, no entry in the history, and the project
    // still counted as saved.
    QCOMPARE(b.f.pm.annotations().size(), placed ? batch.size() : std::size_t(0));
    QCOMPARE(b.history.can_undo(), placed);
    QCOMPARE(b.f.pm.work_is_saved(), !placed);
    // For the row with 4997 items and a group of 2 this gives 4997 + 2 + 1 = 5000. When the batch
    // is refused, only the stock items remain.
    QCOMPARE(
        b.scene.items().size(), qsizetype(existing + (placed ? samples + (group_members ? group_members + 1 : 0) : 0)));
    // The number in the warning is the count found before the batch went in, for example 4000/5000
    // when the 4001st item is added.
    QCOMPARE(log.text().contains(QStringLiteral("Seuil d'avertissement atteint : %1/5000").arg(existing)), warned);
    if (placed) {
        QVERIFY(b.f.boxes.requests().isEmpty());
        return;
    }
    QCOMPARE(b.f.boxes.requests().size(), 1);
    const MessageBoxRequest &box = b.f.boxes.requests().front();
    QCOMPARE(box.title, QStringLiteral("Limite d'items atteinte"));
    // The limit itself, in the box: not behind "Plus d'aide".
    QVERIFY2(box.text.contains(QStringLiteral("Limite d'items atteinte (5000). Veuillez supprimer des items avant d'en "
                                              "ajouter de nouveaux.")),
        qPrintable(box.text));
    // The log counts the records of the batch, not the items they would make: for the group of 2
    // it says 1.
    QVERIFY(log.text().contains(
        QStringLiteral("Limite d'items atteinte. Impossible d'ajouter %1 item(s).").arg(batch.size())));
}

void TestItemCommands::delete_follows_the_script_data()
{
    add_script_rows();
}

void TestItemCommands::delete_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    Bench b;
    const auto kept = make_sample(QStringLiteral("1"));
    const auto first = make_sample(QStringLiteral("2"));
    const auto second = make_text(QStringLiteral("note"));
    b.place(kept, 1);
    b.place(first, 7);
    b.place(second, 9);
    // The depths 1, 7 and 9 rise in list order, so the list and the canvas agree from the start.
    // The items are looked up inside the maker, because pointers taken earlier would not survive a
    // rebuild.
    b.play(script, [&] {
        // Made from the items on the canvas at that moment.
        return std::make_unique<DeleteItemsCommand>(
            &b.f.context, QList<QGraphicsItem *> { b.item_of(first->id), b.item_of(second->id) });
    });

    const QStringList expected = applied ? QStringList { kept->id } : QStringList { kept->id, first->id, second->id };
    // After an undo both records must be back at their former places in the list, not merely
    // present. A restore that put them in the wrong order would fail here, even though the sorted
    // ids on the canvas still match.
    QCOMPARE(b.record_ids(), expected);
    QCOMPARE(b.shown_ids(), sorted(expected));
    QVERIFY(b.scene.selectedItems().isEmpty());
    // Depths are the scene's: the records come back at their places and the canvas stacks them so.
    QCOMPARE(b.stacked_ids(), b.record_ids());
}

void TestItemCommands::delete_undo_restores_zpso_links()
{
    // Counting items tell whether the box was refreshed once its links came back.
    TestItemFactory counting_items;
    Bench b;
    const auto sample = make_sample(QStringLiteral("1"));
    const auto other = make_sample(QStringLiteral("2"));
    const auto box = make_zpso({ sample->id, other->id });
    // Its label made by the tool, its one arrow left on the label by an older version.
    box->text = QStringLiteral("ZPSO: 1, 2");
    // The tip lies 4 to the right of the box's start, inside the area its label covers. It makes a
    // case in which the new label has to move the arrow, and the undo has to put it back exactly.
    const PointList buried { box->start_pos + QPointF(4, 0) };
    box->end_positions = buried;
    box->end_pos = buried.front();
    b.place(sample);
    b.place(other);
    b.place(box);
    // Looks the box up in the project at each call, so the checks follow the record that is
    // current after each step and never hold on to an older one.
    const auto shown = [&] {
        return std::static_pointer_cast<ZPSOModel>(item_commands::find_project_record(b.f.pm, box->id));
    };
    const auto links = [&] { return shown()->linked_probe_ids; };
    // The label that follows the links lays its buried tip out clear of the box; the undo puts
    // back the very tip.
    const auto tip_clear = [&] {
        // The label box is relative to the start point. It is widened by 8 on all sides and then
        // moved to the box's place in the scene. The tip must lie outside that area, and end_pos
        // must agree with the first entry of end_positions.
        const QRectF reach = mark_layout::label_box(shown()->text, shown()->font_family, shown()->box_size)
                                 .adjusted(-8, -8, 8, 8)
                                 .translated(shown()->start_pos);
        return !reach.contains(shown()->end_positions.front()) && shown()->end_pos == shown()->end_positions.front();
    };

    b.run(std::make_unique<DeleteItemsCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(sample->id) }));
    // Deleting the sample takes its id out of the box's links and rewrites the label to the one
    // number left, in the same step as the delete.
    QCOMPARE(links(), QStringList { other->id });
    QCOMPARE(shown()->text, QStringLiteral("ZPSO: 2"));
    QVERIFY(tip_clear());
    b.rebuild();
    b.history.undo();
    // The order of the links counts too: the restored id goes back in front of the other one, and
    // the label reads "1, 2" again.
    QCOMPARE(links(), (QStringList { sample->id, other->id }));
    QCOMPARE(shown()->text, QStringLiteral("ZPSO: 1, 2"));
    QCOMPARE(shown()->end_positions, buried);
    QCOMPARE(shown()->end_pos, buried.front());
    // The cast holds because the factory above makes the items. This item was made by the rebuild
    // at the earliest, so its count covers what followed and not the updates from the delete.
    auto *box_item = static_cast<TestAnnotationItem *>(b.item_of(box->id));
    QVERIFY(box_item->updates >= 2); // refreshed after the links came back
    b.history.redo();
    QCOMPARE(links(), QStringList { other->id });
    QVERIFY(tip_clear());
}

void TestItemCommands::delete_undo_keeps_the_stacking_of_a_batch()
{
    Bench b;
    // Three marks of one paste share one depth; the canvas stacks them in list order.
    const auto first = make_text(QStringLiteral("a"));
    const auto middle = make_text(QStringLiteral("b"));
    const auto last = make_text(QStringLiteral("c"));
    for (const auto &record : { first, middle, last })
        b.place(record, 4);
    // Qt stacks items of equal depth in the order they were added. The item made anew by the undo
    // is the latest of the three, so without further care it would land on top of the last one
    // instead of between its neighbours.
    b.run(std::make_unique<DeleteItemsCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(middle->id) }));
    b.history.undo();
    QCOMPARE(b.record_ids(), (QStringList { first->id, middle->id, last->id }));
    QCOMPARE(b.stacked_ids(), b.record_ids());
}

void TestItemCommands::group_follows_the_script_data()
{
    add_script_rows();
}

void TestItemCommands::group_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto c = make_text(QStringLiteral("t"));
    const auto d = make_sample(QStringLiteral("2"));
    d->layer_id = QStringLiteral("calque_b");
    // A record names only a layer the project has.
    b.f.pm.document().insert_layer({ QStringLiteral("calque_b"), QStringLiteral("Calque B"), true, {} });
    const auto outside = make_text(QStringLiteral("seul"));
    // The unrelated text sits between the future members in both list and depth. This shows where
    // the group goes when the members are not next to each other, and whether each one finds its
    // own gap again on undo.
    b.place(a, 2);
    b.place(outside, 3);
    b.place(c, 4);
    b.place(d, 5);
    const QStringList members { a->id, c->id, d->id };
    // Points into the command owned by the history, which keeps it after an undo for the redo. The
    // group's id is known only to the command, so the test has to ask it.
    GroupCommand *last = nullptr;
    b.play(script, [&] {
        // The items are given in the order d, a, c on purpose of the check below: the group must
        // list its children as a, c, d, following their stacking and not the selection.
        auto command = std::make_unique<GroupCommand>(
            &b.f.context, QList<QGraphicsItem *> { b.item_of(d->id), b.item_of(a->id), b.item_of(c->id) });
        last = command.get();
        return command;
    });

    if (applied) {
        // At its topmost member's place, the members in their stacking order whatever the order
        // they were chosen in.
        QCOMPARE(b.record_ids(), (QStringList { outside->id, last->group_id() }));
        const auto group = std::static_pointer_cast<GroupModel>(b.f.pm.annotations().back());
        // The members are on different layers, two on the default one and one on "calque_b", so
        // the group falls back to the default layer.
        QCOMPARE(group->layer_id, QStringLiteral("default"));
        QCOMPARE(group->scale, 1.0);
        QStringList children;
        for (const auto &member : group->child_models)
            children << annotation_record_id(*member);
        QCOMPARE(children, members);
        QCOMPARE(b.shown_ids(), sorted({ outside->id, group->id }));
        QCOMPARE(b.item_of(group->id)->childItems().size(), qsizetype(3));
        if (!script.endsWith(QLatin1Char('R')))
            QCOMPARE(b.selected_ids(), QStringList { group->id });
    } else {
        // Back at their former places in the list, stacked so on the canvas, selected.
        QCOMPARE(b.record_ids(), (QStringList { a->id, outside->id, c->id, d->id }));
        QCOMPARE(b.shown_ids(), sorted(QStringList { outside->id } + members));
        QCOMPARE(b.selected_ids(), sorted(members));
        // The grouping must not cost the member its own layer: after the undo it is on "calque_b"
        // again, not on the layer the group had.
        QCOMPARE(std::static_pointer_cast<AnnotationModel>(item_commands::find_project_record(b.f.pm, d->id))->layer_id,
            QStringLiteral("calque_b"));
    }
    // Holds in both states, so it is checked outside the branches: list order and canvas order
    // must never part, grouped or not.
    QCOMPARE(b.stacked_ids(), b.record_ids());
}

void TestItemCommands::group_redo_keeps_the_group_id()
{
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto c = make_text(QStringLiteral("t"));
    b.place(a);
    b.place(c);
    auto command
        = std::make_unique<GroupCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(a->id), b.item_of(c->id) });
    GroupCommand *group = command.get();
    b.run(std::move(command));
    const QString first_id = group->group_id();
    // A later entry names the group: it must still find it after the grouping is redone.
    b.run(std::make_unique<UngroupCommand>(&b.f.context, b.item_of(first_id)));
    // Undoes the ungrouping and the grouping, then redoes both. The second redo looks for the
    // group under the id it had the first time; if the redone grouping had drawn a new id, it
    // would find nothing to take apart.
    b.play(QStringLiteral("u u r r"), {});
    QCOMPARE(group->group_id(), first_id);
    QCOMPARE(b.record_ids(), (QStringList { a->id, c->id }));
    QCOMPARE(b.shown_ids(), sorted({ a->id, c->id }));
    // Undoing the ungrouping once more must put the group back under that same first id, with both
    // members as child items.
    b.play(QStringLiteral("u"), {});
    QCOMPARE(b.record_ids(), QStringList { first_id });
    QCOMPARE(b.item_of(first_id)->childItems().size(), qsizetype(2));
}

void TestItemCommands::group_refuses_lead_letters_and_zpso_boxes()
{
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto letter = make_plomb(QStringLiteral("A"));
    const auto box = make_zpso({});
    b.place(a);
    b.place(letter);
    b.place(box);
    // Tries an allowed sample together with a lead letter, then with a box. One member that cannot
    // be grouped refuses the whole command, so the sample must stay ungrouped as well.
    for (const QString &odd : { letter->id, box->id }) {
        b.run(
            std::make_unique<GroupCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(a->id), b.item_of(odd) }));
        QCOMPARE(b.record_ids(), (QStringList { a->id, letter->id, box->id }));
        QCOMPARE(b.shown_ids(), sorted({ a->id, letter->id, box->id }));
        QVERIFY(!b.history.can_undo());
        // A refused command must not mark the project as changed, or the user would be asked to
        // save work that was never done.
        QVERIFY(b.f.pm.work_is_saved());
    }
    // Nothing to group: refused too, no empty entry in the history.
    b.run(std::make_unique<GroupCommand>(&b.f.context, QList<QGraphicsItem *> {}));
    QVERIFY(!b.history.can_undo());
}

void TestItemCommands::group_keeps_zpso_links()
{
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto c = make_sample(QStringLiteral("2"));
    const auto box = make_zpso({ a->id, c->id });
    b.place(a);
    b.place(c);
    b.place(box);
    // Copies the links of the record the project holds at that moment, since the steps in between
    // may put another object in its place.
    const auto links = [&] {
        return std::static_pointer_cast<ZPSOModel>(item_commands::find_project_record(b.f.pm, box->id))
            ->linked_probe_ids;
    };
    // The samples keep their ids inside the group: nothing cuts the links to them.
    b.run(std::make_unique<GroupCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(a->id), b.item_of(c->id) }));
    QCOMPARE(links(), (QStringList { a->id, c->id }));
    b.rebuild();
    b.history.undo();
    QCOMPARE(links(), (QStringList { a->id, c->id }));
    // The redo leaves the group selected, and the delete that follows takes the selection as its
    // target. If the selection were lost, it would delete nothing and the next check would fail.
    b.history.redo();
    QCOMPARE(links(), (QStringList { a->id, c->id }));
    // Deleting the group takes its samples along, and the links to them until the undo.
    b.run(std::make_unique<DeleteItemsCommand>(&b.f.context, b.scene.selectedItems()));
    // The box is linked to the samples, not to the group. The delete must therefore look inside
    // the group for the ids to cut, and the undo has to restore both links in their order.
    QVERIFY(links().isEmpty());
    b.history.undo();
    QCOMPARE(links(), (QStringList { a->id, c->id }));
}

// The group takes a layer only when its members agree on it. The mixed row starts with "l2", so a
// rule that copied the first member's layer would be caught.
void TestItemCommands::group_takes_the_layer_its_members_share_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("group");
    QTest::newRow("both on Calque 2") << "l2"
                                      << "l2"
                                      << "l2";
    QTest::newRow("both on the default layer") << "default"
                                               << "default"
                                               << "default";
    QTest::newRow("one on each") << "l2"
                                 << "default"
                                 << "default";
}

void TestItemCommands::group_takes_the_layer_its_members_share()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, group);
    Bench b;
    // The layers are set before the records are placed, because the records name them by id.
    b.f.pm.set_layers({ LayerRecord::make_default(), { QStringLiteral("l2"), QStringLiteral("Calque 2"), true, {} } });
    const auto a = make_sample(QStringLiteral("1"));
    a->layer_id = first;
    const auto c = make_text(QStringLiteral("t"));
    c->layer_id = second;
    b.place(a);
    b.place(c);
    // The group is the last record in the list after this, which is why the check can read it from
    // the back.
    b.run(std::make_unique<GroupCommand>(&b.f.context, QList<QGraphicsItem *> { b.item_of(a->id), b.item_of(c->id) }));
    // Hiding or removing the members' layer then acts on the group that holds them.
    QCOMPARE(annotation_record_layer_id(*b.f.pm.annotations().back()), group);
}

void TestItemCommands::ungroup_follows_the_script_data()
{
    add_script_rows();
}

void TestItemCommands::ungroup_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto c = make_text(QStringLiteral("t"));
    const auto group = GroupModel::from_members({ a, c });
    // The box is linked to a sample that sits inside the group from the start, so the links can be
    // checked while the sample moves from member to top-level record and back.
    const auto box = make_zpso({ a->id });
    b.place(group, 1);
    b.place(box, 6);
    // The group is looked up by id at the moment of the step, as a rebuild replaces its item.
    b.play(script, [&] { return std::make_unique<UngroupCommand>(&b.f.context, b.item_of(group->id)); });

    if (applied) {
        // The members take the group's place, under the box as the group was.
        QCOMPARE(b.record_ids(), (QStringList { a->id, c->id, box->id }));
        QCOMPARE(b.shown_ids(), sorted({ box->id, a->id, c->id }));
        if (!script.endsWith(QLatin1Char('R')))
            QCOMPARE(b.selected_ids(), sorted({ a->id, c->id }));
        // At the group's place: the canvas stacks them as listed.
        QCOMPARE(b.stacked_ids(), b.record_ids());
    } else {
        // The undo puts the group back in front of the box, where its members were, and selects
        // it. The members vanish from the top level, so their ids must no longer be listed or
        // shown by themselves.
        QCOMPARE(b.record_ids(), (QStringList { group->id, box->id }));
        QCOMPARE(b.shown_ids(), sorted({ box->id, group->id }));
        QCOMPARE(b.selected_ids(), QStringList { group->id });
        QCOMPARE(b.stacked_ids(), b.record_ids());
    }
    // Taking the members back into their group does not cut the links to them.
    QCOMPARE(std::static_pointer_cast<ZPSOModel>(item_commands::find_project_record(b.f.pm, box->id))->linked_probe_ids,
        QStringList { a->id });
}

// In each row the project is changed after the command ran, so that its undo no longer fits. The
// row value picks the command and the matching change in the test below.
void TestItemCommands::steps_out_of_step_are_refused_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("undo of a delete, the id back meanwhile") << "delete";
    QTest::newRow("undo of a scale, the record gone") << "scale";
    QTest::newRow("undo of a grouping, the group gone") << "group";
    QTest::newRow("undo of an ungrouping, a member gone") << "ungroup";
}

void TestItemCommands::steps_out_of_step_are_refused()
{
    QFETCH(QString, command);
    Bench b;
    const auto a = make_sample(QStringLiteral("1"));
    const auto c = make_text(QStringLiteral("t"));
    const auto d = make_sample(QStringLiteral("2"));
    // Takes no part in the commands. It makes sure the project is never empty, so that damage done
    // to a record nobody named would show in the comparison.
    b.place(d);
    if (command == QLatin1String("ungroup")) {
        const auto group = GroupModel::from_members({ a, c });
        b.place(group);
        b.run(std::make_unique<UngroupCommand>(&b.f.context, b.item_of(group->id)));
        // The undo needs both members to make up the group again, and one is gone. Building a
        // group from the other alone would lose a member without a word.
        b.take_away(a->id);
    } else {
        b.place(a);
        b.place(c);
        const QList<QGraphicsItem *> both { b.item_of(a->id), b.item_of(c->id) };
        if (command == QLatin1String("delete")) {
            b.run(std::make_unique<DeleteItemsCommand>(&b.f.context, both));
            // The deleted record is put back under its own id. The undo would now add a second
            // record with that id, so it must be refused, and the text deleted along with it must
            // not come back by itself.
            b.place(a);
        } else if (command == QLatin1String("scale")) {
            b.run(std::make_unique<ScaleCommand>(&b.f.context, both, 2.0, QPointF()));
            // Only one of the two scaled records is gone. The other could still be scaled back,
            // but half an undo is not allowed: it has to keep its doubled size.
            b.take_away(c->id);
        } else {
            auto grouping = std::make_unique<GroupCommand>(&b.f.context, both);
            GroupCommand *group = grouping.get();
            b.run(std::move(grouping));
            // Without the group there is nothing to unpack, although the command still knows its
            // former members.
            b.take_away(group->group_id());
        }
    }
    UnifiedHistoryManager &history = b.history.manager();
    // One command was run, and the changes made behind its back have left no entry, so the undo
    // below meets exactly that command.
    QCOMPARE(history.undo_count(), 1);
    // The dump holds the annotations in text form, so a single comparison afterwards catches a
    // change to any serialised value and not just a missing record.
    const std::string records = project_serializer::serialize_annotations(b.f.pm.annotations()).dump();
    const QStringList shown = b.shown_ids();

    LogCapture logs;
    // The spy must be listening before the undo, since the signal is sent during that call.
    QSignalSpy refused(&history, &UnifiedHistoryManager::step_refused);
    b.history.undo();
    // Nothing is applied to the rest; the entry, which would refuse again, leaves the history.
    QCOMPARE(project_serializer::serialize_annotations(b.f.pm.annotations()).dump(), records);
    QCOMPARE(b.shown_ids(), shown);
    QCOMPARE(history.undo_count(), 0);
    // The refused entry does not move over to the redo side either, where it would offer to repeat
    // a step that was never taken back.
    QCOMPARE(history.redo_count(), 0);
    QVERIFY2(logs.text().contains(QStringLiteral("étape refusée")), qPrintable(logs.text()));
    QCOMPARE(refused.count(), 1);
    // The first argument of the one signal is the message for the user. Only its beginning is
    // compared, because the reason in brackets differs from row to row.
    QVERIFY(refused.first().first().toString().startsWith(QStringLiteral("Impossible d'annuler cette action (")));
}

void TestItemCommands::merge_layers_follows_the_script_data()
{
    add_script_rows();
}

void TestItemCommands::merge_layers_follows_the_script()
{
    QFETCH(QString, script);
    QFETCH(bool, applied);
    Bench b;
    // The layer to be merged is hidden, has its own name and stands third of four. These are the
    // things an undo could get wrong if it merely made a new layer with the same id at the end of
    // the list.
    b.f.pm.set_layers({ LayerRecord::make_default(), { QStringLiteral("A"), QStringLiteral("Calque A"), true, {} },
        { QStringLiteral("B"), QStringLiteral("Calque B"), false, {} },
        { QStringLiteral("C"), QStringLiteral("Calque C"), true, {} } });
    const auto in_a = make_sample(QStringLiteral("1"));
    in_a->layer_id = QStringLiteral("A");
    const auto in_b = make_sample(QStringLiteral("2"));
    in_b->layer_id = QStringLiteral("B");
    const auto also_b = make_text(QStringLiteral("t"));
    also_b->layer_id = QStringLiteral("B");
    b.place(in_a);
    b.place(in_b);
    b.place(also_b);
    QSignalSpy populate(b.f.pm.project_signals, &ProjectSignals::layer_manager_needs_populate);
    // Set after the records and layers are in place, so the last check can tell that the command
    // itself marks the work as unsaved.
    b.f.pm.set_work_is_saved(true);

    // The first id is the layer that goes away and the second the one that takes its records. "A"
    // is still there afterwards and "B" is not.
    b.play(script, [&] { return std::make_unique<MergeLayersCommand>(&b.f.context, "B", "A"); });

    QStringList layer_ids;
    for (const LayerRecord &layer : b.f.pm.layers())
        layer_ids << layer.id;
    // Finds the record by id at each call and reads its current layer, whatever object the project
    // holds by then.
    const auto layer_of = [&](const QString &id) {
        return annotation_record_layer_id(*item_commands::find_project_record(b.f.pm, id));
    };
    if (applied) {
        QCOMPARE(layer_ids, (QStringList { "default", "A", "C" }));
        QCOMPARE(layer_of(in_b->id), QStringLiteral("A"));
        QCOMPARE(layer_of(also_b->id), QStringLiteral("A"));
    } else {
        QCOMPARE(layer_ids, (QStringList { "default", "A", "B", "C" }));
        // Index 2 is the layer's former place, after the default one and "A". It has to be hidden
        // again, as it was before the merge.
        QCOMPARE(b.f.pm.layers().at(2).name, QStringLiteral("Calque B"));
        QCOMPARE(b.f.pm.layers().at(2).visible, false);
        QCOMPARE(layer_of(in_b->id), QStringLiteral("B"));
        QCOMPARE(layer_of(also_b->id), QStringLiteral("B"));
    }
    // The record already on the target layer stays there in both states: an undo may send back
    // only those that came from the merged layer.
    QCOMPARE(layer_of(in_a->id), QStringLiteral("A"));
    // The layer panel is refilled once for each execute, undo and redo, and not for a rebuild. The
    // count is case-sensitive, so "x R u R r u" expects 4: one x, two u and one r.
    QCOMPARE(populate.size(),
        int(script.count(QLatin1Char('x')) + script.count(QLatin1Char('u')) + script.count(QLatin1Char('r'))));
    // Also true for scripts that end on an undo: taking the merge back does not make the project
    // count as saved again.
    QVERIFY(!b.f.pm.work_is_saved());
}

QUORVIN_TEST_MAIN(TestItemCommands)
#include "test_item_commands.moc"
