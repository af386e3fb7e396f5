// The text / lead-letter panel and the shape panel, alone through their widgets and signals,
// and in the real window where the annotation tab keeps the styles their tools build from.
#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_shape_item.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/tools/click_placement_tool.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_manager.h"
#include "panels/panel_window_access.h"
#include "panels/properties_manager.h"
#include "panels/shape_properties_panel.h"
#include "panels/text_properties_panel.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "shell/dock_widgets.h"
#include "support/main_window_fixture.h"
#include "support/panel_canvas_window.h"
#include "support/table_types.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// Serves both TextModel and PlombModel, since it touches only fields the two share. The id and the
// text colour keep the model's defaults, so a test that adds the record to a project sets the id
// itself.
template <class Model> std::shared_ptr<Model> text_like(const QString &text)
{
    auto record = std::make_shared<Model>();
    record->text = text;
    record->font_family = QStringLiteral("Verdana");
    record->font_size = 27;
    record->is_bold = true;
    record->is_italic = false;
    record->has_background = true;
    // Written in upper case, while text_display looks for "#ffee00" in the button's style sheet:
    // the match holds only because the panel writes the colour in lower case.
    record->background_color = QStringLiteral("#FFEE00");
    record->has_border = true;
    record->border_color = QStringLiteral("#3366CC");
    return record;
}

// Size 120 and line width 4 differ from the 50 the shape tool's page shows and from the 40 and 2 a
// placed shape gets, so a test can tell which source a value came from.
std::shared_ptr<ShapeModel> shape_record(const QString &type, double angle = 0.0)
{
    auto record = std::make_shared<ShapeModel>();
    record->shape_type = type;
    record->size = 120;
    record->line_width = 4;
    record->angle = angle;
    record->color_hex = QStringLiteral("#AA3300");
    record->is_filled = false;
    return record;
}

