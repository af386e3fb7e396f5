// The bulk, highlight, zone, logo and group pages of the properties dock, driven through their
// widgets; the edits that reach records go through the real annotation tab of a main window.
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/tools/create_highlight_tool.h"
#include "editor/canvas_view.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "panels/bulk_properties_panel.h"
#include "panels/highlight_properties_panel.h"
#include "panels/logo_properties_panel.h"
#include "panels/multi_select_panel.h"
#include "panels/properties_manager.h"
#include "panels/zone_properties_panel.h"
#include "plan/items/plan_wall_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/annotation_models.h"
#include "project/layer_record.h"
#include "project/plan_models.h"
#include "shell/dock_widgets.h"
#include "support/dock_look.h"
#include "support/main_window_fixture.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Each call makes a new id, which TabFixture::place() needs to find the right item in the scene.
// The default colour is in capitals on purpose: several tests check that letter case does not
// count as a difference or is left untouched.
std::shared_ptr<AnnotationModel> sample(int width, const QString &color = QStringLiteral("#FF0000"),
    const QString &layer = QStringLiteral("default"), const QString &style = QStringLiteral("Plein"))
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = new_record_id();
    record->number = QStringLiteral("P1");
    record->line_width = width;
    record->color_hex = color;
    record->layer_id = layer;
    record->line_style = style;
    return record;
}

// Font and colour stay at the model's defaults, so a test that depends on either sets it on the
// returned record.
std::shared_ptr<TextModel> text_record()
{
    auto record = std::make_shared<TextModel>();
    record->id = new_record_id();
    return record;
}

// The alpha runs from 0 to 255, not in percent. The three points stay the same whatever the mode,
// so a record marked "ellipse" still holds a triangle.
std::shared_ptr<HighlightModel> highlight_record(int alpha, const QString &mode = QStringLiteral("polygon"))
{
    auto record = std::make_shared<HighlightModel>();
    record->id = new_record_id();
    record->points = { QPointF(0, 0), QPointF(80, 0), QPointF(80, 60) };
    record->alpha = alpha;
    record->shape_mode = mode;
    return record;
}

// The name has seven letters, and zone_name_keys() counts on that when it places the cursor at 7
// and selects from 6.
std::shared_ptr<ZoneModel> zone_record()
{
    auto record = std::make_shared<ZoneModel>();
    record->id = new_record_id();
    record->points = { QPointF(0, 0), QPointF(100, 0), QPointF(100, 100) };
    record->name = QStringLiteral("Cuisine");
    return record;
}

// The angle is a double while the panel's field shows whole degrees; passing 37.6 tests what
// happens to the fraction.
std::shared_ptr<LogoModel> logo_record(int width, double angle)
{
    auto record = std::make_shared<LogoModel>();
    record->id = new_record_id();
    record->width = width;
    record->angle = angle;
    return record;
}

// The children live inside the group's record and are not placed by themselves, so the group
// counts as a single object when selected.
std::shared_ptr<GroupModel> group_record()
{
    auto record = std::make_shared<GroupModel>();
    record->id = new_record_id();
    record->child_models = { sample(2), text_record() };
    return record;
}

// Reads the text of the inner spin box, because the "---" shown for differing values is not a
// number that value() could return.
QString spin_text(CustomSpinBox *spin)
{
    return spin->findChild<QSpinBox *>()->text();
}

// The tests that check that a display unticks everything go through this list; a new apply box has
// to be added here or they will not look at it.
QList<QCheckBox *> apply_boxes(BulkPropertiesPanel &panel)
{
    return { panel.apply_color_check, panel.apply_linewidth_check, panel.apply_linestyle_check,
        panel.apply_arrowhead_check, panel.apply_font_check, panel.apply_boxsize_check, panel.apply_bg_check,
        panel.apply_shownum_check, panel.apply_layer_check };
}

// A slider moved by the mouse: pressed, dragged through every value, released.
void drag(QSlider *slider, int to)
{
    // While the slider counts as held, its value changes are those of a drag in progress; letting
    // go below is what ends the edit. If the slider already stands at the target the loop does not
    // run, and this is a press and release without movement.
    slider->setSliderDown(true);
    const int step = to > slider->value() ? 1 : -1;
    while (slider->value() != to)
        slider->setValue(slider->value() + step);
    slider->setSliderDown(false);
}

// The real window on the annotation tab, with records placed through the item factory; the
// window is shown so the dock's pages are on screen as for the user.
struct TabFixture
{
    // Has to stay the first member: the references below are bound from it, and members are
    // initialised in the order they are declared.
    MainWindowFixture f;
    MainWindow &w = *f.window;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    PropertiesManager &m = *w.properties_manager;
    QGraphicsScene &scene = *f.context.scene;

    TabFixture()
    {
        w.resize(1100, 760);
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        // Index 1 is the annotation tab and 0 the plan tab, here and in the tests that switch
        // between them.
        w.tab_bar->setCurrentIndex(1);
        LayerList layers;
        layers << LayerRecord { QStringLiteral("default"), QStringLiteral("Calque 1") }
               << LayerRecord { QStringLiteral("l2"), QStringLiteral("Étage") };
        f.pm.set_layers(layers);
    }
    // The record goes into the project first and its item is then looked up in the scene by id, so
    // two records sharing an id could not be told apart. The scene's item is returned, not a copy,
    // and the test does not own it.
    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        return item;
    }
    // The items come back in the order of the records, which lets values() be compared with a list
    // by position. Only annotation records may be passed: the cast gives null for another kind,
    // and place() dereferences it.
    QList<QGraphicsItem *> place_all(const RecordList &records)
    {
        QList<QGraphicsItem *> items;
        for (const auto &record : records)
            items << place(std::dynamic_pointer_cast<AnnotationRecord>(record));
        return items;
    }
    // Replaces the selection; an empty list just clears it. The items are selected one at a time,
    // so the dock may pass through the page for a single object before it reaches the one for
    // several.
    void select(const QList<QGraphicsItem *> &items)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
        // Jumps a running page change to its end, so the tests see the settled page without
        // waiting for the animation.
        if (m.anim_group && m.anim_group->state() == QAbstractAnimation::Running)
            m.anim_group->setCurrentTime(m.anim_group->duration());
    }
    // A total since the fixture was made. Placing records adds nothing to it, as the tests that
    // expect 0 after placing show, so it counts the edits made through the pages.
    int entries() const { return f.context.unified_history_manager->undo_count(); }
    // The field of each item's current record, as JSON text.
    QStringList values(const QList<QGraphicsItem *> &items, const char *field) const
    {
        // Strings keep their JSON quotes: a layer reads "\"l2\"" with quotes inside the text,
        // while a width reads plain 2. The expected lists in the tests are written that way.
        QStringList shown;
        for (QGraphicsItem *item : items)
            shown << QString::fromStdString(record_of_item(item)->get_field(field).dump());
        return shown;
    }
};

using RecordsMaker = std::function<RecordList()>;
using BulkAction = std::function<void(BulkPropertiesPanel &, ScriptedMessageBoxProvider &)>;

// The manager is one for the whole process, so toasts are picked by their exact text, count and
// plural included. Its list can hold null entries, hence the test before the message is read.
QList<ToastNotification *> toasts_saying(const QString &text)
{
    QList<ToastNotification *> found;
    for (ToastNotification *toast : ToastManager::get_instance().toasts()) {
        if (toast && toast->message() == text)
            found << toast;
    }
    return found;
}

} // namespace

// This macro has to stand at global scope, outside the unnamed namespace. It lets the two function
// types be stored in Qt Test's data columns.
Q_DECLARE_METATYPE(RecordsMaker)
Q_DECLARE_METATYPE(BulkAction)

