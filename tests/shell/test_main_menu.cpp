// The menu bar, the action map and its keys: which entry reaches which operation, which
// actions hold their keys on which tab, and that real key presses act exactly once.

#include "annotator/annotator_tab.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/project_manager.h"
#include "shell/about_dialog.h"
#include "shell/app_context.h"
#include "shell/bug_report_dialog.h"
#include "shell/main_action_handler.h"
#include "shell/preferences_dialog.h"
#include "shell/readme_dialog.h"
#include "shell/ui_main_window.h"
#include "support/archive_fixture.h"
#include "support/main_window_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"

#include <QAction>
#include <QBuffer>
#include <QDockWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The order in which iterating w.actions must yield its ids, which is not alphabetical. The whole
// list is compared at once, so an added, removed or moved action fails the test. key_holders walks
// the same map, so the holder lists in per_tab_key_rule_data have to follow this order too.
const QStringList MAP_ORDER { "file_new_blank", "file_open", "file_save_as", "file_export_image", "plan_undo",
    "plan_redo", "ann_undo", "ann_redo", "ann_redo_alt", "ann_delete", "ann_copy", "ann_paste", "ann_paste_inplace",
    "ann_duplicate", "ann_duplicate_offset", "ann_deselect_all", "ann_group", "ann_ungroup", "ann_select_all",
    "ann_rename", "ann_bring_to_front", "ann_send_to_back", "tool_crop" };

// Finds a menu by the exact text of its bar entry, or returns null when none matches.
QMenu *menu_named(MainWindow &w, const QString &title)
{
    for (QAction *action : w.menuBar()->actions()) {
        // A bar entry may be a plain action: "Saisir les Résultats Amiante..." has no menu, and
        // asking for it by title gives null as well.
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Returns null when either the menu or the text is missing. Callers trigger the result directly,
// so the text has to match to the letter, accents, quotes and dots included.
QAction *entry(MainWindow &w, const QString &menu_title, const QString &text)
{
    QMenu *menu = menu_named(w, menu_title);
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The entries of a menu as shown: texts, "-" for a separator.
QStringList entry_texts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Reads the visibility of the bar's actions rather than of the menu widgets, which are hidden
// until popped up. The entry without a menu is therefore listed as well.
QStringList visible_menu_titles(MainWindow &w)
{
    QStringList titles;
    for (QAction *action : w.menuBar()->actions()) {
        if (action->isVisible())
            titles << action->text();
    }
    return titles;
}

// Lists the ids whose primary key is set, in map order. The enabled state plays no part: plan_undo
// starts out disabled on a new window and still counts as a holder on the plan tab.
QStringList key_holders(MainWindow &w)
{
    QStringList ids;
    for (const auto &[id, action] : w.actions) {
        if (!action->shortcut().isEmpty())
            ids << id;
    }
    return ids;
}

// A project file with a 64 x 48 background and one wall.
QString write_project(const QString &path)
{
    // RGBA8888 is also the format image_entries_edit_the_image converts to before it compares
    // pixels.
    QImage image(64, 48, QImage::Format_RGBA8888);
    image.fill(QColor(20, 120, 200));
    const bool written = write_archive(path,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [{"type": "wall", "id": "w1", "p1": [0, 0], "p2": [50, 0]}], "annotations": []})" },
            { QStringLiteral("background_image.png"), png(image) } });
    // An empty string reports a failed write, so callers can check the path before they use it.
    // The suffix is the caller's choice: the same archive serves as a .qvproj project and as a
    // .zip to recover from.
    return written ? path : QString();
}

// Shortcuts are matched against the active window, so tests that send real key presses have to
// wait for activation first. A failing QVERIFY returns from this helper and marks the running test
// as failed.
void show_active(MainWindow &w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

// Drives a real main window through its menu entries, map actions and key presses, then checks the
// effect on the project, the scene, the history or the dialogs. Each test slot builds its own
// MainWindowFixture, so settings, history and selection do not leak from one test or data row to
// the next. A slot ending in _data feeds rows to the slot of the same name. In all of them tab 0
// is the plan and tab 1 the annotation.
class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void action_map_in_order_with_texts();
    void menus_hold_their_entries();
    void keys_and_tooltips_data();
    void keys_and_tooltips();
    void per_tab_key_rule_data();
    void per_tab_key_rule();
    void undo_keys_act_once_data();
    void undo_keys_act_once();
    void alternative_redo_never_undoes_data();
    void alternative_redo_never_undoes();
    void enabled_states();
    void menus_follow_the_tab();
    void file_entries_reach_the_project();
    void image_entries_edit_the_image();
    void crop_entry_and_fit();
    void theme_toggles_data();
    void theme_toggles();
    void dock_entries_follow_their_tick();
    void help_entries_open_their_dialogs();
    void recovery_asks_to_save_first_data();
    void recovery_asks_to_save_first();
    void edit_entries_reach_the_tab();

private:
    // Shared by the tests that write projects, and removed with the test object. Each test uses
    // its own file names here; the rows of the recovery test write secours.zip anew.
    QTemporaryDir m_files;
};

