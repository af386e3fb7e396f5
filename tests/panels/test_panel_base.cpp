/*
 * Checks the pieces the tool panels share: building titles, sections and form rows, the delete key
 * filter, swatch styles, font lists, tab order and the conversion of values for records. For the
 * keyboard tests, key presses are sent to a real line edit, pass through its event filters and end
 * as counts in a fake window that the panel code finds through the parents or a holder. Other
 * tests call the helper functions directly and read the resulting widgets.
 */
#include "editor/custom_spin_box.h"
#include "editor/property_panel.h"
#include "panels/base_tool_panel.h"
#include "panels/delete_key_filter.h"
#include "panels/panel_widgets.h"
#include "panels/panel_window_access.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A main window as the panels see it, counting what they ask of it.
class FakeWindow : public QWidget, public PanelWindowAccess
{
public:
    // The panel code sees the window through the PanelWindowAccess interface alone, so this widget
    // can take the place of the real main window.
    QWidget *panel_window_widget() override { return this; }
    int shown_tab_index() const override { return tab; }
    bool plan_has_selection() const override { return plan_selection; }
    // The key and modifiers are copied out at once, because the event belongs to the sender and
    // must not be kept after the call.
    void plan_handle_key_press(QKeyEvent *event) override
    {
        ++plan_deletes;
        plan_key = event->key();
        plan_modifiers = event->modifiers();
    }
    void annotation_delete_selected_items() override { ++annotation_deletes; }
    void focus_annotation_canvas() override { ++canvas_focus; }

    // Tests set tab and plan_selection before sending a key: in the delete key table, 0 goes to
    // the plan and 1 to the annotations. The members below are results that only count up, so each
    // test needs a fresh window.
    int tab = 0;
    bool plan_selection = false;
    int plan_deletes = 0;
    int plan_key = 0;
    Qt::KeyboardModifiers plan_modifiers;
    int annotation_deletes = 0;
    int canvas_focus = 0;
};

// Sits between the widgets as the properties manager does: it holds the window, not as a parent.
class Holder : public QWidget, public MainWindowHolder
{
public:
    PanelWindowAccess *panel_main_window() const override { return window; }
    // Not owned, and null until a test sets it. The window must outlive the holder's use of it.
    PanelWindowAccess *window = nullptr;
};

// Counts the key presses that got past the filters installed after it.
class KeySpy : public QObject
{
public:
    int presses = 0;

protected:
    // Qt calls the filter installed last first, so a spy installed before the delete filter sees a
    // key only if that filter let it through. Returning false keeps the spy from swallowing
    // anything itself.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // The cast is valid only after the type check above.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
            ++presses;
        return false;
    }
};

// The next widget of the focus chain that takes the focus, past the widget's own parts.
QWidget *next_focusable(QWidget *widget)
{
    // The focus chain is a ring, so the walk stops at the widget itself when nothing else takes
    // the focus. Descendants are skipped because a compound field, such as a spin box with its
    // inner line edit, puts its own parts in the chain.
    QWidget *next = widget->nextInFocusChain();
    while (next != widget && (next->focusPolicy() == Qt::NoFocus || widget->isAncestorOf(next)))
        next = next->nextInFocusChain();
    return next;
}

int grid_row_of(QGridLayout *grid, QWidget *widget)
{
    // For a widget that is not in the grid, indexOf gives -1 and getItemPosition leaves these
    // variables untouched, so the result is row -1 and the comparison fails clearly.
    int row = -1, column = -1, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(widget), &row, &column, &row_span, &column_span);
    return row;
}

} // namespace

class TestPanelBase : public QObject
{
    Q_OBJECT

private slots:
    void set_title_goes_above_earlier_sections();
    void title_given_at_construction();
    void add_form_row_goes_below_existing_rows();
    void form_section_uses_the_form_grid();
    void emit_property_change_value_first();
    void delete_key_data();
    void delete_key();
    void delete_key_finds_the_window_through_a_holder();
    void delete_key_without_window_is_still_consumed();
    void swatch_style_data();
    void swatch_style();
    void opacity_percent_data();
    void opacity_percent();
    void font_list_refill();
    void tab_order_follows_the_table();
    void delete_button_look();
    void line_field_hands_focus_to_the_canvas();
    void property_panel_recognised_by_its_signals();
    void property_values_become_record_values();
};