// Qt gives keyboard focus only inside an active window, so the tests that check focus call this
// first. A failed QVERIFY returns from this helper alone: the test is marked as failed, but its
// caller runs on.
void show_active(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// The real window with the annotation tab shown, its tools a click away.
struct WindowFixture
{
    // Has to stay the first member: the references below are bound from it, and members are
    // initialised in the order they are declared.
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;

    WindowFixture() { w.tab_bar->setCurrentIndex(1); }
    // The body of a destructor runs before the members are destroyed, so the selection is emptied
    // while the window and its scene still exist.
    ~WindowFixture() { tab.selection.clear(); }

    // The name must be a key of tool_buttons, as the button looked up is clicked without a null
    // check.
    void choose_tool(const QString &tool)
    {
        tab.tool_buttons.value(tool)->click();
        // Emitted by hand so that the listeners run even when the tool was already active, as when
        // shape_values_past_the_fields_stay_as_they_are chooses the shape tool twice in a row.
        emit tab.selection_or_tool_changed();
    }
    // The active placement tool's release at a point; the record it added, or null.
    std::shared_ptr<AnnotationRecord> place()
    {
        // An active tool of another kind, or none, makes the cast null. Callers therefore check
        // the result before they read from it.
        auto *tool = dynamic_cast<ClickPlacementTool *>(tab.tool_manager->get_active_tool());
        if (!tool)
            return nullptr;
        // Comparing the counts keeps a placement that added nothing from returning an older
        // record. With one star in the project the count goes from 1 to 2 and back() is the new
        // shape; had it stayed at 1, back() would be the star.
        const size_t before = f.pm.annotations().size();
        tool->place_at(QPointF(50, 60));
        return f.pm.annotations().size() > before ? f.pm.annotations().back() : nullptr;
    }
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name and that slot then runs once per row. Every test builds its own panel
// or window, so none depends on what another left behind.
class TestTextShapePanels : public QObject
{
    Q_OBJECT

private slots:
    void text_display_data();
    void text_display();
    void text_changes_and_requests();
    void content_keys_data();
    void content_keys();
    void text_font_list_and_focus();
    void rename_focuses_the_content();
    void lead_letter_tool_mode();
    void text_tool_mode_sets_the_next_text();
    void shape_display_data();
    void shape_display();
    void shape_angle_is_shown_truncated();
    void shape_tool_mode();
    void shape_values_past_the_fields_stay_as_they_are();
    void compact_mode_data();
    void compact_mode();
    void focus_orders();
};

void TestTextShapePanels::text_display_data()
{
    QTest::addColumn<bool>("letter");
    QTest::newRow("text") << false;
    QTest::newRow("lead letter") << true;
}

void TestTextShapePanels::text_display()
{
    QFETCH(bool, letter);
    TextPropertiesPanel panel;
    // Both spies are in place before the first display, so the zero counts at the end cover the
    // disabled state and the filling of every field: values set by code must not look like edits
    // by the user.
    QSignalSpy edits(&panel, &TextPropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &TextPropertiesPanel::property_changed);
    // Without a record there is no content to edit, so the field is disabled. The display that
    // follows has to enable it again.
    panel.update_display_for_tool(nullptr);
    QVERIFY(!panel.content_edit->isEnabled());
    if (letter)
        panel.update_display(*text_like<PlombModel>(QStringLiteral("B")));
    else
        panel.update_display(*text_like<TextModel>(QStringLiteral("Cuisine\nmur nord")));
    QCOMPARE(panel.content_edit->toPlainText(), letter ? QStringLiteral("B") : QStringLiteral("Cuisine\nmur nord"));
    QVERIFY(panel.content_edit->isEnabled());
    QCOMPARE(panel.font_family_combo->currentText(), QStringLiteral("Verdana"));
    QCOMPARE(panel.font_size_spin->value(), 27);
    QVERIFY(panel.bold_check->isChecked());
    QVERIFY(!panel.italic_check->isChecked());
    QVERIFY(panel.bg_check->isChecked());
    QVERIFY(panel.border_check->isChecked());
    QVERIFY(panel.bgcolor_button->styleSheet().contains(QStringLiteral("#ffee00")));
    QVERIFY(panel.bordercolor_button->styleSheet().contains(QStringLiteral("#3366cc")));
    QCOMPARE(panel.bgcolor_button->size(), QSize(26, 22));
    QVERIFY(panel.bgcolor_button->text().isEmpty());
    QCOMPARE(edits.count(), 0);
    QCOMPARE(changed.count(), 0);
    // Shown as it is, nothing differs.
    const auto record = text_like<PlombModel>(QStringLiteral("B"));
    panel.update_display(*record);
    QVERIFY(panel.get_changes(record.get()).empty());
    // With no record this panel reports no changes, unlike ShapePropertiesPanel::get_changes,
    // which then returns the whole tool style.
    QVERIFY(panel.get_changes(nullptr).empty());
}

void TestTextShapePanels::text_changes_and_requests()
{
    TextPropertiesPanel panel;
    const auto record = text_like<TextModel>(QStringLiteral("Salon"));
    panel.update_display(*record);
    QSignalSpy edits(&panel, &TextPropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &TextPropertiesPanel::property_changed);
    panel.italic_check->click();
    panel.border_check->click();
    // One step up from the 27 that text_like sets, hence the 28 expected below.
    panel.font_size_spin->plus_button->click();
    // One report for each click, in the order of the clicks. In each signal the first argument is
    // the property's key and the second its new value.
    QCOMPARE(keys_of(edits), QStringList({ "is_italic", "has_border", "font_size" }));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(edits.at(2).at(1).toInt(), 28);
    // The same three edits, now found by comparing the fields with the record, which the panel
    // itself has not changed. Fields left alone, such as the font family and the bold box, do not
    // appear.
    const PropertyChanges changes = panel.get_changes(record.get());
    const PropertyChanges expected { { "font_size", 28 }, { "is_italic", true }, { "has_border", false } };
    QCOMPARE(changes, expected);

    QSignalSpy colours(&panel, &TextPropertiesPanel::color_requested);
    QSignalSpy extras(&panel, &TextPropertiesPanel::extra_color_requested);
    // The main colour has a signal of its own. The two swatches share another one and tell
    // themselves apart by its first argument.
    panel.color_button->click();
    panel.bgcolor_button->click();
    panel.bordercolor_button->click();
    QCOMPARE(colours.count(), 1);
    QCOMPARE(extras.count(), 2);
    QCOMPARE(extras.at(0).at(0).toString(), QStringLiteral("background"));
    QCOMPARE(extras.at(1).at(0).toString(), QStringLiteral("border"));
    QCOMPARE(edits.count(), 3); // colours are the tab's: the panel reports none
}

void TestTextShapePanels::content_keys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("leaves"); // the canvas takes the focus
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("text"); // after typing "ab", the key, then "c"
    // A default-constructed flags value holds no modifier.
    const Qt::KeyboardModifiers none;
    QTest::newRow("Return: a new line") << Qt::Key_Return << none << false << 0 << "ab\nc";
    QTest::newRow("Enter: a new line") << Qt::Key_Enter << none << false << 0 << "ab\nc";
    // The key reports the text once and the loss of focus that it causes reports it again, hence
    // two.
    QTest::newRow("Ctrl+Return: reported, then again as it leaves")
        << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << true << 2 << "abc";
    // The keypad modifier makes this a different combination from the row above: it neither breaks
    // the line nor leaves the field, so the "c" typed later follows directly, as "abc".
    QTest::newRow("Ctrl+keypad Enter: stays in the field")
        << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier) << false << 0 << "abc";
    QTest::newRow("Escape: reported as it leaves") << Qt::Key_Escape << none << true << 1 << "abc";
}

