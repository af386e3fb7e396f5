// The sample/probe panel and the ZPSO panel, driven through their widgets and signals as the
// annotation tab's handler will receive them.
#include "annotator/annotator_tab.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "editor/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "foundation/message_box_provider.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/panel_window_access.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/zpso_properties_panel.h"
#include "project/annotation_models.h"
#include "project/mark_layout.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/panel_canvas_window.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Builds a probe record whose look is fixed and known, so that a test can compare widgets against
// literals. The background flag is false and the line and arrowhead styles are set explicitly,
// which lets a reader tell values taken from the record from the defaults the tool tests expect.
// No id is set here; a test that puts the record into a project sets one itself.
std::shared_ptr<AnnotationModel> probe_record(const QString &type, int tips)
{
    auto record = std::make_shared<AnnotationModel>();
    record->probe_type = type;
    record->number = QStringLiteral("S12");
    record->font_family = QStringLiteral("Arial");
    record->color_hex = QStringLiteral("#FF0000");
    record->box_size = 20;
    record->line_width = 3;
    record->line_style = QStringLiteral("Tirets");
    record->arrowhead_style = QStringLiteral("Ouvert");
    record->has_box_background = false;
    record->show_number = true;
    // Clearing first makes the tip count exactly `tips`, whatever a new model starts with. With 3
    // the loop stores (100, 50), (110, 50) and (120, 50); with 0 the list stays empty, which the
    // panel still shows as one arrow.
    record->end_positions.clear();
    for (int i = 0; i < tips; ++i)
        record->end_positions.push_back(QPointF(100 + 10 * i, 50));
    return record;
}

// The ZPSO counterpart of probe_record. Its sizes and styles differ from the probe's (30 against
// 20, 2 against 3), so the expected values of the two panels cannot be swapped unnoticed. Zero
// tips is a meaningful case here: the panel then shows 0, where a probe shows 1.
std::shared_ptr<ZPSOModel> zpso_record(int tips)
{
    auto record = std::make_shared<ZPSOModel>();
    record->text = QStringLiteral("ZPSO-1");
    record->font_family = QStringLiteral("Arial");
    record->box_size = 30;
    record->line_width = 2;
    record->line_style = QStringLiteral("Pointillés");
    record->arrowhead_style = QStringLiteral("Point");
    record->has_box_background = true;
    record->end_positions.clear();
    for (int i = 0; i < tips; ++i)
        record->end_positions.push_back(QPointF(10 * i, 5));
    return record;
}

// A probe or ZPSO box linked to samples "1" to "3", placed as its tool places it with three
// arrows; the user then dragged the first tip well clear of it.
std::shared_ptr<AnnotationRecord> fanned_mark(const QString &kind, const QStringList &sample_ids)
{
    // The two kinds keep their label under different fields, `text` and `number`, so each is built
    // as its own type and then handled through the base record. For "sv" the label becomes "SV: 1,
    // 2, 3".
    std::shared_ptr<AnnotationRecord> mark;
    if (kind == QLatin1String("zpso")) {
        auto box = std::make_shared<ZPSOModel>();
        box->text = QStringLiteral("ZPSO: 1, 2, 3");
        box->start_pos = box->position = QPointF(300, 220);
        box->linked_probe_ids = sample_ids;
        mark = box;
    } else {
        auto probe = std::make_shared<AnnotationModel>();
        probe->probe_type = kind;
        probe->number = kind.toUpper() + QStringLiteral(": 1, 2, 3");
        probe->start_pos = QPointF(300, 220);
        probe->linked_probe_ids = sample_ids;
        probe->arrowhead_style = QStringLiteral("Point");
        mark = probe;
    }
    // From here the fields are set by name, because the base pointer serves both kinds. The id is
    // what the later lookups of the item and the record go by.
    mark->set_field("id", new_record_id().toStdString());
    mark->set_field("box_size", 20);
    mark->set_field("font_family", "Arial");
    // The mark itself is passed to the layout, so its label, position, size and font are set
    // before this call. Moving this line up would lay out the fan for another box than the one the
    // test shows.
    PointList tips = mark_layout::fanned_tips(*mark, 3);
    // The first tip is replaced after the fan is laid out. It lies 180 to the right of and 130
    // above the start point (300, 220), far enough out that it can serve as the tip later edits
    // must leave alone.
    tips.front() = QPointF(480, 90);
    Json list = Json::array();
    for (const QPointF &tip : tips)
        list.push_back(Json::array({ tip.x(), tip.y() }));
    // Tips are stored as a list of [x, y] pairs, the form stored_tips reads back. `end_pos`
    // repeats the first pair, so the single end and the list agree.
    mark->set_field("end_positions", list);
    mark->set_field("end_pos", list.front());
    return mark;
}

// The tips of the mark's item, in the item's frame, each checked against the box it draws:
// a tip within a head's length (box size / 2.5) of the box puts its head on the label.
QString tips_on_the_label(const QGraphicsItem *item, int box_size)
{
    // Both item types give the same kind of geometry but share no base used here, hence the two
    // casts. Any other item, or a null one, leaves the pointer null and ends in the "no box drawn"
    // text.
    const ProbeMarkGeometry *geometry = nullptr;
    if (const auto *probe = dynamic_cast<const AnnotationItem *>(item))
        geometry = &probe->geometry();
    else if (const auto *box = dynamic_cast<const ZPSOItem *>(item))
        geometry = &box->geometry();
    // A missing box must give a text, not an empty result: callers compare with an empty string,
    // and an item without a box would otherwise pass as having no buried tip.
    if (!geometry || !geometry->box())
        return QStringLiteral("no box drawn");
    // The margin grows with the box size: 20 gives a head of 8, 90 gives 36. The drawn box is
    // widened by that much on each side, so a tip 30 away from the box is clear at size 20 and
    // buried at size 90.
    const double head = box_size / 2.5;
    const QRectF reach = geometry->box()->adjusted(-head, -head, head, head);
    QStringList buried;
    for (qsizetype i = 0; i < geometry->tips().size(); ++i) {
        const QPointF tip = geometry->tips()[i];
        // The edges count as inside, so a tip exactly one head's length away is still reported.
        // Each hit records its index, position and the box's dimensions, which then appear in the
        // failure message.
        if (tip.x() >= reach.left() && tip.x() <= reach.right() && tip.y() >= reach.top() && tip.y() <= reach.bottom())
            buried << QStringLiteral("tip %1 at (%2, %3) in %4 x %5")
                          .arg(i)
                          .arg(tip.x())
                          .arg(tip.y())
                          .arg(geometry->box()->width())
                          .arg(geometry->box()->height());
    }
    return buried.join(QStringLiteral("; "));
}

// Reads the tips from the record and not from the drawn item, in stored order, so two results can
// be compared directly. The front element is the tip that fanned_mark moved.
PointList stored_tips(const AnnotationRecord &record)
{
    PointList tips;
    for (const Json &tip : record.get_field("end_positions"))
        tips.push_back(QPointF(tip[0].get<double>(), tip[1].get<double>()));
    return tips;
}

// The point is in the widget's own coordinates, which is what the QTest mouse functions expect.
QPoint centre_of(QWidget *widget)
{
    return widget->rect().center();
}