class TestAnnotationObjectPanels : public QObject
{
    Q_OBJECT

private slots:
    void bulk_display_data();
    void bulk_display();
    void bulk_apply_data();
    void bulk_apply();
    void bulk_font_shows_only_a_common_family_data();
    void bulk_font_shows_only_a_common_family();
    void bulk_layer_list_opens_on_its_layers();
    void bulk_leaves_plan_objects_alone();
    void bulk_z_order_toasts();
    void bulk_compact_texts();
    void opacity_percent_data();
    void opacity_percent();
    void opacity_drag_is_one_edit();
    void colour_buttons_keep_their_text_readable_data();
    void colour_buttons_keep_their_text_readable();
    void highlight_radios_set_the_tool_mode_only();
    void highlight_tool_draws_with_the_panel_values();
    void highlight_drawn_with_another_object_selected();
    void zone_name_keys_data();
    void zone_name_keys();
    void zone_contour_and_colour();
    void zone_tool_display();
    void logo_fields_apply_on_change();
    void scale_releases_data();
    void scale_releases();
    void pages_reach_the_tab();
    void dock_look_data();
    void dock_look();
};

// What the page shows after a first selection of two samples (width 7, "Pointillés",
// "#123456"): rows the new records do not all have keep those values.
void TestAnnotationObjectPanels::bulk_display_data()
{
    // A function instead of ready records: the data slot runs before the rows do, and each row
    // then builds its own fresh records.
    QTest::addColumn<RecordsMaker>("make");
    QTest::addColumn<QString>("sections"); // appearance, text, layer: 1 shown, 0 hidden
    QTest::addColumn<QString>("colour"); // the button's text; a colour when it shows one
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("line_style");
    QTest::addColumn<QString>("layer");

    const QString mixed = QStringLiteral("---");
    // One differing width is enough to turn the whole field into "---", even though two of the
    // three agree; the colour, style and layer they share are shown as usual.
    QTest::newRow("widths 2, 2, 5") << RecordsMaker([] {
        return RecordList { sample(2), sample(2), sample(5) };
    }) << "111"
                                    << "#ff0000" << mixed << "Plein"
                                    << "Calque 1";
    QTest::newRow("widths 2, 2") << RecordsMaker([] {
        return RecordList { sample(2), sample(2) };
    }) << "111"
                                 << "#ff0000"
                                 << "2"
                                 << "Plein"
                                 << "Calque 1";
    // The styles differ: no entry is current ("---"), not the style of the former display.
    QTest::newRow("Plein, Tirets") << RecordsMaker([] {
        return RecordList { sample(3, "#FF0000", "default", "Plein"), sample(3, "#FF0000", "default", "Tirets") };
    }) << "111"
                                   << "#ff0000"
                                   << "3"
                                   << ""
                                   << "Calque 1";
    // The two spellings are the same colour, so it counts as common and is shown in the lower case
    // that QColor::name() gives.
    QTest::newRow("#FF0000, #ff0000") << RecordsMaker([] {
        return RecordList { sample(3, "#FF0000"), sample(3, "#ff0000") };
    }) << "111"
                                      << "#ff0000"
                                      << "3"
                                      << "Plein"
                                      << "Calque 1";
    // Two really different colours: the button shows the marker and the panel reports no current
    // colour at all.
    QTest::newRow("#FF0000, #00ff00") << RecordsMaker([] {
        return RecordList { sample(3, "#FF0000"), sample(3, "#00ff00") };
    }) << "111" << mixed << "3"
                                      << "Plein"
                                      << "Calque 1";
    // The colour is compared between both, but a text has no line width or style to compare. Those
    // two fields therefore keep 7 and "Pointillés" from the first display.
    QTest::newRow("a sample and a text") << RecordsMaker([] {
        auto text = text_record();
        text->color_hex = QStringLiteral("#FF0000");
        return RecordList { sample(3), text };
    }) << "111"
                                         << "#ff0000"
                                         << "7"
                                         << "Pointillés"
                                         << "Calque 1";
    // Neither kind has the fields of the first two sections, so those are hidden and the layer row
    // alone is left. The hidden fields still hold the values of the first display, colour
    // included.
    QTest::newRow("a group and a logo") << RecordsMaker([] {
        return RecordList { group_record(), logo_record(150, 0) };
    }) << "001"
                                        << "#123456"
                                        << "7"
                                        << "Pointillés"
                                        << "Calque 1";
    // Unlike the other fields, the layer list has no marker for differing values: it falls back to
    // its first entry, whichever layer the first record is on.
    QTest::newRow("two layers") << RecordsMaker([] {
        return RecordList { sample(3, "#FF0000", "l2"), sample(3, "#FF0000", "default") };
    }) << "111"
                                << "#ff0000"
                                << "3"
                                << "Plein"
                                << "Calque 1";
    QTest::newRow("one other layer") << RecordsMaker([] {
        return RecordList { sample(3, "#FF0000", "l2"), sample(3, "#FF0000", "l2") };
    }) << "111"
                                     << "#ff0000"
                                     << "3"
                                     << "Plein"
                                     << "Étage";
}

// The panel is used on its own, never shown, and displayed twice: once with two alike samples to
// leave known values behind, then with the row's records. What the second display has no common
// value for shows whether the old value is kept or replaced.
void TestAnnotationObjectPanels::bulk_display()
{
    QFETCH(RecordsMaker, make);
    QFETCH(QString, sections);
    QFETCH(QString, colour);
    QFETCH(QString, width);
    QFETCH(QString, line_style);
    QFETCH(QString, layer);

    MainWindowFixture f;
    LayerList layers;
    layers << LayerRecord { QStringLiteral("default"), QStringLiteral("Calque 1") }
           << LayerRecord { QStringLiteral("l2"), QStringLiteral("Étage") };
    f.pm.set_layers(layers);
    BulkPropertiesPanel panel(&f.context);
    QSignalSpy changed(&panel, &BulkPropertiesPanel::property_changed);
    panel.update_display_list(
        { sample(7, "#123456", "default", "Pointillés"), sample(7, "#123456", "default", "Pointillés") });
    panel.apply_linewidth_check->setChecked(true); // left ticked: the next display unticks it
    // Ticking the box may itself have emitted the signal; from here the count belongs to the
    // second display, which must not pass for an edit by the user.
    changed.clear();

    const RecordList records = make();
    panel.update_display_list(records);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(panel.selection_count_label->text(), QStringLiteral("%1 objets sélectionnés").arg(records.size()));
    for (QCheckBox *check : apply_boxes(panel))
        QVERIFY(!check->isChecked());
    // Builds three characters, one per section, such as 001 when only the layer row is left.
    // isVisibleTo() is needed because the panel is never shown, so isVisible() would be false for
    // everything.
    const QString shown = QString(QChar(panel.appearance_frame->isVisibleTo(&panel) ? '1' : '0'))
        + QChar(panel.text_frame->isVisibleTo(&panel) ? '1' : '0')
        + QChar(panel.layer_frame->isVisibleTo(&panel) ? '1' : '0');
    QCOMPARE(shown, sections);
    if (colour == QLatin1String("---")) {
        QCOMPARE(panel.color_button->text(), colour);
        QVERIFY(!panel.current_color());
    } else {
        QCOMPARE(panel.color_button->text(), QString());
        QVERIFY(panel.current_color());
        // Going through QColor brings "#FF0000" and "#ff0000" to one spelling before the
        // comparison.
        QCOMPARE(QColor(*panel.current_color()).name(), colour);
        QVERIFY(panel.color_button->styleSheet().contains(colour));
    }
    QCOMPARE(spin_text(panel.linewidth_spin), width);
    // A combo box without a current entry gives an empty text, which is what the row with two
    // styles expects.
    QCOMPARE(panel.linestyle_combo->currentText(), line_style);
    QCOMPARE(panel.layer_combo->currentText(), layer);
    // Two after two displays: the list is refilled each time, not added to.
    QCOMPARE(panel.layer_combo->count(), 2);
}