void TestMainMenu::action_map_in_order_with_texts()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QStringList ids;
    for (const auto &[id, action] : w.actions) {
        ids << id;
        // The label has to come from the action table, looked up by the same id.
        QCOMPARE(action->text(), QString::fromUtf8(find_action(id).text));
        // Keys act while the action's menu is hidden.
        QVERIFY2(w.QWidget::actions().contains(action), qPrintable(id));
    }
    QCOMPARE(ids, MAP_ORDER);
    // A literal text, so that one label is pinned independently of the table that the loop above
    // reads.
    QCOMPARE(w.actions.value(QStringLiteral("file_open"))->text(), QStringLiteral("Ouvrir un \"Projet\""));
    QVERIFY(!w.actions.contains(QStringLiteral("file_save")));
    // The table also has rows for tools, but of the ids starting with "tool_" the map may carry
    // the crop alone.
    for (const ActionEntry &row : ACTIONS) {
        const QString id = QString::fromLatin1(row.id);
        if (id.startsWith(QLatin1String("tool_")) && id != QLatin1String("tool_crop"))
            QVERIFY2(!w.actions.contains(id), qPrintable(id));
    }
    // The window's named members must be the very objects held in the map, not twins with the same
    // text. Otherwise enabling one through its member would leave the menu entry and the key
    // untouched.
    const QList<std::pair<QAction *, const char *>> aliases { { w.plan_undo_action, "plan_undo" },
        { w.plan_redo_action, "plan_redo" }, { w.undo_action, "ann_undo" }, { w.redo_action, "ann_redo" },
        { w.delete_action, "ann_delete" }, { w.copy_action, "ann_copy" }, { w.paste_action, "ann_paste" },
        { w.paste_inplace_action, "ann_paste_inplace" }, { w.group_action, "ann_group" },
        { w.ungroup_action, "ann_ungroup" } };
    for (const auto &[alias, id] : aliases)
        QCOMPARE(alias, w.actions.value(QString::fromLatin1(id)));
    QCOMPARE(w.plan_edit_menu, menu_named(w, QStringLiteral("Plan")));
    QCOMPARE(w.ann_edit_menu, menu_named(w, QStringLiteral("Édition")));
    QCOMPARE(w.image_menu, menu_named(w, QStringLiteral("Image")));
}

void TestMainMenu::menus_hold_their_entries()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QStringList titles;
    for (QAction *action : w.menuBar()->actions())
        titles << action->text();
    QCOMPARE(titles,
        QStringList({ "Fichier", "Plan", "Édition", "Image", "Saisir les Résultats Amiante...", "Aide et Options" }));
    // The fifth entry acts straight from the bar, so it has no menu to open.
    QVERIFY(!w.menuBar()->actions().at(4)->menu());

    // The trailing "-" is part of the expectation: the menu ends with a separator.
    QCOMPARE(entry_texts(menu_named(w, "Fichier")),
        QStringList({ "Nouveau Projet (Vierge)", "Ouvrir un \"Projet\"", "Enregistrer ce \"Projet\"", "-",
            "Enregistrer \"Image\"", "-" }));
    QCOMPARE(entry_texts(w.plan_edit_menu), QStringList({ "Annuler (Plan)", "Rétablir (Plan)" }));
    // Fifteen texts stand against sixteen ids starting with "ann_" in MAP_ORDER, so one of those
    // actions is not offered in this menu.
    QCOMPARE(entry_texts(w.ann_edit_menu),
        QStringList({ "Annuler", "Rétablir", "-", "Supprimer", "-", "Copier", "Coller", "Coller sur place", "Dupliquer",
            "Dupliquer avec décalage", "-", "Tout sélectionner", "Désélectionner tout", "-", "Renommer/Éditer", "-",
            "Mettre au premier plan", "Mettre en arrière-plan", "-", "Grouper", "Dégrouper" }));
    QCOMPARE(entry_texts(w.image_menu),
        QStringList({ "Panneau d'Ajustement", "-", "Rogner Image", "Adapter à la vue (Annotation)", "-",
            "Pivoter à 90° à droite", "Pivoter à 90° à gauche", "-", "Miroir Horizontal", "Miroir Vertical" }));
    QCOMPARE(entry_texts(menu_named(w, "Aide et Options")),
        QStringList({ "⌨ Raccourcis Clavier...", "-", "Changer de Thème (Clair/Sombre)", "Préférences...", "-",
            "Panneau Outils", "Panneau Propriétés", "Panneau Gestion (Nav/Calques)", "-",
            "Vérifier les mises à jour...", "Signaler un problème...", "-", "Récupérer un projet depuis une archive...",
            "Afficher le README...", "À propos de..." }));
    // These toggles are compared as pointers: the member and the menu entry are one action, so a
    // tick set on one shows in the other.
    QCOMPARE(w.toggle_adjustment_action, entry(w, "Image", "Panneau d'Ajustement"));
    QCOMPARE(w.toggle_gestion_action, entry(w, "Aide et Options", "Panneau Gestion (Nav/Calques)"));
    QCOMPARE(w.cheat_sheet_action, entry(w, "Aide et Options", "⌨ Raccourcis Clavier..."));
    // Every application entry is live: the dialogs they open exist.
    w.tab_bar->setCurrentIndex(1);
    // The annotation tab has to be current here, because the Gestion entry is hidden on the plan
    // tab and Qt treats a hidden action as disabled. Separators are checked too and pass, being
    // enabled by default.
    for (QAction *action : menu_named(w, "Aide et Options")->actions())
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
}