// Holds "+" long enough to repeat, checks the step is silent meanwhile, then lets go.
void hold_plus(CustomSpinBox *spin, const std::function<void()> &while_held = {})
{
    // The press and the release are sent separately with the event loop running between them, as
    // the repeat depends on timers. The spin box must already be shown; the callers wait for its
    // window first.
    QTest::mousePress(spin->plus_button, Qt::LeftButton, {}, centre_of(spin->plus_button));
    // The wait covers the initial delay plus ten repeat intervals, so the value moves by several
    // steps even when some timer ticks come late. Tests therefore check that it moved by more than
    // one step, not by an exact number.
    QTest::qWait(CustomSpinBox::INITIAL_DELAY_MS + 10 * CustomSpinBox::REPEAT_INTERVAL_MS);
    // The callback runs before the release, so what it sees is the state in mid-hold. A failing
    // QVERIFY in it returns from the callback alone, so the button is still released afterwards.
    if (while_held)
        while_held();
    QTest::mouseRelease(spin->plus_button, Qt::LeftButton, {}, centre_of(spin->plus_button));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in `_data`
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row.
class TestProbePanels : public QObject
{
    Q_OBJECT

private slots:
    void display_data();
    void display();
    void display_never_emits();
    void tool_display();
    void get_changes_of_a_record();
    void get_changes_of_a_zpso();
    void missing_font_is_shown_and_kept();
    void field_edits_leave_once();
    void hold_is_one_edit_data();
    void hold_is_one_edit();
    void held_field_skips_refreshes();
    void hold_ends_with_its_object_data();
    void hold_ends_with_its_object();
    void color_choice_data();
    void color_choice();
    void color_from_settings_seeds_only_the_panel();
    void line_keys_data();
    void line_keys();
    void compact_mode_data();
    void compact_mode();
    void focus_order();
    void delete_button_requests();
    void offered_operations();
    void later_edits_keep_arrows_off_the_label_data();
    void later_edits_keep_arrows_off_the_label();
};

// `tips` is what the record holds and `count` what the field must read. The kinds differ at zero:
// a probe without tips reads 1, a ZPSO box without tips reads 0. A sample also reads 1, but its
// arrow field is hidden.
void TestProbePanels::display_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tips");
    QTest::addColumn<bool>("arrows_shown");
    QTest::addColumn<int>("count");
    QTest::newRow("sample") << "prelevement" << 0 << false << 1;
    QTest::newRow("SV with three tips") << "sv" << 3 << true << 3;
    QTest::newRow("SV without tips") << "sv" << 0 << true << 1;
    QTest::newRow("SD with three tips") << "sd" << 3 << true << 3;
    QTest::newRow("ZPSO without arrows") << "zpso" << 0 << true << 0;
    QTest::newRow("ZPSO with four") << "zpso" << 4 << true << 4;
}

void TestProbePanels::display()
{
    QFETCH(QString, kind);
    QFETCH(int, tips);
    QFETCH(bool, arrows_shown);
    QFETCH(int, count);
    if (kind == QLatin1String("zpso")) {
        ZPSOPropertiesPanel panel;
        // A child widget reports itself visible only once its window is shown, so the panel is
        // shown before any isVisible check.
        panel.show();
        // The spy is attached before the display, so a signal sent while the fields are being
        // filled would be counted.
        QSignalSpy edits(&panel, &ZPSOPropertiesPanel::property_value_changed);
        auto record = zpso_record(tips);
        panel.update_display(*record);
        QCOMPARE(panel.arrow_count_spin->value(), count);
        QCOMPARE(panel.arrow_count_spin->isVisible(), arrows_shown);
        QCOMPARE(panel.text_edit->text(), QStringLiteral("ZPSO-1"));
        QCOMPARE(panel.box_size_spin->value(), 30);
        QCOMPARE(panel.line_style_combo->currentText(), QStringLiteral("Pointillés"));
        QCOMPARE(panel.arrowhead_combo->currentText(), QStringLiteral("Point"));
        QVERIFY(panel.bg_check->isChecked());
        QVERIFY(panel.delete_button->isEnabled());
        QCOMPARE(panel.line_width_spin->toolTip(), QStringLiteral("Épaisseur de la ligne de fléchage."));
        QCOMPARE(panel.line_style_combo->toolTip(), QStringLiteral("Style de la ligne de fléchage."));
        QCOMPARE(edits.count(), 0);
        // Asking for the changes right after the display checks the round trip: a field that came
        // back altered by its widget would show up here as a change.
        QVERIFY(panel.get_changes(record.get()).empty());
        return;
    }
    ProbePropertiesPanel panel;
    panel.show();
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);
    // Two signals are watched because the panel has two ways to report: one with key and value,
    // and one that goes with a colour choice. Showing a record must trigger neither.
    QSignalSpy changed(&panel, &ProbePropertiesPanel::property_changed);
    auto record = probe_record(kind, tips);
    panel.update_display(*record);
    QCOMPARE(panel.arrow_count_spin->value(), count);
    QCOMPARE(panel.arrow_count_spin->isVisible(), arrows_shown);
    QCOMPARE(panel.arrow_count_label->isVisible(), arrows_shown);
    QCOMPARE(panel.title_label->text(),
        kind == QLatin1String("prelevement") ? QStringLiteral("Propriétés du Prélèvement")
                                             : QStringLiteral("Propriétés du Sondage"));
    QCOMPARE(panel.number_edit->text(), QStringLiteral("S12"));
    QCOMPARE(panel.current_color_hex, QStringLiteral("#FF0000"));
    QCOMPARE(panel.linestyle_combo->currentText(), QStringLiteral("Tirets"));
    QCOMPARE(panel.arrowhead_combo->currentText(), QStringLiteral("Ouvert"));
    QVERIFY(!panel.bg_check->isChecked());
    QVERIFY(panel.number_edit->isEnabled());
    QVERIFY(panel.delete_button->isEnabled());
    QCOMPARE(edits.count(), 0);
    QCOMPARE(changed.count(), 0);
    // The shown arrow count is never a change of its own, whatever it reads.
    QVERIFY(panel.get_changes(record.get()).empty());
}

void TestProbePanels::display_never_emits()
{
    // A sample leaves "Flèches" at 1; a probe with three hand-placed tips then shows 3 silently,
    // and a later record with another look changes every field silently too.
    ProbePropertiesPanel panel;
    // The fields are refilled several times under one spy. What could emit is the second and later
    // filling, when a widget already holds another value and really changes.
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);
    panel.update_display(*probe_record(QStringLiteral("prelevement"), 0));
    QCOMPARE(panel.arrow_count_spin->value(), 1);
    panel.update_display(*probe_record(QStringLiteral("sv"), 3));
    QCOMPARE(panel.arrow_count_spin->value(), 3);
    // This record differs from the previous one in size, width, both flags, line style, font and
    // tip count, so a field that is not silenced while being filled has a change to give itself
    // away with.
    auto other = probe_record(QStringLiteral("sd"), 2);
    other->box_size = 44;
    other->line_width = 7;
    other->has_box_background = true;
    other->show_number = false;
    other->line_style = QStringLiteral("Plein");
    other->font_family = QStringLiteral("Verdana");
    panel.update_display(*other);
    QCOMPARE(panel.box_size_spin->value(), 44);
    QCOMPARE(edits.count(), 0);

    ZPSOPropertiesPanel zpso;
    QSignalSpy zpso_edits(&zpso, &ZPSOPropertiesPanel::property_value_changed);
    // Going from four arrows to none moves the count down to 0, a value the probe panel does not
    // show for a record.
    zpso.update_display(*zpso_record(4));
    zpso.update_display(*zpso_record(0));
    QCOMPARE(zpso.arrow_count_spin->value(), 0);
    QCOMPARE(zpso_edits.count(), 0);
}

