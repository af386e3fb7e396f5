#include "annotator/amiante_results_dialog.h"
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_service.h"
#include "annotator/items/annotation_item_lookup.h"
#include "editor/tools/tool_manager.h"
#include "foundation/constants.h"
#include "foundation/unified_history_manager.h"
#include "panels/bulk_properties_panel.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "project/annotation_models.h"
#include "project/domain_logic.h"
#include "project/held_records.h"
#include "project/project_layers.h"
#include "project/record_links.h"
#include "shell/layer_manager_widget.h"
#include "support/annotation_records.h"
#include "support/canvas_input.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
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
    // Two samples drawn, grouped and the group copied; its id.
    QString copy_drawn_group()
    {
        const QString a = draw_sample({ 200, 200 });
        const QString b = draw_sample({ 400, 300 });
        select({ a, b });
        tab.group_selection();
        if (!f.context.clipboard_service->copy_selection())
            return {};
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

// A finished job, as its file opens: samples 1 to 8 with the laboratory's results (1 and 3
// positive, the others negative), an SV on 1 and 2, an SD on 3 and 4, a ZPSO box on 1 and 2.
void make_finished_job(LayeredWindow &w)
{
    QStringList ids;
    for (int n = 1; n <= 8; ++n) {
        auto sample = make_sample(QString::number(n), QPointF(80.0 * n, 120));
        const bool positive = n == 1 || n == 3;
        sample->result = positive ? QStringLiteral("Positif") : QStringLiteral("Négatif");
        sample->color_hex = positive ? record_links::POSITIVE_COLOR : record_links::NEGATIVE_COLOR;
        w.f.pm.add_annotation(sample);
        ids << sample->id;
    }
    const auto probe = [&](const QString &type, const QStringList &links, QPointF at) {
        auto mark = make_probe(type, at);
        mark->number = type.toUpper() + QStringLiteral(": ") + QStringLiteral("%1, %2").arg(links[0], links[1]);
        mark->linked_probe_ids = { ids[links[0].toInt() - 1], ids[links[1].toInt() - 1] };
        w.f.pm.add_annotation(mark);
    };
    probe(QStringLiteral("sv"), { "1", "2" }, { 120, 300 });
    probe(QStringLiteral("sd"), { "3", "4" }, { 280, 300 });
    auto box = make_zpso({ ids[0], ids[1] }, { 160, 420 });
    box->text = QStringLiteral("ZPSO: 1, 2");
    w.f.pm.add_annotation(box);
}

// The marks as the report reads them, in natural order: "number result" for a sample ("P", "N"
// or "-"), "label colour" for a box and "label colour result" for a probe.
QStringList job_summary(const ProjectManager &pm)
{
    QStringList lines;
    for_each_held_record(pm.annotations(), [&lines](const std::shared_ptr<AnnotationRecord> &record) {
        if (record->kind() == AnnotationKind::Zpso) {
            const auto &box = static_cast<const ZPSOModel &>(*record);
            lines << box.text + QLatin1Char(' ') + box.color_hex;
        } else if (record->kind() == AnnotationKind::Annotation) {
            const auto &mark = static_cast<const AnnotationModel &>(*record);
            const QString result = mark.result == QLatin1String("Positif") ? QStringLiteral("P")
                : mark.result == QStringLiteral("Négatif")                 ? QStringLiteral("N")
                                                                           : QStringLiteral("-");
            lines << (mark.probe_type == QLatin1String("prelevement")
                    ? mark.number + QLatin1Char(' ') + result
                    : mark.number + QLatin1Char(' ') + mark.color_hex + QLatin1Char(' ') + result);
        }
    });
    std::stable_sort(lines.begin(), lines.end(), natural_less);
    return lines;
}

// The records as a save writes them, in list order.
Json job_state(const ProjectManager &pm)
{
    Json state = Json::array();
    for (const auto &record : pm.annotations())
        state.push_back(record->to_tagged_json());
    return state;
}

// Every link names a held record, every made label names exactly the numbers linked, every
// holder's colour (and a probe's result) is what its linked results give, every sample's colour
// is its result's, and every top-level record is shown by an item showing it.
void check_marks_agree(const LayeredWindow &w, const QString &when)
{
    const RecordDocument &document = w.f.pm.document();
    for_each_held_record(w.f.pm.annotations(), [&](const std::shared_ptr<AnnotationRecord> &record) {
        const QString id = annotation_record_id(*record);
        const Json links = record->get_field("linked_probe_ids");
        QStringList numbers;
        for (const Json &link : links.is_array() ? links : Json::array()) {
            const auto linked = document.find(QString::fromStdString(link.get<std::string>()));
            QVERIFY2(linked, qPrintable(when + QStringLiteral(": %1 links to a record gone").arg(id)));
            if (linked->kind() == AnnotationKind::Annotation)
                numbers << static_cast<const AnnotationModel &>(*linked).number;
        }
        if (const std::optional<QString> made = record_links::made_label(*record, numbers)) {
            const Json label = record->get_field(record_links::label_field(*record));
            QVERIFY2(label == Json(made->toStdString()),
                qPrintable(when
                    + QStringLiteral(": « %1 » for the links « %2 »")
                          .arg(QString::fromStdString(label.get<std::string>()), *made)));
        }
        QVERIFY2(record_links::look_changes(*record, document).empty(),
            qPrintable(when
                + QStringLiteral(": %1 is drawn otherwise than its linked results give")
                      .arg(QString::fromStdString(record->to_json().dump()))));
        if (record->kind() == AnnotationKind::Annotation && !record_links::derives_look(*record)) {
            const auto &mark = static_cast<const AnnotationModel &>(*record);
            if (mark.result == QLatin1String("Positif"))
                QCOMPARE(mark.color_hex, QString::fromLatin1(record_links::POSITIVE_COLOR));
            else if (mark.result == QStringLiteral("Négatif"))
                QCOMPARE(mark.color_hex, QString::fromLatin1(record_links::NEGATIVE_COLOR));
        }
    });
    for (const auto &record : w.f.pm.annotations()) {
        QGraphicsItem *item = w.item(annotation_record_id(*record));
        QVERIFY2(
            item && record_of_item(item) == record, qPrintable(when + QStringLiteral(": a record without its item")));
    }
    QCOMPARE(w.shown_records(), int(w.f.pm.annotations().size()));
}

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
    void links_labels_and_colours_follow_every_edit_data();
    void links_labels_and_colours_follow_every_edit();
    void a_pasted_group_shares_the_target_layer();
    void a_file_past_the_item_limit_opens_coherent();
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
    QVERIFY(!w.copy_drawn_group().isEmpty());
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

void TestMarksLayersAgree::links_labels_and_colours_follow_every_edit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");
    const QStringList job { "1 P", "2 N", "3 P", "4 N", "5 N", "6 N", "7 N", "8 N" };
    const QStringList holders { "SV: 1, 2 #FF0000 P", "SD: 3, 4 #FF0000 P", "ZPSO: 1, 2 #FF0000" };
    // Into a new project: numbered as copied, each with its result; the marks link the copies.
    QTest::newRow("paste into another project") << "other project" << job + holders;
    // Beside the originals: numbered after them in the same order; the marks link the originals.
    QTest::newRow("paste into the same project")
        << "same project"
        << job + holders + QStringList { "9 P", "10 N", "11 P", "12 N", "13 N", "14 N", "15 N", "16 N" } + holders;
    QTest::newRow("renumber a linked sample")
        << "renumber"
        << QStringList { "10 P", "2 N", "3 P", "4 N", "5 N", "6 N", "7 N", "8 N", "SV: 2, 10 #FF0000 P",
               "SD: 3, 4 #FF0000 P", "ZPSO: 2, 10 #FF0000" };
    QTest::newRow("results entered") << "results"
                                     << QStringList { "1 N", "2 N", "3 P", "4 N", "5 N", "6 N", "7 N", "8 N",
                                            "SV: 1, 2 #22c55e N", "SD: 3, 4 #FF0000 P", "ZPSO: 1, 2 #22c55e" };
}