void TestMainMenu::keys_and_tooltips_data()
{
    // The id names the setting that is written, while key and tooltip are read from the copy
    // action in every row. The "tool letter" row uses the difference: a key stored for tool_edit
    // must leave copy at Ctrl+C.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stored"); // "-" for no entry
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("default") << "ann_copy"
                             << "-"
                             << "Ctrl+C"
                             << "Copier (Ctrl+C)";
    // A stored empty string is not the same as no entry: it takes the key away, and the tooltip
    // loses its parentheses, instead of falling back to Ctrl+C.
    QTest::newRow("stored empty") << "ann_copy"
                                  << ""
                                  << ""
                                  << "Copier";
    QTest::newRow("stored key") << "ann_copy"
                                << "Ctrl+K"
                                << "Ctrl+K"
                                << "Copier (Ctrl+K)";
    QTest::newRow("tool letter") << "tool_edit"
                                 << "Ctrl+K"
                                 << "Ctrl+C"
                                 << "Copier (Ctrl+C)";
}

void TestMainMenu::keys_and_tooltips()
{
    QFETCH(QString, id);
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(QString, tooltip);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    // Taken after the switch to the annotation tab, since the set of holders depends on the tab.
    const QStringList before = key_holders(w);
    Json shortcuts = Json::object();
    // For "-" the object stays empty, which is how the default key is tested. Any other value, the
    // empty string included, becomes an entry.
    if (stored != QLatin1String("-"))
        shortcuts[id.toStdString()] = stored.toStdString();
    // The setting is written first, then the keys are applied and the undo and redo actions
    // updated. These two calls go together wherever this file applies keys again.
    f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), shortcuts);
    w.apply_shortcuts();
    w.update_unified_undo_redo_actions();
    // Portable text reads "Ctrl+K" the same way on any platform and in any language. An empty text
    // gives an empty sequence, which equals that of an action without a key.
    QCOMPARE(w.copy_action->shortcut(), QKeySequence(key, QKeySequence::PortableText));
    QCOMPARE(w.copy_action->toolTip(), tooltip);
    if (id == QLatin1String("tool_edit")) {
        // No action carries the tool letters: nothing moved.
        QCOMPARE(key_holders(w), before);
        // Ctrl+K, stored for the tool, must not have landed on some other action either.
        for (const auto &[action_id, action] : w.actions)
            QVERIFY(action->shortcut() != QKeySequence(QStringLiteral("Ctrl+K")));
    }
}

void TestMainMenu::per_tab_key_rule_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("again");
    QTest::addColumn<QStringList>("holders");
    // Only one of the two undo actions may hold its key at a time. Both answer to Ctrl+Z, and Qt
    // triggers neither when two enabled actions share a shortcut. The alternative redo is in both
    // lists because it serves both tabs.
    const QStringList plan { "file_new_blank", "file_open", "file_save_as", "plan_undo", "plan_redo", "ann_redo_alt" };
    QStringList annotation { "file_new_blank", "file_open", "file_save_as", "ann_undo", "ann_redo", "ann_redo_alt",
        "ann_delete", "ann_copy", "ann_paste_inplace", "ann_duplicate", "ann_duplicate_offset", "ann_deselect_all",
        "ann_group", "ann_ungroup", "ann_select_all", "ann_rename", "ann_bring_to_front", "ann_send_to_back",
        "tool_crop" };
    // The export and the offset paste have no default key.
    QTest::newRow("plan") << 0 << false << plan;
    QTest::newRow("annotation") << 1 << false << annotation;
    QTest::newRow("plan, keys applied again") << 0 << true << plan;
    QTest::newRow("annotation, keys applied again") << 1 << true << annotation;
}