void TestProbePanels::tool_display()
{
    ProbePropertiesPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // QApplication::focusWidget() gives a widget only while one of the application's windows is
    // active, so the focus checks below need the window activated and not just exposed.
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    // A record is shown first so that tool mode has something to clear: the number "S12", the
    // arrow fields and the enabled delete button would remain if the switch left them as they
    // were.
    panel.update_display(*probe_record(QStringLiteral("sv"), 3));
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);

    // Three values are moved away from the initial style, so the checks below can tell the passed
    // style from the built-in one.
    StyleMap style = initial_probe_style();
    style["box_size"] = 33;
    style["line_style"] = "Pointillés";
    style["color_hex"] = "#00ff00";
    panel.update_display_for_tool(&style);
    QCOMPARE(panel.number_edit->text(), QString());
    QVERIFY(!panel.number_edit->isEnabled());
    QVERIFY(!panel.delete_button->isEnabled());
    QVERIFY(!panel.arrow_count_spin->isVisible());
    QVERIFY(!panel.arrow_count_label->isVisible());
    QCOMPARE(panel.box_size_spin->value(), 33);
    QCOMPARE(panel.linestyle_combo->currentText(), QStringLiteral("Pointillés"));
    QCOMPARE(panel.current_color_hex, QStringLiteral("#00ff00"));
    QCOMPARE(edits.count(), 0);
    panel.focus_first_field();
    // The number field is disabled in tool mode and cannot take the focus, so the first field is
    // the next one, the font.
    QCOMPARE(QApplication::focusWidget(), panel.font_family_combo);

    // The whole tool style, neither number nor arrow count.
    const PropertyChanges all = panel.get_changes(nullptr);
    // With a null record the panel gives its style in full rather than differences: font, box
    // size, line width, line style, arrowhead, background, number shown and colour make the eight
    // entries.
    QCOMPARE(all.size(), size_t(8));
    // The type is checked apart from the value, because Json compares 33 and 33.0 as equal. A size
    // stored as a floating number would pass the first half alone.
    QVERIFY(all["box_size"] == Json(33) && all["box_size"].is_number_integer());
    QVERIFY(all["color_hex"] == Json("#00ff00"));
    QVERIFY(!all.contains("number") && !all.contains("arrow_count"));

    // Keys a style lacks take the defaults; the colour falls back to the one shown.
    const StyleMap empty = StyleMap::object();
    // The fields still hold the earlier style, so reading 20 instead of 33 shows that a missing
    // key resets its field to the default rather than leaving it. The colour is the exception and
    // stays at "#00ff00".
    panel.update_display_for_tool(&empty);
    QCOMPARE(panel.box_size_spin->value(), 20);
    QCOMPARE(panel.line_width_spin->value(), 3);
    QCOMPARE(panel.font_family_combo->currentText(), QStringLiteral("Arial"));
    QVERIFY(panel.bg_check->isChecked() && panel.shownum_check->isChecked());
    QCOMPARE(panel.current_color_hex, QStringLiteral("#00ff00"));
    // A null style is accepted too and, like the others, must be shown without an edit being sent.
    panel.update_display_for_tool(nullptr);
    QCOMPARE(edits.count(), 0);

    // Back to a record: the number field is usable again and is the first field.
    panel.update_display(*probe_record(QStringLiteral("prelevement"), 0));
    panel.focus_first_field();
    QCOMPARE(QApplication::focusWidget(), panel.number_edit);
}

// Five fields are altered but four changes are expected: the arrow count goes from 3 to 5 and is
// still left out, as in the untouched case. Only keys whose value differs from the record appear.
void TestProbePanels::get_changes_of_a_record()
{
    ProbePropertiesPanel panel;
    auto record = probe_record(QStringLiteral("sd"), 3);
    panel.update_display(*record);
    panel.number_edit->setText(QStringLiteral("S13"));
    panel.box_size_spin->setValue(25);
    panel.shownum_check->setChecked(false);
    panel.arrow_count_spin->setValue(5);
    // The new colour is the same red in lower case. Both flags are false here, while the colour
    // tests pass true for both when they expect the edit to be sent.
    panel.set_current_color(QStringLiteral("#ff0000"), false, false);
    const PropertyChanges changes = panel.get_changes(record.get());
    // Colour texts compare as stored: "#ff0000" differs from "#FF0000".
    QCOMPARE(changes.size(), size_t(4));
    QVERIFY(changes["number"] == Json("S13"));
    QVERIFY(changes["box_size"] == Json(25) && changes["box_size"].is_number_integer());
    QVERIFY(changes["show_number"] == Json(false));
    QVERIFY(changes["color_hex"] == Json("#ff0000"));
    // Another kind of record gives nothing to change.
    QVERIFY(panel.get_changes(zpso_record(1).get()).empty());
}

// Four fields are altered and three come back, the arrow count again being left out. A null record
// gives an empty result here, unlike the probe panel, which answers it with its whole tool style.
void TestProbePanels::get_changes_of_a_zpso()
{
    ZPSOPropertiesPanel panel;
    auto record = zpso_record(2);
    panel.update_display(*record);
    panel.text_edit->setText(QStringLiteral("ZPSO-2"));
    panel.line_width_spin->setValue(9);
    panel.arrow_count_spin->setValue(0);
    panel.bg_check->setChecked(false);
    const PropertyChanges changes = panel.get_changes(record.get());
    QCOMPARE(changes.size(), size_t(3));
    QVERIFY(changes["text"] == Json("ZPSO-2"));
    QVERIFY(changes["line_width"] == Json(9) && changes["line_width"].is_number_integer());
    QVERIFY(changes["has_box_background"] == Json(false));
    QVERIFY(panel.get_changes(nullptr).empty());
}

void TestProbePanels::missing_font_is_shown_and_kept()
{
    ProbePropertiesPanel probe;
    ZPSOPropertiesPanel zpso;
    QSignalSpy probe_edits(&probe, &ProbePropertiesPanel::property_value_changed);
    QSignalSpy zpso_edits(&zpso, &ZPSOPropertiesPanel::property_value_changed);
    // Both lists are filled before the record is shown, so the unknown family meets a list that
    // lacks it. The combo box must take it in rather than fall back to a listed font.
    probe.update_font_list({ QStringLiteral("Arial"), QStringLiteral("Verdana") });
    zpso.update_font_list({ QStringLiteral("Arial"), QStringLiteral("Verdana") });

    auto record = probe_record(QStringLiteral("sv"), 1);
    record->font_family = QStringLiteral("Police Inconnue");
    probe.update_display(*record);
    QCOMPARE(probe.font_family_combo->currentText(), QStringLiteral("Police Inconnue"));
    // Had the panel shown a substitute, comparing it with the record would yield a font change the
    // user never made, and the next bulk edit would overwrite the stored family.
    QVERIFY(!probe.get_changes(record.get()).contains("font_family"));
    QVERIFY(probe.get_changes(nullptr)["font_family"] == Json("Police Inconnue"));

    auto box = zpso_record(1);
    box->font_family = QStringLiteral("Police Inconnue");
    zpso.update_display(*box);
    QCOMPARE(zpso.font_family_combo->currentText(), QStringLiteral("Police Inconnue"));
    QVERIFY(zpso.get_changes(box.get()).empty());

    // A refill keeps a listed family and never emits.
    probe.update_display(*probe_record(QStringLiteral("sv"), 1)); // "Arial"
    // The new list has the shown family at another position, so the selection has to follow the
    // text and not the index. The count of 2 shows that the old entries were replaced and not
    // added to.
    probe.update_font_list({ QStringLiteral("Lexend"), QStringLiteral("Arial") });
    QCOMPARE(probe.font_family_combo->currentText(), QStringLiteral("Arial"));
    QCOMPARE(probe.font_family_combo->count(), 2);
    // An empty list is allowed and empties the combo box; this too must pass without an edit.
    zpso.update_font_list({});
    QCOMPARE(zpso.font_family_combo->count(), 0);
    QCOMPARE(probe_edits.count(), 0);
    QCOMPARE(zpso_edits.count(), 0);
}