// The inspector's own keys and panels on a finished job; after the edit, its undo and its redo,
// and in the file saved and opened again, every mark names what it links and shows its results.
void TestMarksLayersAgree::links_labels_and_colours_follow_every_edit()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    std::stable_sort(expected.begin(), expected.end(), natural_less);
    LayeredWindow w;
    QVERIFY(w.f.show_active(1));
    make_finished_job(w);
    check_marks_agree(w, QStringLiteral("the job"));
    QWidget *canvas = w.f.window->canvas_view;
    const auto key = [canvas](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        canvas->setFocus();
        QTest::keyClick(canvas, k, modifiers);
        QCoreApplication::processEvents();
    };
    QStringList originals;
    for (const auto &record : w.f.pm.annotations())
        originals << annotation_record_id(*record);

    if (edit == QLatin1String("other project") || edit == QLatin1String("same project")) {
        key(Qt::Key_A);
        QCOMPARE(w.f.context.scene->selectedItems().size(), qsizetype(11));
        key(Qt::Key_C);
        if (edit == QLatin1String("other project")) {
            w.f.boxes.answer(QStringLiteral("Quitter sans sauvegarder"));
            QVERIFY(w.f.pm.new_blank_project());
            QVERIFY(w.f.show_active(1));
        }
    }
    const Json before = job_state(w.f.pm);
    if (edit == QLatin1String("other project") || edit == QLatin1String("same project")) {
        key(Qt::Key_V);
    } else if (edit == QLatin1String("renumber")) {
        w.select({ originals[0] });
        QCoreApplication::processEvents();
        QLineEdit *number = w.f.window->properties_manager->probe_panel->number_edit;
        QTRY_COMPARE(number->text(), QStringLiteral("1"));
        number->setFocus();
        number->setText(QStringLiteral("10"));
        QTest::keyClick(number, Qt::Key_Return);
    } else {
        // Sample 1 comes back negative; the probes' boxes follow their samples and take no tick.
        QStringList followers;
        w.f.boxes.dialog_result = QDialog::Accepted;
        w.f.boxes.on_dialog = [&followers](QDialog &dialog) {
            const QList<QCheckBox *> &boxes = dynamic_cast<AmianteResultsDialog &>(dialog).check_boxes();
            const auto note_followers = [&] {
                for (QCheckBox *box : boxes) {
                    if (!box->isEnabled())
                        followers << box->text() + (box->isChecked() ? QStringLiteral(" ticked") : QString());
                }
            };
            note_followers();
            for (QCheckBox *box : boxes) {
                if (box->text() == QLatin1String("1"))
                    box->setChecked(false);
            }
            followers << QStringLiteral("|");
            note_followers();
        };
        for (QAction *action : w.f.window->menuBar()->actions()) {
            if (action->text() == QStringLiteral("Saisir les Résultats Amiante..."))
                action->trigger();
        }
        w.f.boxes.on_dialog = {};
        QCOMPARE(followers, (QStringList { "SD: 3, 4 ticked", "SV: 1, 2 ticked", "|", "SD: 3, 4 ticked", "SV: 1, 2" }));
    }
    QCoreApplication::processEvents();
    QCOMPARE(job_summary(w.f.pm), expected);
    check_marks_agree(w, edit);
    if (edit == QLatin1String("same project")) {
        // The pasted marks keep linking the originals.
        for (const auto &record : w.f.pm.annotations()) {
            const Json links = record->get_field("linked_probe_ids");
            for (const Json &link : links.is_array() ? links : Json::array())
                QVERIFY(originals.contains(QString::fromStdString(link.get<std::string>())));
        }
    }
    const Json after = job_state(w.f.pm);
    QVERIFY(after != before);

    key(Qt::Key_Z);
    QVERIFY(job_state(w.f.pm) == before);
    check_marks_agree(w, edit + QStringLiteral(", undone"));
    key(Qt::Key_Y);
    QVERIFY(job_state(w.f.pm) == after);
    check_marks_agree(w, edit + QStringLiteral(", redone"));

    // The file holds the marks as they were shown, and opens as it was saved.
    const Json file = w.saved();
    QCOMPARE(file["annotations"], after);
    QVERIFY(w.f.pm.validate_and_open_project(w.dir.filePath(QStringLiteral("projet.qvproj"))));
    QCOMPARE(job_summary(w.f.pm), expected);
    QVERIFY(job_state(w.f.pm) == after);
    check_marks_agree(w, edit + QStringLiteral(", reopened"));
}