void TestAnnotationObjectPanels::bulk_apply_data()
{
    QTest::addColumn<BulkAction>("act");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("entries");

    // Three samples: widths 2, 2, 5; "#FF0000"; layers default, l2, default.
    const auto tick = [](QCheckBox *BulkPropertiesPanel::*box) {
        // A pointer to member lets a row name its box before any panel exists; the panel is
        // supplied when the row runs. A click is used because it acts as the user does.
        return BulkAction([box](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) { (p.*box)->click(); });
    };
    // The field shows "---" for the widths 2, 2 and 5, so there is no value to apply: the records
    // stay as they are and history gets no entry.
    QTest::newRow("--- ticked") << tick(&BulkPropertiesPanel::apply_linewidth_check) << "line_width"
                                << QStringList { "2", "2", "5" } << 0;
    // The value is set while the box is unticked and so waits; the tick then applies 4 to all
    // three samples as one history entry, not three.
    QTest::newRow("4 set then ticked") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.linewidth_spin->setValue(4);
        p.apply_linewidth_check->click();
    }) << "line_width" << QStringList { "4", "4", "4" }
                                       << 1;
    QTest::newRow("ticked then 6") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.apply_linewidth_check->click();
        p.linewidth_spin->setValue(6); // the user's value, in a ticked row, applies at once
    }) << "line_width" << QStringList { "6", "6", "6" }
                                   << 1;
    // The samples are on different layers but the list stands on its first entry, so ticking the
    // box moves all three to "default".
    QTest::newRow("first layer") << tick(&BulkPropertiesPanel::apply_layer_check) << "layer_id"
                                 << QStringList { "\"default\"", "\"default\"", "\"default\"" } << 1;
    QTest::newRow("other layer") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.layer_combo->setCurrentIndex(1);
        p.apply_layer_check->click();
    }) << "layer_id" << QStringList { "\"l2\"", "\"l2\"", "\"l2\"" }
                                 << 1;
    // The new display unticks the width box, so the signal emitted afterwards finds no row to
    // apply and the 9 never reaches the selected samples.
    QTest::newRow("a new display") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.apply_linewidth_check->click();
        p.update_display_list({ sample(9), sample(9) });
        emit p.property_changed();
    }) << "line_width" << QStringList { "2", "2", "5" }
                                   << 0;
    // A chosen colour applies at once, without ticking its box. It is stored in lower case because
    // it comes from a QColor and not from the text given here.
    QTest::newRow("colour chosen") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &boxes) {
        boxes.answer_color(QColor(QStringLiteral("#00FF00")));
        p.color_button->click();
    }) << "color_hex" << QStringList { "\"#00ff00\"", "\"#00ff00\"", "\"#00ff00\"" }
                                   << 1;
    // No answer is scripted, so the dialog counts as cancelled. The capitals in the expected
    // values show that the records were not rewritten, not even with the same colour.
    QTest::newRow("colour cancelled") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.color_button->click();
    }) << "color_hex" << QStringList { "\"#FF0000\"", "\"#FF0000\"", "\"#FF0000\"" }
                                      << 0;
    // All three samples already have "Plein". Applying the value they have changes nothing, so no
    // entry may appear in the undo history.
    QTest::newRow("line style") << tick(&BulkPropertiesPanel::apply_linestyle_check) << "line_style"
                                << QStringList { "\"Plein\"", "\"Plein\"", "\"Plein\"" } << 0;
    QTest::newRow("other line style") << BulkAction([](BulkPropertiesPanel &p, ScriptedMessageBoxProvider &) {
        p.linestyle_combo->setCurrentText(QStringLiteral("Tirets"));
        p.apply_linestyle_check->click();
    }) << "line_style" << QStringList { "\"Tirets\"", "\"Tirets\"", "\"Tirets\"" }
                                      << 1;
}

// Runs each action on three selected samples in the real window, then compares both the records
// and the undo count. Checking the count as well catches an edit that gives the right values in
// several steps, or an empty step.
void TestAnnotationObjectPanels::bulk_apply()
{
    QFETCH(BulkAction, act);
    QFETCH(QString, field);
    QFETCH(QStringList, values);
    QFETCH(int, entries);

    TabFixture t;
    const QList<QGraphicsItem *> items
        = t.place_all({ sample(2, "#FF0000", "default"), sample(2, "#FF0000", "l2"), sample(5, "#FF0000", "default") });
    t.select(items);
    BulkPropertiesPanel &panel = *t.m.bulk_edit_panel;
    // Several selected annotations lead to the bulk page; the actions that follow would otherwise
    // work on a panel without a selection behind it.
    QCOMPARE(t.m.current_panel, &panel);
    QCOMPARE(spin_text(panel.linewidth_spin), QStringLiteral("---"));

    act(panel, t.f.boxes);
    QCOMPARE(t.values(items, field.toLatin1().constData()), values);
    QCOMPARE(t.entries(), entries);
    if (entries > 0) {
        // The refresh after the change unticks every box and shows the common value.
        for (QCheckBox *check : apply_boxes(panel))
            QVERIFY(!check->isChecked());
    }
}

// The second row uses a name that no installed font is expected to have, since a font list can
// drop or replace a family it does not know.
void TestAnnotationObjectPanels::bulk_font_shows_only_a_common_family_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("shown"); // empty: the marker, no entry current
    QTest::newRow("all Arial") << QStringList { "Arial", "Arial", "Arial" } << "Arial";
    QTest::newRow("a family this machine lacks") << QStringList { "Police Inconnue", "Police Inconnue" }
                                                 << "Police Inconnue";
    QTest::newRow("Arial and Verdana") << QStringList { "Arial", "Verdana" } << "";
}

// "Police" shows a family only when every selected text has it, even one the machine lacks;
// ticking its box then applies that family, and nothing at all while the families differ.
void TestAnnotationObjectPanels::bulk_font_shows_only_a_common_family()
{
    QFETCH(QStringList, families);
    QFETCH(QString, shown);
    MainWindowFixture f;
    BulkPropertiesPanel panel(&f.context);
    RecordList records;
    for (const QString &family : families) {
        auto text = text_record();
        text->font_family = family;
        records.push_back(text);
    }
    // Shown once with another family first: nothing of that display stays.
    auto other = text_record();
    other->font_family = QStringLiteral("Lexend");
    panel.update_display_list({ other, text_record() });
    panel.update_display_list(records);
    QCOMPARE(panel.font_combo->currentText(), shown);
    // The index is -1 exactly when the families differ, and then the combo box paints its
    // placeholder, checked on the next line, in place of an entry.
    QCOMPARE(panel.font_combo->currentIndex() >= 0, !shown.isEmpty());
    QCOMPARE(panel.font_combo->placeholderText(), QStringLiteral("---"));
    panel.apply_font_check->setChecked(true);
    // The changes are asked of the panel directly, as nothing is selected in this window for them
    // to reach. With differing families the key must be missing altogether, since an empty name
    // would be applied as a family.
    const PropertyChanges changes = panel.get_bulk_changes();
    if (shown.isEmpty())
        QVERIFY(!changes.contains("font_family"));
    else
        QCOMPARE(changes.value("font_family", Json()), Json(shown.toStdString()));
}

