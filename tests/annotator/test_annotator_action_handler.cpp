/*
 * Drives the annotator's action handler and checks what its calls leave in the project, the scene,
 * the undo history and the toasts. Tests build a fresh bench or window, place records as scene
 * items, select some and call the handler. The annotation count is taken just before a duplicate
 * or paste, so that only the records added by that call are examined. Toasts live in a
 * process-wide manager rather than in the bench, so they are cleared after each test. Renaming
 * asks for the focus after a delay, so its tests have to wait before judging the result.
 */
#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "foundation/desktop_services.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "project/annotation_models.h"
#include "shell/dock_widgets.h"
#include "support/annotation_records.h"
#include "support/annotator_bench.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

namespace {

// Keeps copied text in memory, so that copy and paste can be tested without reading or overwriting
// the desktop's clipboard.
class HandlerClipboard : public TextClipboard
{
public:
    void set_text(const QString &text) override { stored = text; }
    QString text() const override { return stored; }
    QString stored;
};

// The annotator bench with its action handler.
struct HandlerBench : AnnotatorBench
{
    // Bound to the handler of this bench's own context, so its calls act on the project, selection
    // and undo history of the same bench.
    AnnotatorActionHandler &handler = *f.context.annotator_action_handler;
};

// Takes a flat pair such as [120, 50]. A list of points has to be unwrapped by the caller first,
// because value[0] would then be an array and not a number.
QPointF json_point(const Json &value)
{
    return { value[0].get<double>(), value[1].get<double>() };
}

} // namespace

// Qt Test runs the private slots as tests, feeds a slot from its _data twin row by row, and calls
// cleanup() after each run. The class is declared in a .cpp file, so its moc output has to be
// included at the end of that file.
class TestAnnotatorActionHandler : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void duplicate_with_nothing_selected_warns();
    void duplicate_moves_by_kind_data();
    void duplicate_moves_by_kind();
    void duplicate_in_place_selects_the_copies();
    void duplicates_take_the_next_numbers();
    void duplicated_group_members_get_new_ids();
    void duplicate_at_the_numbering_limit_warns();
    void z_order_toasts_data();
    void z_order_toasts();
    void deselect_all_announces_the_change();
    void rename_needs_exactly_one_item();
    void rename_focuses_the_name_field_data();
    void rename_focuses_the_name_field();
    void rename_default_focus_finds_the_field_in_the_dock();
    void forwards_to_the_services();
};

void TestAnnotatorActionHandler::cleanup()
{
    // The manager outlives the benches. A toast left by one test could be read by the next as its
    // own, and z_order_toasts() starts by requiring that there is none.
    qDeleteAll(ToastManager::get_instance().toasts());
    ToastManager::get_instance().set_time_scale(1.0);
}

void TestAnnotatorActionHandler::duplicate_with_nothing_selected_warns()
{
    HandlerBench b;
    // Placed but not selected, so the warning must come from the empty selection and not from an
    // empty project.
    b.place(make_sample(QStringLiteral("1")));
    b.handler.duplicate_selection(true);
    QCOMPARE(b.last_toast(), QStringLiteral("Aucun élément sélectionné"));
    QCOMPARE(b.last_toast_type(), QStringLiteral("warning"));
    QCOMPARE(b.undo_count(), 0);
    QCOMPARE(int(b.f.pm.annotations().size()), 1);
}

void TestAnnotatorActionHandler::duplicate_moves_by_kind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("fields");
    // Runs parallel to the fields column: expected[i] is the point wanted for fields[i], so both
    // lists need the same length.
    QTest::addColumn<QList<QPointF>>("expected");

    // The sample starts at (100, 50) and its copy at (120, 50): the shift is 20 to the right and
    // nothing down. The zpso goes from x 200 to 220 and the text from 50 to 70 in the same way.
    QTest::newRow("sample") << "sample" << QStringList { "start_pos", "end_pos", "end_positions" }
                            << QList<QPointF> { { 120, 50 }, { 160, 90 }, { 160, 90 } };
    QTest::newRow("zpso") << "zpso" << QStringList { "start_pos", "position" }
                          << QList<QPointF> { { 220, 200 }, { 220, 200 } };
    QTest::newRow("text") << "text" << QStringList { "position" } << QList<QPointF> { { 70, 50 } };
    // Only the first vertex is compared: (0, 0) becomes (20, 0).
    QTest::newRow("zone") << "zone" << QStringList { "points" } << QList<QPointF> { { 20, 0 } };
    // With no fields the comparison loop does not run; the group is checked through its member's
    // position instead.
    QTest::newRow("group stays") << "group" << QStringList {} << QList<QPointF> {};
}

