// Every key the cheat sheet shows, pressed on the shown window on both tabs: the tool it
// switches to, with the palette and the properties panel following; the action it runs; or
// that it leaves the tab alone. Text fields keep their letters.

#include "annotator/annotator_tab.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/desktop_services.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/text_properties_panel.h"
#include "panels/zone_properties_panel.h"
#include "panels/zpso_properties_panel.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/plan_models.h"
#include "project/record.h"
#include "shell/main_action_handler.h"
#include "shell/preferences_dialog.h"
#include "shell/qt_translations.h"
#include "shell/shortcuts_cheat_sheet.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QAction>
#include <QFrame>
#include <QGraphicsView>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace {

using Page = PropertiesManager::PageKind;
constexpr int UNCHANGED = -1;

// The key of a portable key text ("Ctrl+Shift+N", "Space").
QKeyCombination key_of(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    return sequence.isEmpty() ? QKeyCombination() : sequence[0];
}

// The keys the cheat sheet lists, portable form (its mouse gestures left out).
QStringList cheat_sheet_keys()
{
    QStringList keys;
    for (const ShortcutsCheatSheet::Category &category : ShortcutsCheatSheet::categories()) {
        for (const ShortcutsCheatSheet::Entry &entry : category.entries) {
            if (!entry.key.isEmpty() && key_of(entry.key) != QKeyCombination())
                keys << entry.key;
        }
    }
    return keys;
}

// The texts the sheet shows right of the names, as the window builds it.
QStringList cheat_sheet_texts(MainWindow &w)
{
    ShortcutsCheatSheet sheet(&w);
    QStringList texts;
    for (const QFrame *frame : sheet.shortcut_items) {
        for (const QWidget *row : frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (const auto *key = row->findChild<QLabel *>(QStringLiteral("CheatSheetKey"), Qt::FindDirectChildrenOnly))
                texts << key->text();
        }
    }
    return texts;
}

void press(QWidget *target, const QString &key_text)
{
    const QKeyCombination key = key_of(key_text);
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

// The tool keys on the annotation tab: key, tool it switches to, the page its panel shows.
struct ToolKey
{
    const char *key;
    const char *tool;
    Page page;
};
const ToolKey TOOL_KEYS[] = {
    { "E", "tool_edit", Page::Placeholder },
    { "A", "tool_prelevement", Page::Probe },
    { "S", "tool_sv", Page::Probe },
    { "D", "tool_sd", Page::Probe },
    // The ZPSO tool asks for its samples, then hands over to the edit tool.
    { "X", "tool_edit", Page::Placeholder },
    { "T", "tool_text", Page::Text },
    { "W", "tool_zone", Page::Zone },
    { "F", "tool_shape", Page::Shape },
    { "L", "tool_logo", Page::Placeholder },
    { "Y", "tool_amiante", Page::Placeholder },
    { "Z", "tool_highlight", Page::Highlight },
    { "C", "tool_crop", Page::Placeholder },
    { "Space", "tool_prelevement", Page::Probe },
    { "P", "tool_plomb", Page::Text },
};

// The action keys: key, the action the annotation tab runs, the one the plan tab runs ("" for
// none: the key reaches the plan tab), and a history counter afterwards, which stands at 1 with
// one entry to undo and one to redo (the history is shared, so both tabs undo it).
struct ActionKey
{
    const char *key;
    const char *on_annotation_tab;
    const char *on_plan_tab;
    int counter = 1;
};
const ActionKey ACTION_KEYS[] = {
    { "Ctrl+Shift+N", "file_new_blank", "file_new_blank" },
    { "Ctrl+O", "file_open", "file_open" },
    { "Ctrl+S", "file_save_as", "file_save_as" },
    { "Ctrl+Z", "ann_undo", "plan_undo", 0 },
    { "Ctrl+Y", "ann_redo", "plan_redo", 2 },
    // The alternative redo holds its key on both tabs.
    { "Ctrl+Shift+Z", "ann_redo_alt", "ann_redo_alt", 2 },
    { "Del", "ann_delete", "" },
    { "Ctrl+C", "ann_copy", "" },
    { "Ctrl+V", "ann_paste_inplace", "" },
    { "Ctrl+D", "ann_duplicate", "" },
    { "Ctrl+Shift+D", "ann_duplicate_offset", "" },
    { "Ctrl+A", "ann_select_all", "" },
    { "Ctrl+Shift+A", "ann_deselect_all", "" },
    { "F2", "ann_rename", "" },
    { "Ctrl+G", "ann_group", "" },
    { "Ctrl+]", "ann_bring_to_front", "" },
    { "Ctrl+[", "ann_send_to_back", "" },
    { "Ctrl+Shift+G", "ann_ungroup", "" },
};

void show_and_activate(MainWindow &w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// The ids of the window's actions that fired, in order, for the life of the object.
class TriggeredActions
{
public:
    explicit TriggeredActions(MainWindow &w)
    {
        for (const auto &[id, action] : w.actions) {
            QObject::connect(action, &QAction::triggered, &receiver_, [this, id = id] { ids << id; });
        }
        QObject::connect(w.cheat_sheet_action, &QAction::triggered, &receiver_, [this] { ids << "cheat_sheet"; });
    }
    QStringList ids;

private:
    QObject receiver_;
};

} // namespace

class TestCheatSheetKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initTestCase();
    void every_cheat_sheet_key_is_tried_on_both_tabs();
    void preference_keys_are_on_the_sheet_in_french();
    void tool_keys_data();
    void tool_keys();
    void tool_keys_follow_the_preferences();
    void lead_letter_key_changed_in_the_preferences();
    void action_keys_data();
    void action_keys();
    void double_click_fits_the_view_data();
    void double_click_fits_the_view();

private:
    MemoryClipboard clipboard_;
};

