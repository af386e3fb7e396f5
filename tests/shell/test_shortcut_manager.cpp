// The key dispatcher: which rule takes a key that no enabled action took, on which tab, with
// what focus; and real presses on the shown window acting exactly once.

#include "annotator/annotator_tab.h"
#include "editor/tools/base_tool.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/desktop_services.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "plan/commands/add_plan_item_command.h"
#include "plan/items/plan_record_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/plan_models.h"
#include "project/record.h"
#include "shell/app_context.h"
#include "shell/dock_widgets.h"
#include "shell/shortcut_manager.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/test_registry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

namespace {

// Stands for any properties panel: it is found by its signal, not by its class.
class FakePanel : public QWidget
{
    Q_OBJECT

public:
    explicit FakePanel(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Appliquer"), this);
        check = new QCheckBox(QStringLiteral("Fond"), this);
        field = new QLineEdit(this);
        spin = new QSpinBox(this);
        spin->setRange(0, 1000);
        for (QWidget *child : { static_cast<QWidget *>(button), static_cast<QWidget *>(check),
                 static_cast<QWidget *>(field), static_cast<QWidget *>(spin) })
            layout->addWidget(child);
    }
    QPushButton *button;
    QCheckBox *check;
    QLineEdit *field;
    QSpinBox *spin;

signals:
    void property_changed();
};

class ThrowingUndoCommand : public Command
{
public:
    void execute() override { }
    void undo() override { throw std::runtime_error("objet introuvable"); }
};

// Leaves keys it does not want marked ignored, as a tool that has no use for them does.
class KeyIgnoringTool : public BaseTool
{
public:
    using BaseTool::BaseTool;
    void on_key_press(QKeyEvent *event) override
    {
        ++keys;
        event->ignore();
    }
    int keys = 0;
};

bool dispatch(MainWindow &w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return w.shortcut_manager->handle_key_event(&event);
}

} // namespace

class TestShortcutManager : public QObject
{
    Q_OBJECT

private slots:
    void text_fields_keep_their_keys_data();
    void text_fields_keep_their_keys();
    void clipboard_keys_follow_the_tab();
    void plan_selection_copies_and_pastes();
    void undo_keys_data();
    void undo_keys();
    void failed_undo_is_reported_once();
    void space_switches_edit_and_sample_tools_data();
    void space_switches_edit_and_sample_tools();
    void action_map_keys_skip_disabled_actions();
    void delete_inside_a_panel();
    void keys_the_tool_ignores_are_not_handled();
    void real_presses_act_once_data();
    void real_presses_act_once();
    void paste_in_a_panel_spin_box_reaches_it();
};

void TestShortcutManager::text_fields_keep_their_keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestShortcutManager::text_fields_keep_their_keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    auto *panel = new FakePanel(w.properties_dock);
    w.properties_dock->set_content_widget(panel);
    int value = 0;
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    for (QWidget *field : { static_cast<QWidget *>(panel->field), static_cast<QWidget *>(panel->spin) }) {
        field->setFocus();
        QVERIFY(w.shortcut_manager->_is_text_field_focused());
        QVERIFY(!dispatch(w, key, Qt::KeyboardModifiers(modifiers)));
    }
    QCOMPARE(value, 1);
    QCOMPARE(f.context.tool_manager->get_active_tool_id(), QStringLiteral("tool_edit"));
    // A subclass counts as its kind; a button is no text field.
    auto *combo = new QComboBox(panel);
    combo->setFocus();
    QVERIFY(w.shortcut_manager->_is_text_field_focused());
    panel->button->setFocus();
    QVERIFY(!w.shortcut_manager->_is_text_field_focused());
}

void TestShortcutManager::clipboard_keys_follow_the_tab()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QSignalSpy copies(w.copy_action, &QAction::triggered);
    QStringList keys_to_plan_tool;

    // Tab 1: Ctrl+C copies through the copy action even when the user moved its key.
    w.tab_bar->setCurrentIndex(1);
    Json shortcuts = Json::object();
    shortcuts["ann_copy"] = "Ctrl+K";
    f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), shortcuts);
    w.apply_shortcuts();
    w.update_unified_undo_redo_actions();
    QVERIFY(dispatch(w, Qt::Key_C, Qt::ControlModifier));
    QCOMPARE(copies.count(), 1);
    // Ctrl+V pastes in place on tab 1, whatever there is to paste.
    QVERIFY(dispatch(w, Qt::Key_V, Qt::ControlModifier));

    // Tab 0 with nothing selected: nothing copied, the key goes on to the plan tool, and
    // the annotation copy never runs.
    w.tab_bar->setCurrentIndex(0);
    QVERIFY(dispatch(w, Qt::Key_C, Qt::ControlModifier));
    QVERIFY(dispatch(w, Qt::Key_V, Qt::ControlModifier));
    QCOMPARE(copies.count(), 1);
}