void TestMainMenu::per_tab_key_rule()
{
    QFETCH(int, tab);
    QFETCH(bool, again);
    QFETCH(QStringList, holders);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // Goes through the other tab first, so that the next line is a real change: setting the index
    // that is already current emits no signal and would leave the keys as the constructor set
    // them.
    w.tab_bar->setCurrentIndex(1 - tab);
    w.tab_bar->setCurrentIndex(tab);
    if (again) {
        w.apply_shortcuts();
        w.update_unified_undo_redo_actions();
    }
    // Compares ids and order together, so a key left on a hidden tab's action fails as surely as a
    // missing one.
    QCOMPARE(key_holders(w), holders);
    // The fixed F1 stays on both tabs.
    QCOMPARE(w.cheat_sheet_action->shortcut(), QKeySequence(Qt::Key_F1));
}

void TestMainMenu::undo_keys_act_once_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("again");
    QTest::newRow("plan") << 0 << false;
    QTest::newRow("annotation") << 1 << false;
    QTest::newRow("plan, keys applied again") << 0 << true;
    QTest::newRow("annotation, keys applied again") << 1 << true;
}

void TestMainMenu::undo_keys_act_once()
{
    QFETCH(int, tab);
    QFETCH(bool, again);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_active(w);
    w.tab_bar->setCurrentIndex(tab);
    // Commands go in through the service of the tab under test, so undoing them needs no change of
    // tab.
    UnifiedHistoryService &history
        = tab == 0 ? *f.context.unified_history_service_plan : *f.context.unified_history_service_annotator;
    // The counter shows how often a key acted: each command adds one when done or redone and takes
    // one off when undone. Two commands bring it from 0 to 2.
    int value = 0;
    history.execute(std::make_unique<CounterCommand>(value));
    history.execute(std::make_unique<CounterCommand>(value));
    QCOMPARE(value, 2);
    if (again) {
        w.apply_shortcuts();
        w.update_unified_undo_redo_actions();
    }
    // From 2, a single undo gives 1. A result of 2 would mean that no action took the key, and 0
    // that two did.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value, 1);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value, 0);
    QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(value, 1);
    // The alternative redo is pressed with one command left to redo, so the value goes from 1 to 2
    // on either tab.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value, 2);
    // The whole round of undo and redo stayed on the tab where the commands were made.
    QCOMPARE(w.tab_bar->currentIndex(), tab);
}

void TestMainMenu::alternative_redo_never_undoes_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("plan") << 0;
    QTest::newRow("annotation") << 1;
}

void TestMainMenu::alternative_redo_never_undoes()
{
    QFETCH(int, tab);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    show_active(w);
    w.tab_bar->setCurrentIndex(tab);
    QAction *alternative = w.actions.value(QStringLiteral("ann_redo_alt"));
    // It is enabled although the history is still empty, so the key does reach the action, and the
    // action itself has to cope with having nothing to redo.
    QVERIFY(alternative->isEnabled());
    QCOMPARE(alternative->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    int value = 0;
    // Recorded for the annotation tab in both rows. In the "plan" row the key is thus pressed on a
    // tab that did not make the entry.
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    // Created after the row's tab has been set, so it counts only the switches that the key press
    // causes.
    QSignalSpy switches(w.tab_bar, &QTabBar::currentChanged);
    // Nothing to redo: no effect at all, and above all no undo.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value, 1);
    QCOMPARE(switches.count(), 0);
    // With a redo: one redo, back on the tab the entry came from.
    w.unified_undo();
    QCOMPARE(value, 0);
    // The undo may have changed the tab, so the row's tab is chosen again before the redo is tried
    // from it.
    w.tab_bar->setCurrentIndex(tab);
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value, 1);
    // Both rows end on the annotation tab, since the command was recorded there: the "plan" row
    // switches from 0 to 1, the other stays.
    QCOMPARE(w.tab_bar->currentIndex(), 1);
}