void TestCheatSheetKeys::initTestCase()
{
    // As the program does at start-up: Qt names the keys in French.
    QVERIFY2(!install_qt_translations().isEmpty(), "Qt's French catalogue (package qt6-translations-l10n) is missing");
}

void TestCheatSheetKeys::init()
{
    set_text_clipboard(&clipboard_);
}

void TestCheatSheetKeys::cleanup()
{
    set_text_clipboard(nullptr);
}

void TestCheatSheetKeys::every_cheat_sheet_key_is_tried_on_both_tabs()
{
    // Both tables below run every key on both tabs.
    QSet<QString> tried;
    for (const ToolKey &row : TOOL_KEYS)
        tried << QString::fromUtf8(row.key);
    for (const ActionKey &row : ACTION_KEYS)
        tried << QString::fromUtf8(row.key);
    const QStringList keys = cheat_sheet_keys();
    QCOMPARE(keys.size(), 34); // 3 file, 17 edit (the plan's undo pair among them), 13 tool keys and Space
    for (const QString &key : keys)
        QVERIFY2(tried.contains(key), qPrintable(key));
    // Every key the preferences let the user change is on the sheet, so tried as well.
    for (const PreferencesDialog::ShortcutGroup &group : PreferencesDialog::shortcut_groups()) {
        for (const QString &id : group.action_ids) {
            const QString key = QString::fromUtf8(find_action(id).default_shortcut);
            QVERIFY2(key.isEmpty() || keys.contains(key), qPrintable(id));
        }
    }
}

void TestCheatSheetKeys::preference_keys_are_on_the_sheet_in_french()
{
    MainWindowFixture f;
    const QStringList shown = cheat_sheet_texts(*f.window);
    for (const PreferencesDialog::ShortcutGroup &group : PreferencesDialog::shortcut_groups()) {
        for (const QString &id : group.action_ids) {
            const QKeySequence key(QString::fromUtf8(find_action(id).default_shortcut), QKeySequence::PortableText);
            if (key.isEmpty())
                continue;
            // Named as the menus and the preferences' editors name it.
            QVERIFY2(shown.contains(key.toString(QKeySequence::NativeText)), qPrintable(id));
        }
    }
    for (const char *english : { "Del", "Shift", "Space" }) {
        for (const QString &text : shown)
            QVERIFY2(!text.contains(QLatin1String(english)), qPrintable(text));
    }
    for (const char *french : { "Suppr", "Ctrl+Maj+N", "Ctrl+Maj+Z", "Espace", "P" })
        QVERIFY2(shown.contains(QString::fromUtf8(french)), french);
    // The delete buttons' tooltips name their key the same way.
    const PropertiesManager &panels = *f.window->properties_manager;
    for (const QWidget *button : { static_cast<QWidget *>(panels.zone_panel->delete_button),
             static_cast<QWidget *>(panels.probe_panel->delete_button),
             static_cast<QWidget *>(panels.zpso_panel->delete_button) })
        QVERIFY2(button->toolTip().endsWith(QStringLiteral("(Suppr)")), qPrintable(button->toolTip()));
    // The menus show the same names for the keys of the shown tab's actions.
    f.window->tab_bar->setCurrentIndex(1);
    for (const char *id : { "ann_delete", "file_new_blank", "ann_redo_alt", "ann_duplicate_offset" }) {
        const QString menu_text
            = f.window->actions.value(QString::fromLatin1(id))->shortcut().toString(QKeySequence::NativeText);
        QVERIFY2(!menu_text.isEmpty() && shown.contains(menu_text), id);
    }
}

