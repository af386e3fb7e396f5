// The six plan object panels: what each shows for a record, that showing emits nothing, and,
// through the real window's wiring, that each edit is one undoable change of the selected
// object. The dock's look in both themes and widths is checked too; with
// QUORVIN_SCREENSHOT_DIR set the grabs are written as PNGs.
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_manager.h"
#include "panels/door_properties_panel.h"
#include "panels/furniture_properties_panel.h"
#include "panels/plan_text_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/room_properties_panel.h"
#include "panels/stairs_properties_panel.h"
#include "panels/wall_properties_panel.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"
#include "shell/dock_widgets.h"
#include "support/dock_look.h"
#include "support/main_window_fixture.h"
#include "support/spin_box_arrows.h"
#include "support/test_registry.h"
#include "support/test_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The fixed id and the width of 80 plan units (160 cm in the panel) are relied on by the tests:
// they look the live door up as "door-1", and the row typing a value below the minimum expects 80
// and 160 to survive. Two such doors in one plan would share their id, so add one per window.
std::shared_ptr<DoorModel> door_record(const QString &style)
{
    auto door = std::make_shared<DoorModel>();
    door->id = QStringLiteral("door-1");
    door->door_style = style;
    door->width = 80.0;
    return door;
}

// A horizontal wall 500 plan units long on y = 100. The door tool's test clicks at (300, 102), two
// units off this line, to set a door into it, so moving the wall means moving that click too. The
// thickness is in plan units: 8.0 reads as 16 cm.
std::shared_ptr<WallModel> wall_record(double thickness)
{
    auto wall = std::make_shared<WallModel>();
    wall->id = QStringLiteral("wall-1");
    wall->p1 = QPointF(100, 100);
    wall->p2 = QPointF(600, 100);
    wall->thickness = thickness;
    return wall;
}

// A rectangle of 250 by 200 plan units that keeps clear of the wall from wall_record(), so both
// can stand in one plan without overlapping. Its name is what the name field has to show and what
// the Delete test types against.
std::shared_ptr<RoomModel> room_record()
{
    auto room = std::make_shared<RoomModel>();
    room->id = QStringLiteral("room-1");
    room->points = { QPointF(700, 700), QPointF(950, 700), QPointF(950, 900), QPointF(700, 900) };
    room->name = QStringLiteral("Cuisine");
    return room;
}

// The real window on its plan tab, shown, with records put into the plan.
struct PlanWindow
{
    // The members declared at the end of the struct are already initialised when this body runs,
    // so window and its tabs can be used here. The window has to be active as well as shown,
    // because the tests give keyboard focus to its fields.
    PlanWindow()
    {
        window.resize(1100, 760);
        show_and_activate(window);
        window.tab_bar->setCurrentIndex(0);
        QTest::qWait(20);
    }

    // Puts a record straight into the document, rebuilds the scene from it and returns the item
    // that now stands for it. This bypasses the undo history: a test that adds one object and
    // edits it once expects a count of 1. The record is taken by value, so a caller that kept its
    // own pointer can still read the id from it.
    QGraphicsItem *add(std::shared_ptr<PlanRecord> record)
    {
        // Read before the move below, which leaves record empty.
        const QString id = plan_record_id(*record);
        tab.context->editor_project_manager()->document().insert_plan_object(std::move(record));
        tab.sync_project_and_rebuild_scene();
        return find_plan_item(tab.plan_scene, id);
    }

    // Selects the item alone (null: nothing), as a click on the plan does.
    void select(QGraphicsItem *item)
    {
        // Clearing first makes the item the sole selection. With null the clearing is all that
        // happens, and a tool's panel then goes back to the values for its next object.
        tab.plan_scene->clearSelection();
        if (item)
            item->setSelected(true);
        // The dock slides from one page to the next. Waiting a little longer than the slide lets
        // current_panel, visibility and field positions settle before a test reads them or clicks
        // there.
        QTest::qWait(PropertiesManager::SLIDE_MS + 20);
    }

    // Puts the keyboard in the field and replaces its text by the keys.
    void type_into(QWidget *field, const QString &keys)
    {
        // Ctrl+A selects the old text so that the first key replaces it. With no keys the old text
        // stays, which is how the "Return alone" row finishes editing without a change. Return is
        // left to the caller, so a test can look at the state between typing and applying.
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (!keys.isEmpty())
            QTest::keyClicks(field, keys);
    }

    // Tests compare this with a count taken earlier, or with 0 or 1 outright in a fresh window,
    // since add() makes no entry.
    int history() const { return window.context->unified_history_manager->undo_count(); }

    // The record the plan holds now under the id: every change installs a fresh copy.
    template <class T> std::shared_ptr<T> live(const QString &id) const
    {
        // Null comes back both when no record has the id and when the record is of another type
        // than T. The second case lets a caller try one type and fall back to another. With T =
        // PlanRecord the cast accepts whichever kind is found.
        for (const std::shared_ptr<PlanRecord> &record : tab.project_items()) {
            if (plan_record_id(*record) == id)
                return std::dynamic_pointer_cast<T>(record);
        }
        return nullptr;
    }

    // The order of these four matters: members are initialised from top to bottom, so the fixture
    // must exist before window binds to its window, and window must be bound before dock and tab
    // are read through it.
    MainWindowFixture f;
    MainWindow &window = *f.window;
    PropertiesManager &dock = *window.properties_manager;
    PlanDrawerTab &tab = *window.plan_drawer_tab_widget;
};