void TestMainMenu::enabled_states()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    for (const auto &[id, action] : w.actions) {
        // On a new window these five have nothing to act on. Group and ungroup are expected to be
        // enabled here, while the rows further down, run on the annotation tab, expect them
        // disabled when nothing is selected.
        const bool disabled
            = QStringList { "plan_undo", "plan_redo", "ann_undo", "ann_redo", "ann_delete" }.contains(id);
        QVERIFY2(action->isEnabled() == !disabled, qPrintable(id));
    }

    w.tab_bar->setCurrentIndex(1);
    auto *first = f.context.scene->addRect(0, 0, 10, 10);
    auto *second = f.context.scene->addRect(20, 0, 10, 10);
    // Qt ignores setSelected on an item without this flag, and the rows below would then see an
    // empty selection.
    for (QGraphicsItem *item : { static_cast<QGraphicsItem *>(first), static_cast<QGraphicsItem *>(second) })
        item->setFlag(QGraphicsItem::ItemIsSelectable);
    // The closing empty row checks that delete is switched off again, not just that it starts off.
    const struct
    {
        QList<QGraphicsItem *> selected;
        bool delete_enabled;
    } rows[] = { { {}, false }, { { first }, true }, { { first, second }, true }, { {}, false } };
    for (const auto &row : rows) {
        f.context.scene->clearSelection();
        for (QGraphicsItem *item : row.selected)
            item->setSelected(true);
        QCOMPARE(w.delete_action->isEnabled(), row.delete_enabled);
    }
    // Group and ungroup follow the annotation selection: two items or more, a group among them.
    f.context.scene->clearSelection();
    // Placed samples are used from here on because group and ungroup look at annotations, which
    // the plain rectangles above are not.
    QGraphicsItem *a = f.place_sample(QStringLiteral("1"), QPointF(100, 100));
    QGraphicsItem *b = f.place_sample(QStringLiteral("2"), QPointF(300, 100));
    const struct
    {
        const char *name;
        QList<QGraphicsItem *> selected;
        // Ungroup is false in all three rows, as no group exists yet; the case where it is true
        // comes after the loop. The "two" row has to stay last, because its selection is what gets
        // grouped next.
        bool group, ungroup;
    } group_rows[] = { { "none", {}, false, false }, { "one", { a }, false, false }, { "two", { a, b }, true, false } };
    for (const auto &row : group_rows) {
        f.context.scene->clearSelection();
        for (QGraphicsItem *item : row.selected)
            item->setSelected(true);
        QVERIFY2(w.group_action->isEnabled() == row.group, row.name);
        QVERIFY2(w.ungroup_action->isEnabled() == row.ungroup, row.name);
    }
    // Works on a and b, still selected from the last row.
    w.group_action->trigger();
    QCOMPARE(f.context.scene->selectedItems().size(), 1); // the new group, selected
    // The group counts as one item, which is too few to group again but enough to ungroup.
    QVERIFY(!w.group_action->isEnabled());
    QVERIFY(w.ungroup_action->isEnabled());
    f.context.scene->clearSelection();

    // The history enables the shown tab's pair; the hidden pair keeps its state.
    int value = 0;
    f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(value));
    QVERIFY(w.undo_action->isEnabled());
    QVERIFY(!w.redo_action->isEnabled());
    // The history now has an entry to undo, yet the plan action is not refreshed while its tab is
    // hidden.
    QVERIFY(!w.plan_undo_action->isEnabled());
    w.tab_bar->setCurrentIndex(0);
    // Showing the plan tab refreshes its pair. The entry came from the annotation tab and still
    // enables undo here, so availability is judged over the unified history and not per tab.
    QVERIFY(w.plan_undo_action->isEnabled());
}

void TestMainMenu::menus_follow_the_tab()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // A child of a window that was never shown reports itself as invisible, so without this the
    // dock check at the end would pass whatever the tab switch did.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList plan { "Fichier", "Plan", "Saisir les Résultats Amiante...", "Aide et Options" };
    const QStringList annotation { "Fichier", "Édition", "Image", "Saisir les Résultats Amiante...",
        "Aide et Options" };

    w.tab_bar->setCurrentIndex(0);
    QCOMPARE(visible_menu_titles(w), plan);
    QVERIFY(!w.toggle_gestion_action->isVisible());

    w.tab_bar->setCurrentIndex(1);
    QCOMPARE(visible_menu_titles(w), annotation);
    QVERIFY(w.toggle_gestion_action->isVisible());

    // A round trip, because the state after coming back from the plan tab differs from that of the
    // first visit: the menus return but the dock does not.
    w.tab_bar->setCurrentIndex(0);
    w.tab_bar->setCurrentIndex(1);
    QCOMPARE(visible_menu_titles(w), annotation);
    // The plan tab hid the Gestion dock: its entry shows, unticked.
    QVERIFY(w.toggle_gestion_action->isVisible());
    QVERIFY(!w.toggle_gestion_action->isChecked());
    QVERIFY(!w.left_tab_dock->isVisible());
}