// A group copied on Calque 2 and pasted with Calque 3 active: the group and its members are on
// Calque 3, so hiding Calque 2 leaves the paste shown and removing Calque 3 takes it whole.
void TestMarksLayersAgree::a_pasted_group_shares_the_target_layer()
{
    LayeredWindow w;
    const QString original = w.copy_drawn_group();
    QVERIFY(!original.isEmpty());
    w.layers.add_layer(); // "Calque 3", made active
    const QString calque_3 = w.layer_id(2);
    QVERIFY(w.f.context.clipboard_service->paste_selection(true));
    const auto group = std::static_pointer_cast<GroupModel>(w.f.pm.annotations().back());
    QCOMPARE(group->layer_id, calque_3);
    for (const auto &member : group->child_models)
        QCOMPARE(project_layers::layer_of(*member), calque_3);

    w.tick(1, false); // Calque 2 hidden: the original goes, the paste stays whole
    QVERIFY(!w.shown(original));
    QVERIFY(w.shown(group->id));
    for (const auto &member : group->child_models)
        QVERIFY(w.shown(annotation_record_id(*member)));
    w.tick(1, true);

    w.layers.layer_list->setCurrentRow(2);
    w.f.boxes.answer(QStringLiteral("Oui"));
    w.layers.remove_layer();
    QCOMPARE(w.f.pm.annotations().size(), std::size_t(1));
    QCOMPARE(annotation_record_id(*w.f.pm.annotations().front()), original);
    const Json file = w.saved();
    QCOMPARE(LayeredWindow::named_layers(file["annotations"]), QSet<QString> { w.layer_id(1) });
}

