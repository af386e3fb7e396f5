#include "annotator/amiante_results_dialog.h"
#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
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
#include "annotator/probe_results_service.h"
#include "annotator/view_manager.h"
#include "editor/commands/move_items_command.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/commands/delete_plan_items_command.h"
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

#include <QCheckBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// How many seeds and steps the sequences take: a few in CI, as many as asked for a long run
// (QUORVIN_SEQUENCE_SEEDS=2000 QUORVIN_SEQUENCE_STEPS=200).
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

// A project of every kind on the real window, over a photo, and a seeded user who edits it with
// the real commands, services and panels, and presses undo and redo in between. Coordinates,
// moves and scale factors stay on binary fractions, so that a move and its undo land exactly
// where they started.
struct Session
{
    MainWindowFixture f;
    ScopedMemoryClipboard clipboard;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    QRandomGenerator random;
    QStringList log; // what was done, for the failure message
    QSet<QString> ids_seen; // every id held at some check, for the lookups of those now gone
    // What undo-all must give back: the project at the start, or after the last layer edit that
    // the history does not hold (adding, hiding, removing a layer), which starts a new stretch.
    Json start;
    int layers_made = 0;

    explicit Session(quint32 seed)
        : random(seed)
    {
        ToastManager::get_instance().set_time_scale(0.01);
        f.window->tab_bar->setCurrentIndex(1);
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(200, 210, 190));
        f.context.view_manager->load_new_pil_image_into_project(photo, {});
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
        auto group = GroupModel::from_members({ make_text(QStringLiteral("Groupé"), { 700, 100 }), grouped });
        group->layer_id = QStringLiteral("B");
        place(group);
        auto probe = make_probe(QStringLiteral("sv"), { 600, 400 });
        probe->linked_probe_ids = { grouped->id };
        probe->number = made_label(QStringLiteral("SV: "), { "3" });
        place(probe);
        start = state();
    }

    void place(const std::shared_ptr<AnnotationRecord> &record) { f.pm.add_annotation(record); }
    PlanDrawerTab &plan() const { return *f.window->plan_drawer_tab_widget; }

    // The project as the tests compare it: every record in list order, the layers, the plan.
    Json state() const
    {
        Json records = Json::array();
        for (const auto &record : f.pm.annotations())
            records.push_back(record->to_tagged_json());
        Json plan_records = Json::array();
        for (const auto &record : f.pm.plan_objects())
            plan_records.push_back(record->to_json());
        return Json { { "annotations", records }, { "layers", layers_to_json(f.pm.layers()) },
            { "plan_objects", plan_records } };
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
    // A layer edit outside the history begins a new stretch for undo-all.
    void new_stretch()
    {
        history.manager().clear();
        start = state();
    }

    // One step of the user; its name goes to the log.
    void step()
    {
        const int roll = int(random.bounded(100));
        if (roll < 18) {
            log << QStringLiteral("undo");
            history.undo();
            return;
        }
        if (roll < 28) {
            log << QStringLiteral("redo");
            history.redo();
            return;
        }
        AppContext *context = &f.context;
        UnifiedHistoryService &plan_history = *f.context.unified_history_service_plan;
        switch (random.bounded(22)) {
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
            history.execute(std::make_unique<MoveItemsCommand>(pick(3), double(random.bounded(-40, 40)),
                double(random.bounded(-40, 40)), f.window->annotator_tab_widget));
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
            if (!groups.isEmpty())
                history.execute(std::make_unique<UngroupCommand>(context, groups.front()));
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
            f.context.clipboard_service->paste_selection(random.bounded(2) == 0);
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
            log << QStringLiteral("plan");
            const int what = int(random.bounded(3));
            QList<QGraphicsItem *> walls;
            for (QGraphicsItem *item : plan().plan_scene->items()) {
                if (plan_record_of_item(item))
                    walls << item;
            }
            std::sort(walls.begin(), walls.end(), [](QGraphicsItem *a, QGraphicsItem *b) {
                return plan_record_id(*plan_record_of_item(a)) < plan_record_id(*plan_record_of_item(b));
            });
            if (what == 0 || walls.isEmpty()) {
                auto wall = std::make_shared<WallModel>();
                wall->id = new_record_id();
                wall->p1 = some_point();
                wall->p2 = some_point() + QPointF(50, 0);
                plan_history.execute(std::make_unique<AddPlanItemCommand>(&plan(), wall));
            } else if (what == 1) {
                plan_history.execute(std::make_unique<MoveItemsCommand>(
                    QList<QGraphicsItem *> { walls.front() }, 20.0, -10.0, plan().move_owner.get()));
            } else {
                plan_history.execute(std::make_unique<DeletePlanItemsCommand>(
                    &plan(), QList<QGraphicsItem *> { walls.back() }));
            }
            break;
        }
        case 18:
            log << QStringLiteral("layer add");
            f.window->annotator_layer_manager->add_layer();
            ++layers_made;
            new_stretch();
            break;
        case 19: {
            const QString id = some_layer();
            log << QStringLiteral("layer toggle %1").arg(id);
            if (QListWidgetItem *row = layer_row(id))
                row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            new_stretch();
            break;
        }
        default: {
            const QString id = some_layer();
            log << QStringLiteral("layer remove %1").arg(id);
            if (QListWidgetItem *row = layer_row(id); row && id != QLatin1String(LayerRecord::DEFAULT_ID)) {
                f.window->annotator_layer_manager->layer_list->setCurrentItem(row);
                f.boxes.answer(QStringLiteral("Oui"));
                f.window->annotator_layer_manager->remove_layer();
            }
            new_stretch();
            break;
        }
        }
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
    });
    if (QTest::currentTestFailed())
        return;
    const QSet<QString> unique(held.cbegin(), held.cend());
    QVERIFY2(unique.size() == held.size(), qPrintable(when + QStringLiteral(": an id is held twice")));

    // Every record shown by one item showing its values.
    QStringList record_ids = document.top_level_ids();
    QStringList shown_ids;
    for (QGraphicsItem *item : s.top_items()) {
        shown_ids << record_id_of_item(item);
        const auto record = item_commands::find_project_record(s.f.pm, record_id_of_item(item));
        QVERIFY2(record && record->to_json() == record_of_item(item)->to_json(),
            qPrintable(when + QStringLiteral(": an item shows another record")));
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

    // The plan scene shows every plan record once, in the list's order.
    QStringList plan_ids;
    for (const auto &record : s.f.pm.plan_objects())
        plan_ids << plan_record_id(*record);
    QStringList plan_shown;
    for (QGraphicsItem *item : s.plan().plan_scene->items(Qt::AscendingOrder)) {
        if (const auto record = plan_record_of_item(item))
            plan_shown << plan_record_id(*record);
    }
    QVERIFY2(plan_shown == plan_ids, qPrintable(when + QStringLiteral(": the plan scene differs from its records")));
    check_lookups(s, unique, when);
}