// The visible widgets of the page that reach past the given right edge, by name or text.
QStringList cut_off(QWidget *page, int visible_width)
{
    // Gathers the findings of three separate checks into one list, so an empty result means the
    // page fits and a failing test can print what does not. One widget can be named by more than
    // one check.
    QStringList names = widgets_past_edge(page, visible_width);
    // A button's text wider than the room inside its frame and padding is cut off too.
    names << button_texts_cut(page);
    // The widest value of each number field shows whole (padding, border, native arrows).
    for (QAbstractSpinBox *spin : page->findChildren<QAbstractSpinBox *>()) {
        // The maximum stands in for the widest text, with the suffix added: a door width that
        // stops at 500 is measured as "500.00 cm". A spin box of neither type leaves the text
        // empty, which measures 0.
        QString widest;
        if (auto *real = qobject_cast<QDoubleSpinBox *>(spin))
            widest = real->textFromValue(real->maximum()) + real->suffix();
        else if (auto *whole = qobject_cast<QSpinBox *>(spin))
            widest = QString::number(whole->maximum()) + whole->suffix();
        // Padding 8 on the left, 35 on the right for the arrows, and the border.
        const int chrome = spin->buttonSymbols() == QAbstractSpinBox::NoButtons ? 10 : 45;
        // The room for the text is the field's width less the chrome: 8 + 35 + 2 of border makes
        // 45 beside native arrows, so a field 120 wide can show a text of 75. Fields the panel has
        // hidden for this record are passed over, as nobody sees their text.
        if (spin->isVisibleTo(page) && spin->fontMetrics().horizontalAdvance(widest) > spin->width() - chrome)
            names << QStringLiteral("value of ") + spin->objectName();
    }
    return names;
}

} // namespace

// Some tests feed a lone panel through update_display(), others drive the real window through
// PlanWindow with mouse and keys. Qt Test pairs a slot with its table by name, so a slot and its
// _data twin must be renamed together. Each run builds its own panel or window, so no state passes
// from one row to the next.
class TestPlanPanels : public QObject
{
    Q_OBJECT

private slots:
    void door_panel_follows_the_record_data();
    void door_panel_follows_the_record();
    void choosing_a_style_emits_its_stored_value();
    void display_emits_nothing_data();
    void display_emits_nothing();
    void changes_are_the_fields_that_differ();
    void typed_numbers_apply_when_editing_finishes_data();
    void typed_numbers_apply_when_editing_finishes();
    void an_arrow_held_is_one_change();
    void sizes_read_and_typed_in_centimetres_data();
    void sizes_read_and_typed_in_centimetres();
    void tool_panels_show_the_next_object_data();
    void tool_panels_show_the_next_object();
    void tool_panel_colour_and_mirror_are_for_the_next_object();
    void buttons_reach_the_plan_tab();
    void furniture_panel_sizes_the_next_symbol();
    void delete_in_the_room_name_deletes_the_room();
    void dock_look_data();
    void dock_look();
};

void TestPlanPanels::door_panel_follows_the_record_data()
{
    // style_row tells whether the style label and combo are visible, mirrors whether both mirror
    // buttons are. combo is the text the style box holds even when it is hidden, and focus is the
    // object name of the field that should take the keyboard first.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("style_row");
    QTest::addColumn<bool>("mirrors");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("focus");
    const QString door = QStringLiteral("Propriétés de la Porte");
    QTest::newRow("classic") << "door"
                             << "classic" << door << true << true << "Classique"
                             << "style_combo";
    QTest::newRow("pocket") << "door"
                            << "pocket" << door << true << false << "À Galandage"
                            << "style_combo";
    QTest::newRow("garage") << "door"
                            << "garage" << door << true << false << "Garage"
                            << "style_combo";
    // A style the panel does not know reads as "Classique" in the combo, yet the mirror buttons
    // stay hidden: they follow the style stored in the record and not the text shown for it.
    QTest::newRow("bogus") << "door"
                           << "bogus" << door << true << false << "Classique"
                           << "style_combo";
    // A window goes through the same panel with its style row hidden, so the first field to take
    // focus is the width instead of the combo.
    QTest::newRow("window") << "window"
                            << "" << QStringLiteral("Propriétés de la Fenêtre") << false << false << "Classique"
                            << "width_spin";
}

void TestPlanPanels::door_panel_follows_the_record()
{
    QFETCH(QString, kind);
    QFETCH(QString, style);
    QFETCH(QString, title);
    QFETCH(bool, style_row);
    QFETCH(bool, mirrors);
    QFETCH(QString, combo);
    QFETCH(QString, focus);
    DoorPropertiesPanel panel;
    QCOMPARE(panel.title_label->text(), QStringLiteral("Propriétés de l'Ouverture"));
    // Needed before the checks below: isVisible() is false for the children of a window that is
    // not shown, and the focus check at the end needs an active window.
    show_and_activate(panel);
    std::shared_ptr<OpeningModel> record;
    if (kind == QLatin1String("door"))
        record = door_record(style);
    else
        record = std::make_shared<WindowModel>();
    record->width = 50.0; // plan units: 1 m
    panel.update_display(*record);
    QCOMPARE(panel.title_label->text(), title);
    QCOMPARE(panel.style_label->isVisible(), style_row);
    QCOMPARE(panel.style_combo->isVisible(), style_row);
    QCOMPARE(panel.h_mirror_button->isVisible(), mirrors);
    QCOMPARE(panel.v_mirror_button->isVisible(), mirrors);
    QCOMPARE(panel.style_combo->currentText(), combo);
    QVERIFY(panel.width_spin->isVisible());
    QVERIFY(panel.color_button->isVisible());
    // Plan units are doubled for display: 50 units read as 100 cm, with two decimals and the unit
    // as the spin box's suffix.
    QCOMPARE(panel.width_spin->text(), QStringLiteral("100.00 cm"));
    panel.focus_first_field();
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

void TestPlanPanels::choosing_a_style_emits_its_stored_value()
{
    DoorPropertiesPanel panel;
    show_and_activate(panel);
    panel.update_display(*door_record(QStringLiteral("classic")));
    // The spies start after the record is displayed, so what they count comes from the choice
    // alone.
    QSignalSpy edits(&panel, &DoorPropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &DoorPropertiesPanel::property_changed);
    // The entry is found by its French label, while the signal must carry the value the record
    // stores: "Garage" on screen, "garage" in the edit. One choice gives one signal of each kind.
    panel.style_combo->setCurrentIndex(panel.style_combo->findText(QStringLiteral("Garage")));
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("door_style"));
    QCOMPARE(edits.at(0).at(1).toString(), QStringLiteral("garage"));
    QCOMPARE(changed.size(), 1);
    // The mirrors stay until the panel shows a record again.
    QVERIFY(panel.h_mirror_button->isVisible());
    // Only the displayed record's style decides about the mirrors, so the same style arriving
    // through a record hides them where the choice in the combo did not.
    panel.update_display(*door_record(QStringLiteral("garage")));
    QVERIFY(!panel.h_mirror_button->isVisible());
}