void TestTextShapePanels::content_keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, leaves);
    QFETCH(int, reports);
    QFETCH(QString, text);
    CanvasWindow window;
    auto *panel = new TextPropertiesPanel(&window);
    window.layout()->addWidget(panel);
    // An empty text record enables the field, which is disabled without a record, and leaves it
    // blank so that the typed letters are its whole content.
    panel->update_display(*text_like<TextModel>(QString()));
    show_active(window);
    panel->content_edit->setFocus(Qt::TabFocusReason);
    QVERIFY(panel->content_edit->hasFocus());
    QSignalSpy edits(panel, &TextPropertiesPanel::property_value_changed);
    QTest::keyClicks(panel->content_edit, QStringLiteral("ab"));
    QCOMPARE(edits.count(), 0); // typing reports nothing
    QTest::keyClick(panel->content_edit, key, modifiers);
    QCOMPARE(window.canvas->hasFocus(), leaves);
    // Stays at 1 for Ctrl+Return as well, although that key gives two reports of the text.
    QCOMPARE(window.canvas_focus, leaves ? 1 : 0);
    QCOMPARE(edits.count(), reports);
    // Rows without reports skip this loop. Where there are two, both must carry "ab", because "c"
    // has not been typed yet.
    for (const QList<QVariant> &args : edits) {
        QCOMPARE(args.at(0).toString(), QStringLiteral("text"));
        QCOMPARE(args.at(1).toString(), QStringLiteral("ab"));
    }
    panel->content_edit->setFocus();
    // Puts the "c" behind whatever the key left in the field: "ab" and a line break become
    // "ab\nc", a plain "ab" becomes "abc".
    panel->content_edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(panel->content_edit, QStringLiteral("c"));
    QCOMPARE(panel->content_edit->toPlainText(), text);

    // Every loss of focus reports, also of an unchanged text.
    edits.clear();
    window.canvas->setFocus(Qt::MouseFocusReason);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.at(0).at(1).toString(), text);
    panel->content_edit->setFocus(Qt::MouseFocusReason);
    window.canvas->setFocus(Qt::MouseFocusReason);
    QCOMPARE(edits.count(), 2);
}

void TestTextShapePanels::text_font_list_and_focus()
{
    CanvasWindow window;
    auto *panel = new TextPropertiesPanel(&window);
    window.layout()->addWidget(panel);
    QSignalSpy edits(panel, &TextPropertiesPanel::property_value_changed);
    // The list has to contain Verdana before the record is shown, as the combo is then expected to
    // name the record's font.
    panel->update_font_list({ QStringLiteral("Alpha"), QStringLiteral("Verdana"), QStringLiteral("Zeta") });
    panel->update_display(*text_like<TextModel>(QStringLiteral("x")));
    QCOMPARE(panel->font_family_combo->currentText(), QStringLiteral("Verdana"));
    // A family that is still in the new list stays current.
    panel->update_font_list({ QStringLiteral("Zeta"), QStringLiteral("Verdana") });
    QCOMPARE(panel->font_family_combo->count(), 2);
    QCOMPARE(panel->font_family_combo->currentText(), QStringLiteral("Verdana"));
    // Verdana is gone now, so the combo falls back to the one entry left. That is still no edit,
    // as the zero count below shows: a refill of the list must not change a record's font.
    panel->update_font_list({ QStringLiteral("Zeta") });
    QCOMPARE(panel->font_family_combo->currentText(), QStringLiteral("Zeta"));
    QCOMPARE(edits.count(), 0);

    show_active(window);
    // Goes to the content field while that is enabled. Further down, once the field is disabled,
    // the same call goes to the font list instead.
    panel->focus_first_field();
    QCOMPARE(QApplication::focusWidget(), panel->content_edit);
    window.canvas->setFocus();
    // Moving to the canvas has just reported the content, as every loss of focus does. Clearing
    // the spy leaves only what the disabling causes.
    edits.clear();
    // Disabling the focused content field reports no blank text.
    panel->content_edit->setFocus();
    // Qt takes the focus away from a widget that is being disabled. That is a loss of focus like
    // those that report the text, so this one has to be kept silent.
    panel->update_display_for_tool(nullptr);
    QCOMPARE(edits.count(), 0);
    panel->focus_first_field();
    QCOMPARE(QApplication::focusWidget(), panel->font_family_combo);
}

