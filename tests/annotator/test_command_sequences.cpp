#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_service.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/commands/change_z_order_command.h"
#include "annotator/commands/delete_items_command.h"
#include "annotator/commands/group_command.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/commands/merge_layers_command.h"
#include "annotator/commands/move_items_command.h"
#include "annotator/commands/scale_command.h"
#include "annotator/commands/ungroup_command.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "support/annotation_records.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// A project of every kind on the real window, and a seeded user who edits it with the real
// commands and presses undo and redo in between. Coordinates, moves and scale factors stay on
// binary fractions, so that a move and its undo land exactly where they started.
struct Session
{
    MainWindowFixture f;
    ScopedMemoryClipboard clipboard;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    QRandomGenerator random;
    QStringList log; // what was done, for the failure message
    QSet<QString> ids_seen; // every id held at some check, for the lookups of those now gone

    explicit Session(quint32 seed)
        : random(seed)
    {
        ToastManager::get_instance().set_time_scale(0.01);
        f.window->tab_bar->setCurrentIndex(1);
        f.pm.set_layers({ LayerRecord::make_default(), { QStringLiteral("A"), QStringLiteral("Calque A"), true, {} },
            { QStringLiteral("B"), QStringLiteral("Calque B"), true, {} } });
        auto first = make_sample(QStringLiteral("1"), { 100, 100 });
        auto second = make_sample(QStringLiteral("2"), { 300, 120 });
        second->layer_id = QStringLiteral("A");
        place(first);
        place(second);
        place(make_zpso({ first->id, second->id }, { 500, 100 }));
        place(make_text(QStringLiteral("Cuisine"), { 120, 300 }));
        place(make_plomb(QStringLiteral("A"), { 320, 300 }));
        auto shape = make_shape_record({ 520, 300 });
        shape->layer_id = QStringLiteral("B");
        place(shape);
        place(make_logo_record({ 120, 500 }));
        place(make_highlight_record(QRectF(300, 480, 80, 40)));
        place(make_zone_record(QRectF(480, 460, 120, 80)));
        place(GroupModel::from_members(
            { make_text(QStringLiteral("Groupé"), { 700, 100 }), make_shape_record({ 760, 120 }, 30) }));
    }

