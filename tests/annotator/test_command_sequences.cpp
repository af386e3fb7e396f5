#include "annotator/amiante_results_dialog.h"
#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_records.h"
#include "annotator/clipboard_service.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/commands/change_z_order_command.h"
#include "annotator/commands/delete_items_command.h"
#include "annotator/commands/group_command.h"
#include "annotator/commands/image_transform_commands.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/commands/merge_layers_command.h"
#include "annotator/commands/scale_command.h"
#include "annotator/commands/ungroup_command.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/probe_results_service.h"
#include "annotator/view_manager.h"
#include "editor/commands/move_items_command.h"
#include "editor/items/item_highlight_manager.h"
#include "foundation/constants.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/commands/delete_plan_items_command.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tab_move_owner.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/plan_models.h"
#include "project/project_layers.h"
#include "shell/layer_manager_widget.h"
#include "support/annotation_records.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"
#include "support/window_input.h"

#include <QCheckBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace {

// How many seeds and steps the sequences take: a few in CI (12 seeds of 40 steps, beside the
// seeds that once found a fault, keep the sanitized pass within its share of CI's time), as many
// as asked for a long run (QUORVIN_SEQUENCE_SEEDS=10000 QUORVIN_SEQUENCE_STEPS=60,
// QUORVIN_SEQUENCE_FIRST=5001 to start further on; with QTEST_FUNCTION_TIMEOUT=86400000, as the
// test library otherwise stops a run of many seeds after some minutes).
int from_environment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The label a ZPSO box or a probe made by its tool gives its links: the numbers in natural order.
QString made_label(const QString &prefix, QStringList numbers)
{
    std::stable_sort(numbers.begin(), numbers.end(), natural_less);
    return prefix + numbers.join(QStringLiteral(", "));
}

Json records_to_json(const AnnotationList &records)
{
    Json out = Json::array();
    for (const auto &record : records)
        out.push_back(record->to_tagged_json());
    return out;
}

// A project state as the tests compare it, read back into a document of its own, changed there,
// and dumped again: what a layer edit made outside the history does to a state the history
// keeps.
Json edited_state(const Json &state, const std::function<void(RecordDocument &)> &edit)
{
    RecordDocument document;
    AnnotationList records;
    for (const Json &map : state.at("annotations"))
        records.push_back(make_annotation_record(map.at("type").get<std::string>(), map));
    document.reset_annotations(std::move(records));
    document.reset_layers(layers_from_json(state.at("layers")));
    // The document's own rules give a probe or a box whose links the edit cut the colour of the
    // results still linked.
    edit(document);
    Json out = state;
    out["annotations"] = records_to_json(document.annotations());
    out["layers"] = layers_to_json(document.layers());
    return out;
}

// What parts two project states, for a failure's message: the records held by one only, and
// the first field that differs in those both hold.
QString state_difference(const Json &now, const Json &expected)
{
    QStringList parts;
    for (const char *list : { "layers", "annotations", "plan_objects" }) {
        std::map<std::string, Json> mine;
        std::map<std::string, Json> theirs;
        for (const Json &map : now.at(list))
            mine[map.value("id", "")] = map;
        for (const Json &map : expected.at(list))
            theirs[map.value("id", "")] = map;
        for (const auto &[id, map] : mine) {
            const auto other = theirs.find(id);
            if (other == theirs.end()) {
                parts << QStringLiteral("%1 %2 is there, not expected").arg(list, QString::fromStdString(id));
                continue;
            }
            for (const auto &[key, value] : map.items()) {
                if (!other->second.contains(key) || other->second.at(key) != value) {
                    parts << QStringLiteral("%1 %2: %3 is %4, expected %5")
                                 .arg(list, QString::fromStdString(id), QString::fromStdString(key),
                                     QString::fromStdString(value.dump()).left(120),
                                     QString::fromStdString(other->second.value(key, Json()).dump()).left(120));
                    break;
                }
            }
        }
        for (const auto &[id, map] : theirs) {
            if (mine.count(id) == 0)
                parts << QStringLiteral("%1 %2 is expected, not there").arg(list, QString::fromStdString(id));
        }
        if (parts.isEmpty() && now.at(list) != expected.at(list)) {
            const auto order = [](const Json &maps) {
                QStringList ids;
                for (const Json &map : maps)
                    ids << QString::fromStdString(map.value("id", "")).left(8);
                return ids.join(QLatin1Char(' '));
            };
            parts << QStringLiteral("the %1 are in another order: %2, expected %3")
                         .arg(list, order(now.at(list)), order(expected.at(list)));
        }
    }
    return parts.join(QStringLiteral("; "));
}

// Flashes of new items last this factor of their time while it lives.
struct ScopedFlashTime
{
    explicit ScopedFlashTime(double scale) { get_highlight_manager().set_time_scale(scale); }
    ~ScopedFlashTime() { get_highlight_manager().set_time_scale(1.0); }
    ScopedFlashTime(const ScopedFlashTime &) = delete;
    ScopedFlashTime &operator=(const ScopedFlashTime &) = delete;
};

// A layer edit made outside the history, as the stored states of the history take it.
struct LayerEdit
{
    enum Kind { Added, Shown, Removed } kind;
    LayerRecord layer;
};

// What the history of a sequence must give back: the project after each entry it holds (the
// first before them all), and after each entry it can redo (the next one last).
struct ExpectedHistory
{
    std::vector<Json> done;
    std::vector<Json> undone;
};

// A project of every kind on the real window, over a photo, and a seeded user who edits it with
// the real commands, services and panels, presses undo and redo in between, pastes into another
// project, saves and reopens, zooms and turns to the plan. Between the steps the events are
// processed, the canvas is painted every few steps and the flashes of new items sometimes run to
// their end. Coordinates, moves and scale factors stay on binary fractions, so that a move and
// its undo land exactly where they started.
// A frame of the view, as the user sees it once the events are processed.
void paint_view(InteractiveGraphicsView &view)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    view.viewport()->grab();
}

// Whatever the scene's index finds over the whole canvas is the scene's own: nothing it let go
// is still filed in it, where a paint would read it once freed.
bool finds_only_its_own(QGraphicsScene &scene)
{
    const QRectF everywhere = scene.sceneRect().united(scene.itemsBoundingRect()).adjusted(-200, -200, 200, 200);
    const auto own = [&scene](const QList<QGraphicsItem *> &found) {
        return std::all_of(found.cbegin(), found.cend(), [&scene](QGraphicsItem *item) { return item->scene() == &scene; });
    };
    return own(scene.items(everywhere)) && own(scene.items(QPolygonF(everywhere)));
}

// A new project on a photo of one colour.
void load_plain_photo(MainWindowFixture &f, QSize size)
{
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(QColor(200, 210, 190));
    f.context.view_manager->load_new_pil_image_into_project(photo, {});
}