void TestProbePanels::field_edits_leave_once()
{
    ProbePropertiesPanel panel;
    panel.update_font_list({ QStringLiteral("Arial"), QStringLiteral("Verdana") });
    // The starting values matter: each change below moves its field away from what this record
    // holds, since setting a widget to its present value emits nothing.
    panel.update_display(*probe_record(QStringLiteral("sv"), 2));
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &ProbePropertiesPanel::property_changed);

    panel.linestyle_combo->setCurrentText(QStringLiteral("Plein"));
    panel.arrowhead_combo->setCurrentText(QStringLiteral("Point"));
    panel.bg_check->setChecked(true);
    panel.shownum_check->setChecked(false);
    panel.line_width_spin->setValue(6);
    // `textActivated` is sent by Qt when a user picks an entry, not when code sets the text.
    // Emitting it by hand stands for that pick, and the repeat checks that the panel compares with
    // the last family before it reports.
    emit panel.font_family_combo->textActivated(QStringLiteral("Verdana"));
    emit panel.font_family_combo->textActivated(QStringLiteral("Verdana")); // the same again: no edit
    // The order of the keys is compared as well, so this shows both that each field reports under
    // its own key and that no field reports twice.
    QCOMPARE(keys_of(edits),
        QStringList(
            { "line_style", "arrowhead_style", "has_box_background", "show_number", "line_width", "font_family" }));
    QCOMPARE(edits.at(2).at(1), QVariant(true));
    QCOMPARE(edits.at(4).at(1), QVariant(6));
    QCOMPARE(edits.at(5).at(1), QVariant(QStringLiteral("Verdana")));
    QCOMPARE(changed.count(), 0); // only a colour choice sends it

    ZPSOPropertiesPanel zpso;
    zpso.update_display(*zpso_record(1));
    QSignalSpy zpso_edits(&zpso, &ZPSOPropertiesPanel::property_value_changed);
    QSignalSpy zpso_changed(&zpso, &ZPSOPropertiesPanel::property_changed);
    zpso.line_style_combo->setCurrentText(QStringLiteral("Tirets"));
    zpso.bg_check->setChecked(false);
    // "Flèches" 0 is a box without arrows: one edit, the box itself is kept by the tab.
    zpso.show();
    // The click goes to a real child button, so the window must be exposed first. The count starts
    // at 1, and one step down reaches the 0 that is expected.
    QVERIFY(QTest::qWaitForWindowExposed(&zpso));
    QTest::mouseClick(zpso.arrow_count_spin->minus_button, Qt::LeftButton);
    QCOMPARE(keys_of(zpso_edits), QStringList({ "line_style", "has_box_background", "arrow_count" }));
    QCOMPARE(zpso_edits.last().at(1), QVariant(0));
    QCOMPARE(zpso_changed.count(), 0);
}

// `from` is both the number of tips given to the record and the value the field must start at. In
// the two rows that do not edit arrows, it matches the 20 and the 2 that the record helpers set
// for the size and the line width.
void TestProbePanels::hold_is_one_edit_data()
{
    QTest::addColumn<bool>("zpso");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("from");
    QTest::newRow("probe Taille from 20") << false << "box_size_spin"
                                          << "box_size" << 20;
    QTest::newRow("probe Flèches") << false << "arrow_count_spin"
                                   << "arrow_count" << 2;
    QTest::newRow("ZPSO Flèches from 2") << true << "arrow_count_spin"
                                         << "arrow_count" << 2;
    QTest::newRow("ZPSO Épaisseur Ligne") << true << "line_width_spin"
                                          << "line_width" << 2;
}

void TestProbePanels::hold_is_one_edit()
{
    QFETCH(bool, zpso);
    QFETCH(QString, field);
    QFETCH(QString, key);
    QFETCH(int, from);
    std::unique_ptr<QWidget> panel;
    if (zpso) {
        auto *box_panel = new ZPSOPropertiesPanel;
        box_panel->update_display(*zpso_record(from));
        panel.reset(box_panel);
    } else {
        auto *probe_panel = new ProbePropertiesPanel;
        auto record = probe_record(QStringLiteral("sv"), from);
        probe_panel->update_display(*record);
        panel.reset(probe_panel);
    }
    // The field is found by object name, so the names in the table must match those the panels
    // give their widgets. A renamed widget fails at the next check instead of crashing.
    auto *spin = panel->findChild<CustomSpinBox *>(field);
    QVERIFY(spin);
    if (field == QLatin1String("box_size_spin"))
        QCOMPARE(spin->value(), 20);
    else
        QCOMPARE(spin->value(), from);
    const int start = spin->value();
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    // The panel is held as a plain QWidget, so the signal is named by its text signature, which is
    // looked up at run time. This lets one spy serve both panel types; the argument types in the
    // text must match the declaration.
    QSignalSpy edits(panel.get(), SIGNAL(property_value_changed(QString, QVariant)));
    auto *probe_panel = qobject_cast<ProbePropertiesPanel *>(panel.get());
    auto *box_panel = qobject_cast<ZPSOPropertiesPanel *>(panel.get());
    // The block flag belongs to each panel class, so it is read through whichever cast succeeded.
    // It is a function because the value has to be read anew during and after the hold.
    const auto blocked = [&] { return probe_panel ? probe_panel->_updates_blocked : box_panel->_updates_blocked; };

    hold_plus(spin, [&] {
        QVERIFY(blocked());
        // One step comes from the press itself, so a value beyond start + 1 proves that at least
        // one repeat took place. From 20, that means 22 or more.
        QVERIFY(spin->value() > start + 1);
        QCOMPARE(edits.count(), 0);
    });
    QVERIFY(!blocked());
    // The single edit carries the final value: a hold that runs from 20 to 30 sends 30 once, and
    // none of the steps between. That is what makes it one entry in the history.
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.at(0).at(0).toString(), key);
    QCOMPARE(edits.at(0).at(1).toInt(), spin->value());

    // A click is one edit too, at once.
    QTest::mouseClick(spin->plus_button, Qt::LeftButton);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(edits.at(1).at(1).toInt(), spin->value());
    // The event loop runs a little longer so that a delayed second report of the same click would
    // arrive and be counted.
    QTest::qWait(100);
    QCOMPARE(edits.count(), 2);
}

