#include "annotator/annotator_tab.h"
#include "annotator/clipboard_service.h"
#include "annotator/items/annotation_item_lookup.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_manager.h"
#include "panels/bulk_properties_panel.h"
#include "panels/properties_manager.h"
#include "project/annotation_models.h"
#include "project/held_records.h"
#include "project/project_layers.h"
#include "shell/layer_manager_widget.h"
#include "support/annotation_records.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace {

// The real window with "Calque 2" made by "+" and active, samples drawn with the sample tool on
// the canvas, and the layer panel, the group keys and the history used as the inspector uses
// them; the saved file read back as written.
struct LayeredWindow
{
    QTemporaryDir dir;
    MainWindowFixture f;
    ScopedMemoryClipboard clipboard;
    LayerManagerWidget &layers = *f.window->annotator_layer_manager;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;

    LayeredWindow()
    {
        f.show_annotation_canvas();
        layers.add_layer(); // "Calque 2", made active
    }

    QString layer_id(int row) const { return f.pm.layers().at(row).id; }
    QListWidgetItem *row(int index) const { return layers.layer_list->item(index); }
    void tick(int index, bool shown) { row(index)->setCheckState(shown ? Qt::Checked : Qt::Unchecked); }

    // A sample drawn with the sample tool, as a press and a drag on the canvas.
    QString draw_sample(QPointF at)
    {
        f.context.tool_manager->activate_tool(QStringLiteral("tool_prelevement"));
        InteractiveGraphicsView *canvas = f.window->canvas_view;
        send_canvas_mouse_at(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send_canvas_mouse_at(canvas, QEvent::MouseMove, at + QPointF(30, 20), Qt::LeftButton);
        send_canvas_mouse_at(canvas, QEvent::MouseMove, at + QPointF(60, 40), Qt::LeftButton);
        send_canvas_mouse_at(canvas, QEvent::MouseButtonRelease, at + QPointF(60, 40), Qt::LeftButton);
        f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
        return annotation_record_id(*f.pm.annotations().back());
    }
    void select(const QStringList &ids)
    {
        f.context.scene->clearSelection();
        for (const QString &id : ids)
            find_annotation_item(f.context.scene, id)->setSelected(true);
    }
    QGraphicsItem *item(const QString &id) const { return find_annotation_item(f.context.scene, id); }
    // How many top-level items show a record.
    int shown_records() const
    {
        int count = 0;
        for (QGraphicsItem *item : f.context.scene->items())
            count += !item->parentItem() && record_of_item(item) ? 1 : 0;
        return count;
    }
    bool shown(const QString &id) const
    {
        QGraphicsItem *found = item(id);
        return found && found->isVisible();
    }

    // The project.json of a save of the project, as the file holds it.
    Json saved()
    {
        const QString path = dir.filePath(QStringLiteral("projet.qvproj"));
        if (!f.pm.perform_save(path))
            return {};
        int error = 0;
        zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
        if (!archive)
            return {};
        zip_stat_t stat;
        zip_stat(archive, "project.json", 0, &stat);
        std::string text(stat.size, '\0');
        zip_file_t *member = zip_fopen(archive, "project.json", 0);
        zip_fread(member, text.data(), stat.size);
        zip_fclose(member);
        zip_close(archive);
        return Json::parse(text);
    }
    // Every layer id the saved file lists, and every layer id its records name at any depth.
    static QStringList saved_layers(const Json &document)
    {
        QStringList ids;
        for (const Json &layer : document["layers"])
            ids << QString::fromStdString(layer["id"].get<std::string>());
        return ids;
    }
    static QSet<QString> named_layers(const Json &entries)
    {
        QSet<QString> ids;
        for (const Json &entry : entries) {
            if (entry.contains("layer_id"))
                ids.insert(QString::fromStdString(entry["layer_id"].get<std::string>()));
            if (entry.contains("child_models"))
                ids.unite(named_layers(entry["child_models"]));
        }
        return ids;
    }
};

} // namespace