// Two samples picked one after the other in the real window, each pick a display of the page:
// the mouse opens "Calque" on the project's three layers, every entry shown in the list.
void TestAnnotationObjectPanels::bulk_layer_list_opens_on_its_layers()
{
    MainWindowFixture f;
    LayerList layers;
    layers << LayerRecord { QStringLiteral("default"), QStringLiteral("Calque 1") }
           << LayerRecord { QStringLiteral("l2"), QStringLiteral("Étage") }
           << LayerRecord { QStringLiteral("l3"), QStringLiteral("Réseaux") };
    f.pm.set_layers(layers);
    QVERIFY(f.show_active(1));
    // Selected one after the other, so the page is displayed again as the selection grows. The
    // count of 3 further down fails if those displays add to the layer list.
    const QList<QGraphicsItem *> items { f.place(sample(2)), f.place(sample(3)), f.place(sample(4)) };
    for (QGraphicsItem *item : items)
        item->setSelected(true);
    BulkPropertiesPanel &panel = *f.window->properties_manager->bulk_edit_panel;
    QCOMPARE(f.window->properties_manager->current_panel, &panel);
    QComboBox *combo = panel.layer_combo;
    QTRY_VERIFY(combo->isVisible());
    QCOMPARE(combo->count(), 3);

    // A combo box opens its list on the press already, so no release is sent.
    QTest::mousePress(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QVERIFY(first.height() > 0);
    for (int row = 0; row < 3; ++row) {
        const QRect entry = list->visualRect(list->model()->index(row, 0));
        // The centre of every entry must lie inside the visible part of the list, which rules out
        // entries that can be reached only by scrolling.
        QVERIFY2(!entry.isEmpty() && list->viewport()->rect().contains(entry.center()), qPrintable(QString::number(row)));
    }
    // The popup is as tall as its entries, not a strip.
    QVERIFY2(list->viewport()->height() >= 3 * first.height(), qPrintable(QString::number(list->viewport()->height())));
    // The popup is closed before the window goes away, and the test waits until it is really
    // hidden.
    combo->hidePopup();
    QTRY_VERIFY(!list->isVisible());
}

// With plan objects shown the page changes nothing of the annotation selection behind it.
void TestAnnotationObjectPanels::bulk_leaves_plan_objects_alone()
{
    TabFixture t;
    // Kept beyond the selection, because the tab makes new items when it is shown again and the
    // samples can then be found only by their ids.
    const RecordList records { sample(2), sample(2) };
    t.select(t.place_all(records));
    t.w.tab_bar->setCurrentIndex(0);
    auto wall = [](double x) {
        auto record = std::make_shared<WallModel>();
        record->p1 = QPointF(x, 0);
        record->p2 = QPointF(x, 300);
        return record;
    };
    // These walls live on the stack and are in no scene, while the plan tab's selection holds
    // plain pointers to them. The selection therefore has to be cleared before the test ends.
    WallItem wall_a(wall(0)), wall_b(wall(400));
    // The selection is set by hand, so the signal that a click would have caused has to be emitted
    // by hand too, or the dock would keep its former page.
    t.w.plan_drawer_tab_widget->selection = { &wall_a, &wall_b };
    emit t.w.plan_drawer_tab_widget->selection_or_tool_changed();
    BulkPropertiesPanel &panel = *t.m.bulk_edit_panel;
    QCOMPARE(t.m.current_panel, &panel);
    QVERIFY(panel.shows_plan_objects());
    // Only what applies to plan objects shows: their count and how to edit them, no annotation
    // field ("Épaisseur Ligne", "Pointe Flèche") and no restacking of annotations.
    QCOMPARE(panel.selection_count_label->text(), QStringLiteral("2 objets sélectionnés"));
    QVERIFY(panel.plan_hint_label->isVisibleTo(&panel));
    // Collects whatever is still visible apart from the count and the hint with its frame. A
    // widget without an object name adds an empty text, so it still makes the list non-empty and
    // the check fail.
    QStringList shown;
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        if (widget->isVisibleTo(&panel) && widget != panel.selection_count_label && widget != panel.plan_hint_frame
            && widget != panel.plan_hint_label)
            shown << widget->objectName();
    }
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QStringLiteral(", "))));

    QCOMPARE(t.tab.selection.size(), qsizetype(2)); // the hidden selection these must not reach
    // Ticking a box and restacking are the two ways in which the page reaches annotations. Both
    // are tried while two samples are still selected behind it, and neither may produce a change
    // or a history entry.
    panel.apply_color_check->setChecked(true);
    panel.apply_linewidth_check->setChecked(true);
    panel.bring_to_front();
    QCOMPARE(panel.get_bulk_changes(), PropertyChanges::object());
    QCOMPARE(t.entries(), 0);
    t.w.plan_drawer_tab_widget->selection.clear();

    // Back on annotations the page works again (the tab rebuilt its items on the way).
    t.w.tab_bar->setCurrentIndex(1);
    QList<QGraphicsItem *> samples;
    for (QGraphicsItem *item : t.scene.items()) {
        const auto record = record_of_item(item);
        // An item without a record gives a null value here, which equals neither id, so it is
        // passed over.
        const Json id = record ? record->get_field("id") : Json();
        if (id == records[0]->get_field("id") || id == records[1]->get_field("id"))
            samples << item;
    }
    QCOMPARE(samples.size(), qsizetype(2));
    t.select({});
    t.select(samples);
    QVERIFY(!panel.shows_plan_objects());
    QVERIFY(panel.apply_color_check->isVisibleTo(&panel));
    QVERIFY(panel.apply_linewidth_check->isVisibleTo(&panel));
    QVERIFY(panel.bring_to_front_button->isVisibleTo(&panel));
    QVERIFY(!panel.plan_hint_label->isVisibleTo(&panel));
}

// Restacking is one history entry however many objects it moves, and the toast tells their number
// with the right plural. The total goes from 0 to 1 for three objects, to 2 for one, and stays at
// 2 when nothing is selected.
void TestAnnotationObjectPanels::bulk_z_order_toasts()
{
    TabFixture t;
    const QList<QGraphicsItem *> items = t.place_all({ sample(2), sample(2), sample(2) });
    BulkPropertiesPanel &panel = *t.m.bulk_edit_panel;
    const double before = items[0]->zValue();

    t.select(items);
    panel.send_to_back_button->click();
    QCOMPARE(t.entries(), 1);
    QCOMPARE(toasts_saying(QStringLiteral("3 objets mis en arrière-plan")).size(), qsizetype(1));

    t.select({ items[0] });
    panel.bring_to_front();
    QCOMPARE(t.entries(), 2);
    QCOMPARE(toasts_saying(QStringLiteral("1 objet mis au premier plan")).size(), qsizetype(1));
    QVERIFY(items[0]->zValue() > items[1]->zValue());
    // Compared with the height before both moves, so ending above the second sample cannot be
    // explained by the first having simply returned to its old place.
    QVERIFY(items[0]->zValue() != before);

    t.select({});
    panel.bring_to_front();
    QCOMPARE(t.entries(), 2);
}

void TestAnnotationObjectPanels::bulk_compact_texts()
{
    // Built without a context, which the bulk panel has to support; the layer row at the end of
    // this test depends on that case.
    BulkPropertiesPanel bulk(nullptr);
    HighlightPropertiesPanel highlight;
    ZonePropertiesPanel zone;
    LogoPropertiesPanel logo;
    // Read again at each call, in the order of the two lists it is compared with.
    const auto texts = [&] {
        return QStringList { bulk.bring_to_front_button->text(), bulk.send_to_back_button->text(),
            highlight.color_button->text(), zone.color_button->text(), logo.replace_button->text() };
    };
    // One colour text ends in three dots and the other in a single ellipsis character; the
    // comparison is exact, so both spellings matter.
    const QStringList wide { "Premier plan", "Arrière-plan", "Couleur...", "Couleur…", "Remplacer l'image..." };
    QCOMPARE(texts(), wide);
    for (PropertyPanel *panel : std::initializer_list<PropertyPanel *> { &bulk, &highlight, &zone, &logo })
        panel->set_compact_mode(true);
    QCOMPARE(texts(), QStringList({ "Premier", "Arrière", "Couleur", "Couleur", "Remplacer…" }));
    for (PropertyPanel *panel : std::initializer_list<PropertyPanel *> { &bulk, &highlight, &zone, &logo })
        panel->set_compact_mode(false);
    // Back in wide mode the full texts must return, so a panel cannot get away with shortening
    // whatever its button shows at the time.
    QCOMPARE(texts(), wide);

    // Without a project the layer row still offers the first layer.
    bulk.update_display_list({ sample(2), sample(3) });
    // With no project to ask, the list offers a single entry, "Calque 1" with the id "default", so
    // that the row is never empty.
    QCOMPARE(bulk.layer_combo->count(), 1);
    QCOMPARE(bulk.layer_combo->currentText(), QStringLiteral("Calque 1"));
    QCOMPARE(bulk.layer_combo->currentData().toString(), QStringLiteral("default"));
}

// The percentage is value * 100 / 255 to the nearest whole number: 80 gives 31.4 and shows 31, 200
// gives 78.4 and shows 78.
void TestAnnotationObjectPanels::opacity_percent_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("percent");
    QTest::newRow("0") << 0 << "0 %";
    QTest::newRow("80") << 80 << "31 %";
    QTest::newRow("200") << 200 << "78 %";
    QTest::newRow("255") << 255 << "100 %";
}