using PanelMaker = std::function<QWidget *(QWidget &holder)>;
using PanelDisplay = std::function<QString(QWidget *panel)>;
// Registers the two function types with Qt's meta-type system, so that they can be columns of the
// test table and be fetched back by QFETCH.
Q_DECLARE_METATYPE(PanelMaker)
Q_DECLARE_METATYPE(PanelDisplay)

void TestPlanPanels::display_emits_nothing_data()
{
    // Each row pairs a maker with a display function that casts the plain QWidget back to the type
    // that maker returns. The cast is static and unchecked, so the two must be changed together.
    // The display function returns what the panel shows, which is compared with the last column.
    QTest::addColumn<PanelMaker>("make");
    QTest::addColumn<PanelDisplay>("display");
    QTest::addColumn<QString>("shown");
    const PanelMaker wall = [](QWidget &holder) { return new WallPropertiesPanel(&holder); };
    QTest::newRow("wall clamped up") << wall << PanelDisplay([](QWidget *panel) {
        auto *wall_panel = static_cast<WallPropertiesPanel *>(panel);
        // 0.25 plan units are 0.5 cm, below the field's minimum of 1 cm, so the field corrects the
        // value while it is being set. That correction must not come out as an edit.
        wall_panel->update_display(*wall_record(0.25));
        return wall_panel->thickness_spin->text();
    }) << QStringLiteral("1.00 cm");
    QTest::newRow("wall rounded") << wall << PanelDisplay([](QWidget *panel) {
        auto *wall_panel = static_cast<WallPropertiesPanel *>(panel);
        // 6.1725 plan units are 12.345 cm, which the two decimals of the field turn into 12.35.
        // Rounding must stay as silent as clamping.
        wall_panel->update_display(*wall_record(6.1725));
        return QString::number(wall_panel->thickness_spin->value());
    }) << QStringLiteral("12.35");
    QTest::newRow("door clamped down") << PanelMaker([](QWidget &holder) {
        return new DoorPropertiesPanel(&holder);
    }) << PanelDisplay([](QWidget *panel) {
        auto *door_panel = static_cast<DoorPropertiesPanel *>(panel);
        auto door = door_record(QStringLiteral("pocket"));
        // 900 plan units are 1800 cm, held down to the field's maximum of 500. The pocket style
        // changes the combo in the same display, so both fields are set without a signal here.
        door->width = 900.0;
        door_panel->update_display(*door);
        return QStringLiteral("%1 %2").arg(door_panel->width_spin->value()).arg(door_panel->style_combo->currentText());
    }) << QStringLiteral("500 À Galandage");
    QTest::newRow("furniture") << PanelMaker([](QWidget &holder) {
        return new FurniturePropertiesPanel(nullptr, nullptr, &holder);
    }) << PanelDisplay([](QWidget *panel) {
        auto *furniture_panel = static_cast<FurniturePropertiesPanel *>(panel);
        FurnitureModel furniture;
        // The two sizes cover both cases at once: 2 units are 4 cm and are raised to the minimum
        // of 10, while 80 units are a plain 160 cm.
        furniture.width = 2.0;
        furniture.height = 80.0;
        furniture_panel->update_display(furniture);
        // Without a tool manager the tool display changes nothing.
        furniture_panel->update_for_tool();
        return QStringLiteral("%1x%2")
            .arg(furniture_panel->width_spin->value())
            .arg(furniture_panel->height_spin->value());
    }) << QStringLiteral("10x160");
    QTest::newRow("plan text") << PanelMaker([](QWidget &holder) {
        return new PlanTextPropertiesPanel(&holder);
    }) << PanelDisplay([](QWidget *panel) {
        auto *text_panel = static_cast<PlanTextPropertiesPanel *>(panel);
        PlanTextModel text;
        text.text = QStringLiteral("Séjour");
        // Text sizes are points and are not doubled like lengths: 300 is cut to the maximum of
        // 100.
        text.font_size = 300;
        text_panel->update_display(text);
        return QStringLiteral("%1 %2").arg(text_panel->content_edit->text(), text_panel->size_spin->text());
    }) << QStringLiteral("Séjour 100 pt");
    QTest::newRow("stairs") << PanelMaker([](QWidget &holder) { return new StairsPropertiesPanel(&holder); })
                            << PanelDisplay([](QWidget *panel) {
                                   auto *stairs_panel = static_cast<StairsPropertiesPanel *>(panel);
                                   StairsModel stairs;
                                   stairs.width = 90.0;
                                   stairs_panel->update_display(stairs);
                                   return stairs_panel->width_spin->text();
                               })
                            << QStringLiteral("180.00 cm");
    QTest::newRow("room") << PanelMaker([](QWidget &holder) { return new RoomPropertiesPanel(&holder); })
                          << PanelDisplay([](QWidget *panel) {
                                 auto *room_panel = static_cast<RoomPropertiesPanel *>(panel);
                                 room_panel->update_display(*room_record());
                                 return room_panel->name_edit->text();
                             })
                          << QStringLiteral("Cuisine");
}