class TestMarksLayersAgree : public QObject
{
    Q_OBJECT

private slots:
    void layer_operations_reach_grouped_marks_data();
    void layer_operations_reach_grouped_marks();
    void a_group_given_a_layer_takes_its_members_along();
    void marks_of_two_layers_grouped_take_the_groups_layer();
    void marks_of_a_hidden_layer_stay_hidden_data();
    void marks_of_a_hidden_layer_stay_hidden();
    void a_pasted_box_keeps_only_the_links_that_resolve_data();
    void a_pasted_box_keeps_only_the_links_that_resolve();
    void a_pasted_group_on_a_layer_gone_since_the_copy_is_shown();
    void deleting_many_marks_is_one_change_and_one_selection();
};

void TestMarksLayersAgree::layer_operations_reach_grouped_marks_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("merge into Calque 1, ungroup, hide Calque 1") << "merge";
    QTest::newRow("remove Calque 2 with its contents") << "remove";
    QTest::newRow("remove Calque 2 holding members of a group of Calque 1") << "remove members";
}

// Two samples on Calque 2, grouped; the layer merged into Calque 1 or removed with its contents.
void TestMarksLayersAgree::layer_operations_reach_grouped_marks()
{
    QFETCH(QString, operation);
    LayeredWindow w;
    const QString second = w.layer_id(1);
    const QString a = w.draw_sample({ 200, 200 });
    const QString b = w.draw_sample({ 400, 300 });
    QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(a)), second);
    w.select({ a, b });
    w.tab.group_selection();
    const QString group = annotation_record_id(*w.f.pm.annotations().back());
    QCOMPARE(w.f.pm.annotations().size(), std::size_t(1));

    if (operation == QLatin1String("remove members")) {
        // The group alone moves to Calque 1 (its members keep Calque 2, as an older file holds them).
        w.f.pm.document().update_fields(group, Json { { "layer_id", "default" } });
    }
    if (operation == QLatin1String("merge")) {
        w.f.boxes.answer(QStringLiteral("Oui"));
        w.layers.merge_layers(second, QStringLiteral("default"));
        w.tab.ungroup_selection();
        QCOMPARE(w.f.pm.annotations().size(), std::size_t(2));
        w.tick(0, false);
        QVERIFY(!w.shown(a) && !w.shown(b));
        const Json file = w.saved();
        QCOMPARE(LayeredWindow::saved_layers(file), QStringList { "default" });
        QCOMPARE(LayeredWindow::named_layers(file["annotations"]), QSet<QString> { "default" });
        return;
    }
    w.layers.layer_list->setCurrentRow(1);
    w.f.boxes.answer(QStringLiteral("Oui"));
    w.layers.remove_layer();
    // Gone from the canvas, the results and the file; an emptied group goes too.
    QVERIFY(!w.item(a) && !w.item(b) && !w.item(group));
    QVERIFY(w.f.pm.annotations().empty());
    QVERIFY(w.f.pm.get_probes_for_report().empty());
    const Json file = w.saved();
    QCOMPARE(LayeredWindow::saved_layers(file), QStringList { "default" });
    QVERIFY(file["annotations"].empty());
}

// "Calque" of the panel of several marks, applied to a selection holding a group.
void TestMarksLayersAgree::a_group_given_a_layer_takes_its_members_along()
{
    LayeredWindow w;
    const QString second = w.layer_id(1);
    w.layers.layer_list->setCurrentRow(0);
    const QString a = w.draw_sample({ 200, 200 });
    const QString b = w.draw_sample({ 400, 300 });
    const QString c = w.draw_sample({ 600, 300 });
    w.select({ a, b });
    w.tab.group_selection();
    const QString group = annotation_record_id(*w.f.pm.annotations().back());
    w.tab.select_all_items(); // the group and the third sample
    QCOMPARE(w.f.context.scene->selectedItems().size(), qsizetype(2));
    BulkPropertiesPanel *panel = w.f.window->properties_manager->bulk_edit_panel;
    QTRY_COMPARE(w.f.window->properties_manager->current_panel, panel);
    panel->layer_combo->setCurrentIndex(panel->layer_combo->findData(second));
    panel->apply_layer_check->setChecked(true);
    w.tab.on_property_changed();

    for (const QString &id : { a, b, c, group })
        QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(id)), second);
    UnifiedHistoryManager &history = *w.f.context.unified_history_manager;
    // Hidden with their layer, and back on it after an ungroup.
    w.tick(1, false);
    QVERIFY(!w.shown(a) && !w.shown(group) && !w.shown(c));
    w.tick(1, true);
    w.select({ group });
    w.tab.ungroup_selection();
    QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(a)), second);
    // One entry: its undo gives every record its layer back.
    history.undo(); // the ungroup
    history.undo(); // the layer
    for (const QString &id : { a, b, c, group })
        QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(id)), QStringLiteral("default"));
}