void TestAnnotatorActionHandler::duplicate_moves_by_kind()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, fields);
    QFETCH(QList<QPointF>, expected);

    HandlerBench b;
    std::shared_ptr<AnnotationRecord> record;
    if (kind == QLatin1String("sample"))
        record = make_sample(QStringLiteral("1"), { 100, 50 });
    else if (kind == QLatin1String("zpso"))
        record = make_zpso({}, { 200, 200 });
    else if (kind == QLatin1String("text"))
        record = make_text(QStringLiteral("t"), { 50, 50 });
    else if (kind == QLatin1String("zone")) {
        auto zone = std::make_shared<ZoneModel>();
        zone->points = { { 0, 0 }, { 10, 0 }, { 10, 10 } };
        zone->name = QStringLiteral("Salon");
        record = zone;
    } else
        record = GroupModel::from_members({ make_sample(QStringLiteral("1"), { 100, 50 }) });

    b.select({ b.place(record) });
    // Taken after placing, so the original is not counted among the added records.
    const std::size_t before = b.f.pm.annotations().size();
    b.handler.duplicate_selection(true);
    const AnnotationList added = b.added_since(before);
    QCOMPARE(int(added.size()), 1);
    for (int i = 0; i < fields.size(); ++i) {
        const Json value = added[0]->get_field(fields[i].toStdString());
        // start_pos is a flat pair, while end_positions and points are lists of pairs. When the
        // first element is itself an array, the first point of the list is compared, so such a
        // list must not be empty.
        const QPointF point = value[0].is_array() ? json_point(value[0]) : json_point(value);
        QCOMPARE(point, expected[i]);
    }
    if (kind == QLatin1String("group")) {
        // The same call that shifts the other kinds by 20 leaves the member of a copied group at
        // (100, 50), exactly over the original.
        const auto &member = as<AnnotationModel>(as<GroupModel>(added[0]).child_models[0]);
        QCOMPARE(member.start_pos, QPointF(100, 50));
    }
    QCOMPARE(b.last_toast(), QStringLiteral("1 élément dupliqué"));
}

void TestAnnotatorActionHandler::duplicate_in_place_selects_the_copies()
{
    HandlerBench b;
    auto text = make_text(QStringLiteral("t"), { 50, 50 });
    // A layer named by the test itself, so that a copy falling back to some other layer would fail
    // the layer comparison below.
    text->layer_id = QStringLiteral("calque-2");
    b.f.pm.document().insert_layer(LayerRecord { QStringLiteral("calque-2"), QStringLiteral("Murs"), true });
    auto plomb = make_plomb(QStringLiteral("B"), { 80, 80 });
    b.select({ b.place(text), b.place(plomb) });
    const std::size_t before = b.f.pm.annotations().size();
    // Without the argument the copies stay where the originals are, unlike
    // duplicate_selection(true), which shifts them.
    b.handler.duplicate_selection();

    const AnnotationList added = b.added_since(before);
    QCOMPARE(int(added.size()), 2);
    QStringList selected;
    for (QGraphicsItem *item : b.scene.selectedItems())
        selected << record_id_of_item(item);
    // QGraphicsScene returns the selected items in no particular order, so both id lists are
    // sorted before they are compared.
    selected.sort();
    QStringList expected { annotation_record_id(*added[0]), annotation_record_id(*added[1]) };
    expected.sort();
    QCOMPARE(selected, expected);
    for (const auto &copy : added) {
        // The copies are matched to their originals by kind, which works because the selection
        // holds just one text and one plomb. Both branches are cast to the base type to give the
        // conditional a common type.
        const auto &original = copy->kind() == AnnotationKind::Text ? static_cast<const AnnotationRecord &>(*text)
                                                                    : static_cast<const AnnotationRecord &>(*plomb);
        QVERIFY(annotation_record_id(*copy) != annotation_record_id(original));
        QCOMPARE(copy->get_field("position"), original.get_field("position"));
        QCOMPARE(annotation_record_layer_id(*copy), annotation_record_layer_id(original));
    }
    QCOMPARE(b.last_toast(), QStringLiteral("2 éléments dupliqués"));
    // One entry for the whole duplicate.
    QCOMPARE(b.undo_count(), 1);
    // A single undo has to remove both copies, taking the project from four annotations back to
    // two.
    b.f.context.unified_history_service_annotator->undo();
    QCOMPARE(b.f.pm.annotations().size(), before);
}