void TestMainMenu::file_entries_reach_the_project()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    const QString project = write_project(m_files.filePath(QStringLiteral("maison.qvproj")));
    QVERIFY(!project.isEmpty());

    // Open: the chooser, then the chosen file.
    f.boxes.answer_file(project);
    // The answer is queued before the trigger, since the chooser is asked for and answered while
    // trigger() runs.
    w.actions.value(QStringLiteral("file_open"))->trigger();
    QCOMPARE(f.boxes.open_file_requests().last().title, QStringLiteral("Ouvrir un projet"));
    QCOMPARE(f.pm.current_project_path(), project);

    // Save as: the save dialog and a new file.
    const QString copy = m_files.filePath(QStringLiteral("copie.qvproj"));
    f.boxes.answer_file(copy);
    w.actions.value(QStringLiteral("file_save_as"))->trigger();
    QCOMPARE(f.boxes.save_file_requests().last().title, QStringLiteral("Enregistrer le projet sous..."));
    QVERIFY(QFileInfo::exists(copy));
    // Saving under a new name also moves the open project to that file; it does not merely write a
    // copy.
    QCOMPARE(f.pm.current_project_path(), copy);

    // Export, cancelled at its options: no save dialog, no file.
    const qsizetype saves = f.boxes.save_file_requests().size();
    const qsizetype dialogs = f.boxes.dialog_titles().size();
    w.actions.value(QStringLiteral("file_export_image"))->trigger();
    QCOMPARE(f.boxes.dialog_titles().size(), dialogs + 1);
    QCOMPARE(f.boxes.save_file_requests().size(), saves);

    // New blank project: the open project is emptied.
    QSignalSpy created(&f.signals_, &ProjectSignals::project_created);
    // The spy is connected before the trigger so that the signal, emitted during it, is counted.
    w.actions.value(QStringLiteral("file_new_blank"))->trigger();
    QCOMPARE(created.count(), 1);
    QVERIFY(f.pm.current_project_path().isEmpty());
    // The opened project had one wall, so an empty list shows that it was really cleared.
    QVERIFY(f.pm.plan_objects().empty());
}

void TestMainMenu::image_entries_edit_the_image()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    QVERIFY(f.pm.validate_and_open_project(write_project(m_files.filePath(QStringLiteral("image.qvproj")))));
    // Waits through the event loop, as the background item need not be there as soon as the open
    // call returns.
    QTRY_VERIFY(f.context.background_image_item);
    QCOMPARE(f.pm.get_original_pil_image().size(), QSize(64, 48));
    // QImage treats images of different formats as unequal, so this copy and the final one are
    // both converted to the same format.
    const QImage original = f.pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888);

    // A quarter turn swaps the sides, 64 x 48 to 48 x 64, and the turn to the left swaps them
    // back.
    entry(w, "Image", "Pivoter à 90° à droite")->trigger();
    QTRY_COMPARE(f.pm.get_original_pil_image().size(), QSize(48, 64));
    QVERIFY(!f.pm.work_is_saved());
    entry(w, "Image", "Pivoter à 90° à gauche")->trigger();
    QTRY_COMPARE(f.pm.get_original_pil_image().size(), QSize(64, 48));

    // A mirror twice gives the image back; each is one history entry.
    for (const char *text : { "Miroir Horizontal", "Miroir Vertical" }) {
        entry(w, "Image", text)->trigger();
        entry(w, "Image", text)->trigger();
    }
    QCOMPARE(f.pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), original);
    int undone = 0;
    // The cap of 10 ends the loop should undo stop making progress; the count would then miss the
    // expected value instead of hanging the test.
    while (f.context.unified_history_manager->can_undo() && undone < 10) {
        w.unified_undo();
        ++undone;
    }
    // Two turns and two mirrors pressed twice make 2 + 4 = 6 entries. Opening the project must
    // have left none of its own, or the count would be higher.
    QCOMPARE(undone, 6);
}

void TestMainMenu::crop_entry_and_fit()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // A fixed window size keeps the fit predictable against the large rectangle added below.
    w.resize(900, 700);
    w.tab_bar->setCurrentIndex(1);
    w.actions.value(QStringLiteral("tool_crop"))->trigger();
    QCOMPARE(f.context.tool_manager->get_active_tool_id(), QStringLiteral("tool_crop"));

    // Far larger than the window: a view about 900 wide has to scale 5000 units by roughly 0.18 to
    // show them all.
    f.context.scene->addRect(0, 0, 5000, 4000);
    const QTransform before = w.canvas_view->transform();
    entry(w, "Image", "Adapter à la vue (Annotation)")->trigger();
    QVERIFY(w.canvas_view->transform() != before);
    // m11 is the horizontal scale. Below 1 means the view zoomed out, where the check before it
    // only proves that something changed.
    QVERIFY(w.canvas_view->transform().m11() < 1.0);
}

void TestMainMenu::theme_toggles_data()
{
    // The rows hold the stored theme and the themes expected after one and two presses. "dark"
    // turns to "light", while "light" and the unknown "foo" both turn to "dark".
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("dark") << "dark"
                          << "light"
                          << "dark";
    QTest::newRow("light") << "light"
                           << "dark"
                           << "light";
    QTest::newRow("unknown") << "foo"
                             << "dark"
                             << "light";
}