// A group of marks of two layers goes on the default layer, and its members with it: hiding that
// layer hides the whole group. The undo gives each its own layer back.
void TestMarksLayersAgree::marks_of_two_layers_grouped_take_the_groups_layer()
{
    LayeredWindow w;
    const QString second = w.layer_id(1);
    w.layers.layer_list->setCurrentRow(0);
    const QString a = w.draw_sample({ 200, 200 });
    w.layers.layer_list->setCurrentRow(1);
    const QString b = w.draw_sample({ 400, 300 });
    w.select({ a, b });
    w.tab.group_selection();
    const QString group = annotation_record_id(*w.f.pm.annotations().back());
    for (const QString &id : { a, b, group })
        QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(id)), QStringLiteral("default"));
    w.tick(1, false);
    QVERIFY(w.shown(group));
    w.tick(0, false);
    QVERIFY(!w.shown(group));
    w.tick(0, true);

    w.f.context.unified_history_manager->undo();
    QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(a)), QStringLiteral("default"));
    QCOMPARE(project_layers::layer_of(*w.f.pm.document().find(b)), second);
    QVERIFY(w.shown(a) && !w.shown(b)); // b is back on the second layer, still hidden
}

void TestMarksLayersAgree::marks_of_a_hidden_layer_stay_hidden_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("ungroup a group of the hidden layer") << "ungroup";
    QTest::newRow("undo the delete of a mark of the hidden layer") << "undo delete";
    QTest::newRow("redo the add of a mark of the hidden layer") << "redo add";
}

void TestMarksLayersAgree::marks_of_a_hidden_layer_stay_hidden()
{
    QFETCH(QString, step);
    LayeredWindow w;
    UnifiedHistoryManager &history = *w.f.context.unified_history_manager;
    const QString a = w.draw_sample({ 200, 200 });
    const QString b = w.draw_sample({ 400, 300 });
    QStringList watched { a, b };
    if (step == QLatin1String("ungroup")) {
        w.select({ a, b });
        w.tab.group_selection();
        w.tick(1, false);
        w.select({ annotation_record_id(*w.f.pm.annotations().back()) });
        w.tab.ungroup_selection();
    } else if (step == QLatin1String("undo delete")) {
        // Deleted while shown, its layer hidden afterwards, then the delete undone.
        w.select({ a });
        w.f.window->annotator_tab_widget->event_handler->delete_selected_items();
        QVERIFY(!w.item(a));
        w.tick(1, false);
        history.undo();
    } else {
        history.undo(); // the add of b
        w.tick(1, false);
        history.redo();
    }
    for (const QString &id : watched) {
        QVERIFY2(w.item(id), qPrintable(id));
        QVERIFY2(!w.shown(id), qPrintable(step));
    }
    // The file keeps them hidden, as the canvas shows them.
    const Json file = w.saved();
    QCOMPARE(file["layers"][1]["visible"].get<bool>(), false);
}

void TestMarksLayersAgree::a_pasted_box_keeps_only_the_links_that_resolve_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("a linked sample deleted since the copy") << "deleted";
    QTest::newRow("into another project") << "other project";
}