void TestAnnotationObjectPanels::opacity_percent()
{
    QFETCH(int, value);
    QFETCH(QString, percent);
    HighlightPropertiesPanel highlight;
    ZonePropertiesPanel zone;
    QSignalSpy highlight_edits(&highlight, &HighlightPropertiesPanel::property_value_changed);
    QSignalSpy zone_edits(&zone, &ZonePropertiesPanel::property_value_changed);
    highlight.update_display(*highlight_record(value));
    auto record = zone_record();
    // The zone keeps its opacity in line_opacity and the highlight in alpha; both use the same
    // scale and must show the same text.
    record->line_opacity = value;
    zone.update_display(*record);
    QCOMPARE(highlight.opacity_value_label->text(), percent);
    QCOMPARE(zone.opacity_value_label->text(), percent);
    QCOMPARE(highlight_edits.count() + zone_edits.count(), 0);
    // Compared with a record of the same value, the panel reports no change: the slider keeps the
    // raw number, and the rounded percentage is never turned back into an opacity.
    QCOMPARE(highlight.get_changes(highlight_record(value).get()), PropertyChanges::object());
}

void TestAnnotationObjectPanels::colour_buttons_keep_their_text_readable_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("highlight yellow") << "#FFDD00"
                                      << "#000000";
    QTest::newRow("white") << "#FFFFFF"
                           << "#000000";
    QTest::newRow("green") << "#00FF00"
                           << "#000000";
    // Pure red takes white text and pure green black, although each has a single channel at 255.
    // The channels therefore cannot weigh the same when a colour is judged light or dark.
    QTest::newRow("red") << "#FF0000"
                         << "#FFFFFF";
    QTest::newRow("navy") << "#1A237E"
                          << "#FFFFFF";
    // A text that QColor cannot read must still leave the button with a usable text colour, here
    // white.
    QTest::newRow("no colour") << "pas une couleur"
                               << "#FFFFFF";
}

// "Couleur" on the button painted in the colour: black on light colours, white on dark ones, in
// either theme (the dark theme's white text vanished on the yellow highlight).
void TestAnnotationObjectPanels::colour_buttons_keep_their_text_readable()
{
    QFETCH(QString, colour);
    QFETCH(QString, text);
    HighlightPropertiesPanel highlight;
    auto record = highlight_record(80);
    record->color_hex = colour;
    highlight.update_display(*record);
    // The searched text could also match the end of "background-color:", but in no row is the text
    // colour the same as the button's colour, so a background painted in that colour cannot
    // satisfy it.
    QVERIFY2(highlight.color_button->styleSheet().contains(QStringLiteral("color: %1;").arg(text)),
        qPrintable(highlight.color_button->styleSheet()));
    ZonePropertiesPanel zone;
    auto area = zone_record();
    area->color_hex = colour;
    zone.update_display(*area);
    QVERIFY2(zone.color_button->styleSheet().contains(QStringLiteral("color: %1;").arg(text)),
        qPrintable(zone.color_button->styleSheet()));
}

void TestAnnotationObjectPanels::opacity_drag_is_one_edit()
{
    TabFixture t;
    auto record = highlight_record(80);
    QGraphicsItem *item = t.place(record);
    t.select({ item });
    HighlightPropertiesPanel &panel = *t.m.highlight_panel;
    QCOMPARE(t.m.current_panel, &panel);

    QStringList labels;
    // The panel connected its own handler when it was built, and Qt calls handlers in the order
    // they were connected. The label has thus been updated by the time it is read here.
    connect(panel.opacity_slider, &QSlider::valueChanged, this, [&] { labels << panel.opacity_value_label->text(); });
    drag(panel.opacity_slider, 90);
    // Ten value changes, from 80 to 90, but one history entry: a single undo takes back the whole
    // drag.
    QCOMPARE(t.entries(), 1);
    QCOMPARE(t.values({ item }, "alpha"), QStringList { "90" });
    QCOMPARE(labels.size(), 10); // the percentage followed the drag
    QCOMPARE(panel.opacity_value_label->text(), QStringLiteral("35 %"));

    // A key step applies at once; a drag back to where it started applies nothing.
    QTest::keyClick(panel.opacity_slider, Qt::Key_Right);
    QCOMPARE(t.entries(), 2);
    QCOMPARE(t.values({ item }, "alpha"), QStringList { "91" });
    // Held at 91, moved to 95 and back to 91 before the release. The value did change on the way,
    // but the record ends where it was, so the count stays at 2.
    panel.opacity_slider->setSliderDown(true);
    panel.opacity_slider->setValue(95);
    panel.opacity_slider->setValue(91);
    panel.opacity_slider->setSliderDown(false);
    QCOMPARE(t.entries(), 2);
}

void TestAnnotationObjectPanels::highlight_radios_set_the_tool_mode_only()
{
    TabFixture t;
    auto record = highlight_record(80, QStringLiteral("ellipse"));
    QGraphicsItem *item = t.place(record);
    t.select({ item });
    HighlightPropertiesPanel &panel = *t.m.highlight_panel;
    QVERIFY(panel.ellipse_rb->isChecked());
    QCOMPARE(t.tab.highlight_shape_mode, QStringLiteral("polygon")); // showing it changed no mode

    QSignalSpy modes(&panel, &HighlightPropertiesPanel::shape_mode_changed);
    // The shape buttons choose how the next highlight is drawn. The selected one stays an ellipse
    // and history stays empty, while the tab's mode follows the click.
    panel.rect_rb->click();
    panel.rect_rb->click(); // already selected: nothing
    QCOMPARE(modes.count(), 1);
    QCOMPARE(t.tab.highlight_shape_mode, QStringLiteral("rectangle"));
    QCOMPARE(t.values({ item }, "shape_mode"), QStringList { "\"ellipse\"" });
    QCOMPARE(t.entries(), 0);

    // The record's own colour chosen again, in other letters, is no edit.
    record->color_hex = QStringLiteral("#FF0000");
    panel.update_display(*record);
    t.f.boxes.answer_color(QColor(QStringLiteral("#ff0000")));
    QSignalSpy edits(&panel, &HighlightPropertiesPanel::property_value_changed);
    panel.color_button->click();
    QCOMPARE(edits.count(), 0);
    // Shows that the dialog really was opened, so the absence of an edit comes from the equal
    // colour and not from a click that did nothing.
    QCOMPARE(t.f.boxes.color_requests().back().title, QStringLiteral("Choisir une couleur de surbrillance"));
}

// Follows a style from the page to the tool and into a record: the tool button opens the page with
// the defaults, the page's edits change the tool's style, and a drag in the view makes a highlight
// with it. Nothing is selected at first, so the edits have no record to change.
void TestAnnotationObjectPanels::highlight_tool_draws_with_the_panel_values()
{
    TabFixture t;
    HighlightPropertiesPanel &panel = *t.m.highlight_panel;
    QToolButton *button = t.tab.tool_buttons.value(QStringLiteral("tool_highlight"));
    QVERIFY(button);
    button->click();
    QCOMPARE(t.m.current_panel, &panel);
    QCOMPARE(panel.current_color(), QStringLiteral("#FF0000"));
    QCOMPARE(panel.opacity_slider->value(), 80);
    QCOMPARE(panel.opacity_value_label->text(), QStringLiteral("31 %"));

    t.f.boxes.answer_color(QColor(Qt::blue));
    panel.color_button->click();
    // Set without the slider being held, so it takes effect at once, as a key press would.
    panel.opacity_slider->setValue(120);
    QCOMPARE(t.entries(), 0); // nothing selected: no record changes
    auto *tool = dynamic_cast<CreateHighlightTool *>(t.f.context.tool_manager->tool(QStringLiteral("tool_highlight")));
    QVERIFY(tool);
    QCOMPARE(tool->current_style().color_hex, QStringLiteral("#0000ff"));
    QCOMPARE(tool->current_style().alpha, 120);

    // The next highlight drawn takes them.
    panel.rect_rb->click();
    QWidget *viewport = t.w.canvas_view->viewport();
    // A drag of 120 by 100 pixels, sent to the viewport because that is the widget that receives
    // the mouse in a graphics view.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(viewport, QPoint(220, 200));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(220, 200));
    std::shared_ptr<HighlightModel> drawn;
    // Looks through the whole scene and keeps the highlight it meets; there can be just one, since
    // this test places none itself.
    for (QGraphicsItem *item : t.scene.items()) {
        if (auto record = std::dynamic_pointer_cast<HighlightModel>(record_of_item(item)))
            drawn = record;
    }
    QVERIFY(drawn);
    QCOMPARE(drawn->color_hex.toLower(), QStringLiteral("#0000ff"));
    QCOMPARE(drawn->alpha, 120);
    QCOMPARE(drawn->shape_mode, QStringLiteral("rectangle"));

    // Clicking the tool again with nothing selected restores the defaults.
    t.select({});
    // Colour and opacity go back to red and 80, but the shape stays a rectangle: the mode belongs
    // to the tab and is not part of what the click resets.
    button->click();
    QCOMPARE(panel.current_color(), QStringLiteral("#FF0000"));
    QCOMPARE(panel.opacity_slider->value(), 80);
    QVERIFY(panel.rect_rb->isChecked());
}