void TestCheatSheetKeys::tool_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focus"); // "canvas", "palette" (a tool button) or "text" (a panel's text)
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("tool"); // active annotation tool afterwards, palette button checked
    QTest::addColumn<int>("page"); // properties page afterwards, UNCHANGED for the plan tab's own
    QTest::addColumn<QString>("typed");

    for (const ToolKey &row : TOOL_KEYS) {
        const QString key = QString::fromUtf8(row.key);
        // The edit key is tried from another tool, every other key from the edit tool.
        const QString start = key == QLatin1String("E") ? QStringLiteral("tool_sv") : QStringLiteral("tool_edit");
        QTest::addRow("%s on the canvas", row.key)
            << key << 1 << "canvas" << start << QString::fromLatin1(row.tool) << int(row.page) << QString();
        // A focused palette button passes letters on; Space presses the button itself.
        const bool space = key == QLatin1String("Space");
        QTest::addRow("%s on a palette button", row.key)
            << key << 1 << "palette" << start << (space ? start : QString::fromLatin1(row.tool))
            << (space ? int(Page::Placeholder) : int(row.page)) << QString();
        // Typing in the text of the selected text's panel: the letter is typed, the tool stays.
        QTest::addRow("%s in a text field", row.key)
            << key << 1 << "text" << start << start << int(Page::Text) << (space ? QStringLiteral(" ") : key.toLower());
        // The plan tab keeps its letters for its own tools.
        QTest::addRow("%s on the plan tab", row.key) << key << 0 << "canvas"
                                                     << "tool_edit"
                                                     << "tool_edit" << UNCHANGED << QString();
    }
}

void TestCheatSheetKeys::tool_keys()
{
    QFETCH(QString, key);
    QFETCH(int, tab);
    QFETCH(QString, focus);
    QFETCH(QString, start);
    QFETCH(QString, tool);
    QFETCH(int, page);
    QFETCH(QString, typed);

    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_and_activate(w);
    w.tab_bar->setCurrentIndex(1);
    // A sample, so that the ZPSO tool has one to offer; nothing is selected.
    f.place_sample(QStringLiteral("1"));
    ToolManager &tools = *f.context.tool_manager;
    tools.activate_tool(start);
    AnnotatorTab &tab_widget = *w.annotator_tab_widget;
    PropertiesManager &panels = *w.properties_manager;
    w.tab_bar->setCurrentIndex(tab);

    QWidget *target = nullptr;
    if (tab == 0) {
        target = w.plan_drawer_tab_widget->plan_view;
    } else if (focus == QLatin1String("palette")) {
        target = tab_widget.tool_buttons.value(start);
    } else if (focus == QLatin1String("text")) {
        f.place_text(QStringLiteral("Note"))->setSelected(true);
        auto *content = panels.text_panel->content_edit;
        QCOMPARE(content->toPlainText(), QStringLiteral("Note"));
        content->selectAll();
        target = content;
    } else {
        target = w.canvas_view;
    }
    QVERIFY(target);
    target->setFocus();
    QVERIFY(target->hasFocus());
    QWidget *page_before = panels.current_panel;
    const std::optional<QString> plan_tool_before = w.plan_drawer_tab_widget->tool_manager->get_active_tool_id();

    press(target, key);

    QCOMPARE(tools.get_active_tool_id(), tool);
    QCOMPARE(tab_widget.checked_tool_id(), tool);
    if (page == UNCHANGED) {
        QCOMPARE(panels.current_panel, page_before);
        QCOMPARE(w.plan_drawer_tab_widget->tool_manager->get_active_tool_id(), plan_tool_before);
    } else {
        QVERIFY(panels.page_of(Page(page)));
        QCOMPARE(panels.current_panel, panels.page_of(Page(page)));
    }
    if (focus == QLatin1String("text"))
        QCOMPARE(static_cast<QPlainTextEdit *>(target)->toPlainText(), typed);
    // Only the ZPSO key opens a dialog: the tool asks which samples its box links.
    const bool zpso = tab == 1 && focus != QLatin1String("text") && key == QLatin1String("X");
    QCOMPARE(f.boxes.dialog_titles(),
        zpso ? QStringList { QStringLiteral("Créer une Zone à Similitude d'Ouvrage (ZPSO)") } : QStringList());
}