    void place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
        scene.addItem(create_annotation_item(record, &f.pm));
    }

    // The project as the tests compare it: every record in list order, and the layers.
    Json state() const
    {
        Json records = Json::array();
        for (const auto &record : f.pm.annotations())
            records.push_back(record->to_tagged_json());
        Json layers = Json::array();
        for (const LayerRecord &layer : f.pm.layers())
            layers.push_back(layer.id.toStdString());
        return Json { { "annotations", records }, { "layers", layers } };
    }

    QList<QGraphicsItem *> top_items() const
    {
        QList<QGraphicsItem *> items;
        for (QGraphicsItem *item : scene.items()) {
            if (!item->parentItem() && record_of_item(item))
                items << item;
        }
        // Scene order changes with depths: sort by id so a seed replays the same choices.
        std::sort(items.begin(), items.end(),
            [](QGraphicsItem *a, QGraphicsItem *b) { return record_id_of_item(a) < record_id_of_item(b); });
        return items;
    }
    QList<QGraphicsItem *> pick(int most, const std::function<bool(const AnnotationRecord &)> &fits = {})
    {
        QList<QGraphicsItem *> candidates;
        for (QGraphicsItem *item : top_items()) {
            if (!fits || fits(*record_of_item(item)))
                candidates << item;
        }
        QList<QGraphicsItem *> chosen;
        const int count = candidates.isEmpty() ? 0 : 1 + int(random.bounded(most));
        for (int i = 0; i < count && !candidates.isEmpty(); ++i)
            chosen << candidates.takeAt(qsizetype(random.bounded(int(candidates.size()))));
        return chosen;
    }
    QPointF some_point() { return QPointF(random.bounded(80) * 10, random.bounded(60) * 10); }
    std::shared_ptr<AnnotationRecord> new_record()
    {
        switch (random.bounded(5)) {
        case 0:
            return make_sample(QStringLiteral("9"), some_point());
        case 1:
            return make_text(QStringLiteral("Nouveau"), some_point());
        case 2:
            return make_shape_record(some_point());
        case 3:
            return make_highlight_record(QRectF(some_point(), QSizeF(40, 30)));
        default:
            return make_zpso({}, some_point());
        }
    }
    void select(const QList<QGraphicsItem *> &items)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }

    // One step of the user; its name goes to the log.
    void step()
    {
        const int roll = int(random.bounded(100));
        if (roll < 20) {
            log << QStringLiteral("undo");
            history.undo();
            return;
        }
        if (roll < 32) {
            log << QStringLiteral("redo");
            history.redo();
            return;
        }
        AppContext *context = &f.context;
        switch (random.bounded(11)) {
        case 0:
            log << QStringLiteral("add");
            history.execute(std::make_unique<AddItemsCommand>(
                context, std::vector<std::shared_ptr<AnnotationRecord>> { new_record(), new_record() }));
            break;
        case 1:
            log << QStringLiteral("delete");
            history.execute(std::make_unique<DeleteItemsCommand>(context, pick(2)));
            break;
        case 2:
            log << QStringLiteral("move");
            history.execute(std::make_unique<MoveItemsCommand>(pick(3), double(random.bounded(-40, 40)),
                double(random.bounded(-40, 40)), f.window->annotator_tab_widget));
            break;
        case 3: {
            log << QStringLiteral("property");
            const QList<QGraphicsItem *> items
                = pick(1, [](const AnnotationRecord &record) { return record.has_field("color_hex"); });
            const char *colours[] = { "#112233", "#FF00FF", "#00AA00" };
            history.execute(std::make_unique<UpdatePropertiesCommand>(context, items,
                std::vector<PropertyChanges> { PropertyChanges { { "color_hex", colours[random.bounded(3)] } } }));
            break;
        }
        case 4:
            log << QStringLiteral("z-order");
            history.execute(std::make_unique<ChangeZOrderCommand>(context, pick(2), random.bounded(2) == 0));
            break;
        case 5:
            log << QStringLiteral("group");
            history.execute(std::make_unique<GroupCommand>(context, pick(3)));
            break;
        case 6: {
            const QList<QGraphicsItem *> groups
                = pick(1, [](const AnnotationRecord &record) { return record.kind() == AnnotationKind::Group; });
            log << QStringLiteral("ungroup");
            if (!groups.isEmpty())
                history.execute(std::make_unique<UngroupCommand>(context, groups.front()));
            break;
        }
        case 7:
            log << QStringLiteral("scale");
            history.execute(std::make_unique<ScaleCommand>(
                context, pick(2), random.bounded(2) == 0 ? 0.5 : 2.0, QPointF(400, 300)));
            break;
        case 8: {
            const QString source = random.bounded(2) == 0 ? QStringLiteral("A") : QStringLiteral("B");
            log << QStringLiteral("merge %1").arg(source);
            if (f.pm.find_layer_by_id(source))
                history.execute(std::make_unique<MergeLayersCommand>(context, source, QStringLiteral("default")));
            break;
        }
        case 9:
            log << QStringLiteral("paste");
            select(pick(2));
            f.context.clipboard_service->copy_selection();
            f.context.clipboard_service->paste_selection(random.bounded(2) == 0);
            break;
        default:
            log << QStringLiteral("duplicate");
            select(pick(2));
            f.context.annotator_action_handler->duplicate_selection(random.bounded(2) == 0);
            break;
        }
    }
};

// The lookups by id the commands make through the project's and the scene's indexes answer as
// walks of the list and of the scene do, for the ids held and for those gone.
void check_lookups(Session &s, const QSet<QString> &held, const QString &when)
{
    const AnnotationList &records = s.f.pm.annotations();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QString id = annotation_record_id(*records[i]);
        QVERIFY2(item_commands::project_record_index(s.f.pm, id) == int(i)
                && item_commands::find_project_record(s.f.pm, id) == records[i],
            qPrintable(when + QStringLiteral(": the record of %1 is not found where it stands").arg(id)));
    }
    QHash<QString, int> shown; // id to how many items of the scene show it, group members included
    for (QGraphicsItem *item : s.scene.items()) {
        if (record_of_item(item))
            ++shown[record_id_of_item(item)];
    }
    for (const QString &id : held) {
        QGraphicsItem *item = find_annotation_item(&s.scene, id);
        QVERIFY2(item && item->scene() == &s.scene && record_id_of_item(item) == id,
            qPrintable(when + QStringLiteral(": no item found for %1").arg(id)));
        QVERIFY2(find_annotation_items(&s.scene, id).size() == shown.value(id),
            qPrintable(when + QStringLiteral(": not every item of %1 is found").arg(id)));
    }
    for (const QString &id : std::as_const(s.ids_seen)) {
        if (held.contains(id))
            continue;
        QVERIFY2(!find_annotation_item(&s.scene, id) && !shown.contains(id),
            qPrintable(when + QStringLiteral(": an item is found for %1, which is gone").arg(id)));
        QVERIFY2(item_commands::project_record_index(s.f.pm, id) == -1,
            qPrintable(when + QStringLiteral(": a record is found for %1, which is gone").arg(id)));
    }
    s.ids_seen.unite(held);
}