void TestPlanPanels::display_emits_nothing()
{
    QFETCH(PanelMaker, make);
    QFETCH(PanelDisplay, display);
    QFETCH(QString, shown);
    // The holder is the panel's parent and so deletes it. It is declared before the spies, which
    // are therefore gone before the panel is destroyed.
    QWidget holder;
    QWidget *panel = make(holder);
    // The panel is known here as a plain QWidget, so the signals are named by text. The signatures
    // must match the panels' declarations exactly, since a mismatch shows up at run time and not
    // when compiling.
    QSignalSpy edits(panel, SIGNAL(property_value_changed(QString, QVariant)));
    QSignalSpy changed(panel, SIGNAL(property_changed()));
    // The panel is filled inside this comparison, after both spies are in place, so a signal sent
    // while displaying would be counted below.
    QCOMPARE(display(panel), shown);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(changed.size(), 0);
}

void TestPlanPanels::changes_are_the_fields_that_differ()
{
    DoorPropertiesPanel door_panel;
    auto door = door_record(QStringLiteral("classic"));
    door_panel.update_display(*door);
    // A panel that has just displayed a record has nothing to report, and the answer is an empty
    // object instead of null.
    QCOMPARE(door_panel.get_changes(door.get()), PropertyChanges::object());
    // 120 cm typed over a door of 80 plan units (160 cm): the change is in plan units.
    door_panel.width_spin->setValue(120.0);
    door_panel.style_combo->setCurrentIndex(1);
    // The style at index 1 is stored as "pocket", and 120 cm become 60 plan units. Both differ
    // from the door's "classic" and 80, so both are listed.
    QCOMPARE(door_panel.get_changes(door.get()), (PropertyChanges { { "door_style", "pocket" }, { "width", 60.0 } }));
    // A window has no style: only its width counts.
    WindowModel window;
    // The panel still holds 120 cm and the pocket style from the door. Against a window of 100
    // units the width of 60 differs and is reported, while the style is left out. With no record
    // at all the answer is empty.
    window.width = 100.0;
    QCOMPARE(door_panel.get_changes(&window), (PropertyChanges { { "width", 60.0 } }));
    QCOMPARE(door_panel.get_changes(nullptr), PropertyChanges::object());

    // A record shown clamped differs from what it stores.
    WallPropertiesPanel wall_panel;
    auto thin = wall_record(0.25);
    wall_panel.update_display(*thin);
    // The field shows 1.00 cm, which is 0.5 units, while the record stores 0.25. The difference is
    // reported although nobody typed anything.
    QCOMPARE(wall_panel.get_changes(thin.get()), (PropertyChanges { { "thickness", 0.5 } }));
    // Rounding to the shown decimals is no change.
    auto odd = wall_record(7.3333);
    // 7.3333 units are 14.6666 cm, shown as 14.67. Read back, that is 7.335 units, not equal to
    // the stored number, so the comparison has to allow for the decimals the field cannot show.
    wall_panel.update_display(*odd);
    QCOMPARE(wall_panel.thickness_spin->text(), QStringLiteral("14.67 cm"));
    QCOMPARE(wall_panel.get_changes(odd.get()), PropertyChanges::object());

    PlanTextPropertiesPanel text_panel;
    PlanTextModel text;
    text.text = QStringLiteral("A");
    text.font_size = 20;
    text_panel.update_display(text);
    text_panel.size_spin->setValue(24);
    const PropertyChanges text_changes = text_panel.get_changes(&text);
    QCOMPARE(text_changes, (PropertyChanges { { "font_size", 24 } }));
    // The number's type is checked apart from its value: a font size has to stay an integer on its
    // way from the spin box into the changes.
    QVERIFY(text_changes["font_size"].is_number_integer());
}

void TestPlanPanels::typed_numbers_apply_when_editing_finishes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    // How many undo entries the typing and Return add together. The rows with 0 also expect stored
    // and shown to be what they were before.
    QTest::addColumn<int>("entries");
    // Typed in centimetres, stored in plan units (half as many).
    QTest::newRow("12.5 on a wall") << "wall"
                                    << "12.5" << 6.25 << 12.5 << 1;
    QTest::newRow("120 over a door of 80") << "door"
                                           << "120" << 60.0 << 120.0 << 1;
    QTest::newRow("Return alone") << "wall"
                                  << "" << 8.0 << 16.0 << 0;
    // 5 cm is under the door width's minimum, so Return brings the field back to 160 cm, leaves
    // the stored 80 units alone and adds no entry.
    QTest::newRow("below the minimum") << "door"
                                       << "5" << 80.0 << 160.0 << 0;
}