void TestMainMenu::theme_toggles()
{
    QFETCH(QString, stored);
    QFETCH(QString, first);
    QFETCH(QString, second);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    f.context.settings_manager->set(QStringLiteral("theme"), stored.toStdString());
    w.apply_theme();
    // An unknown name is kept as it stands until the toggle replaces it with a known one.
    QCOMPARE(f.context.current_theme, stored);
    QAction *toggle = entry(w, "Aide et Options", "Changer de Thème (Clair/Sombre)");
    for (const QString &expected : { first, second }) {
        const QString sheet = w.styleSheet();
        toggle->trigger();
        QCOMPARE(f.context.current_theme, expected);
        // The toggle stores its choice as well, so the setting and the running theme stay equal
        // after each press.
        QCOMPARE(f.context.settings_manager->get_string(QStringLiteral("theme")), expected);
        // The one step left out is "foo" to "dark", where no change of style sheet is required.
        // The step after it, "dark" to "light", is checked.
        if (stored != QLatin1String("foo") || expected != first)
            QVERIFY(w.styleSheet() != sheet);
    }
}

void TestMainMenu::dock_entries_follow_their_tick()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QAction *tools = entry(w, "Aide et Options", "Panneau Outils");
    QAction *properties = entry(w, "Aide et Options", "Panneau Propriétés");
    QAction *adjustment = w.toggle_adjustment_action;
    QVERIFY(tools->isChecked() && properties->isChecked() && !adjustment->isChecked());

    // Ticked: hides; unticked: shows.
    tools->trigger();
    QVERIFY(!w.tools_dock->isVisible());
    QVERIFY(!tools->isChecked());
    tools->trigger();
    QVERIFY(w.tools_dock->isVisible());
    QVERIFY(tools->isChecked());

    // The adjustment dock shows over the properties dock it shares a tab area with...
    adjustment->trigger();
    QVERIFY(w.adjustment_dock->isVisible());
    // The ticks of docks that share a tab area are waited for, because they can follow the change
    // of front tab a little later than the trigger.
    QTRY_VERIFY(adjustment->isChecked());
    QTRY_VERIFY(!properties->isChecked());
    // ...which Qt still calls visible: its unticked entry raises it rather than hiding it.
    QVERIFY(w.properties_dock->isVisible());
    properties->trigger();
    QVERIFY(w.properties_dock->isVisible());
    QTRY_VERIFY(properties->isChecked());
    QTRY_VERIFY(!adjustment->isChecked());
    // isVisible() holds even for a dock behind another tab. A visible region that is not empty
    // shows that the dock is really in front.
    QVERIFY(!w.properties_dock->visibleRegion().isEmpty());
    // Brings the adjustment dock to the front again, since its entry hides the dock only when it
    // is ticked.
    adjustment->trigger();
    QTRY_VERIFY(adjustment->isChecked());
    adjustment->trigger();
    QVERIFY(!w.adjustment_dock->isVisible());
    QVERIFY(!adjustment->isChecked());
}

void TestMainMenu::help_entries_open_their_dialogs()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    QStringList opened;
    QWidget *parent = nullptr;
    // Runs for each dialog the fixture intercepts and notes which type it is. A type that is not
    // expected is recorded under its class name, so a failed comparison says what was opened
    // instead.
    f.boxes.on_dialog = [&](QDialog &dialog) {
        parent = dialog.parentWidget();
        if (qobject_cast<AboutDialog *>(&dialog))
            opened << QStringLiteral("about");
        else if (qobject_cast<ReadmeDialog *>(&dialog))
            opened << QStringLiteral("readme");
        else if (qobject_cast<BugReportDialog *>(&dialog))
            opened << QStringLiteral("bug");
        else if (qobject_cast<PreferencesDialog *>(&dialog))
            opened << QStringLiteral("preferences");
        else
            opened << dialog.metaObject()->className();
    };
    for (const char *text : { "À propos de...", "Signaler un problème...", "Préférences..." })
        entry(w, "Aide et Options", QString::fromUtf8(text))->trigger();
    QCOMPARE(opened, QStringList({ "about", "bug", "preferences" }));
    // The variable is overwritten by each dialog, so this checks the parent of the last one, the
    // preferences.
    QCOMPARE(parent, &w);

    // The guide: its dialog when the file is there, else the "Fichier Manquant" box.
    const qsizetype boxes = f.boxes.requests().size();
    entry(w, "Aide et Options", "Afficher le README...")->trigger();
    // Whether the guide is found depends on where the test runs, so either outcome passes, but
    // exactly one of them must happen: a fourth dialog or one more box.
    QVERIFY(opened.size() == 4 || f.boxes.requests().size() == boxes + 1);
    if (opened.size() == 4)
        QCOMPARE(opened.last(), QStringLiteral("readme"));
    else
        QCOMPARE(f.boxes.requests().last().title, QStringLiteral("Fichier Manquant"));

    // The update check from the menu speaks (the test address is refused); the silent one
    // of the start-up does not.
    const qsizetype before_check = f.boxes.requests().size();
    // Passing true asks for the silent check, the one that shows no box when the address is
    // refused.
    f.context.main_action_handler->check_for_updates(true);
    QCOMPARE(f.boxes.requests().size(), before_check);
    entry(w, "Aide et Options", "Vérifier les mises à jour...")->trigger();
    // The reply arrives through the event loop, so the box is waited for rather than expected at
    // once.
    QTRY_COMPARE(f.boxes.requests().size(), before_check + 1);
}