void TestShortcutManager::plan_selection_copies_and_pastes()
{
    MemoryClipboard clipboard;
    set_text_clipboard(&clipboard);
    {
        MainWindowFixture f;
        MainWindow &w = *f.window;
        w.tab_bar->setCurrentIndex(0);
        PlanDrawerTab *plan = w.plan_drawer_tab_widget;
        auto wall = std::make_shared<WallModel>();
        wall->id = new_record_id();
        wall->p1 = QPointF(0, 0);
        wall->p2 = QPointF(200, 0);
        f.context.unified_history_service_plan->execute(std::make_unique<AddPlanItemCommand>(plan, wall));
        find_plan_item(plan->plan_scene, wall->id)->setSelected(true);

        // Tab 0 with a plan selection: Ctrl+C copies the plan objects, Ctrl+V pastes them.
        QVERIFY(dispatch(w, Qt::Key_C, Qt::ControlModifier));
        QVERIFY(clipboard.stored.contains(QLatin1String("app_clipboard_plan_v1")));
        QVERIFY(dispatch(w, Qt::Key_V, Qt::ControlModifier));
        QCOMPARE(int(f.pm.plan_objects().size()), 2);
    }
    set_text_clipboard(nullptr);
}

void TestShortcutManager::undo_keys_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("after");
    QTest::newRow("Ctrl+Z undoes") << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+Alt+Z undoes") << int(Qt::ControlModifier | Qt::AltModifier) << 1;
    QTest::newRow("Ctrl+Shift+Z redoes") << int(Qt::ControlModifier | Qt::ShiftModifier) << 3;
}

void TestShortcutManager::undo_keys()
{
    QFETCH(int, modifiers);
    QFETCH(int, after);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    int value = 0;
    for (int i = 0; i < 3; ++i)
        f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    w.unified_undo();
    QCOMPARE(value, 2);
    QVERIFY(dispatch(w, Qt::Key_Z, Qt::KeyboardModifiers(modifiers)));
    QCOMPARE(value, after);
    // Nothing left to redo or undo in that direction still counts as handled.
    while (f.context.unified_history_manager->can_redo())
        w.unified_redo();
    QVERIFY(dispatch(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
}

void TestShortcutManager::failed_undo_is_reported_once()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    int value = 0;
    f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(value));
    f.context.unified_history_service_plan->execute(std::make_unique<ThrowingUndoCommand>());
    QVERIFY(dispatch(w, Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(f.boxes.requests().size(), 1);
    // The lower entry is untouched and still the next to undo.
    QCOMPARE(value, 1);
    QVERIFY(f.context.unified_history_manager->can_undo());
    w.unified_undo();
    QCOMPARE(value, 0);
}

void TestShortcutManager::space_switches_edit_and_sample_tools_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("after");
    QTest::newRow("edit tool") << 1 << "tool_edit"
                               << "tool_prelevement";
    QTest::newRow("sample tool") << 1 << "tool_prelevement"
                                 << "tool_edit";
    QTest::newRow("another tool") << 1 << "tool_text"
                                  << "tool_text";
    QTest::newRow("plan tab") << 0 << "tool_edit"
                              << "tool_edit";
}

void TestShortcutManager::space_switches_edit_and_sample_tools()
{
    QFETCH(int, tab);
    QFETCH(QString, active);
    QFETCH(QString, after);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    f.context.tool_manager->activate_tool(active);
    w.tab_bar->setCurrentIndex(tab);
    QCOMPARE(f.context.tool_manager->get_active_tool_id(), active);
    // Handled in every case: otherwise by the active tool of the tab.
    QVERIFY(dispatch(w, Qt::Key_Space));
    QCOMPARE(f.context.tool_manager->get_active_tool_id(), after);
}

void TestShortcutManager::action_map_keys_skip_disabled_actions()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    QSignalSpy renames(w.actions.value(QStringLiteral("ann_rename")), &QAction::triggered);
    QSignalSpy deletes(w.delete_action, &QAction::triggered);
    QVERIFY(dispatch(w, Qt::Key_F2));
    QCOMPARE(renames.count(), 1);
    // Nothing selected: the delete action is disabled and passed over.
    QVERIFY(!w.delete_action->isEnabled());
    dispatch(w, Qt::Key_Delete);
    QCOMPARE(deletes.count(), 0);
    // The key must match exactly: Shift+F2 is no F2.
    dispatch(w, Qt::Key_F2, Qt::ShiftModifier);
    QCOMPARE(renames.count(), 1);
}