void TestMarksLayersAgree::a_pasted_box_keeps_only_the_links_that_resolve()
{
    QFETCH(QString, where);
    LayeredWindow w;
    auto one = make_sample(QStringLiteral("1"), { 100, 100 });
    auto two = make_sample(QStringLiteral("2"), { 300, 100 });
    w.f.pm.add_annotation(one);
    w.f.pm.add_annotation(two);
    auto box = make_zpso({ one->id, two->id }, { 200, 300 });
    box->text = QStringLiteral("ZPSO: 1, 2");
    w.f.pm.add_annotation(box);
    w.select({ box->id });
    QVERIFY(w.f.context.clipboard_service->copy_selection());

    QStringList expected_links { two->id };
    QString expected_text = QStringLiteral("ZPSO: 2");
    if (where == QLatin1String("deleted")) {
        w.select({ one->id });
        w.f.window->annotator_tab_widget->event_handler->delete_selected_items();
    } else {
        w.f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
        QVERIFY(w.f.pm.new_blank_project());
        w.f.show_annotation_canvas();
        expected_links.clear();
        expected_text = QStringLiteral("ZPSO: ");
    }
    QVERIFY(w.f.context.clipboard_service->paste_selection(true));
    const auto pasted = std::static_pointer_cast<ZPSOModel>(w.f.pm.annotations().back());
    QCOMPARE(pasted->linked_probe_ids, expected_links);
    QCOMPARE(pasted->text, expected_text);
}

// A group of Calque 2 copied, then Calque 2 removed with its contents: the paste lands on the
// layer left active, its members with it, shown and saved under a layer the file lists.
void TestMarksLayersAgree::a_pasted_group_on_a_layer_gone_since_the_copy_is_shown()
{
    LayeredWindow w;
    const QString a = w.draw_sample({ 200, 200 });
    const QString b = w.draw_sample({ 400, 300 });
    w.select({ a, b });
    w.tab.group_selection();
    QVERIFY(w.f.context.clipboard_service->copy_selection());
    w.layers.layer_list->setCurrentRow(1);
    w.f.boxes.answer(QStringLiteral("Oui"));
    w.layers.remove_layer();
    QVERIFY(w.f.pm.annotations().empty());

    QVERIFY(w.f.context.clipboard_service->paste_selection(true));
    const auto group = std::static_pointer_cast<GroupModel>(w.f.pm.annotations().back());
    QCOMPARE(group->child_models.size(), std::size_t(2));
    for (const auto &member : group->child_models) {
        QCOMPARE(project_layers::layer_of(*member), QStringLiteral("default"));
        QVERIFY(w.shown(annotation_record_id(*member)));
    }
    const Json file = w.saved();
    QCOMPARE(LayeredWindow::named_layers(file["annotations"]), QSet<QString> { "default" });
}

// Many marks selected and deleted: one change of the document, one change of the selection,
// whatever their number; undo the same.
void TestMarksLayersAgree::deleting_many_marks_is_one_change_and_one_selection()
{
    struct Batches : DocumentListener
    {
        int count = 0;
        void document_changed(const DocumentChangeBatch &) override { ++count; }
    };
    LayeredWindow w;
    std::vector<std::shared_ptr<AnnotationRecord>> records;
    for (int i = 0; i < 400; ++i)
        records.push_back(make_sample(QString::number(i + 1), QPointF(10 + (i % 40) * 20, 10 + (i / 40) * 30)));
    {
        RecordDocument::Batch batch(w.f.pm.document());
        for (const auto &record : records)
            w.f.pm.add_annotation(record);
    }
    w.tab.select_all_items();
    QCOMPARE(w.f.context.scene->selectedItems().size(), qsizetype(400));
    Batches batches;
    w.f.pm.document().add_listener(&batches);
    QSignalSpy selection(w.f.context.scene, &QGraphicsScene::selectionChanged);
    w.f.boxes.answer(QStringLiteral("Oui"));
    w.f.window->annotator_tab_widget->event_handler->delete_selected_items();
    QVERIFY(w.f.pm.annotations().empty());
    QCOMPARE(w.shown_records(), 0);
    QCOMPARE(batches.count, 1);
    QCOMPARE(selection.count(), 1);

    batches.count = 0;
    w.f.context.unified_history_manager->undo();
    QCOMPARE(w.f.pm.annotations().size(), std::size_t(400));
    QCOMPARE(w.shown_records(), 400);
    QCOMPARE(batches.count, 1);
    w.f.pm.document().remove_listener(&batches);
}

QUORVIN_TEST_MAIN(TestMarksLayersAgree)
#include "test_marks_layers_agree.moc"