// Every id is held once, every record shown by exactly one item showing its values.
void check_consistent(Session &s, const QString &when)
{
    QStringList held;
    std::function<void(const AnnotationRecord &)> collect = [&](const AnnotationRecord &record) {
        held << annotation_record_id(record);
        if (record.kind() == AnnotationKind::Group) {
            for (const auto &member : static_cast<const GroupModel &>(record).child_models)
                collect(*member);
        }
    };
    for (const auto &record : s.f.pm.annotations())
        collect(*record);
    const QSet<QString> unique(held.cbegin(), held.cend());
    QVERIFY2(unique.size() == held.size(), qPrintable(when + QStringLiteral(": an id is held twice")));

    QStringList record_ids;
    for (const auto &record : s.f.pm.annotations())
        record_ids << annotation_record_id(*record);
    QStringList shown_ids;
    for (QGraphicsItem *item : s.top_items()) {
        shown_ids << record_id_of_item(item);
        const auto record = item_commands::find_project_record(s.f.pm, record_id_of_item(item));
        QVERIFY2(record && record->to_json() == record_of_item(item)->to_json(),
            qPrintable(when + QStringLiteral(": an item shows another record")));
    }
    record_ids.sort();
    shown_ids.sort();
    QVERIFY2(record_ids == shown_ids, qPrintable(when + QStringLiteral(": records and items differ")));
    check_lookups(s, unique, when);
}

} // namespace

class TestCommandSequences : public QObject
{
    Q_OBJECT

private slots:
    void undo_all_and_redo_all_data();
    void undo_all_and_redo_all();
    void lookups_follow_a_load();
    void a_drag_of_many_marks_moves_records_and_items_together();
};