// In the real dock: the rename action hands a selected text's content to the keyboard, all of it
// selected; leaving the field applies the typed text as one entry.
void TestTextShapePanels::rename_focuses_the_content()
{
    WindowFixture x;
    show_active(x.w);
    auto record = text_like<TextModel>(QStringLiteral("Salle de bain"));
    // The scene item is looked up by this id, so it is set before the record is added.
    record->id = new_record_id();
    x.f.pm.add_annotation(record);
    // Adding the record creates its scene item at once, so no waiting is needed before the lookup.
    QGraphicsItem *item = find_annotation_item(x.f.context.scene, annotation_record_id(*record));
    item->setSelected(true);
    QCOMPARE(x.m.current_panel, x.m.text_panel);
    x.f.context.annotator_action_handler->rename_selected();
    TextContentEdit *field = x.m.text_panel->content_edit;
    // Waits up to a second, so the focus may arrive after rename_selected has returned.
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 1000);
    QCOMPARE(field->textCursor().selectedText(), QStringLiteral("Salle de bain"));
    // The old text is all selected, so typing replaces it and nothing has to be deleted first.
    QTest::keyClicks(field, QStringLiteral("Cuisine"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(record->text, QStringLiteral("Cuisine"));
    // Ctrl+Return reports the text twice, as content_keys shows, but only one entry results. The
    // count also shows that adding the record directly to the project made no entry.
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), 1);
}

// With the lead-letter tool and nothing selected, the panel shows and edits the style the next
// letter takes.
void TestTextShapePanels::lead_letter_tool_mode()
{
    WindowFixture x;
    TextPropertiesPanel &panel = *x.m.text_panel;
    x.choose_tool(QStringLiteral("tool_plomb"));
    QCOMPARE(x.m.current_panel, &panel);
    // The style holds no size yet: the page shows the one the next letter gets (no background).
    QCOMPARE(panel.font_size_spin->value(), 26);
    QVERIFY(!panel.content_edit->isEnabled());
    // Set on the spin box inside the field. Like the click on the next line, this has to reach the
    // tab's style without any record being selected.
    panel.font_size_spin->spin_box->setValue(40);
    panel.italic_check->click();
    QCOMPARE(x.tab.last_used_plomb_style["font_size"], Json(40));
    QCOMPARE(x.tab.last_used_plomb_style["is_italic"], Json(true));
    // A style belongs to no record, so changing it leaves nothing to undo.
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), 0);
    // The cast gives null both when nothing was placed and when the record is of another type; the
    // check that follows covers the two cases before the fields are read.
    const auto letter = std::dynamic_pointer_cast<PlombModel>(x.place());
    QVERIFY(letter);
    QCOMPARE(letter->font_size, 40);
    QVERIFY(letter->is_italic);
    // Back to the tool: the panel shows what the next letter gets.
    x.choose_tool(QStringLiteral("tool_edit"));
    // Leaving for another tool and coming back has the page filled anew, so 40 and italic must
    // have been kept in the style.
    x.choose_tool(QStringLiteral("tool_plomb"));
    QCOMPARE(panel.font_size_spin->value(), 40);
    QVERIFY(panel.italic_check->isChecked());

    // The tab's font list reaches the page.
    x.f.context.settings_manager->set(QStringLiteral("system_fonts"), Json::array({ "Arial", "Lexend" }));
    // The changed setting is passed on by this call, which is why the count is read only
    // afterwards.
    x.tab.update_font_list();
    QCOMPARE(panel.font_family_combo->count(), 2);
    QCOMPARE(panel.font_family_combo->itemText(1), QStringLiteral("Lexend"));

    // The text colour chosen with nothing selected goes to the style too.
    x.f.boxes.answer_color(QColor(QStringLiteral("#224466")));
    // The answer is queued before the click because the colour is asked for while the click is
    // being handled.
    panel.color_button->click();
    QCOMPARE(x.tab.last_used_plomb_style["color_hex"], Json("#224466"));
}