void TestPlanPanels::typed_numbers_apply_when_editing_finishes()
{
    QFETCH(QString, kind);
    QFETCH(QString, keys);
    QFETCH(double, stored);
    QFETCH(double, shown);
    QFETCH(int, entries);
    PlanWindow w;
    std::shared_ptr<PlanRecord> record;
    if (kind == QLatin1String("wall"))
        record = wall_record(8.0);
    else
        record = door_record(QStringLiteral("classic"));
    const QString id = plan_record_id(*record);
    // Reads the record afresh at each call, as an edit replaces the object in the plan. live()
    // gives null for the wrong type, so a door fails the wall test and falls through to its width.
    const auto read = [&] {
        if (auto wall = w.live<WallModel>(id))
            return wall->thickness;
        return w.live<DoorModel>(id)->width;
    };
    w.select(w.add(record));
    QDoubleSpinBox *field
        = kind == QLatin1String("wall") ? w.dock.wall_panel->thickness_spin : w.dock.door_panel->width_spin;
    // The field sits two levels below its panel, so its grandparent must be the page the dock
    // shows. Nesting the field differently in the panel breaks this check without the dock being
    // at fault.
    QCOMPARE(w.dock.current_panel, field->parentWidget()->parentWidget());
    const int before = w.history();
    w.type_into(field, keys);
    // Nothing applies while typing: "1" of "12.5" must not become a wall of 1.
    QCOMPARE(w.history(), before);
    // Return ends the editing, and that is the moment the typed value reaches the record: 12.5 cm
    // is stored as 6.25 and counts as one entry.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(read(), stored);
    QCOMPARE(w.history() - before, entries);
    // The field shows what is stored, in centimetres.
    QCOMPARE(field->value(), shown);
}

void TestPlanPanels::an_arrow_held_is_one_change()
{
    PlanWindow w;
    w.select(w.add(wall_record(8.0)));
    const auto thickness = [&w] { return w.live<WallModel>(QStringLiteral("wall-1"))->thickness; };
    QDoubleSpinBox *field = w.dock.wall_panel->thickness_spin;
    QVERIFY(field->isVisible());
    const int before = w.history();
    // One click on the arrow: one step, one entry.
    // One click on the arrow: one step (a centimetre, half a plan unit), one entry.
    const QPoint arrow = native_up_arrow(field);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, arrow);
    // From 16 cm the step leads to 17 cm, which is 8.5 plan units.
    QCOMPARE(thickness(), 8.5);
    QCOMPARE(w.history() - before, 1);
    // Held for a second: many steps, one entry, applied at the release.
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, arrow);
    QTest::qWait(1000);
    // The hold starts at 17 cm and the press itself gives 18, so a value above 19 proves that the
    // arrow repeated. How far it gets in a second depends on timing, so the later checks compare
    // with the field's value instead of a fixed number.
    QVERIFY(field->value() > 19.0);
    // The plan still has the thickness from before the press: the steps made while the button is
    // down show in the field alone.
    QCOMPARE(thickness(), 8.5);
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, arrow);
    QCOMPARE(thickness(), field->value() / 2.0);
    QCOMPARE(w.history() - before, 2);
    // A key step applies at once.
    QTest::keyClick(field, Qt::Key_Up);
    // The arrow key needs neither Return nor a release to be waited for: the step is in the record
    // and is an entry of its own, the third.
    QCOMPARE(thickness(), field->value() / 2.0);
    QCOMPARE(w.history() - before, 3);
}

void TestPlanPanels::sizes_read_and_typed_in_centimetres_data()
{
    // Records keep plan units (50 to the metre); the panels read and type real centimetres.
    QTest::addColumn<QString>("kind");
    // key is the record's field name, and stored and stored_after are plan units, half of the
    // centimetres in shown and typed.
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored_after");
    QTest::newRow("wall thickness") << "wall"
                                    << "thickness" << 8.0 << "16.00 cm"
                                    << "25" << 12.5;
    QTest::newRow("door width") << "door"
                                << "width" << 40.0 << "80.00 cm"
                                << "90" << 45.0;
    QTest::newRow("window width") << "window"
                                  << "width" << 50.0 << "100.00 cm"
                                  << "120" << 60.0;
    QTest::newRow("bathtub width") << "furniture"
                                   << "width" << 50.0 << "100.00 cm"
                                   << "170" << 85.0;
    QTest::newRow("bathtub height") << "furniture"
                                    << "height" << 50.0 << "100.00 cm"
                                    << "70" << 35.0;
    // 95.5 cm checks that half a centimetre survives the conversion: it is stored as 47.75 and
    // reads as 95.5 again.
    QTest::newRow("stairs width") << "stairs"
                                  << "width" << 70.0 << "140.00 cm"
                                  << "95.5" << 47.75;
}

void TestPlanPanels::sizes_read_and_typed_in_centimetres()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, stored_after);
    PlanWindow w;
    std::shared_ptr<PlanRecord> record;
    QDoubleSpinBox *field = nullptr;
    if (kind == QLatin1String("wall")) {
        record = wall_record(stored);
        field = w.dock.wall_panel->thickness_spin;
    } else if (kind == QLatin1String("door") || kind == QLatin1String("window")) {
        // Doors and windows share one panel and one width field, so the two kinds differ here just
        // in the record that is put into the plan.
        std::shared_ptr<OpeningModel> opening = door_record(QStringLiteral("classic"));
        if (kind == QLatin1String("window")) {
            opening = std::make_shared<WindowModel>();
            opening->id = QStringLiteral("window-1");
        }
        opening->width = stored;
        record = opening;
        field = w.dock.door_panel->width_spin;
    } else if (kind == QLatin1String("furniture")) {
        auto bathtub = std::make_shared<FurnitureModel>();
        bathtub->id = QStringLiteral("bathtub-1");
        bathtub->symbol_type = QStringLiteral("bathtub");
        bathtub->x = bathtub->y = 400;
        // Both sides get the starting size, so the width row and the height row can each expect
        // 100 cm whichever field they use.
        bathtub->width = bathtub->height = stored;
        record = bathtub;
        field
            = key == QLatin1String("width") ? w.dock.furniture_panel->width_spin : w.dock.furniture_panel->height_spin;
    } else {
        auto stairs = std::make_shared<StairsModel>();
        stairs->id = QStringLiteral("stairs-1");
        stairs->p2 = QPointF(0, 300);
        stairs->width = stored;
        record = stairs;
        field = w.dock.stairs_panel->width_spin;
    }
    const QString id = plan_record_id(*record);
    w.select(w.add(record));
    QCOMPARE(field->text(), shown);

    w.type_into(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // Reading through the common base class and the field's name lets one line serve walls,
    // openings, furniture and stairs.
    QCOMPARE(w.live<PlanRecord>(id)->get_field(key.toStdString()).get<double>(), stored_after);
    // The whole history of the window is this one edit, as putting the record into the plan adds
    // no entry.
    QCOMPARE(w.history(), 1);
    QCOMPARE(field->value(), typed.toDouble());
    // Shown again from the record (another object, then this one): the same centimetres.
    w.select(nullptr);
    // The item is found by its id again, so the test does not depend on the pointer add() returned
    // still being good after the edit.
    w.select(find_plan_item(w.tab.plan_scene, id));
    QCOMPARE(field->value(), typed.toDouble());
}