// The scene as a reader compares it: each top-level item bottom first, with whether it shows.
QStringList scene_picture(QGraphicsScene &scene)
{
    QStringList picture;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        if (record_of_item(item))
            picture << record_id_of_item(item) + (item->isVisible() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return picture;
}

// A save and a reload give the same project and the same scene.
void check_save_and_reload(Session &s, const QString &when)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("suite.qvproj"));
    const Json before = s.state();
    const QStringList picture = scene_picture(s.scene);
    QVERIFY2(s.f.pm.perform_save(path), qPrintable(when + QStringLiteral(": the save failed")));
    QVERIFY2(s.f.pm.load_packaged_project(path), qPrintable(when + QStringLiteral(": the reload failed")));
    QVERIFY2(s.state() == before, qPrintable(when + QStringLiteral(": the reloaded project differs")));
    QVERIFY2(scene_picture(s.scene) == picture, qPrintable(when + QStringLiteral(": the reloaded scene differs")));
}

// One seeded sequence: every step checked, then undo-all, redo-all, a save and a reload.
void run_sequence(quint32 seed, int steps)
{
    Session s(seed);
    for (int i = 0; i < steps; ++i) {
        s.step();
        check_consistent(s, QStringLiteral("seed %1: ").arg(seed) + s.log.join(QLatin1Char(' ')));
        if (QTest::currentTestFailed())
            return;
    }
    const Json end = s.state();
    const QString steps_done = QStringLiteral("seed %1: ").arg(seed) + s.log.join(QLatin1Char(' '));
    auto &manager = s.history.manager();
    const int entries = manager.undo_count();
    for (int i = 0; i < entries; ++i) {
        QVERIFY2(s.history.undo(), qPrintable(steps_done + QStringLiteral(": an undo was refused")));
        check_consistent(s, steps_done + QStringLiteral(", undo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(s.state() == s.start, qPrintable(steps_done + QStringLiteral(": undo-all is not the start")));
    for (int i = 0; i < entries; ++i) {
        QVERIFY2(s.history.redo(), qPrintable(steps_done + QStringLiteral(": a redo was refused")));
        check_consistent(s, steps_done + QStringLiteral(", redo %1").arg(i + 1));
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(s.state() == end, qPrintable(steps_done + QStringLiteral(": redo-all is not the end")));
    check_save_and_reload(s, steps_done);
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
    const int seeds = from_environment("QUORVIN_SEQUENCE_SEEDS", 24);
    for (quint32 seed = 1; seed <= quint32(seeds); ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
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