void TestProbePanels::held_field_skips_refreshes()
{
    // While a step button is held the tab may ask for refreshes: they change nothing.
    ProbePropertiesPanel panel;
    auto record = probe_record(QStringLiteral("sv"), 1);
    panel.update_display(*record);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);
    // The refresh differs from what is shown in two fields, one being held and one not. Both must
    // stay, which shows that the whole refresh is skipped and not just the held field.
    auto refreshed = probe_record(QStringLiteral("sv"), 1);
    refreshed->box_size = 21;
    refreshed->number = QStringLiteral("autre");
    int held_value = 0;
    hold_plus(panel.box_size_spin, [&] {
        held_value = panel.box_size_spin->value();
        panel.update_display(*refreshed);
        const StyleMap style = initial_probe_style();
        // A tool display would also disable and clear the number field, so the checks on its text
        // and its enabled state cover this second kind of refresh.
        panel.update_display_for_tool(&style);
        QCOMPARE(panel.box_size_spin->value(), held_value);
        QCOMPARE(panel.number_edit->text(), QStringLiteral("S12"));
        QVERIFY(panel.number_edit->isEnabled());
    });
    QCOMPARE(edits.count(), 1);
    // The held value is read before the button is let go, and another repeat may still fall
    // between the two. The final edit can therefore be larger, but not smaller.
    QVERIFY(edits.at(0).at(1).toInt() >= held_value);
    // After the release refreshes apply again.
    panel.update_display(*refreshed);
    QCOMPARE(panel.box_size_spin->value(), 21);

    ZPSOPropertiesPanel zpso;
    zpso.update_display(*zpso_record(2));
    zpso.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zpso));
    hold_plus(zpso.arrow_count_spin, [&] {
        const int shown = zpso.arrow_count_spin->value();
        // The refresh carries two arrows while the hold has already moved the field beyond that,
        // so an applied refresh would pull the value back down.
        zpso.update_display(*zpso_record(2));
        QCOMPARE(zpso.arrow_count_spin->value(), shown);
    });
}

// Two kinds of object times two keys give four rows. Delete adds an entry to the history and
// Ctrl+Z takes one back, so the hold is ended by both a new command and an undone one.
void TestProbePanels::hold_ends_with_its_object_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key"); // what takes the held object away
    for (const char *kind : { "probe", "zpso" }) {
        for (const char *key : { "Delete", "Ctrl+Z" })
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind), QLatin1String(key))))
                << QString::fromLatin1(kind) << QString::fromLatin1(key);
    }
}

// In the real dock: "+" of Taille held on one object, the object taken away by a key during the
// hold, the button let go, another object selected. The hold ends with its object: nothing
// reaches the next one, and the panel follows the selection at once.
void TestProbePanels::hold_ends_with_its_object()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    QGraphicsScene &scene = *f.context.scene;
    QVERIFY(f.show_active(1));

    const bool probe = kind == QLatin1String("probe");
    // Gives either kind of record with a chosen name and size through the base type, so the rest
    // of the test is the same for both. The id is needed because selecting goes through a lookup
    // by id.
    const auto make = [probe](const QString &name, int box_size) -> std::shared_ptr<AnnotationRecord> {
        std::shared_ptr<AnnotationRecord> record;
        if (probe) {
            auto sample = probe_record(QStringLiteral("sv"), 1);
            sample->number = name;
            sample->box_size = box_size;
            record = sample;
        } else {
            auto box = zpso_record(1);
            box->text = name;
            box->box_size = box_size;
            record = box;
        }
        record->set_field("id", new_record_id().toStdString());
        return record;
    };
    // The held object arrives through the history, so that Ctrl+Z takes it away again.
    const auto held = make(QStringLiteral("SV1"), 20);
    f.context.unified_history_service_annotator->execute(std::make_unique<AddItemsCommand>(
        &f.context, std::vector<std::shared_ptr<AnnotationRecord>> { held }, AddItemsCommand::ProbeStyleUse::Keep));
    const auto next = make(QStringLiteral("SD1"), 40);
    // This one is added directly and leaves no history entry. The newest entry is thus still the
    // adding of the held object, which is what Ctrl+Z has to undo.
    f.pm.add_annotation(next);
    const auto select = [&](const std::shared_ptr<AnnotationRecord> &record) {
        scene.clearSelection();
        w.annotator_tab_widget->find_item_by_model_id(annotation_record_id(*record))->setSelected(true);
    };

    QWidget *page = probe ? static_cast<QWidget *>(m.probe_panel) : m.zpso_panel;
    PropertyPanel *panel = as_property_panel(page);
    CustomSpinBox *size = probe ? m.probe_panel->box_size_spin : m.zpso_panel->box_size_spin;
    const auto shown_name
        = [&] { return probe ? m.probe_panel->number_edit->text() : m.zpso_panel->text_edit->text(); };
    select(held);
    // Selecting the object must bring up the page of its kind. The widgets used below are taken
    // from that page, so a wrong page would make the rest meaningless.
    QCOMPARE(m.current_panel, page);
    w.canvas_view->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.canvas_view));
    // The count and the remembered style are noted before the press. Comparing with them later
    // reveals an edit that slipped through on release, whether it went to the history or to the
    // style of the next mark.
    const int entries = f.context.unified_history_manager->undo_count();
    const Json style = w.annotator_tab_widget->last_used_probe_style;

    const QPoint centre = size->plus_button->rect().center();
    QTest::mousePress(size->plus_button, Qt::LeftButton, {}, centre);
    QTRY_VERIFY(panel->updates_blocked()); // the hold repeats
    // Starting from 20, the value has to pass 22 before the key is sent, so the object vanishes in
    // the middle of a running hold with unsent steps.
    QTRY_VERIFY(size->value() > 22);
    if (key == QLatin1String("Delete"))
        QTest::keyClick(w.canvas_view, Qt::Key_Delete);
    else
        QTest::keyClick(w.canvas_view, Qt::Key_Z, Qt::ControlModifier);
    // `held` keeps the record alive after it has left the project, so searching for its pointer is
    // valid and finds nothing once the key has worked.
    QVERIFY(std::find(f.pm.annotations().begin(), f.pm.annotations().end(), held) == f.pm.annotations().end());
    // Both checks come before the release: the hold has to end through the loss of its object and
    // not through the button coming up.
    QVERIFY(!panel->updates_blocked());
    QVERIFY(!size->in_gesture());
    QTest::mouseRelease(size->plus_button, Qt::LeftButton, {}, centre);
    // With n entries before the press, Delete leaves n + 1 and Ctrl+Z leaves n - 1. An edit from
    // the abandoned hold would add one more.
    const int after_key = entries + (key == QLatin1String("Delete") ? 1 : -1);
    QCOMPARE(f.context.unified_history_manager->undo_count(), after_key);
    QCOMPARE(w.annotator_tab_widget->last_used_probe_style, style); // nor the next object's style

    select(next);
    QCOMPARE(m.current_panel, page);
    QCOMPARE(shown_name(), QStringLiteral("SD1"));
    QCOMPARE(size->value(), 40);
    QVERIFY(!size->in_gesture());
    // The next object starts at 40, a size the hold from 20 was not near, so a leftover value
    // written to it would be visible in the record as well as in the field.
    QCOMPARE(next->get_field("box_size"), Json(40));
    QCOMPARE(f.context.unified_history_manager->undo_count(), after_key);
    // The panel edits the next object as any other: one click, one entry.
    QTest::mouseClick(size->plus_button, Qt::LeftButton, {}, centre);
    QCOMPARE(next->get_field("box_size"), Json(41));
    QCOMPARE(f.context.unified_history_manager->undo_count(), after_key + 1);
    scene.clearSelection();
}

void TestProbePanels::color_choice_data()
{
    QTest::addColumn<bool>("record_mode");
    QTest::addColumn<bool>("accept");
    QTest::newRow("record mode") << true << true;
    QTest::newRow("tool mode") << false << true;
    QTest::newRow("cancel in record mode") << true << false;
    QTest::newRow("cancel in tool mode") << false << false;
}