void TestPlanPanels::tool_panels_show_the_next_object_data()
{
    QTest::addColumn<QString>("tool_id");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("next");
    // The preferences' defaults (8 cm walls, 80 cm doors, 100 cm windows) and the records'
    // own (1.40 m stairs, 20 pt texts), then what the user sets for the next one.
    QTest::newRow("wall") << "tool_wall"
                          << "8.00 cm"
                          << "24"
                          << "thickness" << 12.0;
    QTest::newRow("door") << "tool_door"
                          << "80.00 cm"
                          << "90"
                          << "width" << 45.0;
    QTest::newRow("window") << "tool_window"
                            << "100.00 cm"
                            << "120"
                            << "width" << 60.0;
    QTest::newRow("stairs") << "tool_stairs"
                            << "140.00 cm"
                            << "100"
                            << "width" << 50.0;
    // Points pass through unchanged, so 32 typed is 32 stored, where the lengths above are halved:
    // 24 cm for a wall becomes 12.
    QTest::newRow("plan text") << "tool_plan_text"
                               << "20 pt"
                               << "32"
                               << "font_size" << 32.0;
}

void TestPlanPanels::tool_panels_show_the_next_object()
{
    QFETCH(QString, tool_id);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(double, next);
    PlanWindow w;
    w.tab.on_tool_changed(tool_id);
    // The base class is enough, since the fields are read by their text, and it covers the text
    // size as well as the lengths.
    QAbstractSpinBox *field = nullptr;
    if (tool_id == QLatin1String("tool_wall"))
        field = w.dock.wall_panel->thickness_spin;
    else if (tool_id == QLatin1String("tool_stairs"))
        field = w.dock.stairs_panel->width_spin;
    else if (tool_id == QLatin1String("tool_plan_text"))
        field = w.dock.plantext_panel->size_spin;
    else
        field = w.dock.door_panel->width_spin;
    QCOMPARE(w.dock.current_panel, field->parentWidget()->parentWidget());
    QCOMPARE(field->text(), shown);
    // The window tool uses the door panel, where a style has no meaning, so the style box must be
    // hidden.
    if (tool_id == QLatin1String("tool_window"))
        QVERIFY(w.dock.door_panel->style_combo->isHidden());
    // With the text tool there is no text object yet whose content could be edited, so that field
    // is off while the size can already be set.
    if (tool_id == QLatin1String("tool_plan_text"))
        QVERIFY(!w.dock.plantext_panel->content_edit->isEnabled());

    w.type_into(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    // Nothing is selected: no object changes, the tool remembers the value for the next one.
    QCOMPARE(w.history(), 0);
    // next_object() is the tool's template for what it will draw: 24 cm typed for a wall must be
    // waiting there as 12 units.
    QCOMPARE(w.tab.tool_manager->next_object()->get_field(key.toStdString()).get<double>(), next);
    // Another tool and back: the panel shows the value the next object takes.
    w.tab.on_tool_changed(QStringLiteral("tool_edit"));
    w.tab.on_tool_changed(tool_id);
    // The part before the first space is the number, "24.00" of "24.00 cm", so lengths and point
    // sizes are compared in the same way.
    QCOMPARE(field->text().section(QLatin1Char(' '), 0, 0).toDouble(), typed.toDouble());
    // The next object made really takes it: a wall drawn by mouse, a door set into it.
    if (tool_id == QLatin1String("tool_wall") || tool_id == QLatin1String("tool_door")) {
        // A graphics view receives the mouse on its viewport, so the clicks go there, with scene
        // points mapped to viewport pixels first.
        QWidget *viewport = w.tab.plan_view->viewport();
        const auto click = [&](const QPointF &scene_point) {
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, w.tab.plan_view->mapFromScene(scene_point));
        };
        if (tool_id == QLatin1String("tool_door")) {
            // A door needs a wall to stand in. The pointer is moved over the wall before the
            // click, as a user's would be, and both use the same point near its middle line.
            w.add(wall_record(8.0));
            QTest::mouseMove(viewport, w.tab.plan_view->mapFromScene(QPointF(300, 102)));
            click(QPointF(300, 102));
        } else {
            // Two clicks draw the wall, one for each end.
            click(QPointF(200, 400));
            click(QPointF(400, 400));
        }
        // The newest record is last in the list. In the door case the wall added above comes
        // before it, so back() is the door that was just placed.
        const std::shared_ptr<PlanRecord> made = w.tab.project_items().back();
        QCOMPARE(made->get_field(key.toStdString()).get<double>(), next);
    }
}

