/*
 * Drives the clipboard service through a real main window and checks what copying and pasting do
 * to project records, scene items, undo entries, toasts and message boxes. Most tests build a
 * ClipBench, place and select items, copy, then paste and look at the records added since a
 * remembered count. The clipboard is an in-memory string, so a test can also read the copied JSON
 * or plant text of its own. Annotations and plan objects travel under separate JSON keys and have
 * separate copy and paste calls. Two tests call the clipboard_records functions directly, without
 * a window.
 */
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_records.h"
#include "annotator/clipboard_service.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/paste_flash.h"
#include "foundation/constants.h"
#include "foundation/count_text.h"
#include "foundation/desktop_services.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/items/plan_item_factory.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/annotation_models.h"
#include "project/layer_service.h"
#include "project/plan_models.h"
#include "shell/layer_manager_widget.h"
#include "support/annotation_records.h"
#include "support/annotator_bench.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsColorizeEffect>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMap>
#include <QTest>

namespace {

// Holds the clipboard in a base class because bases are built in declaration order, ahead of a
// derived class's own members. They are destroyed in reverse, so the clipboard is also still in
// place while the window is torn down.
struct WithMemoryClipboard
{
    ScopedMemoryClipboard memory;
};

// The annotator bench with a clipboard of its own, in place (first base) before the window is built.
struct ClipBench : WithMemoryClipboard, AnnotatorBench
{
    // Bound after both bases are complete, so the window's context already exists when it is read
    // here.
    ClipboardService &service = *f.context.clipboard_service;