void TestShortcutManager::delete_inside_a_panel()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // Entering the annotation tab rebuilds its scene: the samples are placed once it shows.
    w.tab_bar->setCurrentIndex(1);
    QGraphicsItem *first = f.place_sample(QStringLiteral("1"), QPointF(100, 100));
    f.place_sample(QStringLiteral("2"), QPointF(300, 100));
    const auto samples = [&] { return int(f.pm.annotations().size()); };
    auto *panel = new FakePanel(w.properties_dock);
    w.properties_dock->set_content_widget(panel);

    // Tab 1: Delete on a panel's check box deletes the annotation selection and takes the focus.
    first->setSelected(true);
    panel->check->setFocus();
    QCOMPARE(w.focusWidget(), panel->check);
    QVERIFY(dispatch(w, Qt::Key_Delete));
    QCOMPARE(samples(), 1);
    QVERIFY(!panel->check->hasFocus());

    // Tab 0 with no plan selection: the panel's button loses the focus and the key goes on
    // to the plan tool; nothing is deleted in the annotation tab.
    w.tab_bar->setCurrentIndex(0);
    panel->button->setFocus();
    QVERIFY(dispatch(w, Qt::Key_Delete));
    QCOMPARE(samples(), 1);
    QVERIFY(!panel->button->hasFocus());

    // Outside a panel the rule does nothing.
    w.tab_bar->setCurrentIndex(1);
    w.canvas_view->setFocus();
    dispatch(w, Qt::Key_Delete);
    QCOMPARE(samples(), 1);
}

void TestShortcutManager::keys_the_tool_ignores_are_not_handled()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    KeyIgnoringTool *tool = nullptr;
    const std::vector<ToolManager::ToolRecipe> recipes { { "tool_edit", [&tool](ToolOwner *owner) {
                                                              auto made = std::make_unique<KeyIgnoringTool>(owner);
                                                              tool = made.get();
                                                              return made;
                                                          } } };
    // The canvas keeps the window's own manager; it stays alive beside this one.
    std::unique_ptr<ToolManager> own = std::move(f.context.tool_manager);
    f.context.tool_manager = std::make_unique<ToolManager>(&w, recipes);
    f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    QVERIFY(tool);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    QVERIFY(!w.shortcut_manager->handle_key_event(&event));
    QCOMPARE(tool->keys, 1);
    f.context.tool_manager = std::move(own);
}

void TestShortcutManager::real_presses_act_once_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("plan") << 0;
    QTest::newRow("annotation") << 1;
}

void TestShortcutManager::real_presses_act_once()
{
    QFETCH(int, tab);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.tab_bar->setCurrentIndex(tab);
    int value = 0;
    UnifiedHistoryService &history
        = tab == 0 ? *f.context.unified_history_service_plan : *f.context.unified_history_service_annotator;
    history.execute(std::make_unique<CounterCommand>(value));
    history.execute(std::make_unique<CounterCommand>(value));
    w.canvas_view->setFocus();
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value, 1);
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(value, 2);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value, 2);
    // Through the canvas too, which offers its keys to the dispatcher first.
    QTest::keyClick(w.canvas_view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value, 1);
}

void TestShortcutManager::paste_in_a_panel_spin_box_reaches_it()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (const int tab : { 1, 0 }) {
        w.tab_bar->setCurrentIndex(tab);
        auto *panel = new FakePanel(w.properties_dock);
        w.properties_dock->set_content_widget(panel);
        QSignalSpy pastes(w.paste_inplace_action, &QAction::triggered);
        QApplication::clipboard()->setText(QStringLiteral("42"));
        panel->spin->setFocus();
        panel->spin->selectAll();
        QTest::keyClick(panel->spin, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(panel->spin->value(), 42);
        QCOMPARE(pastes.count(), 0);
        w.properties_dock->set_content_widget(nullptr);
        delete panel;
    }
}

QUORVIN_TEST_MAIN(TestShortcutManager)
#include "test_shortcut_manager.moc"