void TestCheatSheetKeys::tool_keys_follow_the_preferences()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_and_activate(w);
    w.tab_bar->setCurrentIndex(1);
    Json shortcuts = Json::object();
    shortcuts["tool_text"] = "Shift+T";
    shortcuts["tool_zone"] = ""; // no key
    shortcuts["tool_shape"] = "W";
    f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), shortcuts);
    ToolManager &tools = *f.context.tool_manager;
    w.canvas_view->setFocus();

    QTest::keyClick(w.canvas_view, Qt::Key_T);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_edit"));
    QTest::keyClick(w.canvas_view, Qt::Key_T, Qt::ShiftModifier);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_text"));
    QTest::keyClick(w.canvas_view, Qt::Key_W);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_shape"));
    QCOMPARE(w.annotator_tab_widget->checked_tool_id(), QStringLiteral("tool_shape"));
    // The keys left at their defaults still act.
    QTest::keyClick(w.canvas_view, Qt::Key_E);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_edit"));
}

void TestCheatSheetKeys::lead_letter_key_changed_in_the_preferences()
{
    // Through the preferences as the user does it: the lead letters move from P to Shift+P.
    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_and_activate(w);
    w.tab_bar->setCurrentIndex(1);
    bool listed = false;
    f.boxes.on_dialog = [&listed](QDialog &dialog) {
        auto *preferences = qobject_cast<PreferencesDialog *>(&dialog);
        QVERIFY(preferences);
        QKeySequenceEdit *editor = preferences->shortcut_edits.value(QStringLiteral("tool_plomb"));
        QVERIFY(editor);
        listed = editor->keySequence() == QKeySequence(Qt::Key_P);
        editor->setKeySequence(QKeySequence(Qt::SHIFT | Qt::Key_P));
        preferences->accept();
    };
    f.boxes.dialog_result = QDialog::Accepted;
    w.context->main_action_handler->show_preferences_dialog();
    QVERIFY(listed);
    QCOMPARE(f.boxes.dialog_titles(), QStringList { QStringLiteral("Préférences") });
    ToolManager &tools = *f.context.tool_manager;
    w.canvas_view->setFocus();

    QTest::keyClick(w.canvas_view, Qt::Key_P);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_edit"));
    QTest::keyClick(w.canvas_view, Qt::Key_P, Qt::ShiftModifier);
    QCOMPARE(tools.get_active_tool_id(), QStringLiteral("tool_plomb"));
    QCOMPARE(w.annotator_tab_widget->checked_tool_id(), QStringLiteral("tool_plomb"));
    QCOMPARE(w.properties_manager->current_panel, w.properties_manager->page_of(Page::Text));
}

void TestCheatSheetKeys::action_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("counter");
    for (const ActionKey &row : ACTION_KEYS) {
        QTest::addRow("%s on the annotation tab", row.key)
            << QString::fromUtf8(row.key) << 1 << QString::fromLatin1(row.on_annotation_tab) << row.counter;
        QTest::addRow("%s on the plan tab", row.key)
            << QString::fromUtf8(row.key) << 0 << QString::fromLatin1(row.on_plan_tab) << row.counter;
    }
}