    // Returns a reference, so a test can read what a copy wrote and can also assign text that
    // never went through the service.
    QString &clipboard() { return memory.clipboard.stored; }
};

// Returns the array by value: the parsed document is a temporary that is gone once the function
// returns. Text that is not JSON makes the parse throw, so this is for text the service wrote.
Json clipboard_array(const QString &text)
{
    return Json::parse(text.toStdString())[clipboard_records::ANNOTATION_KEY];
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per row with a fresh bench.
class TestClipboardService : public QObject
{
    Q_OBJECT

private slots:
    // QtTest recognises this slot by its name and calls it after each test function, and after
    // each row of a data-driven one.
    void cleanup();

    void foreign_clipboard_text_pastes_nothing_data();
    void foreign_clipboard_text_pastes_nothing();
    void copy_leaves_out_labels_of_samples();
    void copy_and_paste_toasts_data();
    void copy_and_paste_toasts();
    void pastes_with_offset_and_in_place();
    void pasted_samples_get_consecutive_numbers();
    void pasted_records_keep_their_own_style();
    void zpso_stays_zpso_with_links();
    void lead_letter_of_any_colour_comes_back();
    void untagged_maps_infer_their_kind_data();
    void untagged_maps_infer_their_kind();
    void group_members_get_new_ids_and_move();
    void hidden_layer_question();
    void bad_records_and_numbering_limit_warn_data();
    void bad_records_and_numbering_limit_warn();
    void paste_refused_at_item_limit_is_silent();
    void flash_gives_the_shadow_back();
    void plan_records_shift_by_kind();
    void plan_paste_makes_one_entry_per_object();
};

// The toast manager is a singleton that outlives the bench. Toasts left over from one row would
// break the isEmpty() checks of the next, and a changed time scale would carry over in the same
// way.
void TestClipboardService::cleanup()
{
    qDeleteAll(ToastManager::get_instance().toasts());
    ToastManager::get_instance().set_time_scale(1.0);
}

// Texts that hold nothing to paste as annotations. They range from broken JSON to well-formed JSON
// that fails one condition: the right key, at the top level, holding an array with at least one
// map of a recognisable kind.
void TestClipboardService::foreign_clipboard_text_pastes_nothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("other key") << QStringLiteral(R"({"other": 1})");
    QTest::newRow("not JSON") << QStringLiteral("prélèvement 1");
    QTest::newRow("empty array") << QStringLiteral(R"({"app_clipboard_v1": []})");
    // Plan objects sit under their own key, so the annotation paste must not pick them up.
    QTest::newRow("plan form") << QStringLiteral(R"({"app_clipboard_plan_v1": [{"type": "wall"}]})");
    QTest::newRow("array at top") << QStringLiteral(R"([{"app_clipboard_v1": []}])");
    // The map itself would be recognised by its probe_type, but it is not inside an array.
    QTest::newRow("key not an array") << QStringLiteral(R"({"app_clipboard_v1": {"probe_type": "sv"}})");
    // The array is fine and its elements are not: a map with no telling key, a number and a
    // string.
    QTest::newRow("maps of no kind") << QStringLiteral(R"({"app_clipboard_v1": [{"x": 1}, 3, "a"]})");
    QTest::newRow("empty") << QString();
    // The 200 opening and 200 closing brackets balance, so the text is well-formed JSON with
    // extreme nesting. Pasting it must end in a plain false.
    QTest::newRow("too deep") << QStringLiteral(R"({"app_clipboard_v1": )") + QString(200, QLatin1Char('['))
            + QString(200, QLatin1Char(']')) + QLatin1Char('}');
}

// Refusal has to be silent here: no record, no undo entry, no toast and no box, in both paste
// modes. Records of a known kind that cannot be built are treated differently and do warn, see
// bad_records_and_numbering_limit_warn.
void TestClipboardService::foreign_clipboard_text_pastes_nothing()
{
    QFETCH(QString, text);
    ClipBench b;
    b.clipboard() = text;
    QVERIFY(!b.service.paste_selection());
    QVERIFY(!b.service.paste_selection(true));
    QVERIFY(b.f.pm.annotations().empty());
    QCOMPARE(b.undo_count(), 0);
    QVERIFY(ToastManager::get_instance().toasts().isEmpty());
    QVERIFY(b.f.boxes.requests().isEmpty());
}

void TestClipboardService::copy_leaves_out_labels_of_samples()
{
    ClipBench b;
    QVERIFY(!b.service.copy_selection()); // nothing selected
    // A copy with no selection must not write to the clipboard, so that a previous copy would
    // survive it.
    QVERIFY(b.clipboard().isEmpty());

    auto sample = make_sample(QStringLiteral("1"), { 100, 100 });
    QGraphicsItem *sample_item = b.place(sample);
    // The test items are 20-unit squares: this text lies 5 units right of the sample's box.
    auto label = make_text(QStringLiteral("P1"), { 125, 100 });
    QGraphicsItem *label_item = b.place(label);
    auto far_text = make_text(QStringLiteral("près de l'entrée"), { 400, 400 });
    QGraphicsItem *far_item = b.place(far_text);

    // Three items are selected and two are expected in the JSON: the text next to the sample is
    // left out, while the one at (400, 400) is kept.
    b.select({ label_item, sample_item, far_item });
    QVERIFY(b.service.copy_selection());
    Json copied = clipboard_array(b.clipboard());
    QCOMPARE(int(copied.size()), 2);
    QCOMPARE(copied[0]["id"].get<std::string>(), sample->id.toStdString());
    QCOMPARE(copied[1]["id"].get<std::string>(), far_text->id.toStdString());
    // Accents travel as \u escapes: the text is plain ASCII and reads back the same.
    QVERIFY(std::all_of(b.clipboard().cbegin(), b.clipboard().cend(), [](QChar c) { return c.unicode() < 128; }));
    QCOMPARE(QString::fromStdString(copied[1]["text"].get<std::string>()), far_text->text);

    // Selected without its sample, the same label is copied. Leaving it out therefore depends on
    // the sample being in the selection too, not on the label itself.
    b.select({ label_item });
    QVERIFY(b.service.copy_selection());
    copied = clipboard_array(b.clipboard());
    QCOMPARE(int(copied.size()), 1);
    QCOMPARE(copied[0]["id"].get<std::string>(), label->id.toStdString());
    QCOMPARE(copied[0]["type"].get<std::string>(), std::string("text"));
}

// Both words of the message take the plural, noun and participle, so each row spells out the whole
// text.
void TestClipboardService::copy_and_paste_toasts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("pasted");
    QTest::newRow("one") << 1 << QStringLiteral("1 élément copié") << QStringLiteral("1 élément collé");
    QTest::newRow("four") << 4 << QStringLiteral("4 éléments copiés") << QStringLiteral("4 éléments collés");
}