void TestPlanPanels::tool_panel_colour_and_mirror_are_for_the_next_object()
{
    PlanWindow w;
    w.tab.on_tool_changed(QStringLiteral("tool_door"));
    DoorPropertiesPanel *panel = w.dock.door_panel;
    QCOMPARE(panel->title_label->text(), QStringLiteral("Propriétés de la Porte"));
    // The answer is given before the click that asks for a colour, so the dialog has its reply
    // ready and the test does not wait for a user.
    w.f.boxes.answer_color(QColor(QStringLiteral("#123456")));
    panel->color_button->click();
    panel->h_mirror_button->click();
    QCOMPARE(w.history(), 0);
    const auto next = std::dynamic_pointer_cast<DoorModel>(w.tab.tool_manager->next_object());
    QCOMPARE(next->color_hex, QStringLiteral("#123456"));
    QCOMPARE(next->hinge_side, -1);
    // The button shows the chosen colour through its own style sheet, which is where the test can
    // read it.
    QVERIFY(panel->color_button->styleSheet().contains(QStringLiteral("#123456")));
    // A selected object is edited as before, the next door keeps its own values.
    auto door = door_record(QStringLiteral("classic"));
    w.tab.on_tool_changed(QStringLiteral("tool_edit"));
    w.select(w.add(door));
    // The panel now shows the selected door's colour. The tool's colour must not carry over to an
    // object that already exists.
    QVERIFY(!panel->color_button->styleSheet().contains(QStringLiteral("#123456")));
    panel->h_mirror_button->click();
    QCOMPARE(w.live<DoorModel>(door->id)->hinge_side, -1);
    // This is the first entry in the window: the colour and the mirror chosen for the next door
    // changed no object and added none.
    QCOMPARE(w.history(), 1);
}

void TestPlanPanels::buttons_reach_the_plan_tab()
{
    PlanWindow w;
    auto door = door_record(QStringLiteral("classic"));
    // The two sides start with opposite signs, so each button has its own expected result: the
    // hinge goes from 1 to -1 and the swing from -1 to 1.
    door->hinge_side = 1;
    door->swing_side = -1;
    w.select(w.add(door));
    DoorPropertiesPanel *panel = w.dock.door_panel;
    QCOMPARE(w.dock.current_panel, static_cast<QWidget *>(panel));
    const int before = w.history();
    const auto live_door = [&w] { return w.live<DoorModel>(QStringLiteral("door-1")); };
    panel->h_mirror_button->click();
    QCOMPARE(live_door()->hinge_side, -1);
    panel->v_mirror_button->click();
    QCOMPARE(live_door()->swing_side, 1);
    w.f.boxes.answer_color(QColor(QStringLiteral("#123456")));
    panel->color_button->click();
    QCOMPARE(w.f.boxes.color_requests().size(), 1);
    QCOMPARE(live_door()->color_hex, QStringLiteral("#123456"));
    // Two mirrors and one colour make three entries, so each button press can be undone by itself.
    QCOMPARE(w.history() - before, 3);

    // Each plan panel's colour button opens the one dialog once.
    struct Row
    {
        std::shared_ptr<PlanRecord> record;
        QWidget *panel;
        QPushButton *button;
    };
    auto furniture = std::make_shared<FurnitureModel>();
    furniture->id = QStringLiteral("f");
    furniture->symbol_type = QStringLiteral("wc");
    furniture->x = furniture->y = 300;
    auto text = std::make_shared<PlanTextModel>();
    text->id = QStringLiteral("t");
    auto stairs = std::make_shared<StairsModel>();
    stairs->id = QStringLiteral("s");
    stairs->p2 = QPointF(0, 200);
    const Row rows[] = {
        { wall_record(8.0), w.dock.wall_panel, w.dock.wall_panel->color_button },
        { furniture, w.dock.furniture_panel, w.dock.furniture_panel->color_button },
        { text, w.dock.plantext_panel, w.dock.plantext_panel->color_button },
        { stairs, w.dock.stairs_panel, w.dock.stairs_panel->color_button },
        { room_record(), w.dock.room_panel, w.dock.room_panel->color_button },
    };
    // The records pile up in the same plan, which works because their ids differ. Selecting each
    // in turn must bring up its own panel before its button is pressed.
    for (const Row &row : rows) {
        w.select(w.add(row.record));
        QCOMPARE(w.dock.current_panel, row.panel);
        w.f.boxes.answer_color(QColor(QStringLiteral("#abcdef")));
        // Counted before the click, so the check below sees this click alone. A button connected
        // twice would ask twice and fail it.
        const qsizetype asked = w.f.boxes.color_requests().size();
        row.button->click();
        QCOMPARE(w.f.boxes.color_requests().size(), asked + 1);
    }
}