void TestCommandSequences::undo_all_and_redo_all_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 48; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestCommandSequences::undo_all_and_redo_all()
{
    QFETCH(quint32, seed);
    Session s(seed);
    const Json start = s.state();
    for (int i = 0; i < 40; ++i) {
        s.step();
        check_consistent(s, s.log.join(QLatin1Char(' ')));
        if (QTest::currentTestFailed())
            return;
    }
    const Json end = s.state();
    const QString steps = s.log.join(QLatin1Char(' '));
    auto &manager = s.history.manager();
    const int entries = manager.undo_count();
    for (int i = 0; i < entries; ++i) {
        QVERIFY2(s.history.undo(), qPrintable(steps + QStringLiteral(": an undo was refused")));
        check_consistent(s, steps + QStringLiteral(", undo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(s.state() == start, qPrintable(steps + QStringLiteral(": undo-all is not the start")));
    for (int i = 0; i < entries; ++i) {
        QVERIFY2(s.history.redo(), qPrintable(steps + QStringLiteral(": a redo was refused")));
        check_consistent(s, steps + QStringLiteral(", redo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(s.state() == end, qPrintable(steps + QStringLiteral(": redo-all is not the end")));
}

// The project read back by the document reader, as an opened file is: new records and new
// items under the same ids, then edited again.
void TestCommandSequences::lookups_follow_a_load()
{
    Session s(7);
    for (int i = 0; i < 20; ++i)
        s.step();
    check_consistent(s, s.log.join(QLatin1Char(' ')));
    Json records = Json::array();
    for (const auto &record : s.f.pm.annotations())
        records.push_back(record->to_tagged_json());
    Json layers = Json::array();
    for (const LayerRecord &layer : s.f.pm.layers())
        layers.push_back(layer.to_json());
    const Json document { { "version", "2.3.3" }, { "layers", layers }, { "plan_objects", Json::array() },
        { "annotations", records } };
    const AnnotationList before = s.f.pm.annotations();

    s.f.pm._load_project_data(document, QString());
    QCOMPARE(s.f.pm.annotations().size(), before.size());
    QVERIFY(before.empty() || s.f.pm.annotations().front() != before.front());
    QTRY_COMPARE(s.top_items().size(), qsizetype(before.size()));
    check_consistent(s, QStringLiteral("after the load"));
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 20; ++i) {
        s.step();
        check_consistent(s, QStringLiteral("after the load: ") + s.log.mid(20).join(QLatin1Char(' ')));
        if (QTest::currentTestFailed())
            return;
    }
}

// Hundreds of marks of every kind dragged at once by the edit tool on the real canvas: each
// record moves by the drag, its item shows it there, and undo and redo take both back and forth.
void TestCommandSequences::a_drag_of_many_marks_moves_records_and_items_together()
{
    MainWindowFixture f;
    f.show_annotation_canvas();
    QStringList samples;
    for (int i = 0; i < 600; ++i) {
        const QPointF at(50 + (i * 37) % 800, 50 + (i * 53) % 800);
        switch (i % 9) {
        case 0: {
            QGraphicsItem *item = f.place(make_sample(QString::number(i), at));
            samples << record_id_of_item(item);
            break;
        }
        case 1: {
            auto probe = make_probe(QStringLiteral("sv"), at);
            probe->linked_probe_ids = { samples.back() };
            f.place(probe);
            break;
        }
        case 2:
            f.place(make_zpso({ samples.back() }, at));
            break;
        case 3:
            f.place(make_text(QStringLiteral("Mur"), at));
            break;
        case 4:
            f.place(make_plomb(QStringLiteral("B"), at));
            break;
        case 5:
            f.place(make_shape_record(at, 20));
            break;
        case 6:
            f.place(make_logo_record(at, 30));
            break;
        case 7:
            f.place(make_highlight_record(QRectF(at, QSizeF(30, 20))));
            break;
        default:
            f.place(make_zone_record(QRectF(at, QSizeF(40, 30))));
            break;
        }
    }
    QGraphicsItem *handle = f.place(make_shape_record(QPointF(925, 925), 40));
    f.window->annotator_tab_widget->select_all_items();
    QCOMPARE(f.context.scene->selectedItems().size(), qsizetype(601));

    const auto records_now = [&f] {
        QHash<QString, Json> records;
        for (const auto &record : f.pm.annotations())
            records.insert(annotation_record_id(*record), record->to_tagged_json());
        return records;
    };
    const auto item_places = [&f] {
        QHash<QString, QPointF> places;
        for (QGraphicsItem *item : f.context.scene->items()) {
            if (!item->parentItem() && record_of_item(item))
                places.insert(record_id_of_item(item), item->sceneBoundingRect().topLeft());
        }
        return places;
    };
    const QHash<QString, Json> start = records_now();
    const QHash<QString, QPointF> start_places = item_places();
    std::vector<std::shared_ptr<AnnotationRecord>> start_records;
    for (const auto &record : f.pm.annotations())
        start_records.push_back(record->deep_copy());

    InteractiveGraphicsView *canvas = f.window->canvas_view;
    const QPointF from = handle->scenePos();
    const QPointF to = from + QPointF(-48, -32);
    send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send_canvas_mouse_at(canvas, QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::LeftButton);
    send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    UnifiedHistoryManager &history = *f.context.unified_history_manager;
    QCOMPARE(history.undo_count(), 1);
    const QPointF moved = handle->scenePos() - from;
    QVERIFY(moved != QPointF());

    // Each record as the drag leaves it, and where its item then stands.
    QHash<QString, Json> expected;
    for (const auto &record : start_records) {
        const std::shared_ptr<AnnotationRecord> was = record->deep_copy();
        QVERIFY(MoveItemsCommand::move_record(*was, moved.x(), moved.y()));
        expected.insert(annotation_record_id(*was), was->to_tagged_json());
    }
    const auto verify_at = [&](const QHash<QString, Json> &records, QPointF shift, const char *when) {
        const QHash<QString, Json> now = records_now();
        const QHash<QString, QPointF> places = item_places();
        QCOMPARE(now.size(), records.size());
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            QVERIFY2(now.value(it.key()) == it.value(), when);
            QGraphicsItem *item = find_annotation_item(f.context.scene, it.key());
            QVERIFY2(item && record_of_item(item)->to_tagged_json() == it.value(), when);
            const QPointF off = places.value(it.key()) - (start_places.value(it.key()) + shift);
            QVERIFY2(std::abs(off.x()) < 1e-6 && std::abs(off.y()) < 1e-6, when);
        }
    };
    verify_at(expected, moved, "after the drag");
    f.window->unified_undo();
    verify_at(start, QPointF(), "after the undo");
    f.window->unified_redo();
    verify_at(expected, moved, "after the redo");
}

QUORVIN_TEST_MAIN(TestCommandSequences)
#include "test_command_sequences.moc"