void TestAnnotatorActionHandler::duplicates_take_the_next_numbers()
{
    HandlerBench b;
    auto three = make_sample(QStringLiteral("3"), { 0, 0 });
    auto five = make_sample(QStringLiteral("5"), { 100, 0 });
    // Left out of the selection on purpose: numbering has to look at the whole project. The
    // highest plain number is 7, so the copies of 3 and 5 become 8 and 9, and the gaps at 4 and 6
    // are not filled.
    b.place(make_sample(QStringLiteral("7"), { 200, 0 }));
    auto linked = make_sample(QStringLiteral("SV1"), { 300, 0 });
    linked->probe_type = QStringLiteral("sv");
    // Sample 3 is duplicated in the same call, yet the copied probe must keep its link to the
    // original 3 and not switch to the new copy.
    linked->linked_probe_ids = { three->id };
    b.select({ b.place(three), b.place(five), b.place(linked) });
    const std::size_t before = b.f.pm.annotations().size();
    b.handler.duplicate_selection(true);
    QStringList numbers;
    for (const auto &copy : b.added_since(before)) {
        numbers << as<AnnotationModel>(copy).number;
        if (as<AnnotationModel>(copy).probe_type == QLatin1String("sv"))
            QCOMPARE(as<AnnotationModel>(copy).linked_probe_ids, QStringList { three->id });
    }
    // Sorted as text, which suits these values: digits come before letters, and no plain number
    // has two digits. SV numbers are counted apart from plain ones, so SV1 gives SV2.
    numbers.sort();
    QCOMPARE(numbers, QStringList({ "8", "9", "SV2" }));
}

void TestAnnotatorActionHandler::duplicated_group_members_get_new_ids()
{
    HandlerBench b;
    auto member = make_sample(QStringLiteral("1"));
    // A group inside a group, so that new ids are required at each of three depths: the outer
    // group, the inner group and the sample.
    auto inner = GroupModel::from_members({ member });
    auto group = GroupModel::from_members({ inner });
    b.select({ b.place(group) });
    const std::size_t before = b.f.pm.annotations().size();
    b.handler.duplicate_selection();
    const auto &copy = as<GroupModel>(b.added_since(before).at(0));
    const auto &inner_copy = as<GroupModel>(copy.child_models.at(0));
    QVERIFY(copy.id != group->id);
    QVERIFY(inner_copy.id != inner->id);
    QVERIFY(annotation_record_id(*inner_copy.child_models.at(0)) != member->id);
    // The original keeps its members untouched.
    QCOMPARE(annotation_record_id(*as<GroupModel>(group->child_models[0]).child_models[0]), member->id);
}

void TestAnnotatorActionHandler::duplicate_at_the_numbering_limit_warns()
{
    HandlerBench b;
    // One sample is enough to reach the limit, because it bears on the number and not on how many
    // samples exist: the next number would be 100001. The refusal must leave neither a copy nor an
    // undo entry.
    b.select({ b.place(make_sample(QStringLiteral("100000"))) });
    const std::size_t before = b.f.pm.annotations().size();
    b.handler.duplicate_selection();
    QCOMPARE(b.f.pm.annotations().size(), before);
    QCOMPARE(b.undo_count(), 0);
    QCOMPARE(b.last_toast_type(), QStringLiteral("warning"));
    QVERIFY(b.last_toast().contains(QStringLiteral("Limite de 100000 prélèvements atteinte")));
}

void TestAnnotatorActionHandler::z_order_toasts_data()
{
    QTest::addColumn<bool>("to_front");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("toast");
    // The counts cover both the singular and the plural wording of each toast.
    QTest::newRow("front one") << true << 1 << "1 objet mis au premier plan";
    QTest::newRow("front two") << true << 2 << "2 objets mis au premier plan";
    QTest::newRow("back one") << false << 1 << "1 objet mis en arrière-plan";
    QTest::newRow("back three") << false << 3 << "3 objets mis en arrière-plan";
}