void TestTextShapePanels::text_tool_mode_sets_the_next_text()
{
    WindowFixture x;
    TextPropertiesPanel &panel = *x.m.text_panel;
    x.choose_tool(QStringLiteral("tool_plomb"));
    // Gives the lead-letter style a size of its own. If the two tools shared one style, the text
    // page would show 44 here and not 26.
    panel.font_size_spin->spin_box->setValue(44);
    x.choose_tool(QStringLiteral("tool_text"));
    QCOMPARE(x.m.current_panel, &panel);
    // The text style, not the lead-letter one: the size the next text gets (no background).
    QCOMPARE(panel.font_size_spin->value(), 26);
    // These three are copies, taken before the edits, so that they can be compared with the live
    // styles afterwards.
    const Json plomb = x.tab.last_used_plomb_style;
    const Json shape = x.tab.last_used_shape_style;
    const Json probe = x.tab.last_used_probe_style;
    panel.font_size_spin->spin_box->setValue(50);
    panel.bold_check->click();
    // The next text starts without a background, so one click turns it on and the style is
    // expected to hold true.
    panel.bg_check->click();
    x.f.boxes.answer_color(QColor(QStringLiteral("#00FF00")));
    panel.color_button->click();
    x.f.boxes.answer_color(QColor(QStringLiteral("#0000FF")));
    panel.bgcolor_button->click();
    QCOMPARE(x.f.boxes.color_requests().size(), qsizetype(2));
    // A reference this time, bound after the edits: it reads the style as it now stands. Colours
    // are stored in lower case, whatever case the answer had.
    const Json &text = x.tab.last_used_text_style;
    QCOMPARE(text["font_size"], Json(50));
    QCOMPARE(text["is_bold"], Json(true));
    QCOMPARE(text["has_background"], Json(true));
    QCOMPARE(text["color_hex"], Json("#00ff00"));
    QCOMPARE(text["background_color"], Json("#0000ff"));
    // Nothing else changed, and a style is no history entry.
    QCOMPARE(x.tab.last_used_plomb_style, plomb);
    QCOMPARE(x.tab.last_used_shape_style, shape);
    QCOMPARE(x.tab.last_used_probe_style, probe);
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), 0);
    // The page keeps showing the style, the background's swatch included.
    QCOMPARE(panel.font_size_spin->value(), 50);
    QVERIFY(panel.bgcolor_button->styleSheet().contains(QStringLiteral("#0000ff"), Qt::CaseInsensitive));
}

void TestTextShapePanels::shape_display_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("group");
    // The rows come from the panel's own table, so a shape added there is tested without a change
    // here. The count of 17 and the list of group titles in shape_display are written out by hand
    // and have to follow such a change.
    for (const ShapePropertiesPanel::ShapeChoice &choice : ShapePropertiesPanel::shape_choices())
        QTest::newRow(choice.value) << QString::fromUtf8(choice.value) << QString::fromUtf8(choice.label)
                                    << QString::fromUtf8(choice.group);
}