// A file holding more marks than the add limit opens whole: every mark is drawn, nothing is told,
// and a save writes back every record as it was read. Only a new mark is refused there, with the
// limit's own message; deleting everything leaves a file with nothing.
void TestMarksLayersAgree::a_file_past_the_item_limit_opens_coherent()
{
    LayeredWindow w;
    AnnotationList records;
    for (int i = 0; i < MAX_SCENE_ITEMS + 2; ++i)
        records.push_back(make_sample(QString::number(i + 1), QPointF(10 + (i % 100) * 9, 10 + (i / 100) * 9)));
    // A group last, so that the records past the limit also hold members.
    auto group = GroupModel::from_members(
        { make_text(QStringLiteral("t1"), QPointF(40, 600)), make_text(QStringLiteral("t2"), QPointF(80, 600)) });
    records.push_back(group);
    const int held = int(records.size());
    w.f.pm.set_annotations(records);
    const QString path = w.dir.filePath(QStringLiteral("chantier.qvproj"));
    QVERIFY(w.f.pm.perform_save(path));
    const Json written = w.saved()["annotations"];
    QCOMPARE(int(written.size()), held);

    QVERIFY(w.f.pm.validate_and_open_project(path));
    QCOMPARE(int(w.f.pm.annotations().size()), held);
    QCOMPARE(w.shown_records(), held);
    for (const auto &member : group->child_models)
        QVERIFY(w.shown(annotation_record_id(*member)));
    QString told;
    for (const MessageBoxRequest &request : w.f.boxes.requests())
        told += request.title + QLatin1Char('\n') + request.text + QLatin1Char('\n') + request.informative_text;
    QVERIFY2(told.isEmpty(), qPrintable(told));
    QVERIFY(w.saved()["annotations"].dump() == written.dump());

    // A mark drawn with its tool is refused whole and told, the file left as it was.
    w.draw_sample({ 300, 700 });
    QCOMPARE(int(w.f.pm.annotations().size()), held);
    QCOMPARE(w.shown_records(), held);
    QCOMPARE(w.f.boxes.requests().size(), 1);
    QCOMPARE(w.f.boxes.requests().front().title, QStringLiteral("Limite d'items atteinte"));
    QVERIFY(w.f.boxes.requests().front().text.contains(
        QStringLiteral("Limite d'items atteinte (%1)").arg(MAX_SCENE_ITEMS)));
    QVERIFY(w.saved()["annotations"].dump() == written.dump());

    QVERIFY(w.f.show_active(1));
    w.f.window->canvas_view->setFocus();
    QTest::keyClick(w.f.window->canvas_view, Qt::Key_A, Qt::ControlModifier);
    w.f.boxes.answer(QStringLiteral("Oui"));
    QTest::keyClick(w.f.window->canvas_view, Qt::Key_Delete);
    QVERIFY(w.f.pm.annotations().empty());
    QCOMPARE(w.shown_records(), 0);
    QVERIFY(w.saved()["annotations"].empty());
}

QUORVIN_TEST_MAIN(TestMarksLayersAgree)
#include "test_marks_layers_agree.moc"
