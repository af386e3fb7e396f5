/*
 * Drives the layer panel and the navigator minimap through a real main window and checks that
 * rows, stored records, scene items and undo history agree after each step. LayerDesk hands the
 * project a layer list, marks it saved and fills the panel; the tests then act on rows, menus or
 * the history and read the results back through the small id and text helpers. Answers to message
 * boxes are queued before the call that asks. NavigatorDesk shows the canvas at a known zoom with
 * a minimap attached, so positions can be compared in scene units. The last test only saves
 * pictures and is skipped without a target folder.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/commands/ungroup_command.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/commands/move_items_command.h"
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/project_layers.h"
#include "project/project_manager.h"
#include "shell/layer_manager_widget.h"
#include "shell/navigator_view.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsRectItem>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Sets only the fields the tests compare; the rest of the record keeps the defaults of
// LayerRecord.
LayerRecord layer(const QString &id, const QString &name, bool visible = true)
{
    LayerRecord record;
    record.id = id;
    record.name = name;
    record.visible = visible;
    return record;
}

// Gives the ids in stored order, including empty ones, so it can show a layer that has no row in
// the panel.
QStringList layer_ids(const ProjectManager &pm)
{
    QStringList ids;
    for (const LayerRecord &record : pm.layers())
        ids << record.id;
    return ids;
}

// Reads what the list widget displays, from top to bottom; compared beside layer_ids, it shows
// whether panel and project agree on order.
QStringList row_texts(const LayerManagerWidget &panel)
{
    QStringList texts;
    for (int row = 0; row < panel.layer_list->count(); ++row)
        texts << panel.layer_list->item(row)->text();
    return texts;
}

// Sorted, so a comparison with shown_ids tells whether both hold the same records and says nothing
// about stacking. Tests that care about stacking compare top_level_ids instead.
QStringList record_ids(const ProjectManager &pm)
{
    QStringList ids;
    for (const auto &record : pm.annotations())
        ids << annotation_record_id(*record);
    ids.sort();
    return ids;
}

// The ids of the top-level items that carry a record. Despite the name, items hidden with their
// layer count too, since scene.items() returns them as well; visibility is checked apart, with
// isVisible().
QStringList shown_ids(QGraphicsScene &scene)
{
    QStringList ids;
    for (QGraphicsItem *item : scene.items()) {
        // Items inside a group have a parent and are left out, so a group counts once, as itself.
        if (!item->parentItem() && record_of_item(item))
            ids << record_id_of_item(item);
    }
    ids.sort();
    return ids;
}

// The window's layer panel over a project holding the given layers, saved.
struct LayerDesk
{
    // Declared before the window fixture, so it exists while the window is built and is destroyed
    // after it.
    TestItemFactory items;
    MainWindowFixture f;
    // This reference and the two below point into objects reached through f, so f has to stay
    // declared above them.
    LayerManagerWidget &panel = *f.window->annotator_layer_manager;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;

    // With no argument the project starts with an empty layer list, the case of a blank project.
    explicit LayerDesk(LayerList layers = {})
    {
        f.pm.set_layers(std::move(layers));
        // The saved mark is set before the panel is filled, so a test can tell whether filling
        // alone marks the project as changed.
        f.pm.set_work_is_saved(true);
        panel.populate_layers();
    }
    // Goes through the history rather than straight into the project, so each call leaves one undo
    // entry; the removal test counts on that.
    std::shared_ptr<AnnotationModel> add_sample(const QString &number, const QString &layer_id, QPointF at = { 10, 10 })
    {
        auto sample = make_sample(number, at);
        // Set before the command runs, so the record is on its layer from the moment it is added.
        sample->layer_id = layer_id;
        history.execute(
            std::make_unique<AddItemsCommand>(&f.context, std::vector<std::shared_ptr<AnnotationRecord>> { sample }));
        return sample;
    }
    // Finds a top-level item only, so a record inside a group gives null, as does an unknown id.
    // Callers use the result unchecked and must pass the id of a record standing on its own in the
    // scene.
    QGraphicsItem *item_of(const QString &id)
    {
        for (QGraphicsItem *item : scene.items()) {
            if (!item->parentItem() && record_of_item(item) && record_id_of_item(item) == id)
                return item;
        }
        return nullptr;
    }
    // Moves the current row as a click would, which also changes the active layer. An id without a
    // row leaves the current row where it was.
    void select_row(const QString &id)
    {
        for (int row = 0; row < panel.layer_list->count(); ++row) {
            if (panel.layer_list->item(row)->data(Qt::UserRole).toString() == id)
                panel.layer_list->setCurrentRow(row);
        }
    }
};

// The default layer comes first, as the panel requires, so filling the panel from this list
// reorders nothing.
const LayerList THREE_LAYERS { layer(QStringLiteral("default"), QStringLiteral("Calque 1")),
    layer(QStringLiteral("l2"), QStringLiteral("Calque 2")), layer(QStringLiteral("l3"), QStringLiteral("Calque 3")) };

} // namespace

// Qt Test runs a slot once for each row supplied by the slot of the same name ending in _data.
// Each test builds its own desk, so none relies on what an earlier one left behind.
class TestGestionPanels : public QObject
{
    Q_OBJECT

private slots:
    void blank_project_gets_the_current_default_layer();
    void stored_lists_are_mended_without_failing_data();
    void stored_lists_are_mended_without_failing();
    void new_layer_takes_a_free_name_and_becomes_active_data();
    void new_layer_takes_a_free_name_and_becomes_active();
    void removal_asks_first();
    void rename_and_visibility_edit_the_records();
    void drags_keep_the_default_layer_first();
    void default_row_cannot_move_merge_or_go();
    void merge_into_a_hidden_layer_undoes();
    void removal_drops_the_history_entries_that_need_its_records();
    void an_undone_merge_gives_back_the_layer_as_it_stood();
    void an_undo_after_a_removal_gives_back_the_stacking_data();
    void an_undo_after_a_removal_gives_back_the_stacking();
    void a_refill_keeps_the_active_layer();
    void active_layer_reaches_the_tools();

    void navigator_rectangle_follows_the_canvas();
    void navigator_press_centres_the_canvas_data();
    void navigator_press_centres_the_canvas();
    void navigator_moves_centre_only_with_the_left_button();
    void navigator_connects_once_and_ignores_a_hidden_view();
    void navigator_refits_when_it_is_resized();
    void look_of_the_gestion_pages();
};

// An empty project is given its default layer while the panel fills, and that must not count as a
// change by the user.
void TestGestionPanels::blank_project_gets_the_current_default_layer()
{
    LayerDesk d;
    // The desk has already filled the panel once, before this spy exists, so the signal read below
    // has to come from the second fill.
    QSignalSpy active(&d.panel, &LayerManagerWidget::active_layer_changed);
    d.panel.populate_layers();
    QCOMPARE(row_texts(d.panel), QStringList { QStringLiteral("Calque 1") });
    QCOMPARE(d.panel.layer_list->currentRow(), 0);
    QCOMPARE(d.panel.layer_list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(layer_ids(d.f.pm), QStringList { QStringLiteral("default") });
    // The default layer was added to the project after the saved mark was set, and the mark still
    // holds.
    QVERIFY(d.f.pm.work_is_saved());
    QCOMPARE(active.last().first().toString(), QStringLiteral("Calque actif\u00a0: Calque 1"));
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: Calque 1"));
    QCOMPARE(d.panel.get_active_layer_id(), QStringLiteral("default"));
}

// Each row gives the stored list, the ids the project must hold after the fill, and the texts the
// panel must show. The last two can differ in length.
void TestGestionPanels::stored_lists_are_mended_without_failing_data()
{
    QTest::addColumn<LayerList>("stored");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("rows");
    // The default layer is stored second, renamed and hidden. It must come first with both
    // settings intact, which proves that the record was moved and not replaced by a new one.
    QTest::newRow("default not first moves to the front unchanged")
        << LayerList { layer(QStringLiteral("l2"), QStringLiteral("Calque 2")),
               layer(QStringLiteral("default"), QStringLiteral("Fond"), false) }
        << QStringList { QStringLiteral("default"), QStringLiteral("l2") }
        << QStringList { QStringLiteral("Fond"), QStringLiteral("Calque 2") };
    // The added layer goes in front of the stored one and is named "Calque 1".
    QTest::newRow("no default gets a fresh one")
        << LayerList { layer(QStringLiteral("l2"), QStringLiteral("Calque 2")) }
        << QStringList { QStringLiteral("default"), QStringLiteral("l2") }
        << QStringList { QStringLiteral("Calque 1"), QStringLiteral("Calque 2") };
    // Three records but two rows: the layer without an id stays in the project and is not listed,
    // while the one without a name is listed with an empty text.
    QTest::newRow("no id: no row, kept; no name: empty row")
        << LayerList { layer(QStringLiteral("default"), QStringLiteral("Calque 1")),
               layer(QString(), QStringLiteral("X")), layer(QStringLiteral("b"), QString()) }
        << QStringList { QStringLiteral("default"), QString(), QStringLiteral("b") }
        << QStringList { QStringLiteral("Calque 1"), QString() };
}

// Whatever the stored order, the fill ends with the default layer first and current, and the
// project still counts as saved.
void TestGestionPanels::stored_lists_are_mended_without_failing()
{
    QFETCH(LayerList, stored);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, rows);
    LayerDesk d(stored);
    QCOMPARE(layer_ids(d.f.pm), ids);
    QCOMPARE(row_texts(d.panel), rows);
    QCOMPARE(d.panel.layer_list->currentRow(), 0);
    QCOMPARE(d.f.pm.layers().first().is_default(), true);
    QVERIFY(d.f.pm.work_is_saved());
    // Only this row stores a hidden default layer, so only here can the flag and the unticked box
    // show that its state survived the move.
    if (QTest::currentDataTag() == QLatin1String("default not first moves to the front unchanged")) {
        QCOMPARE(d.f.pm.layers().first().visible, false);
        QCOMPARE(d.panel.layer_list->item(0)->checkState(), Qt::Unchecked);
    }
}

// Each row gives the layers, the id of one to remove first (empty for none) and the name expected
// for the new layer.
void TestGestionPanels::new_layer_takes_a_free_name_and_becomes_active_data()
{
    QTest::addColumn<LayerList>("layers");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("name");

    QTest::newRow("after the default layer")
        << LayerList { layer(QStringLiteral("default"), QStringLiteral("Calque 1")) } << QString() << "Calque 2";
    // Shared by this row and the next two, which differ only in the layer removed. Without l2 the
    // expected name is "Calque 4", although "Calque 2" is free again: a gap in the numbers is not
    // filled.
    QTest::newRow("after three") << THREE_LAYERS << QString() << "Calque 4";
    // Two rows left, but "Calque 3" is still there.
    QTest::newRow("after the middle one of three went") << THREE_LAYERS << "l2"
                                                        << "Calque 4";
    // With l3 gone, "Calque 1" and "Calque 2" remain, so "Calque 3" is free and is used again.
    QTest::newRow("the last one of three went") << THREE_LAYERS << "l3"
                                                << "Calque 3";
    // A name as the user reads it: another case or a space around is the same name.
    QTest::newRow("a renamed layer holds the name")
        << LayerList { layer(QStringLiteral("default"), QStringLiteral("Calque 1")),
               layer(QStringLiteral("l2"), QStringLiteral(" calque 2")),
               layer(QStringLiteral("l3"), QStringLiteral("CALQUE 4")) }
        << QString() << "Calque 5";
}

void TestGestionPanels::new_layer_takes_a_free_name_and_becomes_active()
{
    QFETCH(LayerList, layers);
    QFETCH(QString, removed);
    QFETCH(QString, name);
    LayerDesk d(layers);
    // The removal goes through the panel itself, so the row has to be current and the answer
    // queued before remove_layer asks its question.
    if (!removed.isEmpty()) {
        d.select_row(removed);
        d.f.boxes.answer(QStringLiteral("Oui"));
        d.panel.remove_layer();
    }
    // The removal marked the project as changed; setting the mark back makes the last check depend
    // on the new layer alone.
    d.f.pm.set_work_is_saved(true);
    // Read after the removal and before the click: its size is also the index of the new row,
    // since a new layer is appended at the end.
    const QStringList before = row_texts(d.panel);

    d.panel.add_button->click();

    QCOMPARE(row_texts(d.panel), before + QStringList { name });
    QCOMPARE(d.f.pm.layers().last().name, name);
    QVERIFY(!d.f.pm.layers().last().id.isEmpty());
    // The new layer is the one the user goes on with.
    QCOMPARE(d.panel.layer_list->currentRow(), int(before.size()));
    QCOMPARE(d.panel.get_active_layer_id(), d.f.pm.layers().last().id);
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: ") + name);
    QVERIFY(!d.f.pm.work_is_saved());
}

// The same call is made twice with opposite answers: "Oui" takes the layer out and marks the
// project as changed, "Non" leaves both remaining layers in place.
void TestGestionPanels::removal_asks_first()
{
    LayerDesk d(THREE_LAYERS);
    d.select_row(QStringLiteral("l2"));
    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.remove_layer();
    QCOMPARE(row_texts(d.panel), QStringList({ QStringLiteral("Calque 1"), QStringLiteral("Calque 3") }));
    QVERIFY(!d.f.pm.work_is_saved());

    // "Non" keeps everything.
    d.select_row(QStringLiteral("l3"));
    d.f.boxes.answer(QStringLiteral("Non"));
    d.panel.remove_layer();
    // Two and not three, because l2 went in the first half of the test; l3 is still there.
    QCOMPARE(d.f.pm.layers().size(), 2);
    const MessageBoxRequest &question = d.f.boxes.requests().last();
    QCOMPARE(question.title, QStringLiteral("Supprimer le calque"));
    QCOMPARE(question.text,
        QStringLiteral(
            "Voulez-vous vraiment supprimer le calque « Calque 3 » et toutes les annotations qu'il contient\u00a0?"));
}

// Both edits are made on the list items, as the panel's own editing would do, and must reach the
// project records. A rename marks the project as changed without emitting layers_changed; a
// visibility change emits it once.
void TestGestionPanels::rename_and_visibility_edit_the_records()
{
    LayerDesk d(THREE_LAYERS);
    QSignalSpy changed(&d.panel, &LayerManagerWidget::layers_changed);
    d.select_row(QStringLiteral("l2"));
    // An empty name is accepted and stored. Since l2 is the active layer, the label on the canvas
    // has to follow at once.
    d.panel.layer_list->currentItem()->setText(QString());
    QCOMPARE(d.f.pm.layers()[1].name, QString());
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: "));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!d.f.pm.work_is_saved());

    // The row changed here is not the active one: the tick acts on its own layer, whichever row is
    // current.
    d.panel.layer_list->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(d.f.pm.layers()[0].visible, false);
    QCOMPARE(changed.count(), 1);
}

// Moves rows through the model, which is how a drag inside the list ends. An accepted move
// rewrites the order in the project; a refused one puts the rows back and leaves project, saved
// mark and signal count alone.
void TestGestionPanels::drags_keep_the_default_layer_first()
{
    LayerDesk d(THREE_LAYERS);
    QSignalSpy changed(&d.panel, &LayerManagerWidget::layers_changed);
    QAbstractItemModel *model = d.panel.layer_list->model();

    // The third layer between the first and the second.
    QVERIFY(model->moveRow(QModelIndex(), 2, QModelIndex(), 1));
    // In moveRow the last number is the row to insert before: moving row 2 before row 1 turns
    // default, l2, l3 into default, l3, l2.
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l3"), QStringLiteral("l2") }));
    QVERIFY(!d.f.pm.work_is_saved());
    QCOMPARE(changed.count(), 1);

    // The third layer to the top: the order comes back with the warning.
    d.f.pm.set_work_is_saved(true);
    // Row 2 is now l2, because of the first move. moveRow still returns true here: the model
    // accepts the move and the panel reverts it afterwards.
    QVERIFY(model->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // Retried while the event loop runs, since the rows may be put back only after moveRow has
    // returned.
    QTRY_COMPARE(row_texts(d.panel),
        QStringList({ QStringLiteral("Calque 1"), QStringLiteral("Calque 3"), QStringLiteral("Calque 2") }));
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l3"), QStringLiteral("l2") }));
    QCOMPARE(d.f.boxes.requests().size(), 1);
    QCOMPARE(d.f.boxes.requests().first().title, QStringLiteral("Action impossible"));
    QCOMPARE(d.f.boxes.requests().first().text,
        QStringLiteral("Le calque par défaut doit toujours rester en première position."));
    QVERIFY(d.f.pm.work_is_saved());
    // Still one, from the first move: a refused drag announces no change.
    QCOMPARE(changed.count(), 1);
}

// The default layer can be shown or hidden, and nothing else: its flags block renaming and
// dragging, its menu entries are disabled and its removal is refused with a message.
void TestGestionPanels::default_row_cannot_move_merge_or_go()
{
    LayerDesk d(THREE_LAYERS);
    QListWidgetItem *default_row = d.panel.layer_list->item(0);
    QVERIFY(!(default_row->flags() & Qt::ItemIsEditable));
    QVERIFY(!(default_row->flags() & Qt::ItemIsDragEnabled));
    QVERIFY(default_row->flags() & Qt::ItemIsUserCheckable);
    QListWidgetItem *other = d.panel.layer_list->item(1);
    QVERIFY(other->flags() & Qt::ItemIsEditable);
    QVERIFY(other->flags() & Qt::ItemIsDragEnabled);

    // The caller owns the menu that is returned, hence the unique_ptr. Building it without showing
    // it lets the test read the entries without a popup blocking it.
    std::unique_ptr<QMenu> menu(d.panel.build_context_menu(default_row));
    const QList<QAction *> entries = menu->actions();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0]->text(), QStringLiteral("Renommer"));
    QVERIFY(!entries[0]->isEnabled());
    QVERIFY(entries[1]->isSeparator());
    QCOMPARE(entries[2]->text(), QStringLiteral("Fusionner avec..."));
    QVERIFY(!entries[2]->isEnabled());

    std::unique_ptr<QMenu> other_menu(d.panel.build_context_menu(other));
    QStringList targets;
    for (QAction *entry : other_menu->actions()[2]->menu()->actions())
        targets << entry->data().toString();
    // The layer the menu was opened on is not offered as its own target; the default layer is,
    // since merging into it is allowed.
    QCOMPARE(targets, QStringList({ QStringLiteral("default"), QStringLiteral("l3") }));

    // The fill left row 0 current, so this call aims at the default layer. No answer is queued
    // because a refusal asks nothing.
    d.panel.remove_layer();
    QCOMPARE(d.f.boxes.requests().last().text, QStringLiteral("Le calque par défaut ne peut pas être supprimé."));
    QCOMPARE(d.f.pm.layers().size(), 3);
}

// A record takes on the visibility of the layer it lands in, so the sample disappears with the
// merge and shows again once the merge is undone.
void TestGestionPanels::merge_into_a_hidden_layer_undoes()
{
    LayerDesk d({ layer(QStringLiteral("default"), QStringLiteral("Calque 1")),
        layer(QStringLiteral("l2"), QStringLiteral("Calque 2")),
        layer(QStringLiteral("l3"), QStringLiteral("Calque 3"), false) });
    const auto sample = d.add_sample(QStringLiteral("1"), QStringLiteral("l2"));
    // Applies the layer flags to the scene items, so that the visible state checked next is the
    // real starting point.
    d.f.window->update_scene_visibility();
    QVERIFY(d.item_of(sample->id)->isVisible());

    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.merge_layers(QStringLiteral("l2"), QStringLiteral("l3"));
    // The question names the layer merged and the one it goes into.
    QCOMPARE(d.f.boxes.requests().last().title, QStringLiteral("Fusionner les calques"));
    QCOMPARE(d.f.boxes.requests().last().text,
        QStringLiteral("Voulez-vous vraiment fusionner le calque «\u00A0Calque 2\u00A0» dans le calque "
                       "«\u00A0Calque 3\u00A0»\u00A0?"));
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l3") }));
    QCOMPARE(row_texts(d.panel), QStringList({ QStringLiteral("Calque 1"), QStringLiteral("Calque 3") }));
    QCOMPARE(d.f.boxes.requests().last().informative_text, QStringLiteral("Cette action est annulable (Ctrl+Z)."));
    // The sample now belongs to l3, which is hidden; its item is still in the scene, only not
    // visible.
    QVERIFY(!d.item_of(sample->id)->isVisible());

    d.history.undo();
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l2"), QStringLiteral("l3") }));
    QCOMPARE(row_texts(d.panel).at(1), QStringLiteral("Calque 2"));
    QVERIFY(d.item_of(sample->id)->isVisible());

    // "Non", a vanished source and a vanished target change nothing; only "Non" was a question.
    const qsizetype asked = d.f.boxes.requests().size();
    // Only the first of the three calls uses this answer. The other two stop before asking because
    // one of their layers does not exist, hence a single extra request.
    d.f.boxes.answer(QStringLiteral("Non"));
    d.panel.merge_layers(QStringLiteral("l2"), QStringLiteral("l3"));
    d.panel.merge_layers(QStringLiteral("gone"), QStringLiteral("l3"));
    d.panel.merge_layers(QStringLiteral("l2"), QStringLiteral("gone"));
    QCOMPARE(d.f.pm.layers().size(), 3);
    QCOMPARE(d.f.boxes.requests().size(), asked + 1);
}

// The removal is no history step: the entries that need what it took go, with the older ones
// of the undo side and the later ones of the redo side, which were made on the project they
// left; every entry kept meets the project it was made on.
void TestGestionPanels::removal_drops_the_history_entries_that_need_its_records()
{
    // The history is built in a known order: three samples, a linked box, then four moves. That
    // makes eight entries, of which the last three are undone before the layer is removed.
    LayerDesk d(THREE_LAYERS);
    const auto in_removed = d.add_sample(QStringLiteral("1"), QStringLiteral("l2"), { 10, 10 });
    const auto kept = d.add_sample(QStringLiteral("2"), QStringLiteral("default"), { 100, 10 });
    const auto hidden_kept = d.add_sample(QStringLiteral("3"), QStringLiteral("l3"), { 200, 10 });
    // A box on another layer linked to the sample of the removed layer, and to a kept one.
    auto box = make_zpso({ in_removed->id, kept->id });
    // The box is on another layer but links to the sample that will go, so the entry that adds it
    // depends on that sample too.
    d.history.execute(
        std::make_unique<AddItemsCommand>(&d.f.context, std::vector<std::shared_ptr<AnnotationRecord>> { box }));
    AnnotatorTab *tab = d.f.window->annotator_tab_widget;
    // Looks the item up at each call, so every move acts on the item that stands for the record at
    // that moment.
    const auto move = [&](const std::shared_ptr<AnnotationModel> &sample, double dx, double dy) {
        d.history.execute(
            std::make_unique<MoveItemsCommand>(QList<QGraphicsItem *> { d.item_of(sample->id) }, dx, dy, tab));
    };
    move(kept, 5, 5);
    move(kept, 7, 0);
    move(in_removed, 1, 0);
    move(kept, 0, 3);
    // Undone from the latest backwards: (0, 3) on the kept sample, (1, 0) on the removed one, then
    // (7, 0) on the kept one, which is therefore the next to be redone.
    for (int i = 0; i < 3; ++i)
        d.history.undo(); // the last three moves wait on the redo stack
    // Hides l3 directly in the document, without a history entry, so the counts below are
    // unaffected. Its sample must still be hidden after the removal.
    d.f.pm.document().set_layer_visible(d.f.pm.layers()[2].id, false);
    d.f.window->update_scene_visibility();
    // Four additions and the move by (5, 5) can be undone; the other three moves wait to be
    // redone.
    QCOMPARE(d.f.context.unified_history_manager->undo_count(), 5);
    QCOMPARE(d.f.context.unified_history_manager->redo_count(), 3);

    d.select_row(QStringLiteral("l2"));
    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.remove_layer();
    const QStringList after_removal = record_ids(d.f.pm);
    QVERIFY(!after_removal.contains(in_removed->id));
    // The two kept samples and the box. The box outlives the sample it was linked to.
    QCOMPARE(after_removal.size(), 3);
    QCOMPARE(shown_ids(d.scene), after_removal);
    QVERIFY(!d.item_of(hidden_kept->id)->isVisible());
    QVERIFY(d.item_of(kept->id)->isVisible());
    // The adds below the box's, which named the removed sample, went with it; the first move of
    // the kept sample stays. On the redo side the move of the removed sample went, with the move
    // made after it.
    QCOMPARE(d.f.context.unified_history_manager->undo_count(), 1);
    QCOMPARE(d.f.context.unified_history_manager->redo_count(), 1);
    // Reads the position from the record behind the scene item each time it is called, so it
    // follows every undo and redo.
    const auto place_of_kept = [&] {
        return static_cast<const AnnotationModel &>(*record_of_item(d.item_of(kept->id))).start_pos;
    };

    // Everything left undoes and redoes; the removed record never returns.
    while (d.history.can_undo())
        d.history.undo();
    QCOMPARE(record_ids(d.f.pm), after_removal);
    // Only the move by (5, 5) was undone, which brings the sample back to where it was added; the
    // addition itself can no longer be undone.
    QCOMPARE(place_of_kept(), QPointF(100, 10));
    while (d.history.can_redo())
        d.history.redo();
    QCOMPARE(record_ids(d.f.pm), after_removal);
    QCOMPARE(shown_ids(d.scene), after_removal);
    // The search result is used without a check: the box is known to be among the three records
    // counted above.
    const auto &box_record = static_cast<const ZPSOModel &>(**std::find_if(d.f.pm.annotations().begin(),
        d.f.pm.annotations().end(), [&](const auto &record) { return annotation_record_id(*record) == box->id; }));
    QVERIFY(!box_record.linked_probe_ids.contains(in_removed->id));
    // Both remaining moves applied: 100 + 5 + 7 = 112 and 10 + 5 + 0 = 15. The dropped move by (0,
    // 3) would have given 18.
    QCOMPARE(place_of_kept(), QPointF(112, 15));
}

// Undone, a merge lists its source layer again as it stood at the merge, above the layer that was
// below it: hidden while the merge waited to be redone, and another layer removed meanwhile.
void TestGestionPanels::an_undone_merge_gives_back_the_layer_as_it_stood()
{
    // Four layers, so that l3 has a neighbour on each side and its place in the list can be
    // checked.
    LayerDesk d({ layer(QStringLiteral("default"), QStringLiteral("Calque 1")),
        layer(QStringLiteral("l2"), QStringLiteral("Calque 2")), layer(QStringLiteral("l3"), QStringLiteral("Calque 3")),
        layer(QStringLiteral("l4"), QStringLiteral("Calque 4")) });
    const auto sample = d.add_sample(QStringLiteral("1"), QStringLiteral("l3"));
    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.merge_layers(QStringLiteral("l3"), QStringLiteral("l2"));
    // Puts the merge on the redo side; the next lines change l3 while it waits there.
    d.history.undo();
    d.select_row(QStringLiteral("l3"));
    // Changing the visibility is not a history step and does not clear the redo side, so the redo
    // below still has a merge to run.
    d.panel.layer_list->currentItem()->setCheckState(Qt::Unchecked);
    QVERIFY(!d.f.pm.find_layer_by_id(QStringLiteral("l3"))->visible);
    d.history.redo();
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l2"), QStringLiteral("l4") }));

    d.history.undo();
    QCOMPARE(layer_ids(d.f.pm),
        QStringList({ QStringLiteral("default"), QStringLiteral("l2"), QStringLiteral("l3"), QStringLiteral("l4") }));
    // The merge was first made with l3 visible and redone with it hidden. The undo gives the later
    // state back, so the layer is recorded at each run and not just at the first.
    QVERIFY(!d.f.pm.find_layer_by_id(QStringLiteral("l3"))->visible);
    QVERIFY(!d.item_of(sample->id)->isVisible());

    // Merged into the default layer, then l2 removed: undone, l3 comes back above the default.
    d.f.boxes.answer(QStringLiteral("Oui"));
    // Here the source comes after l2 in the list while the target is the default layer, so
    // removing l2 takes away the neighbour below it without touching any record the merge needs.
    d.panel.merge_layers(QStringLiteral("l3"), QStringLiteral("default"));
    d.select_row(QStringLiteral("l2"));
    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.remove_layer();
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l4") }));
    d.history.undo();
    // With l2 gone, the closest remaining layer below l3 is the default one, so l3 returns right
    // after it and before l4.
    QCOMPARE(layer_ids(d.f.pm), QStringList({ QStringLiteral("default"), QStringLiteral("l3"), QStringLiteral("l4") }));
    // The layer being listed again is not enough: the sample's own record has to point back to l3.
    QCOMPARE(project_layers::layer_of(*record_of_item(d.item_of(sample->id))), QStringLiteral("l3"));
}

// Each name selects a branch of the test, which takes the two middle records out of the top level
// or regroups them in a different way.
void TestGestionPanels::an_undo_after_a_removal_gives_back_the_stacking_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("delete") << "delete";
    QTest::newRow("group") << "group";
    QTest::newRow("ungroup") << "ungroup";
}

// A record of the removed layer lay below the ones a step took out or regrouped: undone after the
// removal, the step puts them back between the same neighbours.
void TestGestionPanels::an_undo_after_a_removal_gives_back_the_stacking()
{
    QFETCH(QString, step);
    LayerDesk d(THREE_LAYERS);
    // Added first, so it lies at the bottom of the stack, at index 0. Its removal later shifts
    // every other record down by one.
    d.add_sample(QStringLiteral("1"), QStringLiteral("l2"), { 10, 10 });
    const QString low = d.add_sample(QStringLiteral("2"), QStringLiteral("default"), { 100, 10 })->id;
    const QString first = d.add_sample(QStringLiteral("3"), QStringLiteral("default"), { 200, 10 })->id;
    const QString second = d.add_sample(QStringLiteral("4"), QStringLiteral("default"), { 300, 10 })->id;
    const QString high = d.add_sample(QStringLiteral("5"), QStringLiteral("default"), { 400, 10 })->id;
    AnnotatorTab *tab = d.f.window->annotator_tab_widget;
    // Clears the selection first, so the command that follows acts on exactly these records.
    const auto select_only = [&](const QStringList &ids) {
        d.scene.clearSelection();
        for (const QString &id : ids)
            d.item_of(id)->setSelected(true);
    };
    select_only({ first, second });
    // The order after the undo, without the removed sample. For "delete", the two records were
    // taken out at index 2; after the removal only low and high are left, and inserting at 2 again
    // would put them above high instead of between the two.
    QStringList expected { low, first, second, high };
    if (step == QLatin1String("ungroup")) {
        tab->group_selection();
        // The group takes the place of its lowest member: index 0 is the sample on l2, 1 is low, 2
        // the group.
        const QString group = d.f.pm.document().top_level_ids().at(2);
        expected = QStringList { low, group, high };
        // The step to undo is the ungrouping, so the group itself has to come back, and not its
        // two members.
        d.history.execute(std::make_unique<UngroupCommand>(&d.f.context, d.item_of(group)));
    } else if (step == QLatin1String("group")) {
        tab->group_selection();
    } else {
        tab->delete_selected_items();
    }
    // The removal comes between the step and its undo, and the step stays in the history because
    // it needs no record of l2.
    d.select_row(QStringLiteral("l2"));
    d.f.boxes.answer(QStringLiteral("Oui"));
    d.panel.remove_layer();

    d.history.undo();
    QCOMPARE(d.f.pm.document().top_level_ids(), expected);
    QCOMPARE(shown_ids(d.scene), record_ids(d.f.pm));
}

// Filling the rows again clears and rebuilds the list, yet the active layer is kept by its id for
// as long as the project still lists it.
void TestGestionPanels::a_refill_keeps_the_active_layer()
{
    LayerDesk d(THREE_LAYERS);
    d.select_row(QStringLiteral("l3"));
    // Anything that refills the rows leaves the user's choice alone.
    d.panel.populate_layers();
    QCOMPARE(d.panel.get_active_layer_id(), QStringLiteral("l3"));
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: Calque 3"));
    // "+" makes the new layer the active one, and a refill keeps it.
    d.panel.add_layer();
    // The id is not known in advance, so it is read from the panel and then compared after the
    // refill.
    const QString added = d.panel.get_active_layer_id();
    QVERIFY(added != QStringLiteral("l3") && added != QStringLiteral("default"));
    d.panel.populate_layers();
    QCOMPARE(d.panel.get_active_layer_id(), added);
    // A layer no longer listed gives way to the default layer.
    d.f.pm.document().remove_layer(added);
    d.panel.populate_layers();
    QCOMPARE(d.panel.get_active_layer_id(), QStringLiteral("default"));
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: Calque 1"));
}

// The window passes the panel's active layer to the tools, and the label on the canvas follows the
// same choice.
void TestGestionPanels::active_layer_reaches_the_tools()
{
    LayerDesk d(THREE_LAYERS);
    QCOMPARE(d.f.window->tool_active_layer_id(), QStringLiteral("default"));
    d.select_row(QStringLiteral("l3"));
    QCOMPARE(d.f.window->tool_active_layer_id(), QStringLiteral("l3"));
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QStringLiteral("Calque actif\u00a0: Calque 3"));
    // With no current row the tools fall back to the default layer, so whatever they create still
    // has a layer, while the label is emptied.
    d.panel.layer_list->setCurrentItem(nullptr);
    QCOMPARE(d.f.window->tool_active_layer_id(), QStringLiteral("default"));
    QCOMPARE(d.f.window->canvas_view->activeLayerText(), QString());
}

namespace {

// A shown canvas over a 2000 x 1500 scene, zoomed in, and a navigator following it.
struct NavigatorDesk
{
    // Declared first because the canvas belongs to its window and the navigator is built on that
    // canvas; in reverse order, the navigator is destroyed before the window.
    MainWindowFixture f;
    QGraphicsView &canvas = *f.window->canvas_view;
    NavigatorView navigator { &canvas };

    NavigatorDesk()
    {
        f.window->resize(1000, 760);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The second tab holds the canvas. It must be showing, because the navigator ignores a
        // hidden view.
        f.window->tab_bar->setCurrentIndex(1);
        f.context.scene->addRect(QRectF(0, 0, 2000, 1500), QPen(Qt::blue), QBrush(Qt::darkGreen));
        // Set explicitly: the bounds worked out from the rectangle would include its pen and
        // exceed 2000 x 1500, the exact size a test compares.
        f.context.scene->setSceneRect(0, 0, 2000, 1500);
        // scale() multiplies the current transform, so the reset is what makes the zoom exactly 2
        // whatever the window applied before.
        canvas.resetTransform();
        canvas.scale(2, 2);
        // Starts in the middle of the scene, which leaves room to scroll in both directions.
        canvas.centerOn(1000, 750);
        navigator.resize(220, 170);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    }
    // The part of the scene the canvas displays, in scene units, worked out without the navigator
    // so that the two can be compared.
    QRectF shown() const { return canvas.mapToScene(canvas.viewport()->rect()).boundingRect(); }
    QPointF canvas_centre() const { return canvas.mapToScene(canvas.viewport()->rect().center()); }
};

// Compares position and size separately, in scene units. At zoom 2 a canvas pixel is half a unit,
// so the default tolerance of 2 allows for scroll positions rounded to whole pixels.
bool near(const QRectF &a, const QRectF &b, qreal tolerance = 2)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
        && qAbs(a.width() - b.width()) <= tolerance && qAbs(a.height() - b.height()) <= tolerance;
}

// Builds the event by hand to choose which buttons are held, a combination included. A move has no
// button of its own, hence NoButton. sendEvent delivers it at once, so the effect can be checked
// on the next line.
void send_move(QWidget *target, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, {});
    QCoreApplication::sendEvent(target, &move);
}

} // namespace

void TestGestionPanels::navigator_rectangle_follows_the_canvas()
{
    NavigatorDesk d;
    QVERIFY(d.navigator.is_connected);
    QVERIFY2(near(d.navigator.view_rect, d.shown()),
        qPrintable(QStringLiteral("%1 %2").arg(d.navigator.view_rect.width()).arg(d.shown().width())));
    // At zoom 2 the canvas shows only part of the scene; a rectangle as wide as the scene would
    // mean that the zoom was ignored.
    QVERIFY(d.navigator.view_rect.width() < 2000);
    QCOMPARE(d.navigator.navigator_scene->sceneRect(), QRectF(0, 0, 2000, 1500));

    const QRectF before = d.navigator.view_rect;
    d.canvas.horizontalScrollBar()->setValue(d.canvas.horizontalScrollBar()->value() - 100);
    // Scrolling by 100 pixels at zoom 2 moves the view by 50 scene units; asking for more than 40
    // leaves room for rounding.
    QVERIFY(d.navigator.view_rect.left() < before.left() - 40);
    QVERIFY(near(d.navigator.view_rect, d.shown()));

    // Saves a picture for the eye when the variable is set; no check depends on it.
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        d.navigator.grab().save(QDir(shots).filePath(QStringLiteral("navigator_offscreen.png")));
}

void TestGestionPanels::navigator_press_centres_the_canvas_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// A press with any of the three buttons centres the canvas on the scene point under the pointer,
// unlike a move, which needs the left one.
void TestGestionPanels::navigator_press_centres_the_canvas()
{
    QFETCH(Qt::MouseButton, button);
    NavigatorDesk d;
    // Off the middle in both directions, so the canvas has to move, yet far enough from the edges
    // for the scroll bars to bring the point to the centre.
    const QPoint at(d.navigator.viewport()->width() / 4, d.navigator.viewport()->height() / 3);
    const QPointF target = d.navigator.mapToScene(at);
    QTest::mousePress(d.navigator.viewport(), button, {}, at);
    // The distance is in scene units; a little is allowed because both views work in whole pixels.
    QVERIFY2(QLineF(d.canvas_centre(), target).length() < 3,
        qPrintable(QStringLiteral("%1,%2").arg(d.canvas_centre().x()).arg(d.canvas_centre().y())));
    QTest::mouseRelease(d.navigator.viewport(), button, {}, at);
}

// The left button has to be the only one held: a move with left and right together, or with none,
// leaves the canvas where it was.
void TestGestionPanels::navigator_moves_centre_only_with_the_left_button()
{
    NavigatorDesk d;
    const QPointF before = d.canvas_centre();
    // A fifth of the way in from the top left, well away from the canvas centre, so a move that
    // wrongly took effect would exceed the limit of 1.
    const QPoint elsewhere(d.navigator.viewport()->width() / 5, d.navigator.viewport()->height() / 5);
    send_move(d.navigator.viewport(), elsewhere, Qt::LeftButton | Qt::RightButton);
    QVERIFY(QLineF(d.canvas_centre(), before).length() < 1);
    send_move(d.navigator.viewport(), elsewhere, Qt::NoButton);
    QVERIFY(QLineF(d.canvas_centre(), before).length() < 1);
    send_move(d.navigator.viewport(), elsewhere, Qt::LeftButton);
    QVERIFY(QLineF(d.canvas_centre(), d.navigator.mapToScene(elsewhere)).length() < 3);
}

void TestGestionPanels::navigator_connects_once_and_ignores_a_hidden_view()
{
    NavigatorDesk d;
    // The navigator is already connected once built. If this call connected a second time, the
    // single disconnection below would leave one link behind and panning would still move the
    // rectangle.
    d.navigator.connect_signals();
    d.navigator.disconnect_signals();
    QVERIFY(!d.navigator.is_connected);
    // Disconnecting when nothing is connected has to be harmless.
    d.navigator.disconnect_signals();
    // One disconnection undid the one connection: panning no longer moves the rectangle.
    const QRectF before = d.navigator.view_rect;
    d.canvas.horizontalScrollBar()->setValue(d.canvas.horizontalScrollBar()->value() - 100);
    QCOMPARE(d.navigator.view_rect, before);

    // The plan tab hides the canvas: a refresh changes nothing.
    d.navigator.connect_signals();
    d.f.window->tab_bar->setCurrentIndex(0);
    // Waits until the canvas is really hidden; before that, the refresh below would still be
    // applied.
    QTRY_VERIFY(!d.canvas.isVisible());
    // Gives the refresh something to pick up: were the hidden canvas not ignored, the navigator's
    // scene would shrink to 500 x 500.
    d.f.context.scene->setSceneRect(0, 0, 500, 500);
    d.navigator.update_navigator();
    QCOMPARE(d.navigator.view_rect, before);
    QCOMPARE(d.navigator.navigator_scene->sceneRect(), QRectF(0, 0, 2000, 1500));
}

// The minimap is laid out after it is first shown (the dock gives it its size later): a resize
// of the navigator alone, the canvas unchanged, fits the whole scene into its new size.
void TestGestionPanels::navigator_refits_when_it_is_resized()
{
    NavigatorDesk d;
    // Worked out again at each call from the current viewport. The smaller ratio wins, as the
    // whole scene must fit: a viewport of 160 x 400 leaves 156 x 396, so 156 / 2000 = 0.078
    // against 396 / 1500 = 0.264, and the width decides.
    const auto fitted_scale = [&d] {
        // fitInView keeps a margin of 2 pixels on each side.
        const QSize room = d.navigator.viewport()->size() - QSize(4, 4);
        return std::min(room.width() / 2000.0, room.height() / 1500.0);
    };
    // Smaller than the first size, then larger, then tall and narrow, so the scale has to go down,
    // up and down again.
    for (const QSize size : { QSize(40, 30), QSize(330, 250), QSize(160, 400) }) {
        d.navigator.resize(size);
        // Retried because the viewport may get its new size after resize() returns. The tolerance
        // is relative, one percent, as the scales differ widely between the sizes.
        QTRY_VERIFY2(qAbs(d.navigator.transform().m11() - fitted_scale()) < 0.01 * fitted_scale(),
            qPrintable(QStringLiteral("%1 for %2").arg(d.navigator.transform().m11()).arg(fitted_scale())));
        // The middle of the scene must land inside the view and not off its left edge, which the
        // scale alone would not show.
        QVERIFY(d.navigator.mapFromScene(QPointF(1000, 750)).x() > 0);
    }
}

// With QUORVIN_SCREENSHOT_DIR set (tools/shoot-welcome.sh, under a virtual display), the Gestion
// dock is saved there with its two pages over a project of three layers, the canvas zoomed in,
// in the theme named by QUORVIN_LOOK_THEME ("dark" when unset).
void TestGestionPanels::look_of_the_gestion_pages()
{
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (shots.isEmpty())
        QSKIP("QUORVIN_SCREENSHOT_DIR is not set");
    const QString theme = qEnvironmentVariable("QUORVIN_LOOK_THEME", QStringLiteral("dark"));
    MainWindowFixture f;
    MainWindow &window = *f.window;
    // The setting is stored first and apply_theme called after it, before the window is shown, so
    // the pictures are taken in the chosen theme.
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    window.apply_theme();
    window.resize(1300, 850);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage photo(1600, 1100, QImage::Format_RGB32);
    photo.fill(QColor(190, 175, 150));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is used.
        QPainter painter(&photo);
        painter.setPen(QPen(QColor(70, 60, 50), 14));
        for (int x = 100; x < 1600; x += 260)
            painter.drawLine(x, 60, x + 140, 1040);
    }
    AnnotationList records;
    const QStringList layers { QStringLiteral("default"), QStringLiteral("murs"), QStringLiteral("sols") };
    // Six samples on a diagonal from (150, 200) to (1250, 750), all inside the 1600 x 1100 photo.
    // The remainder by 3 deals them out over the layers, two on each.
    for (int n = 0; n < 6; ++n) {
        auto sample = make_sample(QString::number(n + 1), QPointF(150 + 220 * n, 200 + 110 * n));
        sample->layer_id = layers[n % 3];
        records.push_back(sample);
    }
    f.context.view_manager->load_new_pil_image_into_project(photo, records);
    // The ids match those given to the samples. "Sols" is hidden, so samples 3 and 6 lie on a
    // hidden layer and the panel has an unticked row to show.
    f.pm.set_layers({ LayerRecord::make_default(), layer(QStringLiteral("murs"), QStringLiteral("Murs")),
        layer(QStringLiteral("sols"), QStringLiteral("Sols"), false) });
    window.tab_bar->setCurrentIndex(1);
    // Gives the window time to lay itself out, since fitInView works from the size the canvas has
    // at that moment.
    QTest::qWait(400);
    window.canvas_view->fitInView(f.context.scene->sceneRect(), Qt::KeepAspectRatio);
    // Multiplies the scale just fitted, so the canvas shows part of the photo and the navigator
    // has a rectangle smaller than the scene to draw.
    window.canvas_view->scale(2.5, 2.5);
    window.canvas_view->centerOn(500, 400);
    window.left_tab_dock->show();
    window.left_tab_dock->raise();
    window.annotator_layer_manager->layer_list->setCurrentRow(1);
    // Saves two pictures for each page, the dock alone and the whole window, named after the tab's
    // text in lower case and the theme.
    for (int page = 0; page < window.left_tabs_widget->count(); ++page) {
        window.left_tabs_widget->setCurrentIndex(page);
        // Lets the page that was just selected be laid out and painted before it is grabbed.
        QTest::qWait(250);
        const QString name = window.left_tabs_widget->tabText(page).toLower();
        window.left_tab_dock->grab().save(QDir(shots).filePath(QStringLiteral("%1_%2.png").arg(name, theme)));
        window.grab().save(QDir(shots).filePath(QStringLiteral("window_%1_%2.png").arg(name, theme)));
    }
}

// The moc file is included after it because the Q_OBJECT class is declared in a source file and
// not in a header; without that include, its meta-object code would be missing.
QUORVIN_TEST_MAIN(TestGestionPanels)
#include "test_gestion_panels.moc"