void TestTextShapePanels::shape_display()
{
    QFETCH(QString, stored);
    QFETCH(QString, label);
    QFETCH(QString, group);
    ShapePropertiesPanel panel;
    QCOMPARE(panel.type_buttons.size(), qsizetype(17));
    // A new panel has no type ticked until a record or a style is shown.
    QVERIFY(!panel.type_group->checkedButton());
    // Shown once with another type first, so that the ticked button changes.
    panel.update_display(
        *shape_record(stored == QLatin1String("trait") ? QStringLiteral("cercle") : QStringLiteral("trait")));
    // Created after the first display, so the counts cover only the switch from one type to
    // another, which toggles two radio buttons without any report.
    QSignalSpy edits(&panel, &ShapePropertiesPanel::property_value_changed);
    QSignalSpy changed(&panel, &ShapePropertiesPanel::property_changed);
    const auto record = shape_record(stored);
    panel.update_display(*record);
    auto *ticked = qobject_cast<QRadioButton *>(panel.type_group->checkedButton());
    QVERIFY(ticked);
    QCOMPARE(ticked->text(), label);
    QCOMPARE(ticked->property("shape_type").toString(), stored);
    QCOMPARE(ticked->toolTip(), QStringLiteral("Sélectionner la forme « %1 ».").arg(label));
    QCOMPARE(ticked->accessibleName(), QStringLiteral("Forme %1").arg(label));
    // Under its group's subtitle: the last one built before it.
    int group_index = -1;
    const QStringList groups { QStringLiteral("Géométrie"), QStringLiteral("Marqueurs"), QStringLiteral("Symboles") };
    int current = -1;
    // Child objects are listed in the order they were added. The loop remembers the latest
    // subtitle passed and keeps it on reaching the ticked button. For a shape under "Marqueurs",
    // current goes from 0 to 1 before the button is met, so group_index is 1, and later titles no
    // longer matter.
    for (QObject *child : ticked->parentWidget()->children()) {
        if (auto *title = qobject_cast<QLabel *>(child); title && groups.contains(title->text()))
            current = int(groups.indexOf(title->text()));
        if (child == ticked)
            group_index = current;
    }
    // If no subtitle came before the button the index is still -1; value() then gives an empty
    // string, so the comparison fails without reading outside the list.
    QCOMPARE(groups.value(group_index), group);
    QCOMPARE(panel.size_spin->value(), 120);
    QCOMPARE(panel.linewidth_spin->value(), 4);
    QVERIFY(panel.size_spin->isEnabled());
    QVERIFY(!panel.filled_check->isChecked());
    QVERIFY(panel.color_button->styleSheet().contains(QStringLiteral("#aa3300")));
    QCOMPARE(edits.count(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(panel.get_changes(record.get()).empty());
}

void TestTextShapePanels::shape_angle_is_shown_truncated()
{
    ShapePropertiesPanel panel;
    const auto record = shape_record(QStringLiteral("flèche"), 45.7);
    panel.update_display(*record);
    QCOMPARE(panel.angle_spin->value(), 45);
    // The comparison has to use the truncated form of the stored angle. Comparing the 45 shown
    // with the raw 45.7 would report an edit nobody made and cut the record's fraction off.
    QVERIFY(!panel.get_changes(record.get()).contains("angle"));
    const auto negative = shape_record(QStringLiteral("flèche"), -12.9);
    panel.update_display(*negative);
    // Truncation is towards zero: -12.9 shows as -12, where rounding or rounding down would give
    // -13.
    QCOMPARE(panel.angle_spin->value(), -12);
    QVERIFY(panel.get_changes(negative.get()).empty());

    // Whole turns of the photo pile up on a record: shown within one turn, the record untouched.
    for (const auto &[stored, shown] : { std::pair { 405.7, 45 }, { -725.3, -5 }, { 720.0, 0 }, { 360.0, 0 } }) {
        const auto turned = shape_record(QStringLiteral("étoile"), stored);
        panel.update_display(*turned);
        // Whole turns are taken off first, the fraction after that, and the sign stays: 405.7 -
        // 360 = 45.7 shows as 45, -725.3 + 720 = -5.3 shows as -5, while 720 and 360 both leave 0.
        QCOMPARE(panel.angle_spin->value(), shown);
        QVERIFY(panel.get_changes(turned.get()).empty());
        QCOMPARE(turned->angle, stored);
    }

    panel.update_display(*record);
    QSignalSpy edits(&panel, &ShapePropertiesPanel::property_value_changed);
    // The step starts from the 45 that is shown, not from the stored 45.7, so the result is 46.0
    // and not 46.7.
    panel.angle_spin->plus_button->click();
    QCOMPARE(keys_of(edits), QStringList { QStringLiteral("angle") });
    // The field counts in whole degrees but the record's angle is a double, so the reported value
    // has to be a double as well.
    QCOMPARE(edits.at(0).at(1).typeId(), QMetaType::Double);
    QCOMPARE(edits.at(0).at(1).toDouble(), 46.0);
    const PropertyChanges stepped { { "angle", 46.0 } };
    QCOMPARE(panel.get_changes(record.get()), stepped);
    // Ticking another type reports it once: the button left reports nothing.
    edits.clear();
    panel.button_of(QStringLiteral("carré"))->click();
    QCOMPARE(keys_of(edits), QStringList { QStringLiteral("shape_type") });
    QCOMPARE(edits.at(0).at(1).toString(), QStringLiteral("carré"));
    // No record: the whole tool style, without colour or angle.
    const PropertyChanges style { { "shape_type", "carré" }, { "size", 120 }, { "line_width", 4 },
        { "is_filled", false } };
    // The type comes from the click; size, line width and the filled box come from the last record
    // shown. The angle was stepped to 46 and is left out all the same.
    QCOMPARE(panel.get_changes(nullptr), style);
}

// With the shape tool and nothing selected, the panel shows and edits the remembered style.
void TestTextShapePanels::shape_tool_mode()
{
    WindowFixture x;
    ShapePropertiesPanel &panel = *x.m.shape_panel;
    // Fills the page with size 120 and an angle of 30 first, so that the 50 and 0 found below
    // prove that choosing the tool replaced what a record had left there.
    panel.update_display(*shape_record(QStringLiteral("cercle"), 30.0));
    x.choose_tool(QStringLiteral("tool_shape"));
    QCOMPARE(x.m.current_panel, &panel);
    QCOMPARE(panel.type_group->checkedButton(), panel.button_of(QStringLiteral("cercle")));
    QCOMPARE(panel.size_spin->value(), 50);
    // The tool sizes each shape from the photo and places it upright: none of the three reaches
    // the next shape, so none can be set here; the angle shows what the next shape gets.
    QCOMPARE(panel.angle_spin->value(), 0);
    QVERIFY(!panel.size_spin->isEnabled());
    QVERIFY(!panel.linewidth_spin->isEnabled());
    QVERIFY(!panel.angle_spin->isEnabled());

    panel.button_of(QStringLiteral("étoile"))->click();
    QCOMPARE(x.tab.last_used_shape_style["shape_type"], Json("étoile"));
    x.f.boxes.answer_color(QColor(QStringLiteral("#3399CC")));
    panel.color_button->click();
    QCOMPARE(x.f.boxes.color_requests().size(), qsizetype(1));
    QCOMPARE(x.tab.last_used_shape_style["color_hex"], Json("#3399cc"));
    // No record changes here, so the button must take its new colour from the style.
    QVERIFY(panel.color_button->styleSheet().contains(QStringLiteral("#3399cc")));
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), 0);

    const auto shape = std::dynamic_pointer_cast<ShapeModel>(x.place());
    QVERIFY(shape);
    QCOMPARE(shape->shape_type, QStringLiteral("étoile"));
    QCOMPARE(shape->color_hex, QStringLiteral("#3399cc"));
    // Not the 50 that the disabled size field shows.
    QCOMPARE(shape->size, 40); // from the photo: none here
    QCOMPARE(shape->line_width, 2);
    // Placing read the panel back: the style and the page are still the star.
    QCOMPARE(panel.type_group->checkedButton(), panel.button_of(QStringLiteral("étoile")));

    // A selected shape enables the size again.
    ShapeItem item(shape_record(QStringLiteral("croix")));
    // The item is in no scene; it is handed over directly as if it were selected. The shape tool
    // is still the one named, so the selection decides over the tool which fields can be edited.
    x.m.update_for_context({ &item }, QStringLiteral("tool_shape"));
    QVERIFY(panel.size_spin->isEnabled());
    QVERIFY(panel.linewidth_spin->isEnabled());
    QVERIFY(panel.angle_spin->isEnabled());
}