struct Session
{
    // Flashes last a twentieth of their time: the steps meet them running, ending and ended.
    ScopedFlashTime flash_time { 0.05 };
    MainWindowFixture f;
    ScopedMemoryClipboard clipboard;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    UnifiedHistoryManager &manager = *f.context.unified_history_manager;
    QRandomGenerator random;
    QStringList log; // what was done, for the failure message
    QSet<QString> ids_seen; // every id held at some check, for the lookups of those now gone
    ExpectedHistory expected;
    // The project and the history before the step now running.
    Json before;
    int undo_before = 0;
    int redo_before = 0;
    int layers_made = 0;
    int steps_done = 0;
    // The project files the sequence goes between: the one open, and the other.
    QTemporaryDir folder;
    QString open_file;
    QString other_file;
    // Set by the step that pasted: the records copied, and the ids the target held before.
    std::optional<Json> pasted_from;
    QSet<QString> held_before_paste;

    explicit Session(quint32 seed)
        : random(seed)
    {
        ToastManager::get_instance().set_time_scale(0.01);
        f.show_active(1);
        f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
        load_plain_photo(f, QSize(800, 600));
        f.pm.set_layers({ LayerRecord::make_default(), { QStringLiteral("A"), QStringLiteral("Calque A"), true, {} },
            { QStringLiteral("B"), QStringLiteral("Calque B"), true, {} } });
        f.window->annotator_layer_manager->populate_layers();
        auto first = make_sample(QStringLiteral("1"), { 100, 100 });
        auto second = make_sample(QStringLiteral("2"), { 300, 120 });
        second->layer_id = QStringLiteral("A");
        place(first);
        place(second);
        auto box = make_zpso({ first->id, second->id }, { 500, 100 });
        box->text = made_label(QStringLiteral("ZPSO: "), { "2", "1" });
        place(box);
        place(make_text(QStringLiteral("Cuisine"), { 120, 300 }));
        place(make_plomb(QStringLiteral("A"), { 320, 300 }));
        auto shape = make_shape_record({ 520, 300 });
        shape->layer_id = QStringLiteral("B");
        place(shape);
        place(make_logo_record({ 120, 500 }));
        place(make_highlight_record(QRectF(300, 480, 80, 40)));
        place(make_zone_record(QRectF(480, 460, 120, 80)));
        auto grouped = make_sample(QStringLiteral("3"), { 700, 200 });
        grouped->layer_id = QStringLiteral("B");
        auto label = make_text(QStringLiteral("Groupé"), { 700, 100 });
        label->layer_id = QStringLiteral("B");
        auto group = GroupModel::from_members({ label, grouped });
        group->layer_id = QStringLiteral("B");
        place(group);
        auto probe = make_probe(QStringLiteral("sv"), { 600, 400 });
        probe->linked_probe_ids = { grouped->id };
        probe->number = made_label(QStringLiteral("SV: "), { "3" });
        place(probe);
        open_file = folder.filePath(QStringLiteral("chantier.qvproj"));
        other_file = folder.filePath(QStringLiteral("autre.qvproj"));
        // The other project: the same job as it was first saved, with its own photo.
        f.pm.perform_save(other_file);
        reset_expected();
    }

    void place(const std::shared_ptr<AnnotationRecord> &record) { f.pm.add_annotation(record); }
    PlanDrawerTab &plan() const { return *f.window->plan_drawer_tab_widget; }
    InteractiveGraphicsView &canvas() const { return *f.window->canvas_view; }

    // The project as the tests compare it: every record in list order, the layers, the plan.
    Json state() const
    {
        Json plan_records = Json::array();
        for (const auto &record : f.pm.plan_objects())
            plan_records.push_back(record->to_json());
        return Json { { "annotations", records_to_json(f.pm.annotations()) },
            { "layers", layers_to_json(f.pm.layers()) }, { "plan_objects", plan_records } };
    }

    // The history starts again from the project as it is (a load cleared it).
    void reset_expected()
    {
        expected.done = { state() };
        expected.undone.clear();
        before = expected.done.front();
        undo_before = manager.undo_count();
        redo_before = manager.redo_count();
    }

    QList<QGraphicsItem *> top_items() const
    {
        QList<QGraphicsItem *> items;
        for (QGraphicsItem *item : scene.items()) {
            if (!item->parentItem() && record_of_item(item))
                items << item;
        }
        // In the records' order: the scene's changes with depths, and ids are drawn at random,
        // while a seed must replay the same choices.
        const QStringList order = f.pm.document().top_level_ids();
        std::sort(items.begin(), items.end(), [&order](QGraphicsItem *a, QGraphicsItem *b) {
            return order.indexOf(record_id_of_item(a)) < order.indexOf(record_id_of_item(b));
        });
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
    // A move of whole units, never none.
    double some_shift()
    {
        const int shift = int(random.bounded(1, 40));
        return random.bounded(2) == 0 ? shift : -shift;
    }
    QString some_layer()
    {
        const LayerList &layers = f.pm.layers();
        return layers[int(random.bounded(int(layers.size())))].id;
    }
    // A held sample, grouped ones included; empty when there is none.
    std::shared_ptr<AnnotationModel> some_sample()
    {
        std::vector<std::shared_ptr<AnnotationModel>> samples;
        for (const auto &mark : held_samples_and_probes(f.pm.annotations())) {
            if (mark->probe_type == QLatin1String("prelevement"))
                samples.push_back(mark);
        }
        return samples.empty() ? nullptr : samples[random.bounded(int(samples.size()))];
    }
    std::shared_ptr<AnnotationRecord> new_record()
    {
        std::shared_ptr<AnnotationRecord> record;
        switch (random.bounded(9)) {
        case 0:
            record = make_sample(f.pm.get_next_number(QStringLiteral("prelevement")), some_point());
            break;
        case 1: {
            auto probe = make_probe(random.bounded(2) == 0 ? QStringLiteral("sv") : QStringLiteral("sd"), some_point());
            if (const auto sample = some_sample()) {
                probe->linked_probe_ids = { sample->id };
                probe->number = made_label(probe->probe_type.toUpper() + QStringLiteral(": "), { sample->number });
            }
            record = probe;
            break;
        }
        case 2: {
            auto box = make_zpso({}, some_point());
            QStringList numbers;
            for (int i = 0; i < 2; ++i) {
                if (const auto sample = some_sample(); sample && !box->linked_probe_ids.contains(sample->id)) {
                    box->linked_probe_ids << sample->id;
                    numbers << sample->number;
                }
            }
            box->text = made_label(QStringLiteral("ZPSO: "), numbers);
            record = box;
            break;
        }
        case 3:
            record = make_text(QStringLiteral("Nouveau"), some_point());
            break;
        case 4:
            record = make_plomb(QStringLiteral("B"), some_point());
            break;
        case 5:
            record = make_logo_record(some_point(), 40);
            break;
        case 6:
            record = make_shape_record(some_point());
            break;
        case 7:
            record = make_highlight_record(QRectF(some_point(), QSizeF(40, 30)));
            break;
        default:
            record = make_zone_record(QRectF(some_point(), QSizeF(60, 40)));
            break;
        }
        // The layer the layer panel has current, as the placing tools take it.
        record->set_field("layer_id", some_layer().toStdString());
        return record;
    }
    // A plan object of any kind, as the plan tools make them.
    std::shared_ptr<PlanRecord> new_plan_record()
    {
        const QPointF at = some_point();
        const QPointF to = at + QPointF(40 + 10 * random.bounded(8), 10 * random.bounded(4));
        const auto pair = [](QPointF point) { return Json::array({ point.x(), point.y() }); };
        Json map { { "id", new_record_id().toStdString() } };
        switch (random.bounded(8)) {
        case 0:
            map.update({ { "type", "wall" }, { "p1", pair(at) }, { "p2", pair(to) }, { "thickness", 8.0 } });
            break;
        case 1:
            map.update({ { "type", "door" }, { "x", at.x() }, { "y", at.y() }, { "width", 80.0 } });
            break;
        case 2:
            map.update({ { "type", "window" }, { "x", at.x() }, { "y", at.y() }, { "width", 100.0 } });
            break;
        case 3:
            map.update({ { "type", "room" }, { "name", "Séjour" },
                { "points", Json::array({ pair(at), pair(at + QPointF(120, 0)), pair(at + QPointF(120, 80)),
                                pair(at + QPointF(0, 80)) }) } });
            break;
        case 4:
            map.update({ { "type", "stairs" }, { "p1", pair(at) }, { "p2", pair(to) }, { "width", 60.0 } });
            break;
        case 5:
            map.update({ { "type", "dimensionline" }, { "p1", pair(at) }, { "p2", pair(to) } });
            break;
        case 6:
            map.update({ { "type", "furniture" }, { "symbol_type", "sink" }, { "x", at.x() }, { "y", at.y() },
                { "width", 60.0 } });
            break;
        default:
            map.update({ { "type", "plantext" }, { "x", at.x() }, { "y", at.y() }, { "text", "Cuisine" } });
            break;
        }
        return make_plan_record(map);
    }
    void select(const QList<QGraphicsItem *> &items)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }
    QListWidgetItem *layer_row(const QString &id) const
    {
        QListWidget *rows = f.window->annotator_layer_manager->layer_list;
        for (int row = 0; row < rows->count(); ++row) {
            if (rows->item(row)->data(Qt::UserRole).toString() == id)
                return rows->item(row);
        }
        return nullptr;
    }
    // The paste asks before it shows a hidden active layer: the user answers either way.
    void answer_for_hidden_active_layer()
    {
        const QString active = f.window->annotator_layer_manager->get_active_layer_id();
        if (!f.pm.document().is_layer_shown(active))
            f.boxes.answer(random.bounded(2) == 0 ? QStringLiteral("Oui") : QStringLiteral("Non"));
    }
    void paste(bool in_place)
    {
        answer_for_hidden_active_layer();
        held_before_paste = f.pm.document().held_ids();
        const std::optional<Json> copied
            = clipboard_records::read_clipboard_array(clipboard.clipboard.text(), clipboard_records::ANNOTATION_KEY);
        const std::size_t count = f.pm.annotations().size();
        f.context.clipboard_service->paste_selection(in_place);
        if (copied && f.pm.annotations().size() == count + copied->size())
            pasted_from = copied;
    }