void TestProbePanels::color_choice()
{
    QFETCH(bool, record_mode);
    QFETCH(bool, accept);
    MainWindowFixture f;
    AnnotatorTab *tab = f.window->annotator_tab_widget;
    QVERIFY(tab);
    // The panel is given both the settings and the tab, as a chosen colour is written to both.
    // Without them a choice stays in the panel.
    ProbePropertiesPanel panel(f.context.settings_manager.get(), tab);
    if (record_mode)
        panel.update_display(*probe_record(QStringLiteral("prelevement"), 0));
    else
        panel.update_display_for_tool(&tab->last_used_probe_style);
    // Noted before the click, because the dialogue must open on the colour shown at that moment:
    // the record's red in record mode, the tool style's colour otherwise.
    const QString shown = panel.current_color_hex;
    QSignalSpy edits(&panel, &ProbePropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &ProbePropertiesPanel::property_changed);

    ScriptedMessageBoxProvider boxes;
    // The scripted provider stands in for the real dialogues while this object lives. The click
    // then returns at once, where a real colour dialogue would wait for a user.
    const ScopedMessageBoxProvider scoped(boxes);
    // When no answer is queued, the request counts as cancelled, which is how the two cancel rows
    // work.
    if (accept)
        boxes.answer_color(QColor(QStringLiteral("#12AB34")));
    QTest::mouseClick(panel.color_button, Qt::LeftButton);

    QCOMPARE(boxes.color_requests().size(), 1);
    QCOMPARE(boxes.color_requests().at(0).title, QStringLiteral("Choisir une couleur pour le sondage"));
    QCOMPARE(boxes.color_requests().at(0).initial, QColor(shown));
    const Json remembered = tab->last_used_probe_style["color_hex"];
    const QString setting = f.context.settings_manager->get_string(QStringLiteral("probe_last_color"));
    // After a cancel, the panel, the remembered style, the setting and both signals must be as
    // before. The empty setting shows that not even the old colour was written.
    if (!accept) {
        QCOMPARE(panel.current_color_hex, shown);
        QVERIFY(remembered == Json("#000000"));
        QCOMPARE(setting, QString());
        QCOMPARE(edits.count(), 0);
        QCOMPARE(changed.count(), 0);
        return;
    }
    // Lower case, in record mode as in tool mode also the remembered colour and the setting.
    QCOMPARE(panel.current_color_hex, QStringLiteral("#12ab34"));
    QVERIFY(remembered == Json("#12ab34"));
    QCOMPARE(setting, QStringLiteral("#12ab34"));
    QCOMPARE(keys_of(edits), QStringList({ "color_hex" }));
    QCOMPARE(edits.at(0).at(1), QVariant(QStringLiteral("#12ab34")));
    QCOMPARE(changed.count(), 1);
    QVERIFY(panel.color_preview->styleSheet().contains(QStringLiteral("#12ab34")));
}

void TestProbePanels::color_from_settings_seeds_only_the_panel()
{
    MainWindowFixture f;
    AnnotatorTab *tab = f.window->annotator_tab_widget;
    // The setting has to be stored before the panel is built, since the panel takes its starting
    // colour from it on construction.
    f.context.settings_manager->set(QStringLiteral("probe_last_color"), "#334455");
    ProbePropertiesPanel panel(f.context.settings_manager.get(), tab);
    QCOMPARE(panel.current_color_hex, QStringLiteral("#334455"));
    QVERIFY(panel.color_preview->styleSheet().contains(QStringLiteral("#334455")));
    // The remembered style keeps its own start colour.
    QVERIFY(tab->last_used_probe_style["color_hex"] == Json("#000000"));
    // A shown record's colour is only shown.
    panel.update_display(*probe_record(QStringLiteral("sv"), 1));
    QVERIFY(tab->last_used_probe_style["color_hex"] == Json("#000000"));
    QCOMPARE(f.context.settings_manager->get_string(QStringLiteral("probe_last_color")), QStringLiteral("#334455"));

    // Without settings or tab the colour starts black and a choice writes nothing.
    ProbePropertiesPanel bare;
    QCOMPARE(bare.current_color_hex, QStringLiteral("#000000"));
    QSignalSpy edits(&bare, &ProbePropertiesPanel::property_value_changed);
    bare.set_current_color(QStringLiteral("#abcdef"), true, true);
    QCOMPARE(edits.count(), 1);
    // The colour's own emission ignores a held step button.
    bare._updates_blocked = true;
    bare.set_current_color(QStringLiteral("#abcdee"), true, true);
    QCOMPARE(edits.count(), 2);
}

void TestProbePanels::line_keys_data()
{
    QTest::addColumn<bool>("zpso");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reports");
    const Qt::KeyboardModifiers none;
    // Both panels get the same five rows. An empty `typed` means that the text is left as it is,
    // and `reports` is the number of edits expected, with -1 for "at most one".
    for (bool zpso : { false, true }) {
        const QByteArray panel = zpso ? "ZPSO " : "probe ";
        // Leaving the field ends the editing; whether the toolkit then reports an unchanged text
        // varies, so at most one report (-1).
        QTest::newRow(panel + "Escape, unchanged") << zpso << QString() << Qt::Key_Escape << none << -1;
        QTest::newRow(panel + "Escape, typed: ends the editing") << zpso << "7" << Qt::Key_Escape << none << 1;
        QTest::newRow(panel + "Return, unchanged: reported") << zpso << QString() << Qt::Key_Return << none << 1;
        QTest::newRow(panel + "Return, typed: once") << zpso << "7" << Qt::Key_Return << none << 1;
        // The keypad's Enter is a key of its own in Qt, separate from Return, and here it comes
        // with a modifier as well; it must still end the editing like a plain Return.
        QTest::newRow(panel + "Shift+Enter")
            << zpso << "7" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1;
    }
}

void TestProbePanels::line_keys()
{
    QFETCH(bool, zpso);
    QFETCH(QString, typed);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reports);
    CanvasWindow window;
    QWidget *panel = nullptr;
    QLineEdit *field = nullptr;
    QString field_key;
    if (zpso) {
        // The window is passed as parent and owns the panel, so nothing is deleted by hand. The
        // panel also has to sit inside this window, because the keys hand the focus to that
        // window's canvas.
        auto *box_panel = new ZPSOPropertiesPanel(&window);
        box_panel->update_display(*zpso_record(1));
        panel = box_panel;
        field = box_panel->text_edit;
        field_key = QStringLiteral("text");
    } else {
        auto *probe_panel = new ProbePropertiesPanel(nullptr, nullptr, &window);
        probe_panel->update_display(*probe_record(QStringLiteral("sv"), 1));
        panel = probe_panel;
        field = probe_panel->number_edit;
        field_key = QStringLiteral("number");
    }
    window.layout()->addWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    QVERIFY(field->hasFocus());
    QSignalSpy edits(panel, SIGNAL(property_value_changed(QString, QVariant)));
    // Focus by Tab selects the whole text, and typing would then replace it. Moving the cursor to
    // the end without a selection makes "7" append, giving "S127" or "ZPSO-17".
    field->end(false);
    if (!typed.isEmpty())
        QTest::keyClicks(field, typed);
    const QString expected = field->text();

    QTest::keyClick(field, key, modifiers);
    // The canvas must be asked for the focus exactly once per key. Twice would mean that the key
    // was handled both in the field and further up.
    QCOMPARE(window.canvas_focus, 1);
    QVERIFY(window.canvas->hasFocus());
    if (reports < 0)
        QVERIFY(edits.count() <= 1);
    else
        QCOMPARE(edits.count(), reports);
    // Where a report is sent, it must carry the full text and the field's own key. In the rows
    // that allow none, the loop may have nothing to check.
    for (const QList<QVariant> &args : edits) {
        QCOMPARE(args.at(0).toString(), field_key);
        QCOMPARE(args.at(1).toString(), expected);
    }
    // Other keys type as usual.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    QVERIFY(field->text().endsWith(QLatin1Char('x')));
}