// A star turned four times, grown past the fields' ranges by scaling: shown as it is, and placing
// a new shape with its page showing writes nothing back into it.
void TestTextShapePanels::shape_values_past_the_fields_stay_as_they_are()
{
    WindowFixture x;
    ShapePropertiesPanel &panel = *x.m.shape_panel;
    auto star = shape_record(QStringLiteral("étoile"), 405.7);
    star->id = new_record_id();
    star->size = 1600;
    star->line_width = 70;
    x.f.pm.add_annotation(star);
    QGraphicsItem *item = find_annotation_item(x.f.context.scene, annotation_record_id(*star));
    item->setSelected(true);
    QCOMPARE(x.m.current_panel, &panel);
    QCOMPARE(panel.angle_spin->value(), 45);
    // A spin box limits a value to its range, so the page has to make room for 1600 and 70.
    // Limited values would differ from the record, and get_changes would return them as edits.
    QCOMPARE(panel.size_spin->value(), 1600);
    QCOMPARE(panel.linewidth_spin->value(), 70);
    QVERIFY(panel.get_changes(star.get()).empty());

    // The shape tool with the star still selected, then with nothing selected.
    x.choose_tool(QStringLiteral("tool_shape"));
    QCOMPARE(x.m.current_panel, &panel);
    // Taken after the selection and the change of tool, so the comparisons that follow cover only
    // what placing a shape does to the star.
    const Json before = star->to_json();
    const int entries = x.f.context.unified_history_manager->undo_count();
    QVERIFY(x.place());
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), entries + 1); // the new shape alone
    QCOMPARE(star->to_json(), before);

    // Written straight into the style, past the panel. Choosing the tool again with an empty
    // selection then brings the value to the page.
    x.tab.last_used_shape_style["size"] = 1600;
    x.f.context.scene->clearSelection();
    x.choose_tool(QStringLiteral("tool_shape"));
    QCOMPARE(panel.size_spin->value(), 1600);
    QVERIFY(x.place());
    // Placing reads the page back into the style, so a size limited by the field would end up here
    // in place of 1600.
    QCOMPARE(x.tab.last_used_shape_style["size"], Json(1600));
    QCOMPARE(star->to_json(), before);
    // One entry for each of the two placed shapes; the change of style adds none.
    QCOMPARE(x.f.context.unified_history_manager->undo_count(), entries + 2);
}