void TestCheatSheetKeys::action_keys()
{
    QFETCH(QString, key);
    QFETCH(int, tab);
    QFETCH(QString, action);
    QFETCH(int, counter);

    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_and_activate(w);
    w.tab_bar->setCurrentIndex(1);
    // Two selected samples (or their group, for the ungroup key), and a history counter at 1
    // with one entry to undo and one to redo.
    QGraphicsItem *first = f.place_sample(QStringLiteral("1"), QPointF(100, 100));
    QGraphicsItem *second = f.place_sample(QStringLiteral("2"), QPointF(300, 100));
    first->setSelected(true);
    second->setSelected(true);
    if (key == QLatin1String("Ctrl+Shift+G"))
        w.annotator_tab_widget->group_selection();
    int value = 0;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    history.execute(std::make_unique<CounterCommand>(value));
    history.execute(std::make_unique<CounterCommand>(value));
    w.unified_undo();
    QCOMPARE(value, 1);
    w.tab_bar->setCurrentIndex(tab);
    const qsizetype annotations = f.pm.annotations().size();

    QWidget *target = tab == 0 ? static_cast<QWidget *>(w.plan_drawer_tab_widget->plan_view) : w.canvas_view;
    target->setFocus();
    TriggeredActions triggered(w);
    press(target, key);

    QCOMPARE(triggered.ids.join(QLatin1Char(',')), action);
    QCOMPARE(value, counter);
    // Delete on the plan tab leaves the annotation selection alone.
    if (key == QLatin1String("Del"))
        QCOMPARE(f.pm.annotations().size(), tab == 1 ? qsizetype(0) : annotations);
}

void TestCheatSheetKeys::double_click_fits_the_view_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("on_object");
    QTest::newRow("annotation tab, beside every item") << 1 << false;
    QTest::newRow("annotation tab, on an item") << 1 << true;
    QTest::newRow("plan tab, beside every object") << 0 << false;
    QTest::newRow("plan tab, on an object") << 0 << true;
}

void TestCheatSheetKeys::double_click_fits_the_view()
{
    // "Ajuster à la vue : Double-clic", with the edit tool of either tab, zoomed in far on one
    // spot of a drawing much larger than the view.
    QFETCH(int, tab);
    QFETCH(bool, on_object);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QVERIFY(f.show_active(tab));
    InteractiveGraphicsView *view = nullptr;
    QGraphicsItem *object = nullptr;
    QRectF content;
    QPointF object_point;
    QPointF blank_point;
    if (tab == 1) {
        f.place_sample(QStringLiteral("1"), QPointF(100, 100));
        object = f.place_text(QStringLiteral("Note"), QPointF(2400, 1800));
        view = w.canvas_view;
        object_point = object->sceneBoundingRect().center();
        content = f.context.scene->itemsBoundingRect();
        // As a load leaves it: the canvas scrolls over every mark.
        f.context.scene->setSceneRect(content.adjusted(-500, -500, 500, 500));
        blank_point = QPointF(1250, 950);
    } else {
        PlanDrawerTab &plan = *w.plan_drawer_tab_widget;
        for (const QPointF &end : { QPointF(3500, 1000), QPointF(1000, 3000) }) {
            auto wall = std::make_shared<WallModel>();
            wall->id = new_record_id();
            wall->p1 = QPointF(1000, 1000);
            wall->p2 = end;
            f.context.unified_history_service_plan->execute(std::make_unique<AddPlanItemCommand>(&plan, wall));
            object = find_plan_item(plan.plan_scene, wall->id);
        }
        // A quarter along the wall: its middle holds the width handle.
        object_point = QPointF(1000, 1500);
        view = plan.plan_view;
        content = plan.drawing_bounds();
        blank_point = QPointF(2500, 2000);
    }
    QVERIFY(object);
    QVERIFY(content.width() > 2000);
    const QPointF aim = on_object ? object_point : blank_point;
    view->resetTransform();
    view->scale(4, 4);
    view->centerOn(aim);
    const QPoint spot = view->mapFromScene(aim);

    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);

    if (on_object) {
        QCOMPARE(view->transform().m11(), 4.0);
    } else {
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        QVERIFY(shown.contains(content));
        QVERIFY(view->transform().m11() < 1.0);
    }
    QCOMPARE(f.context.tool_manager->get_active_tool_id(), QStringLiteral("tool_edit"));
}

QUORVIN_TEST_MAIN(TestCheatSheetKeys)
#include "test_cheat_sheet_keys.moc"