    // A frame of the canvas, as the user sees it once the events are processed.
    void paint() { paint_view(f.window->tab_bar->currentIndex() == 1 ? canvas() : *plan().plan_view); }
    // Between two steps: the events processed; every third step a frame, and one whenever the
    // flashes of new items were let run to their end or the selection was dropped (the canvas
    // then paints from its picture of the marks).
    void between_steps()
    {
        QCoreApplication::processEvents();
        const int roll = int(random.bounded(12));
        if (roll < 2) {
            log << QStringLiteral("(flashes ended)");
            // Polled finely: a flash lasts a few hundredths of a second here.
            QVERIFY2(QTest::qWaitFor([] { return get_highlight_manager().highlighted_count() == 0; }, 20000),
                "the flashes of new items did not end");
        }
        if (roll == 2)
            scene.clearSelection();
        if (roll < 3 || steps_done % 3 == 0)
            paint();
    }

    // One step of the user; its name goes to the log, what it did to the history to `took`.
    enum class Took { Entry, Undo, Redo, Outside, Reload };
    Took step(std::optional<LayerEdit> &edit)
    {
        // An answer a step queued for a box that did not come is not the next step's.
        f.boxes.clear();
        const int roll = int(random.bounded(100));
        if (roll < 16) {
            log << QStringLiteral("undo");
            f.window->unified_undo();
            return Took::Undo;
        }
        if (roll < 25) {
            log << QStringLiteral("redo");
            f.window->unified_redo();
            return Took::Redo;
        }
        AppContext *context = &f.context;
        UnifiedHistoryService &plan_history = *f.context.unified_history_service_plan;
        switch (random.bounded(27)) {
        case 0:
        case 1:
            log << QStringLiteral("add");
            history.execute(std::make_unique<AddItemsCommand>(
                context, std::vector<std::shared_ptr<AnnotationRecord>> { new_record(), new_record() }));
            break;
        case 2:
            log << QStringLiteral("delete");
            history.execute(std::make_unique<DeleteItemsCommand>(context, pick(2)));
            break;
        case 3:
            log << QStringLiteral("move");
            history.execute(std::make_unique<MoveItemsCommand>(
                pick(3), some_shift(), some_shift(), f.window->annotator_tab_widget));
            break;
        case 4: {
            log << QStringLiteral("colour");
            const QList<QGraphicsItem *> items
                = pick(1, [](const AnnotationRecord &record) { return record.has_field("color_hex"); });
            const char *colours[] = { "#112233", "#FF00FF", "#00AA00" };
            history.execute(std::make_unique<UpdatePropertiesCommand>(context, items,
                std::vector<PropertyChanges> { PropertyChanges { { "color_hex", colours[random.bounded(3)] } } }));
            break;
        }
        case 5: {
            const QList<QGraphicsItem *> items = pick(2);
            const QString layer = some_layer();
            log << QStringLiteral("layer of %1 to %2").arg(items.size()).arg(layer);
            std::vector<PropertyChanges> changes(
                std::size_t(items.size()), PropertyChanges { { "layer_id", layer.toStdString() } });
            history.execute(std::make_unique<UpdatePropertiesCommand>(context, items, std::move(changes)));
            break;
        }
        case 6:
            log << QStringLiteral("z-order");
            history.execute(std::make_unique<ChangeZOrderCommand>(context, pick(2), random.bounded(2) == 0));
            break;
        case 7:
            log << QStringLiteral("group");
            history.execute(std::make_unique<GroupCommand>(context, pick(3)));
            break;
        case 8: {
            const QList<QGraphicsItem *> groups
                = pick(1, [](const AnnotationRecord &record) { return record.kind() == AnnotationKind::Group; });
            log << QStringLiteral("ungroup");
            if (!groups.isEmpty()) {
                select(groups);
                f.window->annotator_tab_widget->ungroup_selection();
            }
            break;
        }
        case 9:
            log << QStringLiteral("scale");
            history.execute(std::make_unique<ScaleCommand>(
                context, pick(2), random.bounded(2) == 0 ? 0.5 : 2.0, QPointF(400, 300)));
            break;
        case 10: {
            const QString source = random.bounded(2) == 0 ? QStringLiteral("A") : QStringLiteral("B");
            log << QStringLiteral("merge %1").arg(source);
            if (f.pm.find_layer_by_id(source))
                history.execute(std::make_unique<MergeLayersCommand>(context, source, QStringLiteral("default")));
            break;
        }
        case 11:
            log << QStringLiteral("paste");
            select(pick(2));
            f.context.clipboard_service->copy_selection();
            paste(random.bounded(2) == 0);
            break;
        case 12:
            log << QStringLiteral("duplicate");
            select(pick(2));
            f.context.annotator_action_handler->duplicate_selection(random.bounded(2) == 0);
            break;
        case 13: {
            // The results dialog answered by ticking boxes at random.
            log << QStringLiteral("results");
            f.boxes.dialog_result = QDialog::Accepted;
            f.boxes.on_dialog = [this](QDialog &dialog) {
                if (auto *results = qobject_cast<AmianteResultsDialog *>(&dialog)) {
                    for (QCheckBox *box : results->check_boxes())
                        box->setChecked(random.bounded(2) == 0);
                }
            };
            f.context.probe_results_service->update_amiante_results();
            f.boxes.on_dialog = {};
            break;
        }
        case 14:
            log << QStringLiteral("rotate");
            history.execute(std::make_unique<RotateProjectCommand>(context, random.bounded(2) == 0 ? 90.0 : -90.0));
            break;
        case 15:
            log << QStringLiteral("flip");
            history.execute(std::make_unique<FlipProjectCommand>(
                context, random.bounded(2) == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical")));
            break;
        case 16:
            log << QStringLiteral("crop");
            history.execute(std::make_unique<CropCommand>(context, QRectF(0, 0, 640, 480)));
            break;
        case 17: {
            const int what = int(random.bounded(3));
            QList<QGraphicsItem *> shown;
            for (QGraphicsItem *item : plan().plan_scene->items()) {
                if (plan_record_of_item(item))
                    shown << item;
            }
            QStringList order;
            for (const auto &record : f.pm.plan_objects())
                order << plan_record_id(*record);
            std::sort(shown.begin(), shown.end(), [&order](QGraphicsItem *a, QGraphicsItem *b) {
                return order.indexOf(plan_record_id(*plan_record_of_item(a)))
                    < order.indexOf(plan_record_id(*plan_record_of_item(b)));
            });
            if (what == 0 || shown.isEmpty()) {
                const std::shared_ptr<PlanRecord> record = new_plan_record();
                log << QStringLiteral("plan add %1").arg(QString::fromStdString(record->to_json().value("type", "")));
                plan_history.execute(std::make_unique<AddPlanItemCommand>(&plan(), record));
            } else if (what == 1) {
                log << QStringLiteral("plan move");
                plan_history.execute(std::make_unique<MoveItemsCommand>(
                    QList<QGraphicsItem *> { shown[int(random.bounded(int(shown.size())))] }, 20.0, -10.0,
                    plan().move_owner.get()));
            } else {
                log << QStringLiteral("plan delete");
                plan_history.execute(std::make_unique<DeletePlanItemsCommand>(
                    &plan(), QList<QGraphicsItem *> { shown[int(random.bounded(int(shown.size())))] }));
            }
            break;
        }
        case 18: {
            log << QStringLiteral("layer add");
            const QSet<QString> had = [this] {
                QSet<QString> ids;
                for (const LayerRecord &layer : f.pm.layers())
                    ids.insert(layer.id);
                return ids;
            }();
            f.window->annotator_layer_manager->add_layer();
            ++layers_made;
            for (const LayerRecord &layer : f.pm.layers()) {
                if (!had.contains(layer.id))
                    edit = LayerEdit { LayerEdit::Added, layer };
            }
            return Took::Outside;
        }
        case 19: {
            const QString id = some_layer();
            log << QStringLiteral("layer toggle %1").arg(id);
            if (QListWidgetItem *row = layer_row(id))
                row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            if (const LayerRecord *layer = f.pm.find_layer_by_id(id))
                edit = LayerEdit { LayerEdit::Shown, *layer };
            return Took::Outside;
        }
        case 20: {
            const QString id = some_layer();
            log << QStringLiteral("layer remove %1").arg(id);
            if (QListWidgetItem *row = layer_row(id); row && id != QLatin1String(LayerRecord::DEFAULT_ID)) {
                f.window->annotator_layer_manager->layer_list->setCurrentItem(row);
                f.boxes.answer(QStringLiteral("Oui"));
                f.window->annotator_layer_manager->remove_layer();
                if (f.pm.find_layer_by_id(id)) {
                    QTest::qFail(qPrintable(QStringLiteral("the layer %1 stayed, the removal answered").arg(id)),
                        __FILE__, __LINE__);
                    return Took::Outside;
                }
                LayerRecord removed;
                removed.id = id;
                edit = LayerEdit { LayerEdit::Removed, removed };
            }
            return Took::Outside;
        }
        case 21: {
            // Copied here, pasted into the other project, which stays open.
            log << QStringLiteral("paste into the other project");
            select(pick(3));
            if (!f.context.clipboard_service->copy_selection())
                break;
            if (!f.pm.perform_save(open_file) || !f.pm.load_packaged_project(other_file)) {
                QTest::qFail("the other project did not open", __FILE__, __LINE__);
                return Took::Reload;
            }
            std::swap(open_file, other_file);
            reset_expected();
            paste(random.bounded(2) == 0);
            break;
        }
        case 22:
            log << QStringLiteral("save and reopen");
            save_and_reopen();
            return Took::Reload;
        case 23: {
            log << QStringLiteral("zoom");
            InteractiveGraphicsView &view = f.window->tab_bar->currentIndex() == 1 ? canvas() : *plan().plan_view;
            const QPoint at(int(random.bounded(view.viewport()->width())), int(random.bounded(view.viewport()->height())));
            turn_wheel(view.viewport(), at, random.bounded(2) == 0 ? 2 : -2);
            return Took::Outside;
        }
        case 24: {
            const int tab = f.window->tab_bar->currentIndex() == 1 ? 0 : 1;
            log << QStringLiteral("tab %1").arg(tab);
            f.window->tab_bar->setCurrentIndex(tab);
            return Took::Outside;
        }
        case 25:
            log << QStringLiteral("delete key");
            select(pick(2));
            f.window->annotator_tab_widget->delete_selected_items();
            break;
        default:
            log << QStringLiteral("group selection");
            select(pick(3));
            f.window->annotator_tab_widget->group_selection();
            break;
        }
        return Took::Entry;
    }

    // A save and a reopen give the same project and the same scene; the history starts anew.
    void save_and_reopen()
    {
        const Json saved = state();
        const QStringList picture = scene_picture();
        QVERIFY2(f.pm.perform_save(open_file), "the save failed");
        QVERIFY2(f.pm.load_packaged_project(open_file), "the reopen failed");
        QVERIFY2(state() == saved, "the reopened project differs");
        QTRY_VERIFY2(scene_picture() == picture, "the reopened scene differs");
    }

    // The scene as a reader compares it: each item bottom first, with whether it shows.
    QStringList scene_picture() const
    {
        QStringList picture;
        for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
            if (record_of_item(item))
                picture << record_id_of_item(item) + (item->isVisible() ? QStringLiteral("+") : QStringLiteral("-"));
        }
        return picture;
    }

    // The stored states follow a layer edit made outside the history, as the project did.
    void apply_to_stored_states(const LayerEdit &edit)
    {
        const auto apply = [&edit](Json &state) {
            state = edited_state(state, [&edit](RecordDocument &document) {
                switch (edit.kind) {
                case LayerEdit::Added:
                    document.insert_layer(edit.layer);
                    break;
                case LayerEdit::Shown:
                    document.set_layer_visible(edit.layer.id, edit.layer.visible);
                    break;
                case LayerEdit::Removed:
                    project_layers::remove_layer_and_contents(document, edit.layer.id);
                    break;
                }
            });
        };
        for (Json &state : expected.done)
            apply(state);
        for (Json &state : expected.undone)
            apply(state);
    }

    // After a step: the history holds what it should, and undo and redo land exactly on the
    // project each entry was made on. Empty when it does, else what differs.
    QString follow_history(Took took, const std::optional<LayerEdit> &edit)
    {
        const int undos = manager.undo_count();
        const int redos = manager.redo_count();
        const Json now = state();
        auto &done = expected.done;
        auto &undone = expected.undone;
        QString failure;
        switch (took) {
        case Took::Undo:
            if (undo_before == 0)
                break;
            if (undos != undo_before - 1 || redos != redo_before + 1)
                return QStringLiteral("an undo was refused");
            undone.push_back(std::move(done.back()));
            done.pop_back();
            if (now != done.back())
                return QStringLiteral("the undo does not give back the project before the entry: %1").arg(state_difference(now, done.back()));
            break;
        case Took::Redo:
            if (redo_before == 0)
                break;
            if (undos != undo_before + 1 || redos != redo_before - 1)
                return QStringLiteral("a redo was refused");
            done.push_back(std::move(undone.back()));
            undone.pop_back();
            if (now != done.back())
                return QStringLiteral("the redo does not give back the project after the entry: %1").arg(state_difference(now, done.back()));
            break;
        case Took::Entry: {
            // A paste into a hidden layer may have shown it first, outside the history.
            const LayerList layers_now = f.pm.layers();
            for (const LayerRecord &layer : layers_from_json(before.at("layers"))) {
                const auto same = std::find_if(layers_now.cbegin(), layers_now.cend(),
                    [&layer](const LayerRecord &other) { return other.id == layer.id; });
                if (same != layers_now.cend() && same->visible != layer.visible)
                    apply_to_stored_states(LayerEdit { LayerEdit::Shown, *same });
            }
            if (undos == undo_before + 1 && redos == 0) {
                done.push_back(now);
                undone.clear();
            } else if (undos == undo_before && redos == redo_before) {
                // Refused, or nothing to do: nothing changed.
                if (now != done.back())
                    return QStringLiteral("a step the history did not record changed the project: %1").arg(state_difference(now, done.back()));
            } else if (undos == MAX_HISTORY_SIZE && undo_before == undos) {
                done.erase(done.begin());
                done.push_back(now);
                undone.clear();
            } else {
                return QStringLiteral("one step made %1 entries").arg(undos - undo_before);
            }
            break;
        }
        case Took::Outside:
            if (edit)
                apply_to_stored_states(*edit);
            if (undos > undo_before || redos > redo_before)
                return QStringLiteral("an edit outside the history added entries");
            // The entries that needed what went go, with those that only follow them.
            done.erase(done.begin(), done.begin() + (undo_before - undos));
            undone.erase(undone.begin(), undone.begin() + (redo_before - redos));
            if (now != done.back())
                return QStringLiteral("the project differs from the one the history holds: %1").arg(state_difference(now, done.back()));
            break;
        case Took::Reload:
            if (undos != 0 || redos != 0)
                return QStringLiteral("an opened project kept the history of the one before");
            reset_expected();
            break;
        }
        before = now;
        undo_before = undos;
        redo_before = redos;
        return failure;
    }
};

// The lookups by id the commands make through the document's and the scene's indexes answer as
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
        QVERIFY2(s.f.pm.document().find(id), qPrintable(when + QStringLiteral(": %1 is not indexed").arg(id)));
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
        QVERIFY2(item_commands::project_record_index(s.f.pm, id) == -1 && !s.f.pm.document().holds(id),
            qPrintable(when + QStringLiteral(": a record is found for %1, which is gone").arg(id)));
    }
    s.ids_seen.unite(held);
}