void TestProbePanels::compact_mode_data()
{
    QTest::addColumn<int>("dock_width");
    QTest::addColumn<QString>("button_text");
    QTest::addColumn<int>("swatch_width");
    QTest::newRow("229 px") << 229 << "Palette" << 24;
    QTest::newRow("230 px") << 230 << "Palette…" << 30;
}

void TestProbePanels::compact_mode()
{
    QFETCH(int, dock_width);
    QFETCH(QString, button_text);
    QFETCH(int, swatch_width);
    ProbePropertiesPanel panel;
    // The opposite mode is set first so that the next call is a real switch in both rows: at 229
    // it goes from wide to compact, at 230 from compact to wide. A starting state that happens to
    // match could not hide a call without effect.
    panel.set_compact_mode(!(dock_width >= 230)); // the dock is compact below 230 px
    panel.set_compact_mode(dock_width < 230);
    QCOMPARE(panel.color_button->text(), button_text);
    QCOMPARE(panel.color_preview->size(), QSize(swatch_width, 22));
    QCOMPARE(panel._compact_mode, dock_width < 230);

    ZPSOPropertiesPanel zpso;
    zpso.set_compact_mode(dock_width < 230);
    QCOMPARE(zpso._compact_mode, dock_width < 230);
}

void TestProbePanels::focus_order()
{
    ProbePropertiesPanel probe;
    // The loop walks the fields in the expected order and compares each with the successor of the
    // one before. The first has no predecessor and is only remembered.
    QWidget *previous = nullptr;
    for (const char *name : { "number_edit", "font_family_combo", "box_size_spin", "line_width_spin", "linestyle_combo",
             "arrowhead_combo", "bg_check", "shownum_check", "color_button" }) {
        QWidget *widget = probe.findChild<QWidget *>(QString::fromLatin1(name));
        QVERIFY2(widget, name);
        // A composite widget passes its focus on to an inner one. The chain is compared by the
        // widget that really receives the focus, so the proxies are followed to their end.
        while (widget->focusProxy())
            widget = widget->focusProxy();
        if (previous) {
            QWidget *next = previous->nextInFocusChain();
            // The chain also contains labels and parts of the field itself. Widgets that take no
            // focus and children of the previous one are passed over, so what remains is the next
            // field a user would notice.
            while (next->focusPolicy() == Qt::NoFocus || previous->isAncestorOf(next))
                next = next->nextInFocusChain();
            QVERIFY2(next == widget, name);
        }
        previous = widget;
    }
    QCOMPARE(probe.color_preview->focusPolicy(), Qt::NoFocus);

    // Tab from the ZPSO box size goes to "Fond de la boîte".
    ZPSOPropertiesPanel zpso;
    zpso.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zpso));
    zpso.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&zpso));
    // The focus is put on the inner editor of the box size, and Tab is then sent to whichever
    // widget holds it, as a keyboard would do.
    zpso.box_size_spin->setFocusInner(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), zpso.bg_check);
    zpso.focus_first_field();
    QCOMPARE(QApplication::focusWidget(), zpso.text_edit);
}

void TestProbePanels::delete_button_requests()
{
    ProbePropertiesPanel probe;
    ZPSOPropertiesPanel zpso;
    QSignalSpy probe_deletes(&probe, &ProbePropertiesPanel::delete_requested);
    QSignalSpy zpso_deletes(&zpso, &ZPSOPropertiesPanel::delete_requested);
    probe.update_display(*probe_record(QStringLiteral("sd"), 1));
    probe.delete_button->click();
    // This panel has shown no record yet its button already sends the request. click() does
    // nothing on a disabled button, so the button must be enabled from the start; the tool display
    // of the probe panel is what turns it off there.
    zpso.delete_button->click();
    QCOMPARE(probe_deletes.count(), 1);
    QCOMPARE(zpso_deletes.count(), 1);
    QCOMPARE(probe.delete_button->text(), QStringLiteral("Supprimer"));
    QVERIFY(zpso.delete_button->styleSheet().contains(QStringLiteral("#d32f2f")));
}

void TestProbePanels::offered_operations()
{
    ProbePropertiesPanel probe;
    ZPSOPropertiesPanel zpso;
    using Op = PropertyPanel::Operation;
    QVERIFY(is_property_panel(&probe) && is_property_panel(&zpso));
    QCOMPARE(as_property_panel(&probe), static_cast<PropertyPanel *>(&probe));
    for (Op op : { Op::UpdateDisplay, Op::UpdateDisplayForTool, Op::GetChanges, Op::SetCompactMode, Op::FocusFirstField,
             Op::UpdateFontList, Op::SetCurrentColor })
        QVERIFY(probe.offers(op));
    // The refused operations are checked as well as the offered ones: a caller asks `offers`
    // before it uses an operation, so a wrong yes would send it to one the panel does not have.
    QVERIFY(!probe.offers(Op::UpdateForTool) && !probe.offers(Op::GetBulkChanges));
    // The ZPSO page also shows, under its tool, the style the next box takes.
    for (Op op : { Op::UpdateDisplay, Op::UpdateDisplayForTool, Op::GetChanges, Op::SetCompactMode, Op::FocusFirstField,
             Op::UpdateFontList })
        QVERIFY(zpso.offers(op));
    QVERIFY(!zpso.offers(Op::UpdateForTool) && !zpso.offers(Op::SetCurrentColor));
}

// Three kinds times eight edits give 24 rows. "size", "undo", "redo", "save and reopen" and
// "export" all begin with the same change of the box size and differ in what follows it.
void TestProbePanels::later_edits_keep_arrows_off_the_label_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("edit");
    for (const char *kind : { "sv", "sd", "zpso" }) {
        for (const char *edit : { "count", "size", "label", "font", "undo", "redo", "save and reopen", "export" })
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind), QLatin1String(edit))))
                << QString::fromLatin1(kind) << QString::fromLatin1(edit);
    }
}