void TestClipboardService::copy_and_paste_toasts()
{
    QFETCH(int, count);
    QFETCH(QString, copied);
    QFETCH(QString, pasted);
    ClipBench b;
    QList<QGraphicsItem *> chosen;
    for (int i = 0; i < count; ++i)
        chosen << b.place(make_text(QStringLiteral("t%1").arg(i), { 100.0 * i, 0 }));
    b.select(chosen);
    QVERIFY(b.service.copy_selection());
    QCOMPARE(b.last_toast(), copied);
    QCOMPARE(b.last_toast_type(), QStringLiteral("success"));
    QVERIFY(b.service.paste_selection());
    QCOMPARE(b.last_toast(), pasted);
    // Checks the shared wording helper on the same counts: {count} becomes the number, and {s}
    // disappears for 1 but gives an s for 4.
    QCOMPARE(counted_text(QStringLiteral("{count} objet{s} mis au premier plan"), count),
        count == 1 ? QStringLiteral("1 objet mis au premier plan") : QStringLiteral("4 objets mis au premier plan"));
}

// Covers both modes of paste_selection: the default shifts the copy by 20 units on each axis, and
// passing true keeps the copied position. Either way the copy gets a new id.
void TestClipboardService::pastes_with_offset_and_in_place()
{
    ClipBench b;
    auto sample = make_sample(QStringLiteral("1"), { 100, 50 });
    b.select({ b.place(sample) });
    QVERIFY(b.service.copy_selection());

    // Each paste offsets from the copy, not from the paste before: both land on each other.
    for (int paste = 0; paste < 2; ++paste) {
        // Records are appended, so the size taken before a paste lets added_since() pick out just
        // what that paste created.
        const std::size_t before = b.f.pm.annotations().size();
        QVERIFY(b.service.paste_selection());
        const AnnotationList added = b.added_since(before);
        QCOMPARE(int(added.size()), 1);
        const auto &copy = as<AnnotationModel>(added[0]);
        // 100 + 20 and 50 + 20. The second round expects the same point; an offset that built up
        // would give (140, 90).
        QCOMPARE(copy.start_pos, QPointF(120, 70));
        QCOMPARE(copy.end_pos, sample->end_pos + QPointF(20, 20));
        // The end point is stored twice, in end_pos and as the first of end_positions, so a shift
        // has to reach both or the two would disagree.
        QCOMPARE(copy.end_positions.front(), sample->end_positions.front() + QPointF(20, 20));
        QVERIFY(copy.id != sample->id);
        // Placing the sample made no undo entry, so the count equals the number of pastes so far.
        QCOMPARE(b.undo_count(), paste + 1);
        // After a paste the selection is on the new item, not on the one that was copied.
        QCOMPARE(record_id_of_item(b.scene.selectedItems().value(0)), copy.id);
    }

    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection(true));
    const auto &in_place = as<AnnotationModel>(b.added_since(before)[0]);
    QCOMPARE(in_place.start_pos, sample->start_pos);
    QCOMPARE(in_place.end_pos, sample->end_pos);
    QVERIFY(in_place.id != sample->id);
    QCOMPARE(in_place.layer_id, QStringLiteral("default"));

    // One paste is one entry: undo takes it back whole.
    b.f.context.unified_history_service_annotator->undo();
    QCOMPARE(b.f.pm.annotations().size(), before);
    QVERIFY(!find_annotation_item(&b.scene, in_place.id));
}

// Pasted samples continue after the highest number in the project, and each probe type counts in
// its own series: samples 1 to 3 give 4 to 6, while SV2 gives SV3.
void TestClipboardService::pasted_samples_get_consecutive_numbers()
{
    ClipBench b;
    QList<QGraphicsItem *> chosen;
    // Listed out of the order of their numbers, as after a renumbering.
    for (int n : { 3, 1, 2 })
        chosen << b.place(make_sample(QString::number(n), { 100.0 * n, 0 }));
    auto probe = make_sample(QStringLiteral("SV2"), { 0, 300 });
    probe->probe_type = QStringLiteral("sv");
    chosen << b.place(probe);
    b.select(chosen);
    QVERIFY(b.service.copy_selection());

    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection());
    // The scene does not keep the order of selection: the numbers follow each other in the order
    // of the numbers copied, whichever sample comes first, so that the copy of 1 is 4.
    QStringList numbers;
    // The x position tells which original a copy came from. The copy of 1 lies at 120, so (120 -
    // 20) / 100 + 3 = 4; the copy of 3 lies at 320 and gives 6. The SV probe is outside this
    // layout and is checked by the list below.
    for (const auto &record : b.added_since(before)) {
        const auto &copy = as<AnnotationModel>(record);
        numbers << copy.number;
        if (copy.probe_type == QLatin1String("prelevement"))
            QCOMPARE(copy.number, QString::number(int(copy.start_pos.x() - 20) / 100 + 3));
    }
    // Sorted because the order of the added records is not fixed. Comparing as strings works since
    // the numbers have one digit and digits come before letters.
    numbers.sort();
    QCOMPARE(numbers, QStringList({ "4", "5", "6", "SV3" }));
}