// The top-level annotation items, bottom first, as the canvas stacks them.
QStringList stacked_ids(QGraphicsScene &scene)
{
    QStringList ids;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        if (!item->parentItem() && record_of_item(item))
            ids << record_id_of_item(item);
    }
    return ids;
}

// Where an item draws and what it answers to, as a reader compares it: its place and turn, its
// outline and reach, and the same for each item it holds, in order.
QString drawn_geometry(const QGraphicsItem *item)
{
    const QTransform turn = item->transform();
    const QPainterPath shape = item->shape();
    QString text = QStringLiteral("at (%1, %2) turned %3 [%4 %5 %6 %7 %8 %9] bounds (%10, %11, %12, %13) outline %14:")
                       .arg(item->pos().x())
                       .arg(item->pos().y())
                       .arg(item->rotation())
                       .arg(turn.m11())
                       .arg(turn.m12())
                       .arg(turn.m21())
                       .arg(turn.m22())
                       .arg(turn.dx())
                       .arg(turn.dy())
                       .arg(item->boundingRect().x())
                       .arg(item->boundingRect().y())
                       .arg(item->boundingRect().width())
                       .arg(item->boundingRect().height())
                       .arg(shape.elementCount());
    for (int i = 0; i < shape.elementCount(); ++i)
        text += QStringLiteral(" %1,%2").arg(shape.elementAt(i).x).arg(shape.elementAt(i).y);
    for (const QGraphicsItem *child : item->childItems())
        text += QStringLiteral(" {") + drawn_geometry(child) + QLatin1Char('}');
    return text;
}