// A probe or ZPSO box on a photo, edited in the real dock as the inspector edits it: five arrows
// instead of three, a box of 90, a label of twelve numbers, another font; then the box raised and
// the edit undone, redone, saved and reopened, exported. Whatever grows the box lays out again
// the tips it would bury, by the rule its tool places them with; the tip the user dragged clear
// stays where it was, and the export draws the arrows where the records say.
void TestProbePanels::later_edits_keep_arrows_off_the_label()
{
    QFETCH(QString, kind);
    QFETCH(QString, edit);
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("marques.qvproj"));
    // The photo has one flat colour, which the export case later uses to find where the photo
    // begins in the picture.
    QVERIFY(write_photo_project(project, QSize(800, 600), QColor(235, 228, 215)));
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    QVERIFY(w.open_project_path(project));
    QVERIFY(f.show_active(1));

    QStringList sample_ids;
    // The samples stand in a row at y = 500, well below the mark at (300, 220). All twelve exist
    // so that the long label names real numbers; the first three are the ones the mark is linked
    // to.
    for (int n = 1; n <= 12; ++n) {
        auto sample = std::make_shared<AnnotationModel>();
        sample->number = QString::number(n);
        sample->start_pos = QPointF(40.0 * n, 500);
        sample->end_pos = sample->start_pos + QPointF(20, 20);
        sample->end_positions = { sample->end_pos };
        f.place(sample);
        // The id is read after the sample has been placed in the project.
        if (n <= 3)
            sample_ids << sample->id;
    }
    const std::shared_ptr<AnnotationRecord> mark = fanned_mark(kind, sample_ids);
    const QString id = annotation_record_id(*mark);
    f.pm.add_annotation(mark);
    // A copy of the tips before any edit. It is the reference both for the undo and for the
    // dragged tip.
    const PointList placed = stored_tips(*mark);
    // Item and record are looked up by id each time instead of being kept as pointers, because
    // reopening the project replaces them.
    const auto item_of = [&] { return find_annotation_item(f.context.scene, id); };
    const auto record_of = [&] { return f.pm.document().find(id); };
    QVERIFY(item_of());
    // Checks the starting point: if a tip were already on the label here, the later checks would
    // say nothing about the edit.
    QCOMPARE(tips_on_the_label(item_of(), 20), QString());
    item_of()->setSelected(true);

    const bool zpso = kind == QLatin1String("zpso");
    QWidget *page = zpso ? static_cast<QWidget *>(m.zpso_panel) : m.probe_panel;
    QCOMPARE(m.current_panel, page);
    CustomSpinBox *size = zpso ? m.zpso_panel->box_size_spin : m.probe_panel->box_size_spin;
    CustomSpinBox *count = zpso ? m.zpso_panel->arrow_count_spin : m.probe_panel->arrow_count_spin;
    QLineEdit *label = zpso ? m.zpso_panel->text_edit : m.probe_panel->number_edit;
    QComboBox *font = zpso ? m.zpso_panel->font_family_combo : m.probe_panel->font_family_combo;
    UnifiedHistoryManager &history = *f.context.unified_history_manager;

    // These two describe what the final checks should expect. The box stays at 20 for the count,
    // label and font edits and becomes 90 otherwise; the dragged tip is given up in the count case
    // alone.
    int box_size = 20;
    bool dragged_tip_kept = true;
    if (edit == QLatin1String("count")) {
        count->setValue(5);
        dragged_tip_kept = false; // a new count is a new fan
    } else if (edit == QLatin1String("label")) {
        QStringList numbers;
        for (int n = 1; n <= 12; ++n)
            numbers << QString::number(n);
        // Selecting first makes the typing replace the old label. "SV: 1, 2, 3" has 11 characters
        // and the list up to 12 has 41, so the box becomes much wider while its size setting stays
        // at 20; Return then commits the text.
        label->selectAll();
        QTest::keyClicks(label, (zpso ? QStringLiteral("ZPSO") : kind.toUpper()) + QStringLiteral(": ")
                + numbers.join(QStringLiteral(", ")));
        QTest::keyClick(label, Qt::Key_Return);
        QVERIFY(record_of()->get_field(zpso ? "text" : "number").get<std::string>().size() > 20);
    } else if (edit == QLatin1String("font")) {
        emit font->textActivated(QStringLiteral("Lexend"));
        QCOMPARE(record_of()->get_field("font_family"), Json("Lexend"));
    } else {
        size->setValue(90);
        box_size = 90;
    }
    // The mark was added outside the history, so the edit is the first entry. One entry also means
    // that the moved tips belong to the same step as the edit, so a single undo brings both back.
    QCOMPARE(history.undo_count(), 1);
    const PointList edited = stored_tips(*record_of());
    // A font may measure as the one before on this machine; the other edits bury a tip.
    if (edit != QLatin1String("font"))
        QVERIFY(edited != placed);
    QCOMPARE(int(edited.size()), edit == QLatin1String("count") ? 5 : 3);

    if (edit == QLatin1String("undo") || edit == QLatin1String("redo")) {
        // One Ctrl+Z has to restore the size and the tips together. Restoring the size alone would
        // leave the tips of the large box around a small one.
        QTest::keyClick(w.canvas_view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(record_of()->get_field("box_size"), Json(20));
        QCOMPARE(stored_tips(*record_of()), placed);
        QCOMPARE(tips_on_the_label(item_of(), 20), QString());
        // The undo case ends here, since the box is back at 20 and the closing checks expect 90.
        if (edit == QLatin1String("undo"))
            return;
        QTest::keyClick(w.canvas_view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(record_of()->get_field("box_size"), Json(90));
        // Redo must give back the exact tips of the first edit, not a newly computed fan.
        QCOMPARE(stored_tips(*record_of()), edited);
    } else if (edit == QLatin1String("save and reopen")) {
        // The answer for the file dialogue is queued before saving, so a request for a path gets
        // the project's own file and reopening reads what was just written.
        f.boxes.answer_file(project);
        QVERIFY(f.pm.save_project());
        QVERIFY(w.open_project_path(project));
        QVERIFY(record_of());
        QCOMPARE(stored_tips(*record_of()), edited);
    } else if (edit == QLatin1String("export")) {
        const QString picture_path = folder.filePath(QStringLiteral("figure.png"));
        QVERIFY(f.export_png(picture_path));
        const QImage picture(picture_path);
        QVERIFY(!picture.isNull());
        // The photo's corner in the picture: its first pixel of the photo's colour.
        const auto is_photo = [](QRgb pixel) { return qAbs(qRed(pixel) - 235) <= 2 && qAbs(qBlue(pixel) - 215) <= 2; };
        QPoint corner(-1, -1);
        // The picture is searched row by row from the top left, and a negative x means that
        // nothing has been found yet. The inner break leaves one row; the outer condition then
        // stops the search.
        for (int y = 0; y < picture.height() && corner.x() < 0; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (is_photo(picture.pixel(x, y))) {
                    corner = QPoint(x, y);
                    break;
                }
            }
        }
        QVERIFY(corner.x() >= 0);
        // The picture is drawn at the factor of the quality asked, "Normal".
        const double factor = ExportPreviewDialog::NORMAL_FACTOR;
        for (const QPointF &tip : edited) {
            // A tip is in photo coordinates, so it is scaled first and then moved by the photo's
            // corner. Were the factor 2, the dragged tip (480, 90) would be looked for at the
            // corner plus (960, 180).
            const QRgb pixel = picture.pixel(corner + (tip * factor).toPoint());
            // The bare photo has a grey value of 228 and the mark is drawn darker than 128, so a
            // light pixel at a tip means that the arrow was exported somewhere else. The message
            // names the tip.
            QVERIFY2(qGray(pixel) < 128, qPrintable(QStringLiteral("(%1, %2)").arg(tip.x()).arg(tip.y())));
        }
    }
    QVERIFY(item_of());
    // The margin depends on the size passed: 8 around a box of 20, 36 around one of 90. Passing
    // the old size after an enlargement would let tips under the larger head go unnoticed.
    QCOMPARE(tips_on_the_label(item_of(), box_size), QString());
    if (dragged_tip_kept)
        QCOMPARE(stored_tips(*record_of()).front(), placed.front());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included here, after the class.
QUORVIN_TEST_MAIN(TestProbePanels)
#include "test_probe_panels.moc"