void TestAnnotationObjectPanels::highlight_drawn_with_another_object_selected()
{
    TabFixture t;
    // Hides the helper function of the same name for the rest of this test, which is why the
    // record is built by hand.
    auto sample = std::make_shared<AnnotationModel>();
    sample->id = new_record_id();
    sample->number = QStringLiteral("1");
    sample->start_pos = QPointF(600, 500);
    QGraphicsItem *sample_item = t.place(sample);
    // Set directly on the tab, because the page with the shape buttons is not the one shown while
    // the sample is selected.
    t.tab.highlight_shape_mode = QStringLiteral("rectangle");
    QWidget *viewport = t.w.canvas_view->viewport();
    int drawn_count = 0;
    // Drags a rectangle of 120 by 90 pixels and returns the last highlight in the project's list,
    // taken to be the new one. drawn_count is set to the total so far, not to the number this call
    // added, so a drag that drew nothing shows as a count that did not grow.
    const auto draw = [&](QPoint from) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, from + QPoint(120, 90));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(120, 90));
        std::shared_ptr<HighlightModel> last;
        int count = 0;
        for (const auto &record : t.f.pm.annotations()) {
            if (auto highlight = std::dynamic_pointer_cast<HighlightModel>(record)) {
                last = highlight;
                ++count;
            }
        }
        drawn_count = count;
        return last;
    };

    // The sample's page shows, never the highlight page: the new highlight takes the tool's style.
    t.select({ sample_item });
    t.tab.tool_buttons.value(QStringLiteral("tool_highlight"))->click();
    QVERIFY(t.m.current_panel != t.m.highlight_panel);
    auto drawn = draw(QPoint(100, 100));
    QCOMPARE(drawn_count, 1);
    QCOMPARE(drawn->color_hex, QStringLiteral("#FF0000"));
    QCOMPARE(drawn->alpha, 80);

    // A style chosen for the next highlights stays theirs while other objects are shown: the
    // sample selected again under the edit tool, then back to the highlight tool.
    t.f.boxes.answer_color(QColor(Qt::blue));
    t.m.highlight_panel->color_button->click(); // the new highlight is selected: it turns blue too
    t.m.highlight_panel->opacity_slider->setValue(150);
    for (const QPoint &from : { QPoint(100, 250), QPoint(300, 250) }) {
        drawn = draw(from); // each new highlight is selected and shown in turn
        QCOMPARE(drawn->color_hex.toLower(), QStringLiteral("#0000ff"));
        QCOMPARE(drawn->alpha, 150);
    }
    // The edit tool comes first so that the item can be selected as a user would do it; the
    // highlight tool is then chosen with that item still selected, which keeps its page in the
    // dock instead of the highlight page.
    const auto with_selected = [&](QGraphicsItem *item) {
        t.tab.tool_buttons.value(QStringLiteral("tool_edit"))->click();
        t.select({ item });
        t.tab.tool_buttons.value(QStringLiteral("tool_highlight"))->click();
    };
    with_selected(sample_item);
    QVERIFY(t.m.current_panel != t.m.highlight_panel);
    drawn = draw(QPoint(300, 100));
    // One highlight with the defaults, two from the loop and this one make four.
    QCOMPARE(drawn_count, 4);
    QCOMPARE(drawn->color_hex.toLower(), QStringLiteral("#0000ff"));
    QCOMPARE(drawn->alpha, 150);

    // An old highlight of another colour shown under the edit tool does not change it either.
    auto yellow = highlight_record(30);
    // Both values differ from the chosen style, blue at 150, so a style taken over from this
    // record would show in the next highlight drawn.
    yellow->color_hex = QStringLiteral("#FFDD00");
    t.tab.tool_buttons.value(QStringLiteral("tool_edit"))->click();
    t.select({ t.place(yellow) });
    QCOMPARE(t.m.current_panel, t.m.highlight_panel);
    with_selected(sample_item);
    drawn = draw(QPoint(100, 300));
    QCOMPARE(drawn->color_hex.toLower(), QStringLiteral("#0000ff"));
    QCOMPARE(drawn->alpha, 150);
}

// Plain Delete in the name field asks for the zone to be deleted and leaves the text alone, from
// the keypad too. Shift+Delete and Backspace remain editing keys and take off the last letter.
void TestAnnotationObjectPanels::zone_name_keys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<QString>("text");
    QTest::newRow("Delete") << Qt::Key_Delete << Qt::KeyboardModifiers() << 1 << "Cuisine";
    QTest::newRow("keypad Delete") << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1 << "Cuisine";
    QTest::newRow("Shift+Delete") << Qt::Key_Delete << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << "Cuisin";
    QTest::newRow("Backspace") << Qt::Key_Backspace << Qt::KeyboardModifiers() << 0 << "Cuisin";
}

void TestAnnotationObjectPanels::zone_name_keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, deletes);
    QFETCH(QString, text);
    ZonePropertiesPanel panel;
    panel.update_display(*zone_record());
    QSignalSpy deleted(&panel, &ZonePropertiesPanel::delete_requested);
    QSignalSpy edits(&panel, &ZonePropertiesPanel::property_value_changed);
    // Shift+Delete cuts the selection in a line edit: select the last letter for the key.
    panel.name_edit->setCursorPosition(7);
    // Selects the final "e". Shift+Delete needs a selection to cut, and for the plain key it
    // proves that even selected text is left untouched. Backspace works from the cursor at the end
    // and needs none.
    if (key == Qt::Key_Delete)
        panel.name_edit->setSelection(6, 1);
    QTest::keyClick(panel.name_edit, key, modifiers);
    QCOMPARE(deleted.count(), deletes);
    QCOMPARE(panel.name_edit->text(), text);
    // Typing alone reports nothing. Return then reports the name once, also in the Delete rows,
    // where the text is still the original one.
    QCOMPARE(edits.count(), 0);
    QTest::keyClick(panel.name_edit, Qt::Key_Return);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.front().at(0).toString(), QStringLiteral("name"));
    QCOMPARE(edits.front().at(1).toString(), text);
}

void TestAnnotationObjectPanels::zone_contour_and_colour()
{
    ZonePropertiesPanel panel;
    QSignalSpy edits(&panel, &ZonePropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &ZonePropertiesPanel::property_changed);
    auto hidden = zone_record();
    hidden->show_contour = false;
    panel.update_display(*hidden);
    // The button names what a click will do, not the present state: a hidden contour offers to
    // show it.
    QCOMPARE(panel.contour_toggle_button->text(), QStringLiteral("Afficher le contour"));
    panel.contour_toggle_button->click();
    QCOMPARE(panel.contour_toggle_button->text(), QStringLiteral("Masquer le contour"));
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.back().at(0).toString(), QStringLiteral("show_contour"));
    QCOMPARE(edits.back().at(1).toBool(), true);
    QCOMPARE(changed.count(), 1);
    // The record passed in still has the contour hidden, since the panel does not write to it. The
    // difference is therefore exactly the one flag.
    QCOMPARE(panel.get_changes(hidden.get()), PropertyChanges({ { "show_contour", true } }));

    // A zone written without the flag draws its contour.
    Json stored = zone_record()->to_json();
    // Removes the key to imitate stored data without it. The panel must show the contour as drawn
    // and report no change, or merely looking at such a zone would count as an edit.
    stored.erase("show_contour");
    const auto lacking = ZoneModel::from_json(stored);
    panel.update_display(*lacking);
    QCOMPARE(panel.contour_toggle_button->text(), QStringLiteral("Masquer le contour"));
    QCOMPARE(panel.get_changes(lacking.get()), PropertyChanges::object());

    // Its own colour again, in capitals, emits nothing; another colour emits once.
    ScriptedMessageBoxProvider boxes;
    // This panel has no main window fixture to script its dialogs, so the provider is put in place
    // here for the rest of the test.
    ScopedMessageBoxProvider scope(boxes);
    edits.clear();
    // The zone still has the model's default colour, so this answer equals it apart from the
    // letter case and must not be reported.
    boxes.answer_color(QColor(QStringLiteral("#4A90E2")));
    panel.color_button->click();
    QCOMPARE(edits.count(), 0);
    boxes.answer_color(QColor(QStringLiteral("#00AA00")));
    panel.color_button->click();
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.back().at(1).toString(), QStringLiteral("#00aa00"));
    QCOMPARE(boxes.color_requests().back().title, QStringLiteral("Choisir la couleur de la zone"));
    QVERIFY(panel.color_button->styleSheet().contains(QStringLiteral("#00aa00")));

    panel.showname_check->click();
    QCOMPARE(edits.back().at(0).toString(), QStringLiteral("show_name"));
}