// A title set after a section and a stretch must still land at index 0 and push the section to
// index 1. Setting it again rewrites the existing label.
void TestPanelBase::set_title_goes_above_earlier_sections()
{
    BaseToolPanel panel;
    QVERIFY(!panel.title_label);
    auto [frame, grid] = panel.add_form_section();
    panel.add_stretch();
    panel.set_title(QStringLiteral("Mur"));
    QVERIFY(panel.title_label);
    QCOMPARE(panel.title_label->objectName(), QStringLiteral("panelTitle"));
    QCOMPARE(panel.content_layout()->itemAt(0)->widget(), panel.title_label);
    QCOMPARE(panel.content_layout()->itemAt(1)->widget(), frame);
    QCOMPARE(frame->objectName(), QStringLiteral("panelSection"));

    QLabel *first = panel.title_label;
    // The item count is taken before the second call, to show that no second label was inserted.
    const int items = panel.content_layout()->count();
    panel.set_title(QStringLiteral("Fenêtre"));
    QCOMPARE(panel.title_label, first);
    QCOMPARE(panel.title_label->text(), QStringLiteral("Fenêtre"));
    QCOMPARE(panel.content_layout()->count(), items);
    QCOMPARE(panel.content_layout()->spacing(), 8);
}

void TestPanelBase::title_given_at_construction()
{
    BaseToolPanel panel(QStringLiteral("Pièce"));
    QVERIFY(panel.title_label);
    QCOMPARE(panel.content_layout()->itemAt(0)->widget(), panel.title_label);
    // With parentheses instead of braces, C++ would read this line as a function declaration. An
    // empty title creates no label.
    BaseToolPanel untitled { QString() };
    QVERIFY(!untitled.title_label);
}

// A new row goes below the last occupied one. QGridLayout reports one row even when it is empty,
// so taking the row count alone as the next index would leave row 0 blank in a new grid.
void TestPanelBase::add_form_row_goes_below_existing_rows()
{
    QWidget host;
    auto *grid = new QGridLayout(&host);
    auto *first = new QLineEdit;
    QLabel *label = add_form_row(grid, QStringLiteral("Nom"), first);
    QCOMPARE(grid_row_of(grid, label), 0); // an empty grid starts at its first row
    QCOMPARE(grid_row_of(grid, first), 0);

    QWidget hand_host;
    auto *hand = new QGridLayout(&hand_host);
    auto *hand_label = new QLabel(QStringLiteral("Manuel"));
    // A heading placed by hand across both columns occupies row 0, so the added rows must come at
    // 1 and then 2.
    hand->addWidget(hand_label, 0, 0, 1, 2);
    auto *field = new QLineEdit;
    QLabel *added = add_form_row(hand, QStringLiteral("Largeur"), field);
    QCOMPARE(grid_row_of(hand, added), 1);
    QCOMPARE(grid_row_of(hand, field), 1);
    auto *third = new QLineEdit;
    add_form_row(hand, QStringLiteral("Hauteur"), third);
    QCOMPARE(grid_row_of(hand, third), 2);
    QCOMPARE(added->text(), QStringLiteral("Largeur"));
}

void TestPanelBase::form_section_uses_the_form_grid()
{
    BaseToolPanel panel;
    auto [frame, grid] = panel.add_form_section();
    // Column 1 takes the spare width for the fields, while column 0 stays as wide as its labels
    // need.
    QCOMPARE(grid->columnStretch(1), 1);
    QCOMPARE(grid->columnStretch(0), 0);
    QCOMPARE(grid->horizontalSpacing(), 8);
    QCOMPARE(grid->verticalSpacing(), 6);
    // The caller's function has the last word on the grid: its spacing of 3 must not be
    // overwritten by the usual 8.
    auto [frame2, grid2] = panel.add_form_section([](QGridLayout *g) { g->setHorizontalSpacing(3); });
    QCOMPARE(grid2->horizontalSpacing(), 3);
    QCOMPARE(frame2->layout(), grid2);
    QCOMPARE(panel.add_actions_row()->spacing(), 6);
}

// The using declaration makes the emitting method public here, so that a test can call it
// directly.
class EmittingPanel : public BaseToolPanel
{
public:
    using BaseToolPanel::_emit_property_change;
};