void TestMainMenu::recovery_asks_to_save_first_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opened");
    // The answer is the button to press, and an empty one means that the work is left saved and no
    // question may come. "opened" tells whether the archive's project ends up in the window.
    QTest::newRow("save, nothing to save") << "Sauvegarder" << false;
    QTest::newRow("cancel") << "Annuler" << false;
    QTest::newRow("discard") << "Quitter sans sauvegarder" << true;
    QTest::newRow("saved work: no question") << "" << true;
}

void TestMainMenu::recovery_asks_to_save_first()
{
    QFETCH(QString, answer);
    QFETCH(bool, opened);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    const QString archive = write_project(m_files.filePath(QStringLiteral("secours.zip")));
    QVERIFY(!archive.isEmpty());
    if (!answer.isEmpty()) {
        // Marks the work as unsaved without editing anything, which is enough to bring up the
        // question.
        f.pm.set_work_is_saved(false);
        f.boxes.answer(answer);
    }
    // The archive is chosen first (another window may have it open, which is asked before the
    // work here is saved or dropped); "Sauvegarder" then finds nothing it could save.
    f.boxes.answer_file(archive);
    entry(w, "Aide et Options", "Récupérer un projet depuis une archive...")->trigger();

    // Looks at the title of the first box, so that a box shown later for another reason is not
    // taken for the question.
    const bool asked = !f.boxes.requests().isEmpty()
        && f.boxes.requests().first().title == QStringLiteral("Modifications non enregistrées");
    QCOMPARE(asked, !answer.isEmpty());
    // The archive holds one wall, so a single plan object means it was opened, and none means the
    // window kept its empty project.
    QCOMPARE(f.pm.plan_objects().size(), std::size_t(opened ? 1 : 0));
    // The chooser must have been shown in every row, even when the answer is to cancel, because it
    // comes before the question.
    QVERIFY(!f.boxes.open_file_requests().isEmpty());
    const OpenFileRequest &chooser = f.boxes.open_file_requests().first();
    QCOMPARE(chooser.title, QStringLiteral("Récupérer un projet depuis une archive"));
    QCOMPARE(chooser.filter, QStringLiteral("Archives ZIP (*.zip)"));
}

void TestMainMenu::edit_entries_reach_the_tab()
{
    // The Édition entries reach the annotation tab's handler: select all, group, ungroup, delete.
    MainWindowFixture f;
    MainWindow &w = *f.window;
    w.tab_bar->setCurrentIndex(1);
    f.place_sample(QStringLiteral("1"), QPointF(100, 100));
    f.place_sample(QStringLiteral("2"), QPointF(300, 100));
    // Goes through the action map, whose ids stay the same when a menu text is reworded.
    const auto trigger = [&](const char *id) { w.actions.value(QString::fromLatin1(id))->trigger(); };

    trigger("ann_select_all");
    QCOMPARE(f.context.scene->selectedItems().size(), 2);
    trigger("ann_group");
    // Grouping puts one annotation in place of the two samples, so the project's list shrinks from
    // 2 to 1.
    QCOMPARE(int(f.pm.annotations().size()), 1);
    QCOMPARE(f.pm.annotations().front()->kind(), AnnotationKind::Group);
    f.context.scene->clearSelection();
    // Select all has to pick up the group itself, or the ungroup that follows would have nothing
    // to work on.
    trigger("ann_select_all");
    trigger("ann_ungroup");
    QCOMPARE(int(f.pm.annotations().size()), 2);
    trigger("ann_select_all");
    // Checked before the trigger because Qt ignores trigger() on a disabled action, and the
    // deletion would then fail without saying why.
    QVERIFY(w.delete_action->isEnabled());
    trigger("ann_delete");
    QVERIFY(f.pm.annotations().empty());
}

// The test class is declared in a .cpp file, so its moc output has to be included after it for the
// slots to be found.
QUORVIN_TEST_MAIN(TestMainMenu)
#include "test_main_menu.moc"