void TestClipboardService::pasted_records_keep_their_own_style()
{
    ClipBench b;
    // The tab's last used style is set to values unlike the sample's, so a paste that styled its
    // copies like newly drawn probes would show up in the two comparisons at the end.
    b.f.window->annotator_tab_widget->last_used_probe_style["color_hex"] = "#FF00FF";
    b.f.window->annotator_tab_widget->last_used_probe_style["box_size"] = 55;
    auto sample = make_sample(QStringLiteral("1"));
    b.select({ b.place(sample) });
    QVERIFY(b.service.copy_selection());
    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection());
    const auto &copy = as<AnnotationModel>(b.added_since(before)[0]);
    QCOMPARE(copy.color_hex, sample->color_hex);
    QCOMPARE(copy.box_size, sample->box_size);
}

// The linked samples are placed but not selected, so the zpso is copied alone. Its links must
// still name the original samples, and its kind must survive the trip through JSON.
void TestClipboardService::zpso_stays_zpso_with_links()
{
    ClipBench b;
    auto s1 = make_sample(QStringLiteral("1"), { 0, 0 });
    auto s2 = make_sample(QStringLiteral("2"), { 100, 0 });
    b.place(s1);
    b.place(s2);
    auto zpso = make_zpso({ s1->id, s2->id }, { 200, 200 });
    b.select({ b.place(zpso) });
    QVERIFY(b.service.copy_selection());
    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection());
    const AnnotationList added = b.added_since(before);
    QCOMPARE(int(added.size()), 1);
    QCOMPARE(added[0]->kind(), AnnotationKind::Zpso);
    const auto &copy = as<ZPSOModel>(added[0]);
    QCOMPARE(copy.linked_probe_ids, QStringList({ s1->id, s2->id }));
    QCOMPARE(copy.start_pos, QPointF(220, 220));
    // The location is held in both position and start_pos; shifting one of them alone would split
    // them.
    QCOMPARE(copy.position, copy.start_pos);
}

// For maps without a type tag, colour decides between the two: text in #096A09 counts as a plomb,
// any other colour as plain text. The blue plomb and the green text both contradict that rule, so
// they come back right only if the copied tag is used.
void TestClipboardService::lead_letter_of_any_colour_comes_back()
{
    ClipBench b;
    auto green = make_plomb(QStringLiteral("A"), { 0, 0 });
    auto blue = make_plomb(QStringLiteral("B"), { 100, 0 });
    blue->color_hex = QStringLiteral("#0000FF");
    auto text = make_text(QStringLiteral("note"), { 200, 0 });
    text->color_hex = QStringLiteral("#096A09");
    b.select({ b.place(green), b.place(blue), b.place(text) });
    QVERIFY(b.service.copy_selection());
    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection(true));
    // Keyed by text because the order of the pasted records is not fixed. The size check shows
    // that no record was lost or merged with another.
    QMap<QString, AnnotationKind> kinds;
    for (const auto &record : b.added_since(before))
        kinds.insert(QString::fromStdString(record->get_field("text").get<std::string>()), record->kind());
    QCOMPARE(kinds.size(), 3);
    QCOMPARE(kinds.value(QStringLiteral("A")), AnnotationKind::Plomb);
    QCOMPARE(kinds.value(QStringLiteral("B")), AnnotationKind::Plomb);
    QCOMPARE(kinds.value(QStringLiteral("note")), AnnotationKind::Text);
}