// A listener of the general property_changed signal may rely on the detailed value having been
// announced already. Both lambdas append to one list, so the list records the order of the signals
// and not just their number.
void TestPanelBase::emit_property_change_value_first()
{
    EmittingPanel panel;
    QStringList order;
    connect(&panel, &BaseToolPanel::property_value_changed,
        [&order](const QString &key, const QVariant &value) { order << key + QLatin1Char('=') + value.toString(); });
    connect(&panel, &BaseToolPanel::property_changed, [&order] { order << QStringLiteral("changed"); });
    // A QVariant holding the double 12.0 prints as "12", hence the expected text "thickness=12".
    panel._emit_property_change(QStringLiteral("thickness"), 12.0);
    QCOMPARE(order, (QStringList { "thickness=12", "changed" }));
}

// "consumed" tells whether the filter keeps the key from the field. It is separate from the two
// delete counts, since a key can be swallowed without anything being deleted.
void TestPanelBase::delete_key_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("plan_selection");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("plan_deletes");
    QTest::addColumn<int>("annotation_deletes");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QTest::newRow("Delete, plan with selection") << Qt::Key_Delete << none << 0 << true << true << 1 << 0;
    // With nothing selected in the plan, no delete is passed on, yet the key is still swallowed so
    // that it does not erase text in the field.
    QTest::newRow("Delete, plan without selection") << Qt::Key_Delete << none << 0 << false << true << 0 << 0;
    // The plan's selection is off here and the annotation delete is still asked for: on that tab
    // the filter does not depend on the plan's selection.
    QTest::newRow("Delete, annotation") << Qt::Key_Delete << none << 1 << false << true << 0 << 1;
    // Only a plain Delete is taken over. With Shift held, and for Backspace, the key stays with
    // the line edit as a text editing key.
    QTest::newRow("Shift+Delete, plan with selection") << Qt::Key_Delete << shift << 0 << true << false << 0 << 0;
    QTest::newRow("Shift+Delete, annotation") << Qt::Key_Delete << shift << 1 << false << false << 0 << 0;
    QTest::newRow("Backspace, plan with selection") << Qt::Key_Backspace << none << 0 << true << false << 0 << 0;
    QTest::newRow("Backspace, annotation") << Qt::Key_Backspace << none << 1 << false << false << 0 << 0;
}

void TestPanelBase::delete_key()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, tab);
    QFETCH(bool, plan_selection);
    QFETCH(bool, consumed);
    QFETCH(int, plan_deletes);
    QFETCH(int, annotation_deletes);

    FakeWindow window;
    window.tab = tab;
    window.plan_selection = plan_selection;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new BaseToolPanel(QStringLiteral("Pièce"));
    layout->addWidget(panel);
    auto *name_edit = new QLineEdit(QStringLiteral("Salon"));
    panel->content_layout()->addWidget(name_edit);
    KeySpy spy; // installed first, so it sees only what the delete filter lets through
    name_edit->installEventFilter(&spy);
    // The null entry checks that the filter skips a field that does not exist instead of failing
    // on it.
    panel->install_delete_key_filter({ name_edit, nullptr });
    window.show();
    name_edit->setFocus();
    // With the cursor after "Sa", either key would visibly change the text if it reached the
    // field: Delete would give "Saon" and Backspace gives "Slon".
    name_edit->setCursorPosition(2);

    QTest::keyClick(name_edit, key, modifiers);

    QCOMPARE(spy.presses, consumed ? 0 : 1);
    QCOMPARE(window.plan_deletes, plan_deletes);
    QCOMPARE(window.annotation_deletes, annotation_deletes);
    // The plan must receive the key as a Delete without modifiers, because its own key handling
    // decides what to do from the event.
    if (plan_deletes) {
        QCOMPARE(window.plan_key, int(Qt::Key_Delete));
        QCOMPARE(window.plan_modifiers, Qt::KeyboardModifiers(Qt::NoModifier));
    }
    // After a consumed key the text is whole and the field has given up the focus.
    if (consumed) {
        QCOMPARE(name_edit->text(), QStringLiteral("Salon"));
        QVERIFY(!name_edit->hasFocus());
    }
    if (key == Qt::Key_Backspace)
        QCOMPARE(name_edit->text(), QStringLiteral("Slon"));
}