void TestAnnotatorActionHandler::z_order_toasts()
{
    QFETCH(bool, to_front);
    QFETCH(int, count);
    QFETCH(QString, toast);
    HandlerBench b;
    QList<QGraphicsItem *> all;
    for (int i = 0; i < 4; ++i) {
        all << b.place(make_text(QStringLiteral("t%1").arg(i), { 30.0 * i, 0 }));
        // Fixes a known stack from 0 at the bottom to 3 at the top, whatever heights the items had
        // when placed.
        all.last()->setZValue(i);
    }
    // Nothing selected: nothing moves, nothing is said.
    b.handler.bring_to_front();
    // Also shows that placing items adds no undo entry, so the single entry expected later belongs
    // to the z-order change alone.
    QCOMPARE(b.undo_count(), 0);
    QVERIFY(b.last_toast().isEmpty());

    // Picks the items that have furthest to go. For "front two" these are heights 0 and 1, which
    // must pass 2 and 3; for "back three" they are heights 1, 2 and 3, which must drop below 0.
    const QList<QGraphicsItem *> chosen = to_front ? all.mid(0, count) : all.mid(4 - count);
    b.select(chosen);
    if (to_front)
        b.handler.bring_to_front();
    else
        b.handler.send_to_back();
    QCOMPARE(b.undo_count(), 1);
    QCOMPARE(b.last_toast(), toast);
    QCOMPARE(b.last_toast_type(), QStringLiteral("success"));
    for (QGraphicsItem *item : chosen) {
        for (QGraphicsItem *other : all) {
            if (chosen.contains(other))
                continue;
            // Chosen items are compared only with those left out, so the order among the chosen
            // ones is not checked here.
            QVERIFY(to_front ? item->zValue() > other->zValue() : item->zValue() < other->zValue());
        }
    }
}

void TestAnnotatorActionHandler::deselect_all_announces_the_change()
{
    HandlerBench b;
    b.select({ b.place(make_text(QStringLiteral("t"))) });
    // Created after the selection is made, so that signals caused by selecting are not counted.
    QSignalSpy announced(b.f.window->annotator_tab_widget, &AnnotatorTab::selection_or_tool_changed);
    b.handler.deselect_all();
    QVERIFY(b.scene.selectedItems().isEmpty());
    // A lower bound, since the test does not fix how often clearing the selection is announced.
    QVERIFY(announced.count() >= 1);
}

void TestAnnotatorActionHandler::rename_needs_exactly_one_item()
{
    HandlerBench b;
    QStringList focused;
    // Replaces the step that gives a panel field the focus, so the test records the requested
    // field names and needs no visible window.
    b.handler.focus_panel_field = [&focused](const QString &field) { focused << field; };
    QGraphicsItem *first = b.place(make_text(QStringLiteral("a")));
    QGraphicsItem *second = b.place(make_text(QStringLiteral("b"), { 200, 200 }));
    for (const QList<QGraphicsItem *> &chosen :
        { QList<QGraphicsItem *> {}, QList<QGraphicsItem *> { first, second } }) {
        // Without this, the second case could pass by reading the toast left by the first.
        qDeleteAll(ToastManager::get_instance().toasts());
        b.select(chosen);
        b.handler.rename_selected();
        QCOMPARE(b.last_toast(), QStringLiteral("Sélectionnez un seul élément pour le renommer"));
        QCOMPARE(b.last_toast_type(), QStringLiteral("warning"));
    }
    // The focus request is deferred, so an immediate check would pass even if one were pending.
    // Waiting twice the delay lets it show up.
    QTest::qWait(AnnotatorActionHandler::RENAME_FOCUS_DELAY_MS * 2);
    QVERIFY(focused.isEmpty());
}

void TestAnnotatorActionHandler::rename_focuses_the_name_field_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::newRow("text") << "text"
                          << "content_edit";
    QTest::newRow("sample") << "sample"
                            << "number_edit";
    QTest::newRow("zpso") << "zpso"
                          << "text_edit";
    // An empty name means that no field may be asked for, although the change is still announced.
    QTest::newRow("lead letter") << "plomb"
                                 << "";
}