// Several rows carry keys of more than one kind, which pins the order in which the keys are tried:
// a wrong order would still recognise the map, but as something else. An empty tag stands for a
// map of no known kind.
void TestClipboardService::untagged_maps_infer_their_kind_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("tag");
    // probe_type wins over linked_probe_ids, which alone would mean zpso.
    QTest::newRow("probe_type") << R"({"probe_type": "sv", "linked_probe_ids": []})"
                                << "annotation";
    QTest::newRow("plomb type") << R"({"type": "plomb"})"
                                << "plomb";
    // linked_probe_ids wins over font_family, and an empty list is enough: the key's presence
    // decides.
    QTest::newRow("zpso links") << R"({"linked_probe_ids": [], "font_family": "Arial"})"
                                << "zpso";
    QTest::newRow("green text") << R"({"font_family": "Arial", "color_hex": "#096A09"})"
                                << "plomb";
    QTest::newRow("other text") << R"({"font_family": "Arial", "color_hex": "#0000FF"})"
                                << "text";
    QTest::newRow("logo") << R"({"image_b64": ""})"
                          << "logo";
    QTest::newRow("group") << R"({"child_models": []})"
                           << "group";
    // A highlight may also have a name, so shape_mode has to be tried before name, which alone
    // means zone.
    QTest::newRow("highlight") << R"({"shape_mode": "polygon", "name": "x"})"
                               << "highlight";
    QTest::newRow("shape") << R"({"shape_type": "cercle"})"
                           << "shape";
    QTest::newRow("zone") << R"({"name": "Salon"})"
                          << "zone";
    // The wall tag belongs to plan objects. It is skipped instead of ending the search, and the
    // name key then decides.
    QTest::newRow("foreign type ignored") << R"({"type": "wall", "name": "Salon"})"
                                          << "zone";
    QTest::newRow("nothing") << R"({"position": [1, 2]})"
                             << "";
}

void TestClipboardService::untagged_maps_infer_their_kind()
{
    QFETCH(QString, map);
    QFETCH(QString, tag);
    // The function returns no value for an unknown map; value_or turns that into the empty tag of
    // the last row.
    const std::optional<std::string> found = clipboard_records::annotation_tag_for_map(Json::parse(map.toStdString()));
    QCOMPARE(QString::fromStdString(found.value_or("")), tag);
}

// Uses a group inside a group, so that new ids, the shift and the numbering are seen to reach
// members two levels down.
void TestClipboardService::group_members_get_new_ids_and_move()
{
    ClipBench b;
    auto inner_sample = make_sample(QStringLiteral("1"), { 10, 10 });
    auto inner = GroupModel::from_members({ inner_sample });
    auto text = make_text(QStringLiteral("t"), { 50, 60 });
    auto group = GroupModel::from_members({ inner, text });
    b.select({ b.place(group) });
    QVERIFY(b.service.copy_selection());
    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(b.service.paste_selection());
    const AnnotationList added = b.added_since(before);
    // The members travel inside the group's record: one record is added, not one for each member.
    QCOMPARE(int(added.size()), 1);
    const auto &copy = as<GroupModel>(added[0]);
    QVERIFY(copy.id != group->id);
    QCOMPARE(int(copy.child_models.size()), 2);
    const auto &inner_copy = as<GroupModel>(copy.child_models[0]);
    const auto &sample_copy = as<AnnotationModel>(inner_copy.child_models[0]);
    const auto &text_copy = as<TextModel>(copy.child_models[1]);
    QVERIFY(inner_copy.id != inner->id);
    QVERIFY(sample_copy.id != inner_sample->id);
    QVERIFY(text_copy.id != text->id);
    // (10, 10) becomes (30, 30) although the sample is two groups deep. The offset counts once,
    // not once per level, which would give (50, 50).
    QCOMPARE(sample_copy.start_pos, QPointF(30, 30));
    QCOMPARE(text_copy.position, QPointF(70, 80));
    // Members are numbered like any pasted sample: the original keeps "1", no number is held twice.
    QCOMPARE(sample_copy.number, QStringLiteral("2"));
}