void TestPlanPanels::furniture_panel_sizes_the_next_symbol()
{
    PlanWindow w;
    FurniturePropertiesPanel *panel = w.dock.furniture_panel;
    w.tab.on_tool_changed(QStringLiteral("tool_toilet"));
    QCOMPARE(w.dock.current_panel, static_cast<QWidget *>(panel));
    // The WC of 30 x 50 plan units is 60 cm by 1 m.
    QCOMPARE(panel->width_spin->value(), 60.0);
    QCOMPARE(panel->height_spin->value(), 100.0);
    QCOMPARE(panel->width_spin->text(), QStringLiteral("60.00 cm"));

    // Only the width is typed. The symbol placed below must be 45 by 50 units, which shows that
    // the height keeps the symbol's own size.
    w.type_into(panel->width_spin, QStringLiteral("90"));
    QTest::keyClick(panel->width_spin, Qt::Key_Return);
    // The edit reaches no object: nothing is selected.
    QCOMPARE(w.history(), 0);
    const QPoint at = w.tab.plan_view->mapFromScene(QPointF(400, 400));
    QTest::mouseClick(w.tab.plan_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(w.tab.project_items().size(), std::size_t(1));
    auto placed = std::dynamic_pointer_cast<FurnitureModel>(w.tab.project_items().front());
    QVERIFY(placed);
    QCOMPARE(placed->symbol_type, QStringLiteral("wc"));
    QCOMPARE(placed->width, 45.0);
    QCOMPARE(placed->height, 50.0);

    // Selecting an object and then nothing puts the tool's size back: the one it was given, which
    // the next click places again.
    w.select(find_plan_item(w.tab.plan_scene, placed->id));
    // The placed symbol is 45 units wide, so the selected object shows the same 90 cm as the tool
    // did.
    QCOMPARE(panel->width_spin->value(), 90.0);
    w.select(nullptr);
    QCOMPARE(panel->width_spin->value(), 90.0);
    QCOMPARE(panel->height_spin->value(), 100.0);
    // The offset is in viewport pixels, not scene units, and puts the second symbol beside the
    // first.
    QTest::mouseClick(w.tab.plan_view->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(200, 0));
    QCOMPARE(w.tab.project_items().size(), std::size_t(2));
    auto second = std::dynamic_pointer_cast<FurnitureModel>(w.tab.project_items().back());
    QVERIFY(second);
    // The second symbol has the typed width too, so the tool's size outlives both the placing and
    // the selection in between.
    QCOMPARE(QSizeF(second->width, second->height), QSizeF(45, 50));
}

void TestPlanPanels::delete_in_the_room_name_deletes_the_room()
{
    PlanWindow w;
    auto room = room_record();
    w.select(w.add(room));
    QLineEdit *name = w.dock.room_panel->name_edit;
    QCOMPARE(name->text(), QStringLiteral("Cuisine"));
    name->setFocus(Qt::TabFocusReason);
    // Backspace still edits the text.
    name->setCursorPosition(name->text().size());
    QTest::keyClick(name, Qt::Key_Backspace);
    QCOMPARE(name->text(), QStringLiteral("Cuisin"));
    // At the start of the text Delete would normally remove the "C". The unchanged text therefore
    // shows that the key went to the room and not to the field.
    name->setCursorPosition(0);
    QTest::keyClick(name, Qt::Key_Delete);
    QCOMPARE(name->text(), QStringLiteral("Cuisin"));
    QVERIFY(w.tab.project_items().empty());
    QVERIFY(!find_plan_item(w.tab.plan_scene, room->id));

    // A number field takes Delete for the selection as well, its value untouched.
    w.select(w.add(wall_record(8.0)));
    QDoubleSpinBox *thickness = w.dock.wall_panel->thickness_spin;
    thickness->setFocus(Qt::TabFocusReason);
    // Home puts the cursor before the digits, where a Delete kept by the field would remove the
    // first one and turn 16.00 into 6.00.
    QTest::keyClick(thickness, Qt::Key_Home);
    QTest::keyClick(thickness, Qt::Key_Delete);
    QVERIFY(w.tab.project_items().empty());
    // The field still reads 16 cm, the 8 units of the wall that is gone.
    QCOMPARE(thickness->value(), 16.0);
}

void TestPlanPanels::dock_look_data()
{
    // The shared rows provide the theme and width columns that dock_look() fetches.
    add_dock_look_rows();
}

void TestPlanPanels::dock_look()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    PlanWindow w;
    w.f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    w.window.apply_theme();
    auto window = std::make_shared<WindowModel>();
    window->id = QStringLiteral("w");
    window->x = 300;
    window->y = 100;
    window->width = 100;
    auto furniture = std::make_shared<FurnitureModel>();
    furniture->id = QStringLiteral("f");
    furniture->symbol_type = QStringLiteral("wc");
    furniture->x = 500;
    furniture->y = 500;
    furniture->width = 30;
    auto text = std::make_shared<PlanTextModel>();
    text->id = QStringLiteral("t");
    text->x = 200;
    text->y = 600;
    text->text = QStringLiteral("Séjour");
    auto stairs = std::make_shared<StairsModel>();
    stairs->id = QStringLiteral("s");
    stairs->p1 = QPointF(800, 200);
    stairs->p2 = QPointF(800, 500);
    stairs->width = 90;
    // The name goes into the image's file name and into the failure messages. All the objects are
    // placed in one window, so their ids have to differ.
    const std::pair<const char *, std::shared_ptr<PlanRecord>> rows[] = {
        { "wall", wall_record(8.0) },
        { "door", door_record(QStringLiteral("classic")) },
        { "window", window },
        { "wc", furniture },
        { "plan_text", text },
        { "stairs", stairs },
        { "room", room_record() },
    };
    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    for (const auto &[name, record] : rows) {
        w.select(w.add(record));
        w.window.resizeDocks({ w.window.properties_dock }, { width }, Qt::Horizontal);
        // Lets the slide finish and the page lay itself out at the new width before anything is
        // measured.
        QTest::qWait(PropertiesManager::SLIDE_MS + 60);
        // Two pixels of difference are accepted, and a failure prints the width the dock really
        // took. Without this check the fit could be judged at another width than the row names.
        QVERIFY2(qAbs(w.window.properties_dock->width() - width) <= 2,
            qPrintable(QString::number(w.window.properties_dock->width())));
        QWidget *page = w.dock.property_stack->currentWidget();
        // The default page here would mean that the selection never reached the dock, and an
        // almost empty page could pass the fit check for the wrong reason.
        QVERIFY2(page != w.dock.default_panel, name);
        if (!dir.isEmpty())
            w.window.properties_dock->grab().save(
                QStringLiteral("%1/plan_%2_%3_%4.png").arg(dir, QLatin1String(name), theme).arg(width));
        // Measured against the scroll area's viewport and not the dock, because frames and a
        // vertical scroll bar take part of the dock's width.
        const QStringList cut = cut_off(page, w.dock.scroll_area->viewport()->width());
        QVERIFY2(cut.isEmpty(), qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + cut.join(", ")));
    }
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included after
// it.
QUORVIN_TEST_MAIN(TestPlanPanels)
#include "test_plan_panels.moc"