void TestAnnotatorActionHandler::rename_focuses_the_name_field()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    HandlerBench b;
    QStringList focused;
    b.handler.focus_panel_field = [&focused](const QString &name) { focused << name; };
    std::shared_ptr<AnnotationRecord> record;
    if (kind == QLatin1String("text"))
        record = make_text(QStringLiteral("t"));
    else if (kind == QLatin1String("sample"))
        record = make_sample(QStringLiteral("1"));
    else if (kind == QLatin1String("zpso"))
        record = make_zpso({});
    else
        record = make_plomb(QStringLiteral("A"));
    b.select({ b.place(record) });
    // Created after the selection, so the one signal expected comes from rename_selected() itself.
    QSignalSpy announced(b.f.window->annotator_tab_widget, &AnnotatorTab::selection_or_tool_changed);
    b.handler.rename_selected();
    QCOMPARE(announced.count(), 1);
    // The panel is shown first; its field takes the focus a moment later.
    QVERIFY(focused.isEmpty());
    QTest::qWait(AnnotatorActionHandler::RENAME_FOCUS_DELAY_MS * 3);
    // The lead letter case expects an empty list, which differs from a list holding one empty
    // name.
    QCOMPARE(focused, field.isEmpty() ? QStringList {} : QStringList { field });
}

void TestAnnotatorActionHandler::rename_default_focus_finds_the_field_in_the_dock()
{
    // The real dock and items: the sample page's number field takes the focus, text selected.
    MainWindowFixture f;
    f.window->show();
    // A widget has keyboard focus only in an active window, so the window has to be on screen
    // before hasFocus() can become true.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->tab_bar->setCurrentIndex(1);
    f.place_sample(QStringLiteral("12"))->setSelected(true);
    // focus_panel_field is not replaced in this test, so the handler's own default has to find the
    // field.
    f.context.annotator_action_handler->rename_selected();
    QLineEdit *field = f.window->properties_manager->probe_panel->number_edit;
    // Polls for up to a second, because the focus arrives after the rename delay and not during
    // the call.
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 1000);
    // With the whole number selected, typing replaces it at once.
    QCOMPARE(field->selectedText(), QStringLiteral("12"));
}

void TestAnnotatorActionHandler::forwards_to_the_services()
{
    // Registered by address, so it is declared outside the blocks to outlive both benches, and it
    // is unregistered before it goes out of scope.
    HandlerClipboard clipboard;
    set_text_clipboard(&clipboard);
    {
        HandlerBench b;
        b.select({ b.place(make_sample(QStringLiteral("1"), { 10, 10 })) });
        b.handler.copy_selection();
        QVERIFY(clipboard.stored.contains(QLatin1String("app_clipboard_v1")));
        const std::size_t before = b.f.pm.annotations().size();
        // The flag works the other way round from duplicate_selection(): here true keeps the
        // position at (10, 10), and leaving it out shifts the paste by 20 on both axes, to (30,
        // 30).
        b.handler.paste_selection(true);
        QCOMPARE(as<AnnotationModel>(b.added_since(before).at(0)).start_pos, QPointF(10, 10));
        b.handler.paste_selection();
        QCOMPARE(as<AnnotationModel>(b.f.pm.annotations().back()).start_pos, QPointF(30, 30));
        // Without a background the transforms do nothing.
        const int entries = b.undo_count();
        // The entry count was read after the pastes, so only entries added by the rotation or the
        // flip could change it.
        b.handler.rotate_project(90);
        b.handler.flip_project(QStringLiteral("horizontal"));
        QCOMPARE(b.undo_count(), entries);
    }
    {
        // The results reach their service, which says there is no sample to update.
        HandlerBench b;
        // A new bench, so the project holds no sample and the message does not depend on the
        // pastes above.
        b.handler.update_amiante_results();
        QCOMPARE(b.f.boxes.requests().size(), 1);
        QCOMPARE(b.f.boxes.requests().last().text, QStringLiteral("Aucun prélèvement à mettre à jour."));
        QCOMPARE(b.undo_count(), 0);
    }
    set_text_clipboard(nullptr);
}

QUORVIN_TEST_MAIN(TestAnnotatorActionHandler)
#include "test_annotator_action_handler.moc"