// The two descriptions from a little before the first place they part.
QString where_they_part(const QString &shown, const QString &made)
{
    qsizetype same = 0;
    while (same < shown.size() && same < made.size() && shown[same] == made[same])
        ++same;
    const qsizetype from = std::max<qsizetype>(0, same - 80);
    return QStringLiteral("…%1\n  made afresh: …%2").arg(shown.mid(from, 240), made.mid(from, 240));
}

// Whether the item draws as `fresh`, an item made afresh from a copy of its record, does: the
// one that took every edit on the way must not differ from the one made at once.
bool draws_as_made(QGraphicsItem *item, const std::unique_ptr<QGraphicsItem> &fresh, QString &difference)
{
    if (!fresh) {
        difference = QStringLiteral("no item is made for the record");
        return false;
    }
    const QString shown = drawn_geometry(item);
    const QString made = drawn_geometry(fresh.get());
    if (shown == made)
        return true;
    difference = where_they_part(shown, made);
    return false;
}

bool draws_its_record(QGraphicsItem *item, const std::shared_ptr<AnnotationRecord> &record, ProjectManager &pm,
    QString &difference)
{
    return draws_as_made(item, std::unique_ptr<QGraphicsItem>(create_annotation_item(record->deep_copy(), &pm)),
        difference);
}