// Pasting onto a hidden active layer asks first. "Non" cancels the paste and leaves the layer
// hidden; "Oui" shows the layer and then pastes onto it.
void TestClipboardService::hidden_layer_question()
{
    ClipBench b;
    b.f.pm.document().insert_layer(LayerRecord { QStringLiteral("calque-2"), QStringLiteral("Murs"), false });
    // The layer panel's current row is the active layer.
    LayerManagerWidget &layers = *b.f.window->annotator_layer_manager;
    // The layer was inserted directly into the document, so the panel's list is refilled before
    // the row is searched by its id.
    layers.populate_layers();
    for (int row = 0; row < layers.layer_list->count(); ++row) {
        if (layers.layer_list->item(row)->data(Qt::UserRole).toString() == QStringLiteral("calque-2"))
            layers.layer_list->setCurrentRow(row);
    }
    QCOMPARE(b.f.window->tool_active_layer_id(), QStringLiteral("calque-2"));
    b.select({ b.place(make_sample(QStringLiteral("1"))) });
    QVERIFY(b.service.copy_selection());
    const std::size_t before = b.f.pm.annotations().size();

    // The answer has to be set before the paste, because the question is asked and answered inside
    // that call.
    b.f.boxes.answer(QStringLiteral("Non"));
    QVERIFY(!b.service.paste_selection());
    QCOMPARE(b.f.boxes.requests().size(), 1);
    QCOMPARE(b.f.boxes.requests().last().title, QStringLiteral("Calque masqué"));
    QCOMPARE(b.f.boxes.requests().last().text,
        QStringLiteral("Le calque actif « Murs » est masqué. Le rendre visible pour y coller les objets\u00a0?"));
    QCOMPARE(b.f.pm.annotations().size(), before);
    QVERIFY(!b.f.context.layer_service->find_layer_by_id(QStringLiteral("calque-2"))->visible);

    b.f.boxes.answer(QStringLiteral("Oui"));
    QVERIFY(b.service.paste_selection());
    QVERIFY(b.f.context.layer_service->find_layer_by_id(QStringLiteral("calque-2"))->visible);
    // The copy takes the layer that is active at the time of the paste.
    QCOMPARE(annotation_record_layer_id(*b.added_since(before)[0]), QStringLiteral("calque-2"));
    // The panel is refilled: the layer shows ticked and stays the active one, so the next
    // paste goes there too.
    QCOMPARE(layers.layer_list->item(1)->checkState(), Qt::Checked);
    QCOMPARE(b.f.window->tool_active_layer_id(), QStringLiteral("calque-2"));
    // Showing the layer is not part of the paste's entry.
    b.f.context.unified_history_service_annotator->undo();
    QVERIFY(b.f.context.layer_service->find_layer_by_id(QStringLiteral("calque-2"))->visible);

    // A removed active layer sends the paste to the default layer.
    layers.layer_list->setCurrentRow(1);
    // The removal is made on the document itself, right after the layer's row was made current, so
    // the paste cannot rely on the active layer still being there.
    b.f.pm.document().remove_layer(b.f.pm.layers().back().id);
    QVERIFY(b.service.paste_selection());
    QCOMPARE(annotation_record_layer_id(*b.f.pm.annotations().back()), QStringLiteral("default"));
}

// The highest column is the number of a sample placed beforehand, and message is a part of the
// expected toast. In the first row the field start_pos is text instead of a coordinate pair, and
// the warning must name that field.
void TestClipboardService::bad_records_and_numbering_limit_warn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QString>("message");
    QTest::newRow("invalid sample") << R"({"app_clipboard_v1": [{"probe_type": "prelevement", "start_pos": "ici"}]})"
                                    << QString() << "start_pos";
    // With sample 100000 in the project the pasted one would need 100001, so the paste is refused
    // even though its own number, 1, is valid.
    QTest::newRow("numbering limit") << R"({"app_clipboard_v1": [{"probe_type": "prelevement", "start_pos": [1, 2], )"
                                        R"("end_pos": [3, 4], "number": "1"}]})"
                                     << "100000"
                                     << "Limite de 100000 prélèvements atteinte";
}

void TestClipboardService::bad_records_and_numbering_limit_warn()
{
    QFETCH(QString, text);
    QFETCH(QString, highest);
    QFETCH(QString, message);
    ClipBench b;
    // Placed before the records are counted, so that the later size check measures the paste
    // alone.
    if (!highest.isEmpty())
        b.place(make_sample(highest));
    const std::size_t before = b.f.pm.annotations().size();
    b.clipboard() = text;
    QVERIFY(!b.service.paste_selection());
    QCOMPARE(b.f.pm.annotations().size(), before);
    QCOMPARE(b.undo_count(), 0);
    QCOMPARE(b.last_toast_type(), QStringLiteral("warning"));
    // Only a part of the message is compared; on failure the whole toast is printed.
    QVERIFY2(b.last_toast().contains(message), qPrintable(b.last_toast()));
}

void TestClipboardService::paste_refused_at_item_limit_is_silent()
{
    ClipBench b;
    b.select({ b.place(make_sample(QStringLiteral("1"))) });
    QVERIFY(b.service.copy_selection());
    // Removes the toast of the copy itself, which would otherwise fail the isEmpty() check at the
    // end.
    qDeleteAll(ToastManager::get_instance().toasts());
    // Plain rectangles fill the scene without creating project records. Together with the sample
    // already there, the scene holds more than MAX_SCENE_ITEMS items before the paste begins.
    for (int i = 0; i < MAX_SCENE_ITEMS; ++i)
        b.scene.addRect(0, 0, 1, 1);
    const std::size_t before = b.f.pm.annotations().size();
    QVERIFY(!b.service.paste_selection());
    QCOMPARE(b.f.pm.annotations().size(), before);
    // The add command's own box told the user; no success toast follows it.
    QCOMPARE(b.f.boxes.requests().size(), 1);
    QVERIFY(ToastManager::get_instance().toasts().isEmpty());
}