void TestTextShapePanels::compact_mode_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("button");
    // The two rows stand on either side of the limit: 229 is still compact, 230 no longer is.
    QTest::newRow("229") << 229 << "Couleur";
    QTest::newRow("230") << 230 << "Couleur…";
}

void TestTextShapePanels::compact_mode()
{
    QFETCH(int, width);
    QFETCH(QString, button);
    MainWindowFixture f;
    PropertiesManager &m = *f.window->properties_manager;
    // First a width on the other side of the limit, so that the second signal really switches the
    // mode: 300 then 229 goes into compact mode, 200 then 230 comes out of it. Emitting the signal
    // by hand makes the dock's real width irrelevant.
    emit f.window->properties_dock->widthChanged(width < 230 ? 300 : 200);
    emit f.window->properties_dock->widthChanged(width);
    QCOMPARE(m.text_panel->color_button->text(), button);
    QCOMPARE(m.shape_panel->color_button->text(), button);
    QCOMPARE(m.text_panel->_compact_mode, width < 230);
    QCOMPARE(m.shape_panel->_compact_mode, width < 230);
}

void TestTextShapePanels::focus_orders()
{
    // Returns an empty string when Tab visits the named widgets in this order, otherwise a text
    // naming the first one that is missing or out of place, which QCOMPARE then prints. The names
    // are Qt object names, so renaming a widget's object breaks the lookup.
    const auto chained = [](QWidget &panel, const QList<const char *> &names) {
        QWidget *previous = nullptr;
        for (const char *name : names) {
            QWidget *widget = panel.findChild<QWidget *>(QString::fromLatin1(name));
            if (!widget)
                return QStringLiteral("missing %1").arg(QLatin1String(name));
            // A compound field can pass its focus on to an inner widget. The chain is followed
            // from the widget that really receives the focus.
            while (widget->focusProxy())
                widget = widget->focusProxy();
            // The first name has no predecessor, so only its presence is checked.
            if (previous) {
                QWidget *next = previous->nextInFocusChain();
                // Qt's focus chain is a ring that also holds widgets that take no focus and the
                // inner parts of the previous field; neither counts as the next stop. The walk
                // ends at the latest when it comes round to the previous widget, provided that one
                // accepts focus.
                while (next->focusPolicy() == Qt::NoFocus || previous->isAncestorOf(next))
                    next = next->nextInFocusChain();
                if (next != widget)
                    return QStringLiteral("before %1").arg(QLatin1String(name));
            }
            previous = widget;
        }
        return QString();
    };
    TextPropertiesPanel text;
    QCOMPARE(chained(text,
                 { "content_edit", "font_family_combo", "font_size_spin", "bold_check", "italic_check", "color_button",
                     "bg_check", "bgcolor_button", "border_check", "bordercolor_button" }),
        QString());
    ShapePropertiesPanel shape;
    QCOMPARE(
        chained(shape, { "size_spin", "linewidth_spin", "angle_spin", "color_button", "filled_check" }), QString());

    // QApplication::focusWidget() needs an active window. No shape has been shown, so no type is
    // ticked, and the focus is expected on the "trait" button.
    show_active(shape);
    shape.focus_first_field();
    QCOMPARE(QApplication::focusWidget(), shape.button_of(QStringLiteral("trait")));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code is included
// below, after the definition it refers to.
QUORVIN_TEST_MAIN(TestTextShapePanels)
#include "test_text_shape_panels.moc"