// The panel's parent is the holder, which has no parent itself, so walking up the widgets never
// meets the window. The look-up must ask the holder, and it has to work from the panel as well as
// from a field inside it.
void TestPanelBase::delete_key_finds_the_window_through_a_holder()
{
    FakeWindow window;
    window.tab = 1;
    Holder holder; // not a child of the window: only the holder knows it
    // The window is declared before the holder and so is destroyed after it, which keeps this
    // pointer valid for the holder's whole life.
    holder.window = &window;
    auto *panel = new BaseToolPanel(QString(), &holder);
    auto *field = new QLineEdit(QStringLiteral("abc"), panel);
    panel->install_delete_key_filter({ field });
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(window.annotation_deletes, 1);
    QCOMPARE(find_panel_main_window(panel), &window);
    QCOMPARE(find_panel_main_window(field), &window);
}

void TestPanelBase::delete_key_without_window_is_still_consumed()
{
    BaseToolPanel panel;
    auto *field = new QLineEdit(QStringLiteral("abc"), &panel);
    // A line edit created with text has its cursor at the end, where Delete removes nothing. At
    // position 0 an unfiltered key would leave "bc", so the comparison below means something.
    field->setCursorPosition(0);
    panel.install_delete_key_filter({ field });
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QStringLiteral("abc"));
    QVERIFY(!find_panel_main_window(&panel));
}

// Accepted colours come out as lower-case #rrggbb, whatever form they had. Text that is not a
// colour becomes "transparent" and is never copied into the style sheet.
void TestPanelBase::swatch_style_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("background");
    QTest::newRow("hex") << "#1a2b3c"
                         << "#1a2b3c";
    QTest::newRow("upper-case hex") << "#1A2B3C"
                                    << "#1a2b3c";
    // Each digit of the short form is doubled: a, b, c become aa, bb, cc.
    QTest::newRow("short hex") << "#abc"
                               << "#aabbcc";
    QTest::newRow("name") << "red"
                          << "#ff0000";
    // Pasted in as it stands, this text would end the declaration and open a rule for other
    // widgets.
    QTest::newRow("sheet syntax") << "red;} QWidget {"
                                  << "transparent";
    QTest::newRow("url") << "url(/etc/passwd)"
                         << "transparent";
    QTest::newRow("unknown name") << "notacolour"
                                  << "transparent";
    QTest::newRow("empty") << ""
                           << "transparent";
}

void TestPanelBase::swatch_style()
{
    QFETCH(QString, color);
    QFETCH(QString, background);
    const QString sheet = swatch_style_sheet(color, QStringLiteral("#4F4F4F"));
    QCOMPARE(
        sheet, QStringLiteral("background-color: %1; border: 1px solid #4f4f4f; border-radius: 4px;").arg(background));
    // A border colour from elsewhere is held to the same rule.
    QVERIFY(!swatch_style_sheet(color, QStringLiteral("}{")).contains(QLatin1Char('}')));
    // Only the start of the sheet is compared, because no border colour is passed here and the
    // test does not fix which one is used.
    QPushButton swatch;
    apply_swatch_style(&swatch, color);
    QVERIFY(swatch.styleSheet().startsWith(QStringLiteral("background-color: %1;").arg(background)));
}

// The percentage is alpha / 255, rounded to the nearest whole number. Alpha 1 is 0.39 and shows 0,
// 2 is 0.78 and shows 1, 127 is 49.8 and 128 is 50.2, so both show 50. Cutting off the fraction
// would give 0 for alpha 2 and 49 for 127.
void TestPanelBase::opacity_percent_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0 %";
    QTest::newRow("1") << 1 << "0 %";
    QTest::newRow("2") << 2 << "1 %";
    QTest::newRow("127") << 127 << "50 %";
    QTest::newRow("128") << 128 << "50 %";
    QTest::newRow("255") << 255 << "100 %";
}

void TestPanelBase::opacity_percent()
{
    QFETCH(int, alpha);
    QFETCH(QString, text);
    QCOMPARE(opacity_percent_text(alpha), text);
}