// While the zone tool is chosen there is no zone to name, delete or change the contour of, so
// those controls are disabled. Colour and opacity stay in use for the next zone.
void TestAnnotationObjectPanels::zone_tool_display()
{
    QWidget window;
    auto *panel = new ZonePropertiesPanel(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy edits(panel, &ZonePropertiesPanel::property_value_changed);
    panel->update_display_for_tool();
    QCOMPARE(edits.count(), 0);
    QVERIFY(!panel->name_edit->isEnabled());
    QVERIFY(!panel->delete_button->isEnabled());
    QVERIFY(!panel->contour_toggle_button->isEnabled());
    QVERIFY(panel->color_button->isEnabled());
    QCOMPARE(panel->name_edit->text(), QString());
    QCOMPARE(panel->current_color(), QStringLiteral("#4a90e2"));
    QCOMPARE(panel->opacity_value_label->text(), QStringLiteral("78 %"));
    QVERIFY(panel->showname_check->isChecked());
    // A widget reports focus only inside the active window, so the window has to be active before
    // hasFocus() can be trusted.
    QApplication::setActiveWindow(&window);
    panel->focus_first_field();
    // The name field comes first on the page but is disabled here, so focus has to move on to the
    // colour button.
    QVERIFY(panel->color_button->hasFocus());

    // Displaying a real zone must enable again what the tool display switched off, since one panel
    // serves both cases.
    panel->update_display(*zone_record());
    QVERIFY(panel->name_edit->isEnabled());
    QVERIFY(panel->delete_button->isEnabled());
    QVERIFY(panel->contour_toggle_button->isEnabled());
}

void TestAnnotationObjectPanels::logo_fields_apply_on_change()
{
    QWidget window;
    auto *panel = new LogoPropertiesPanel(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy edits(panel, &LogoPropertiesPanel::property_value_changed);
    const auto turned = logo_record(150, 37.6);
    panel->update_display(*turned);
    QCOMPARE(panel->width_spin->value(), 150);
    // The field drops the fraction instead of rounding: 37.6 degrees show as 37, not 38.
    QCOMPARE(panel->angle_spin->value(), 37);
    QCOMPARE(edits.count(), 0);

    // Passing through both fields leaves the logo as it is, 37.6 degrees included.
    QSpinBox *width_box = panel->width_spin->findChild<QSpinBox *>();
    // The custom field wraps an ordinary spin box, and that inner widget is the one that takes
    // focus and keys.
    QSpinBox *angle_box = panel->angle_spin->findChild<QSpinBox *>();
    width_box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(width_box, Qt::Key_Tab);
    angle_box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(angle_box, Qt::Key_Tab);
    QCOMPARE(edits.count(), 0);
    // The field says 37 and the record 37.6, yet no change is reported; otherwise leaving the page
    // would quietly straighten the logo by 0.6 degrees.
    QCOMPARE(panel->get_changes(turned.get()), PropertyChanges::object());

    // Typed text applies when it finishes.
    width_box->setFocus(Qt::TabFocusReason);
    width_box->selectAll();
    QTest::keyClicks(width_box, QStringLiteral("300"));
    // The three digits typed so far would be 3, 30 and 300; none may be applied before Return, or
    // the logo would shrink and grow while the user types.
    QCOMPARE(edits.count(), 0);
    QTest::keyClick(width_box, Qt::Key_Return);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.back().at(0).toString(), QStringLiteral("width"));
    QCOMPARE(edits.back().at(1), QVariant(300.0));

    // "+" is one edit at its release.
    QTest::mouseClick(panel->angle_spin->plus_button, Qt::LeftButton);
    QCOMPARE(edits.count(), 2);
    QCOMPARE(edits.back().at(0).toString(), QStringLiteral("angle"));
    // The step starts from the 37 shown, not from the stored 37.6, so the result is 38 and not
    // 38.6.
    QCOMPARE(edits.back().at(1), QVariant(38.0));

    // Values that cannot be compared are both reported.
    Json broken = turned->to_json();
    // A copy of the record through JSON, still 150 wide and turned by 37.6. The fields now stand
    // at 300 and 38, so both differ and both are returned, the width as a whole number and the
    // angle as a double.
    auto other = LogoModel::from_json(broken);
    QCOMPARE(panel->get_changes(other.get()), PropertyChanges({ { "width", 300 }, { "angle", 38.0 } }));
    // With no record there is nothing to compare with, and the answer is an empty object.
    QCOMPARE(panel->get_changes(nullptr), PropertyChanges::object());
}

// The factor is the released value divided by 100, so 150 means 1.5. At 100 the size would not
// change and nothing is emitted, while 99 and 101 show that the smallest step on either side
// counts.
void TestAnnotationObjectPanels::scale_releases_data()
{
    QTest::addColumn<int>("released");
    QTest::addColumn<double>("factor"); // 0: nothing emitted
    QTest::newRow("150") << 150 << 1.5;
    QTest::newRow("100") << 100 << 0.0;
    QTest::newRow("101") << 101 << 1.01;
    QTest::newRow("99") << 99 << 0.99;
    QTest::newRow("20") << 20 << 0.2;
}

void TestAnnotationObjectPanels::scale_releases()
{
    QFETCH(int, released);
    QFETCH(double, factor);
    MultiSelectPanel panel;
    QSignalSpy scaled(&panel, &MultiSelectPanel::scale_changed);
    panel.update_display_count(4);
    QCOMPARE(panel.title_label->text(), QStringLiteral("4 objets sélectionnés"));
    panel.scale_slider->setSliderDown(true);
    panel.scale_slider->setValue(released);
    QCOMPARE(scaled.count(), 0); // moving alone applies nothing
    panel.scale_slider->setSliderDown(false);
    // The slider springs back to 100 after each release, because the factor applies to the size
    // the objects have now. That return is a value change too and must not emit a second scale, as
    // the count on the next line checks.
    QCOMPARE(panel.scale_slider->value(), 100);
    QCOMPARE(scaled.count(), factor == 0.0 ? 0 : 1);
    if (factor != 0.0)
        QCOMPARE(scaled.front().at(0).toDouble(), factor);

    // Moved without being held, then put back by a new display. Neither step may add to the count,
    // so a leftover position cannot scale the next selection.
    panel.scale_slider->setValue(160);
    panel.update_display_count(2);
    QCOMPARE(panel.scale_slider->value(), 100);
    QCOMPARE(scaled.count(), factor == 0.0 ? 0 : 1);
}

// Each page's edits reach the annotation tab once, as one history entry each.
void TestAnnotationObjectPanels::pages_reach_the_tab()
{
    // The count checked below is a running total over the whole test, from 1 after the zone's
    // checkbox to 5 after the group's scaling. An edit reported twice would shift every later
    // check.
    TabFixture t;
    auto zone = zone_record();
    auto highlight = highlight_record(80);
    auto logo = logo_record(150, 0);
    auto group = group_record();
    QGraphicsItem *zone_item = t.place(zone);
    QGraphicsItem *highlight_item = t.place(highlight);
    QGraphicsItem *logo_item = t.place(logo);
    QGraphicsItem *group_item = t.place(group);

    t.select({ zone_item });
    QCOMPARE(t.m.current_panel, t.m.zone_panel);
    t.m.zone_panel->showname_check->click();
    QCOMPARE(t.entries(), 1);
    QCOMPARE(t.values({ zone_item }, "show_name"), QStringList { "false" });
    t.m.zone_panel->name_edit->setFocus();
    QTest::keyClick(t.m.zone_panel->name_edit, Qt::Key_Delete);
    QCOMPARE(t.entries(), 2);
    // Only the address is compared, so this is fine even if the deleted zone's item is gone.
    // zone_item must not be used for anything else from here on.
    QVERIFY(!t.scene.items().contains(zone_item));

    t.select({ highlight_item });
    QCOMPARE(t.m.current_panel, t.m.highlight_panel);
    t.m.highlight_panel->opacity_slider->setValue(100);
    QCOMPARE(t.entries(), 3);
    QCOMPARE(t.values({ highlight_item }, "alpha"), QStringList { "100" });
    // Changes the tab's drawing mode without an edit; the total of 4 after the next page's edit
    // confirms that no entry was added here.
    t.m.highlight_panel->ellipse_rb->click();
    QCOMPARE(t.tab.highlight_shape_mode, QStringLiteral("ellipse"));

    t.select({ logo_item });
    QCOMPARE(t.m.current_panel, t.m.logo_panel);
    QTest::mouseClick(t.m.logo_panel->width_spin->plus_button, Qt::LeftButton);
    QCOMPARE(t.entries(), 4);
    QCOMPARE(t.values({ logo_item }, "width"), QStringList { "151" });
    t.m.logo_panel->replace_button->click(); // the chooser is cancelled
    // The chooser was opened once and gave no file, so the logo and the history stay as they were.
    QCOMPARE(t.f.boxes.open_file_requests().size(), qsizetype(1));
    QCOMPARE(t.entries(), 4);

    t.select({ group_item });
    QCOMPARE(t.m.current_panel, t.m.multi_panel);
    // One group selected is one object selected, whatever it holds.
    QCOMPARE(t.m.multi_panel->title_label->text(), QStringLiteral("1 objet sélectionné"));
    t.m.multi_panel->scale_slider->setSliderDown(true);
    t.m.multi_panel->scale_slider->setValue(150);
    // The release is what applies the scale: the slider at 150 gives 1.5, stored as the group's
    // scale in one entry.
    t.m.multi_panel->scale_slider->setSliderDown(false);
    QCOMPARE(t.entries(), 5);
    QCOMPARE(t.values({ group_item }, "scale"), QStringList { "1.5" });
}

void TestAnnotationObjectPanels::dock_look_data()
{
    // Shared with other page tests; the rows supply the theme and the dock width that dock_look()
    // fetches.
    add_dock_look_rows();
}

// The dock of the real window for each of these pages; every widget stays inside the visible
// width. With QUORVIN_SCREENSHOT_DIR set the grabs are written as PNGs.
void TestAnnotationObjectPanels::dock_look()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    TabFixture t;
    t.f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    t.w.apply_theme();
    // Placed once and reused for all the grabs below, which differ only in what is selected.
    const QList<QGraphicsItem *> samples = t.place_all({ sample(2), sample(2), sample(5) });
    auto text = text_record();
    QGraphicsItem *text_item = t.place(text);
    auto yellow = highlight_record(80);
    yellow->color_hex = QStringLiteral("#FFDD00"); // the colour button's text must read on it
    QGraphicsItem *highlight_item = t.place(yellow);
    QGraphicsItem *zone_item = t.place(zone_record());
    QGraphicsItem *logo_item = t.place(logo_record(150, 37.6));
    QGraphicsItem *group_item = t.place(group_record());
    auto wall = [](double x) {
        auto record = std::make_shared<WallModel>();
        record->p1 = QPointF(x, 0);
        record->p2 = QPointF(x, 300);
        return record;
    };
    WallItem wall_a(wall(0)), wall_b(wall(400));

    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    // Brings up one page at the row's width, checks it and saves its picture if asked. Tab 1
    // selects real scene items; for tab 0 the plan selection is assigned and its signal emitted. A
    // failed check returns from this lambda only, so the remaining pages are still tried.
    const auto grab = [&](const QString &name, int tab_index, const QList<QGraphicsItem *> &selection, QWidget *page) {
        if (t.w.tab_bar->currentIndex() != tab_index)
            t.w.tab_bar->setCurrentIndex(tab_index);
        t.w.resizeDocks({ t.w.properties_dock }, { width }, Qt::Horizontal);
        if (tab_index == 1) {
            t.select(selection);
        } else {
            t.w.plan_drawer_tab_widget->selection = selection;
            emit t.w.plan_drawer_tab_widget->selection_or_tool_changed();
        }
        // select() already does this for the annotation tab; it is repeated for the plan branch,
        // which does not go through select().
        if (t.m.anim_group && t.m.anim_group->state() == QAbstractAnimation::Running)
            t.m.anim_group->setCurrentTime(t.m.anim_group->duration());
        QCOMPARE(t.m.current_panel, page);
        const auto cut_off = [&] {
            const int visible = t.m.scroll_area->viewport()->width();
            QStringList names;
            for (QWidget *child : page->findChildren<QWidget *>()) {
                // Compares the last pixel column of each visible child with the last one that can
                // be seen. With 300 pixels visible, a child at x 200 that is 101 wide ends at
                // column 300, past 299, and is reported.
                if (child->isVisibleTo(page) && child->width() > 0
                    && child->mapTo(page, QPoint(child->width() - 1, 0)).x() > visible - 1)
                    names << child->objectName();
            }
            return names + button_texts_cut(page);
        };
        // The page settles at the dock's width over a few layout passes.
        QTRY_VERIFY(qAbs(t.w.properties_dock->width() - width) <= 2);
        // The result of the wait is dropped on purpose: the lists are computed again afterwards,
        // so a failure names the widgets that are cut off instead of just reporting a timeout.
        static_cast<void>(QTest::qWaitFor(
            [&] { return cut_off().isEmpty() && containers_squeezed(&t.m).isEmpty(); })); // checked below
        const QStringList cut = cut_off() + containers_squeezed(&t.m);
        // Saved before the checks, so a layout that fails them can still be looked at.
        if (!dir.isEmpty())
            t.w.properties_dock->grab().save(QStringLiteral("%1/dock_%2_%3_%4.png").arg(dir, name, theme).arg(width));
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral(", "))));
        const QStringList bar = title_bar_faults(t.w.properties_dock, t.w.properties_dock->shown_title());
        QVERIFY2(bar.isEmpty(), qPrintable(name + QStringLiteral(": ") + bar.join(QStringLiteral(", "))));
    };
    grab(QStringLiteral("three_samples"), 1, samples, t.m.bulk_edit_panel);
    grab(QStringLiteral("sample_and_text"), 1, { samples[0], text_item }, t.m.bulk_edit_panel);
    grab(QStringLiteral("highlight"), 1, { highlight_item }, t.m.highlight_panel);
    grab(QStringLiteral("zone"), 1, { zone_item }, t.m.zone_panel);
    grab(QStringLiteral("logo"), 1, { logo_item }, t.m.logo_panel);
    // A group by itself opens the page for scaling, while the same group together with a logo, in
    // the next grab, opens the bulk page.
    grab(QStringLiteral("group"), 1, { group_item }, t.m.multi_panel);
    grab(QStringLiteral("group_and_logo"), 1, { group_item, logo_item }, t.m.bulk_edit_panel);
    grab(QStringLiteral("plan_two_walls"), 0, { &wall_a, &wall_b }, t.m.bulk_edit_panel);
    // The plan tab still points at the two walls on this function's stack, and they are destroyed
    // before the window is, so the pointers have to go first.
    t.w.plan_drawer_tab_widget->selection.clear();
}

QUORVIN_TEST_MAIN(TestAnnotationObjectPanels)
#include "test_annotation_object_panels.moc"