// An item can carry just one graphics effect, so the flash has to take the shadow's place and give
// it back afterwards. This uses the window fixture alone and adds the record through the project,
// so that the window creates the item itself.
void TestClipboardService::flash_gives_the_shadow_back()
{
    // The real sample item, which carries a drop shadow of its own.
    ScopedMemoryClipboard memory;
    MainWindowFixture f;
    auto sample = make_sample(QStringLiteral("1"), { 100, 100 });
    f.pm.add_annotation(sample);
    QGraphicsItem *item = find_annotation_item(f.context.scene, annotation_record_id(*sample));
    const AnnotationItemInterface *annotation = annotation_item_of(item);
    QVERIFY(annotation->draws_drop_shadow());

    paste_flash::pulse_item(item);
    auto *colorize = qobject_cast<QGraphicsColorizeEffect *>(item->graphicsEffect());
    QVERIFY(colorize);
    QCOMPARE(colorize->color(), paste_flash::COLOR);
    QVERIFY(!annotation->draws_drop_shadow()); // the flash stands in for it meanwhile
    // The strength is polled while the pulse rises. The item owns the effect, and removing the
    // effect destroys it, so colorize must not be used once the next wait has succeeded.
    QTRY_VERIFY_WITH_TIMEOUT(colorize->strength() > 0.7, 900);
    QTRY_VERIFY_WITH_TIMEOUT(!item->graphicsEffect(), 2000);
    QVERIFY(annotation->draws_drop_shadow());

    // The paste's flash starts 100 ms later on each pasted item; a deleted item is passed over.
    f.context.scene->clearSelection();
    item->setSelected(true);
    QVERIFY(f.context.clipboard_service->copy_selection());
    QVERIFY(f.context.clipboard_service->paste_selection());
    const QString pasted = f.pm.annotations().back()->get_field("id").get<std::string>().c_str();
    QGraphicsItem *pasted_item = find_annotation_item(f.context.scene, pasted);
    QVERIFY(pasted_item);
    // The flash is delayed, so straight after the paste the item must not have it yet; the next
    // line waits for it to appear.
    QVERIFY(!qobject_cast<QGraphicsColorizeEffect *>(pasted_item->graphicsEffect()));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QGraphicsColorizeEffect *>(pasted_item->graphicsEffect()), 1000);
    // Deleted in the middle of its flash. The wait that follows keeps the event loop running past
    // the rest of the animation; nothing is asserted after it, and the test passes if no leftover
    // step touches the dead item.
    delete pasted_item;
    QTest::qWait(1200);
}

// Takes plan records to clipboard text and back without a window. Each kind stores its place
// differently: walls and dimension lines have two end points, a door a single x and y, and the
// shift has to cover them.
void TestClipboardService::plan_records_shift_by_kind()
{
    WallModel wall;
    wall.p1 = { 0, 0 };
    wall.p2 = { 100, 0 };
    DimensionLineModel dimension;
    dimension.p1 = { 10, 10 };
    dimension.p2 = { 60, 10 };
    DoorModel door;
    door.x = 40;
    door.y = 5;
    const QString text
        = clipboard_records::plan_clipboard_text({ wall.deep_copy(), dimension.deep_copy(), door.deep_copy() });
    const std::optional<Json> array = clipboard_records::read_clipboard_array(text, clipboard_records::PLAN_KEY);
    QVERIFY(array);
    // A map of no known type is dropped; one that does not fit its kind too.
    Json with_foreign = *array;
    with_foreign.push_back(Json { { "type", "piano" } });
    // A known type whose p1 is text instead of a point. It is dropped and the others are kept, so
    // five maps give three records.
    with_foreign.push_back(Json { { "type", "wall" }, { "p1", "ici" } });

    const PlanObjectList records = clipboard_records::build_pasted_plan_records(with_foreign, 20.0);
    QCOMPARE(int(records.size()), 3);
    // The static_casts are unchecked and rely on the records coming back in the order they were
    // copied: wall, dimension line, door.
    const auto &wall_copy = static_cast<const WallModel &>(*records[0]);
    const auto &dimension_copy = static_cast<const DimensionLineModel &>(*records[1]);
    const auto &door_copy = static_cast<const DoorModel &>(*records[2]);
    QCOMPARE(wall_copy.p2, QPointF(120, 20));
    QCOMPARE(dimension_copy.p1, QPointF(30, 30));
    QCOMPARE(dimension_copy.p2, QPointF(80, 30));
    QCOMPARE(door_copy.x, 60.0);
    QCOMPARE(door_copy.y, 25.0);
    QVERIFY(wall_copy.id != wall.id);

    // An offset of 0 is the in-place form: the coordinates come back unchanged.
    const PlanObjectList in_place = clipboard_records::build_pasted_plan_records(*array, 0.0);
    QCOMPARE(static_cast<const DimensionLineModel &>(*in_place[1]).p2, dimension.p2);
}

