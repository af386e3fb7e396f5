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
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTest>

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

// Every id is held once, every record shown by exactly one item showing its values.
void check_consistent(const Session &s, const QString &when)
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
}

} // namespace

class TestCommandSequences : public QObject
{
    Q_OBJECT

private slots:
    void undo_all_and_redo_all_data();
    void undo_all_and_redo_all();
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

QUORVIN_TEST_MAIN(TestCommandSequences)
#include "test_command_sequences.moc"