bool plan_item_draws_its_record(QGraphicsItem *item, const std::shared_ptr<PlanRecord> &record, QString &difference)
{
    return draws_as_made(item, std::unique_ptr<QGraphicsItem>(create_plan_item(record->deep_copy())), difference);
}

// A paste keeps the copied links where it can: to the copy of a record pasted with it when the
// project does not hold the record itself, else to the record; and numbers the pasted samples in
// the order of their former numbers.
void check_paste(Session &s, const QString &when)
{
    if (!s.pasted_from)
        return;
    const Json copied = *std::exchange(s.pasted_from, std::nullopt);
    const AnnotationList &records = s.f.pm.annotations();
    const std::size_t first = records.size() - copied.size();
    QHash<QString, std::shared_ptr<AnnotationRecord>> copy_of; // copied id to its copy
    std::vector<std::pair<Json, std::shared_ptr<AnnotationRecord>>> pairs;
    std::function<void(const Json &, const std::shared_ptr<AnnotationRecord> &)> pair_up
        = [&](const Json &map, const std::shared_ptr<AnnotationRecord> &record) {
              copy_of.insert(QString::fromStdString(map.value("id", "")), record);
              pairs.emplace_back(map, record);
              const Json members = map.value("child_models", Json::array());
              if (record->kind() != AnnotationKind::Group)
                  return;
              const MemberList &held = as<GroupModel>(record).child_models;
              for (std::size_t i = 0; i < members.size() && i < held.size(); ++i)
                  pair_up(members[i], held[i]);
          };
    for (std::size_t i = 0; i < copied.size(); ++i)
        pair_up(copied[i], records[first + i]);
    for (const auto &[map, record] : pairs) {
        const Json links = map.value("linked_probe_ids", Json::array());
        if (links.empty())
            continue;
        QStringList wanted;
        for (const Json &link : links) {
            const QString id = QString::fromStdString(link.get<std::string>());
            if (s.held_before_paste.contains(id))
                wanted << id;
            else if (copy_of.contains(id))
                wanted << annotation_record_id(*copy_of.value(id));
        }
        QStringList now;
        for (const Json &link : record->get_field("linked_probe_ids"))
            now << QString::fromStdString(link.get<std::string>());
        QVERIFY2(now == wanted,
            qPrintable(when + QStringLiteral(": the pasted %1 links to %2, not to %3")
                           .arg(annotation_record_id(*record), now.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')))));
    }
    std::vector<std::pair<QString, QString>> samples; // former number, new number
    for (const auto &[map, record] : pairs) {
        if (record->kind() == AnnotationKind::Annotation && as<AnnotationModel>(record).probe_type == "prelevement")
            samples.emplace_back(QString::fromStdString(map.value("number", "")), as<AnnotationModel>(record).number);
    }
    std::stable_sort(samples.begin(), samples.end(),
        [](const auto &a, const auto &b) { return natural_less(a.first, b.first); });
    for (std::size_t i = 1; i < samples.size(); ++i) {
        QVERIFY2(natural_less(samples[i - 1].second, samples[i].second),
            qPrintable(when + QStringLiteral(": the samples %1 and %2 were pasted as %3 and %4")
                           .arg(samples[i - 1].first, samples[i].first, samples[i - 1].second, samples[i].second)));
    }
}

// What the project promises after every step, the scene's side included.
void check_consistent(Session &s, const QString &when)
{
    const RecordDocument &document = s.f.pm.document();
    QStringList held;
    QSet<QString> layer_ids;
    for (const LayerRecord &layer : s.f.pm.layers())
        layer_ids.insert(layer.id);
    for_each_held_record(s.f.pm.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        held << annotation_record_id(*record);
        // Every record's layer exists.
        QVERIFY2(layer_ids.contains(project_layers::layer_of(*record)),
            qPrintable(when + QStringLiteral(": %1 names the layer %2, which does not exist")
                           .arg(annotation_record_id(*record), project_layers::layer_of(*record))));
        // A group and its members share their layer, so that they hide and go together.
        if (record->kind() != AnnotationKind::Group)
            return;
        for (const auto &member : as<GroupModel>(record).child_models) {
            QVERIFY2(project_layers::layer_of(*member) == project_layers::layer_of(*record),
                qPrintable(when + QStringLiteral(": the group %1 is on the layer %2, its member %3 on %4")
                               .arg(annotation_record_id(*record), project_layers::layer_of(*record),
                                   annotation_record_id(*member), project_layers::layer_of(*member))));
        }
    });
    if (QTest::currentTestFailed())
        return;
    const QSet<QString> unique(held.cbegin(), held.cend());
    QVERIFY2(unique.size() == held.size(), qPrintable(when + QStringLiteral(": an id is held twice")));

    // Every record shown by one item, which draws as one made afresh from the record does.
    QStringList record_ids = document.top_level_ids();
    QStringList shown_ids;
    for (QGraphicsItem *item : s.top_items()) {
        const QString id = record_id_of_item(item);
        shown_ids << id;
        const auto record = item_commands::find_project_record(s.f.pm, id);
        QVERIFY2(record && record == record_of_item(item),
            qPrintable(when + QStringLiteral(": the item of %1 shows another record").arg(id)));
        QString difference;
        QVERIFY2(draws_its_record(item, record, s.f.pm, difference),
            qPrintable(when + QStringLiteral(": the item of %1 does not draw its record: %2").arg(id, difference)));
    }
    // The canvas stacks the items as the list (which a save keeps) orders the records.
    QVERIFY2(stacked_ids(s.scene) == record_ids, qPrintable(when + QStringLiteral(": the stacking is not the order")));
    record_ids.sort();
    shown_ids.sort();
    QVERIFY2(record_ids == shown_ids, qPrintable(when + QStringLiteral(": records and items differ")));

    // Every item shown exactly when its layer is visible and its group shown.
    for (QGraphicsItem *item : s.scene.items()) {
        const auto record = record_of_item(item);
        if (!record)
            continue;
        const bool expected = document.is_layer_shown(project_layers::layer_of(*record))
            && (!item->parentItem() || item->parentItem()->isVisible());
        QVERIFY2(item->isVisible() == expected,
            qPrintable(when + QStringLiteral(": %1 is %2 on the layer %3")
                           .arg(annotation_record_id(*record), item->isVisible() ? "shown" : "hidden",
                               project_layers::layer_of(*record))));
    }
    QVERIFY2(finds_only_its_own(s.scene), qPrintable(when + QStringLiteral(": the scene finds an item it let go")));

    // Every link resolves, and a label made from links names exactly the numbers linked.
    for_each_held_record(s.f.pm.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        const Json links = record->get_field("linked_probe_ids");
        if (!links.is_array())
            return;
        QStringList numbers;
        for (const Json &link : links) {
            const auto linked = document.find(QString::fromStdString(link.get<std::string>()));
            QVERIFY2(linked, qPrintable(when + QStringLiteral(": %1 links to %2, which is gone")
                                            .arg(annotation_record_id(*record), QString::fromStdString(link))));
            if (linked && linked->kind() == AnnotationKind::Annotation)
                numbers << as<AnnotationModel>(linked).number;
        }
        QString label;
        QString prefix;
        if (record->kind() == AnnotationKind::Zpso) {
            label = as<ZPSOModel>(record).text;
            prefix = QStringLiteral("ZPSO: ");
        } else {
            label = as<AnnotationModel>(record).number;
            prefix = as<AnnotationModel>(record).probe_type.toUpper() + QStringLiteral(": ");
        }
        if (label.startsWith(prefix.trimmed()) && prefix.size() > 2)
            QVERIFY2(label == made_label(prefix, numbers),
                qPrintable(when + QStringLiteral(": the label « %1 » does not name its links").arg(label)));
    });

    // The plan scene shows every plan record once, in the list's order, as drawn afresh.
    QStringList plan_ids;
    for (const auto &record : s.f.pm.plan_objects())
        plan_ids << plan_record_id(*record);
    QStringList plan_shown;
    for (QGraphicsItem *item : s.plan().plan_scene->items(Qt::AscendingOrder)) {
        const auto record = plan_record_of_item(item);
        if (!record)
            continue;
        plan_shown << plan_record_id(*record);
        // A new plan item flashes in the blue pen for a moment; it is compared once it ended.
        if (get_highlight_manager().is_highlighted(item))
            continue;
        QString difference;
        QVERIFY2(plan_item_draws_its_record(item, record, difference),
            qPrintable(when + QStringLiteral(": the plan item of %1 does not draw its record: %2")
                           .arg(plan_record_id(*record), difference)));
    }
    QVERIFY2(plan_shown == plan_ids, qPrintable(when + QStringLiteral(": the plan scene differs from its records")));
    check_lookups(s, unique, when);
    check_paste(s, when);
}

// One step of the user and what it must leave: the history's entries and every promise of the
// project, right after the step and again once the events ran.
void take_step(Session &s, const QString &name)
{
    std::optional<LayerEdit> edit;
    const Session::Took took = s.step(edit);
    if (QTest::currentTestFailed())
        return;
    ++s.steps_done;
    const QString when = name + s.log.join(QLatin1Char(' '));
    const QString failure = s.follow_history(took, edit);
    QVERIFY2(failure.isEmpty(), qPrintable(when + QStringLiteral(": ") + failure));
    check_consistent(s, when);
    if (QTest::currentTestFailed())
        return;
    s.between_steps();
    check_consistent(s, when + QStringLiteral(" (after the events)"));
}

// One seeded sequence: every step checked, every undo and redo against the project the entry
// was made on, then undo-all, redo-all, a save and a reopen.
void run_sequence(quint32 seed, int steps)
{
    Session s(seed);
    const auto done_so_far = [&s, seed] { return QStringLiteral("seed %1: ").arg(seed) + s.log.join(QLatin1Char(' ')); };
    for (int i = 0; i < steps; ++i) {
        take_step(s, QStringLiteral("seed %1: ").arg(seed));
        if (QTest::currentTestFailed())
            return;
    }
    const Json end = s.state();
    const QString steps_done = done_so_far();
    const int entries = s.manager.undo_count();
    for (int i = 0; i < entries; ++i) {
        s.f.window->unified_undo();
        const QString failure = s.follow_history(Session::Took::Undo, std::nullopt);
        QVERIFY2(failure.isEmpty(), qPrintable(steps_done + QStringLiteral(", undo %1: ").arg(i + 1) + failure));
        check_consistent(s, steps_done + QStringLiteral(", undo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
        if (i % 4 == 0)
            s.paint();
    }
    QVERIFY2(s.state() == s.expected.done.front(), qPrintable(steps_done + QStringLiteral(": undo-all is not the start")));
    for (int i = 0; i < entries; ++i) {
        s.f.window->unified_redo();
        const QString failure = s.follow_history(Session::Took::Redo, std::nullopt);
        QVERIFY2(failure.isEmpty(), qPrintable(steps_done + QStringLiteral(", redo %1: ").arg(i + 1) + failure));
        check_consistent(s, steps_done + QStringLiteral(", redo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
        if (i % 4 == 0)
            s.paint();
    }
    QVERIFY2(s.state() == end, qPrintable(steps_done + QStringLiteral(": redo-all is not the end")));
    s.save_and_reopen();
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
    void a_new_group_leaves_the_canvas_whole_data();
    void a_new_group_leaves_the_canvas_whole();
    void a_resized_mark_removed_leaves_the_canvas_whole_data();
    void a_resized_mark_removed_leaves_the_canvas_whole();
};

void TestCommandSequences::undo_all_and_redo_all_data()
{
    QTest::addColumn<quint32>("seed");
    // Seeds that found a fault, run whatever the run asks for.
    struct Found
    {
        quint32 seed;
        const char *fault;
    };
    static constexpr Found FOUND[] = {
        { 29, "a glowing group removed left its members filed in the scene" },
        { 33, "a glowing group ungrouped left its members filed in the scene" },
        { 55, "a duplicate undone while it glowed stayed filed in the scene" },
        { 46, "an undo after a layer removal put the members of a group above their neighbours" },
        { 31, "an undo after a layer removal put records back on the removed layer" },
        { 47, "an undo after a layer removal was refused, or put a record back on the removed layer" },
        { 1, "marks of two layers grouped kept their layers apart from their group's" },
        { 7, "the members of a group pasted into another project kept their old layer" },
        { 95, "a box pasted into another project lost its link to the sample pasted with it" },
        { 1205, "a shape made smaller by an undo stayed filed in the scene once deleted" },
    };
    for (const Found &found : FOUND)
        QTest::addRow("seed %u, which found that %s", found.seed, found.fault) << found.seed;
    const int seeds = from_environment("QUORVIN_SEQUENCE_SEEDS", 12);
    const int first = from_environment("QUORVIN_SEQUENCE_FIRST", 1);
    for (quint32 seed = quint32(first); seed < quint32(first + seeds); ++seed) {
        const bool found = std::any_of(
            std::begin(FOUND), std::end(FOUND), [seed](const Found &row) { return row.seed == seed; });
        if (!found)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void TestCommandSequences::undo_all_and_redo_all()
{
    QFETCH(quint32, seed);
    run_sequence(seed, from_environment("QUORVIN_SEQUENCE_STEPS", 40));
}

// The project read back by the document reader, as an opened file is: new records and new
// items under the same ids, then edited again.
void TestCommandSequences::lookups_follow_a_load()
{
    Session s(7);
    for (int i = 0; i < 20; ++i) {
        take_step(s, QString());
        if (QTest::currentTestFailed())
            return;
    }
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
    s.reset_expected();
    check_consistent(s, QStringLiteral("after the load"));
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 20; ++i) {
        take_step(s, QStringLiteral("after the load: "));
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

void TestCommandSequences::a_new_group_leaves_the_canvas_whole_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("removal");
    QTest::addColumn<bool>("after_the_glow");
    for (const char *made : { "pasted", "duplicated" }) {
        for (const char *removal : { "delete", "ungroup", "layer removed", "add undone" }) {
            for (const bool after : { false, true }) {
                QTest::addRow("%s, %s %s", made, removal, after ? "after the glow" : "at once")
                    << QString::fromLatin1(made) << QString::fromLatin1(removal) << after;
            }
        }
    }
}

// A group just pasted or duplicated glows for a moment; removed meanwhile or later, by any way
// the user has, the canvas goes on painting what is left, and the scene finds nothing but its
// own items anywhere.
void TestCommandSequences::a_new_group_leaves_the_canvas_whole()
{
    QFETCH(QString, made);
    QFETCH(QString, removal);
    QFETCH(bool, after_the_glow);
    // The glow ends in a fifth of a second when the case waits for its end, never before the
    // removal when it does not.
    const ScopedFlashTime flash_time(after_the_glow ? 0.1 : 1.0);
    ScopedMemoryClipboard clipboard;
    MainWindowFixture f;
    QVERIFY(f.show_active(1));
    QGraphicsScene &scene = *f.context.scene;
    load_plain_photo(f, QSize(1000, 800));
    const QString layer = QStringLiteral("L");
    f.pm.set_layers({ LayerRecord::make_default(), { layer, QStringLiteral("Calque L"), true, {} } });
    f.window->annotator_layer_manager->populate_layers();
    // Members spread over the whole photo, as a group of a room's samples is.
    MemberList members;
    for (int i = 0; i < 8; ++i) {
        auto sample = make_sample(QString::number(i + 1), QPointF(60 + 110 * i, 80 + 85 * i));
        sample->layer_id = layer;
        members.push_back(sample);
    }
    auto group = make_group(std::move(members));
    group->layer_id = layer;
    QGraphicsItem *original = f.place(group);
    QVERIFY(original);
    for (int i = 0; i < 20; ++i)
        f.place(make_sample(QString::number(100 + i), QPointF(40 + 45 * i, 700 - 30 * i)));
    const auto paint = [&f] { paint_view(*f.window->canvas_view); };
    paint();

    QListWidget *rows = f.window->annotator_layer_manager->layer_list;
    for (int row = 0; row < rows->count(); ++row) {
        if (rows->item(row)->data(Qt::UserRole).toString() == layer)
            rows->setCurrentRow(row);
    }
    scene.clearSelection();
    original->setSelected(true);
    paint();
    const QStringList before = f.pm.document().top_level_ids();
    if (made == QLatin1String("pasted")) {
        QVERIFY(f.context.clipboard_service->copy_selection());
        QVERIFY(f.context.clipboard_service->paste_selection(true));
    } else {
        f.context.annotator_action_handler->duplicate_selection(false);
    }
    QCOMPARE(f.pm.annotations().size(), std::size_t(before.size() + 1));
    const QString copy = annotation_record_id(*f.pm.annotations().back());
    QGraphicsItem *fresh = find_annotation_item(&scene, copy);
    QVERIFY(fresh && fresh->isSelected());
    paint();
    if (after_the_glow)
        QTRY_VERIFY_WITH_TIMEOUT(!fresh->graphicsEffect(), 10000);
    else
        QVERIFY(fresh->graphicsEffect());
    paint();

    if (removal == QLatin1String("delete")) {
        f.window->annotator_tab_widget->delete_selected_items();
    } else if (removal == QLatin1String("ungroup")) {
        f.window->annotator_tab_widget->ungroup_selection();
    } else if (removal == QLatin1String("layer removed")) {
        f.boxes.answer(QStringLiteral("Oui"));
        f.window->annotator_layer_manager->remove_layer();
    } else {
        f.window->unified_undo();
    }
    QVERIFY(!f.pm.document().holds_top_level(copy));
    for (int i = 0; i < 4; ++i)
        paint();
    QVERIFY2(finds_only_its_own(scene), "the scene finds an item it let go");
    const qsizetype left = removal == QLatin1String("layer removed") ? 20 : before.size();
    QCOMPARE(qsizetype(f.pm.document().top_level_ids().size()),
        removal == QLatin1String("ungroup") ? left + 8 : left);
}

void TestCommandSequences::a_resized_mark_removed_leaves_the_canvas_whole_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("undone");
    for (const bool grouped : { false, true }) {
        for (const bool undone : { false, true }) {
            QTest::addRow("%s %s", grouped ? "a group of shapes" : "a shape",
                undone ? "made larger, the change undone" : "made smaller")
                << grouped << undone;
        }
    }
}

// A mark whose bounds follow its record has them shrink before it can tell the scene (the
// record changes first). Deleted afterwards, it must leave nothing of it filed in the scene's
// index, which the next paint would read once the item is freed.
void TestCommandSequences::a_resized_mark_removed_leaves_the_canvas_whole()
{
    QFETCH(bool, grouped);
    QFETCH(bool, undone);
    MainWindowFixture f;
    QVERIFY(f.show_active(1));
    QGraphicsScene &scene = *f.context.scene;
    load_plain_photo(f, QSize(1000, 800));
    // Enough marks over the photo for the index to cut it in many cells.
    for (int i = 0; i < 40; ++i)
        f.place(make_sample(QString::number(i + 1), QPointF(20 + 24 * i, 40 + 18 * i)));
    QGraphicsItem *item = grouped
        ? f.place(make_group({ make_shape_record({ 420, 380 }, 120), make_shape_record({ 560, 420 }, 120) }))
        : f.place(make_shape_record({ 500, 400 }, 160));
    QVERIFY(item);
    const QString id = record_id_of_item(item);
    const auto paint = [&f] { paint_view(*f.window->canvas_view); };
    paint();
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    history.execute(std::make_unique<ScaleCommand>(
        &f.context, QList<QGraphicsItem *> { item }, undone ? 2.0 : 0.5, item->sceneBoundingRect().center()));
    paint();
    if (undone) {
        f.window->unified_undo();
        paint();
    }
    item = find_annotation_item(&scene, id);
    QVERIFY(item);
    scene.clearSelection();
    item->setSelected(true);
    f.window->annotator_tab_widget->delete_selected_items();
    QVERIFY(!f.pm.document().holds_top_level(id));
    QVERIFY2(finds_only_its_own(scene), "the scene finds an item it let go");
    for (int i = 0; i < 3; ++i)
        paint();
    QCOMPARE(qsizetype(f.pm.document().top_level_ids().size()), qsizetype(40));
}

QUORVIN_TEST_MAIN(TestCommandSequences)
#include "test_command_sequences.moc"