// Refilling keeps the chosen font if the new list has it, and otherwise falls to the first entry.
// Neither case may look like a choice by the user, so no text change is signalled, not even when
// the list becomes empty.
void TestPanelBase::font_list_refill()
{
    QComboBox combo;
    combo.addItems({ "Arial", "Verdana", "Lexend" });
    combo.setCurrentText(QStringLiteral("Verdana"));
    // Created after the initial choice, so it counts only what the three refills send.
    QSignalSpy changed(&combo, &QComboBox::currentTextChanged);

    refill_font_list(&combo, { "Courier New", "Verdana" });
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentText(), QStringLiteral("Verdana"));
    refill_font_list(&combo, { "Times New Roman", "Arial" });
    QCOMPARE(combo.currentText(), QStringLiteral("Times New Roman"));
    refill_font_list(&combo, {});
    QCOMPARE(combo.count(), 0);
    QCOMPARE(changed.count(), 0);
    // A combo box left with its signals blocked would stay silent for the user's later choices
    // too.
    QVERIFY(!combo.signalsBlocked());
}

void TestPanelBase::tab_order_follows_the_table()
{
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    // In Qt's own chain a stray field sits between the two listed ones.
    auto *thickness_box = new CustomSpinBox;
    // The name sits on the compound box, but the focus is taken by the spin box inside it, so the
    // chain is checked from that inner widget.
    thickness_box->setObjectName(QStringLiteral("thickness_spin"));
    QWidget *thickness_spin = thickness_box->spin_box;
    auto *stray = new QLineEdit;
    auto *color_button = new QPushButton;
    color_button->setObjectName(QStringLiteral("color_button"));
    layout->addWidget(color_button);
    layout->addWidget(stray);
    layout->addWidget(thickness_box);
    apply_tab_order(&panel, "plan_wall_panel");
    QCOMPARE(next_focusable(thickness_spin), color_button);
    apply_tab_order(&panel, "no_such_panel"); // an unknown key changes nothing
    QCOMPARE(next_focusable(thickness_spin), color_button);
}

void TestPanelBase::delete_button_look()
{
    // The button is made without a parent, so the caller owns it and this test deletes it at the
    // end.
    QPushButton *button = make_delete_button();
    QCOMPARE(button->text(), QStringLiteral("Supprimer"));
    QVERIFY(button->styleSheet().contains(QStringLiteral("#d32f2f")));
    QVERIFY(button->styleSheet().contains(QStringLiteral("#b71c1c")));
    QVERIFY(button->styleSheet().contains(QStringLiteral("#8b0000")));
    delete button;
}

// Escape only moves the focus to the canvas, while Return also reports. Escape leaves one focus
// move and no report. During Return's report the move count is still 1, and it reaches 2
// afterwards.
void TestPanelBase::line_field_hands_focus_to_the_canvas()
{
    FakeWindow window;
    auto *field = new QLineEdit(&window);
    int reports = 0;
    hand_focus_to_canvas_on_keys(field, [&reports, &window] {
        QCOMPARE(window.canvas_focus, 1 + reports); // the report comes before the focus moves
        ++reports;
    });
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(window.canvas_focus, 1);
    QCOMPARE(reports, 0);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(reports, 1);
    QCOMPARE(window.canvas_focus, 2);
    // Ordinary characters must pass through to the field.
    QTest::keyClicks(field, QStringLiteral("ab"));
    QCOMPARE(field->text(), QStringLiteral("ab"));
}

// A widget counts as a property panel by the signals it has, so a plain widget does not, and a
// null pointer is answered with false.
void TestPanelBase::property_panel_recognised_by_its_signals()
{
    BaseToolPanel panel;
    QWidget plain;
    QVERIFY(is_property_panel(&panel));
    QVERIFY(!is_property_panel(&plain));
    QVERIFY(!is_property_panel(nullptr));
    QVERIFY(!as_property_panel(&panel)); // the signals alone do not offer operations
}

void TestPanelBase::property_values_become_record_values()
{
    QVERIFY(property_value_to_json(QVariant(12)) == Json(12));
    // The type is checked on its own because an integer and a float of equal value compare equal
    // as JSON, so the line above would also accept 12.0.
    QVERIFY(property_value_to_json(QVariant(12)).is_number_integer());
    QVERIFY(property_value_to_json(QVariant(2.5)).is_number_float());
    QVERIFY(property_value_to_json(QVariant(true)) == Json(true));
    QVERIFY(property_value_to_json(QVariant(QStringLiteral("Pièce"))) == Json("Pièce"));
    // A QVariant without a value becomes JSON null, not zero or an empty string.
    QVERIFY(property_value_to_json(QVariant()).is_null());
}

QUORVIN_TEST_MAIN(TestPanelBase)
#include "test_panel_base.moc"