void TestClipboardService::plan_paste_makes_one_entry_per_object()
{
    ClipBench b;
    QVERIFY(!b.service.copy_plan_selection()); // nothing selected
    QVERIFY(!b.service.paste_plan_selection()); // nothing on the clipboard
    // Annotations on the clipboard are not plan content, the mirror of the "plan form" row above.
    b.clipboard() = QStringLiteral(R"({"app_clipboard_v1": [{"probe_type": "prelevement"}]})");
    QVERIFY(!b.service.paste_plan_selection());

    PlanDrawerTab &tab = *b.f.window->plan_drawer_tab_widget;
    auto wall = std::make_shared<WallModel>();
    wall->p1 = { 0, 0 };
    wall->p2 = { 100, 0 };
    auto dimension = std::make_shared<DimensionLineModel>();
    dimension->p1 = { 10, 10 };
    dimension->p2 = { 60, 10 };
    auto text = std::make_shared<PlanTextModel>();
    text->x = 5;
    text->y = 6;
    for (const std::shared_ptr<PlanRecord> &record : PlanObjectList { wall, dimension, text }) {
        // Each object gets an id of its own before insertion, since its scene item is looked up by
        // that id two lines further down.
        record->set_field("id", new_record_id().toStdString());
        // Inserted directly into the document, which records no undo entry, so the count checked
        // after the paste comes from the paste alone.
        b.f.pm.document().insert_plan_object(record);
        find_plan_item(tab.plan_scene, record->record_id())->setSelected(true);
    }
    QVERIFY(b.service.copy_plan_selection());
    QCOMPARE(b.last_toast(), QStringLiteral("3 éléments copiés"));
    QCOMPARE(int(Json::parse(b.clipboard().toStdString())[clipboard_records::PLAN_KEY].size()), 3);

    QVERIFY(b.service.paste_plan_selection());
    // Here each pasted object is an undo entry of its own, whereas an annotation paste is one
    // entry for the whole paste.
    QCOMPARE(b.undo_count(), 3);
    QCOMPARE(int(b.f.pm.plan_objects().size()), 6);
    QCOMPARE(b.last_toast(), QStringLiteral("3 éléments collés"));
    // The copies were appended after the three originals, so they are at indexes 3 to 5. Each must
    // also have its item in the plan scene.
    for (std::size_t i = 3; i < 6; ++i)
        QVERIFY(find_plan_item(tab.plan_scene, plan_record_id(*b.f.pm.plan_objects()[i])));
    // Whichever order the scene gave the copies, the dimension line moved on both ends.
    const auto pasted_dimension = std::find_if(b.f.pm.plan_objects().begin() + 3, b.f.pm.plan_objects().end(),
        [](const auto &record) { return record->kind() == PlanKind::DimensionLine; });
    QVERIFY(pasted_dimension != b.f.pm.plan_objects().end());
    QCOMPARE(static_cast<const DimensionLineModel &>(**pasted_dimension).p1, QPointF(30, 30));
    QCOMPARE(static_cast<const DimensionLineModel &>(**pasted_dimension).p2, QPointF(80, 30));
    // The unified undo reports the tab whose entry it took back. One entry is one object here, so
    // six objects become five and the other two copies stay.
    QCOMPARE(b.f.context.unified_history_manager->undo(), std::optional<TabType>(TabType::PLAN));
    QCOMPARE(int(b.f.pm.plan_objects().size()), 5);
}

// The .moc include after this has to stay: the class with Q_OBJECT is declared in a .cpp file, so
// its generated meta-object code must be compiled in the same unit.
QUORVIN_TEST_MAIN(TestClipboardService)
#include "test_clipboard_service.moc"
