/*
 * Drives the preferences dialog against a real settings store in a throwaway folder, then through
 * a whole main window. Each test sets stored values, opens the dialog on them, edits its widgets
 * or clicks its buttons, and compares what it shows with what reached memory and disk. Message
 * boxes and colour choosers are scripted: answers are queued before the click that needs them, and
 * the requests are inspected afterwards. The window tests use their own fixture, with settings and
 * boxes separate from those prepared before each test.
 */
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "foundation/unified_history_service.h"
#include "panels/door_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/wall_properties_panel.h"
#include "plan/plan_drawer_tab.h"
#include "plan/plan_tool_manager.h"
#include "project/record.h"
#include "shell/option_dialogs.h"
#include "shell/preferences_dialog.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The id must have a row in the dialog, because the pointer found in the map is used unchecked.
// Portable text keeps the result the same on every platform, so it can be compared with literals
// such as "Ctrl+C".
QString editor_text(const PreferencesDialog &dialog, const QString &id)
{
    return dialog.shortcut_edits.value(id)->keySequence().toString(QKeySequence::PortableText);
}

// An empty key makes an empty sequence, which clears the editor. Nothing is stored until the
// dialog is accepted.
void set_editor(PreferencesDialog &dialog, const QString &id, const QString &key)
{
    dialog.shortcut_edits.value(id)->setKeySequence(QKeySequence(key, QKeySequence::PortableText));
}

// The settings file as written, before a next start fills in what it lacks.
Json stored_file(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("settings.json")));
    // Without a file the result is an empty object, so a test that expected a write fails on its
    // comparisons.
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(file.readAll().toStdString());
}

QString text_at(const Json &tree, const char *group, const char *key)
{
    // The tree is const, so indexing cannot add what is missing: the group and the key must both
    // exist, and the value must be a string.
    return QString::fromStdString(tree["preferences"][group][key].get<std::string>());
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and around every row of a
// data-driven one, so no test sees settings or queued answers left by another. A slot ending in
// _data supplies the rows for the slot of the same name without that ending.
class TestPreferencesDialog : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the store works in the folder, and the scope refers to the scripted
    // provider, so each is made after what it depends on.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<AppSettingsManager>(folder->path());
        // A first start fills the file's gaps in memory; written now, later writes show.
        settings->flush();
        // With the file gone and the store already flushed, a file found later can only come from
        // a write made during the test. The refused keys in duplicate_keys() rely on this when
        // they check that no file exists.
        QFile::remove(settings->settings_path());
        boxes = std::make_unique<ScriptedMessageBoxProvider>();
        scope = std::make_unique<ScopedMessageBoxProvider>(*boxes);
    }
    // Tears down in the reverse order of init(). The scope goes before the provider it refers to,
    // and the folder goes last because destroying it deletes the directory the store writes to.
    void cleanup()
    {
        scope.reset();
        boxes.reset();
        settings.reset();
        folder.reset();
    }

    // Pins the texts, ranges and order the user sees when nothing has been customised, so the
    // values expected here are the defaults.
    void layout_of_both_tabs()
    {
        PreferencesDialog dialog(settings.get(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Préférences"));
        QCOMPARE(dialog.minimumSize(), QSize(550, 450));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.tabs->count(), 2);
        QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("Général"));
        QCOMPARE(dialog.tabs->tabText(1), QStringLiteral("Raccourcis"));
        QCOMPARE(dialog.tabs->currentIndex(), 0);
        QCOMPARE(dialog.button_box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.button_box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        QCOMPARE(dialog.button_box->button(QDialogButtonBox::RestoreDefaults)->text(),
            QStringLiteral("Restaurer les défauts"));

        // The button carries no text: its colour is shown only through the style sheet, and the
        // choice is held as text in the "new_color" property.
        QCOMPARE(dialog.grid_color_dark_button->text(), QString());
        QCOMPARE(dialog.grid_color_dark_button->width(), 100);
        QCOMPARE(dialog.grid_color_dark_button->styleSheet(), QStringLiteral("background-color: #4F4F4F;"));
        QCOMPARE(dialog.grid_color_light_button->property("new_color").toString(), QStringLiteral("#DCDCDC"));
        // Each entry gives the spin box, its minimum, its maximum and its default. The values are
        // centimetres.
        const QList<std::tuple<QDoubleSpinBox *, double, double, double>> spins {
            { dialog.wall_thickness_spin, 1.0, 100.0, 8.0 },
            { dialog.door_width_spin, 30.0, 200.0, 80.0 },
            { dialog.window_width_spin, 30.0, 500.0, 100.0 },
        };
        for (const auto &[spin, minimum, maximum, value] : spins) {
            QCOMPARE(spin->minimum(), minimum);
            QCOMPARE(spin->maximum(), maximum);
            QCOMPARE(spin->value(), value);
            QCOMPARE(spin->decimals(), 2);
            QCOMPARE(spin->singleStep(), 1.0);
            QCOMPARE(spin->suffix(), QStringLiteral(" cm"));
        }

        QTreeWidget *tree = dialog.shortcuts_tree;
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Action"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Raccourci"));
        const QStringList groups { QStringLiteral("Fichier"), QStringLiteral("Édition (Annotateur)"),
            QStringLiteral("Édition (Plan)"), QStringLiteral("Outils") };
        // Row counts in the same order as the groups: 4 + 11 + 2 + 13 = 30, the number of editors
        // checked below.
        const QList<int> sizes { 4, 11, 2, 13 };
        QCOMPARE(tree->topLevelItemCount(), 4);
        for (int g = 0; g < 4; ++g) {
            QTreeWidgetItem *group = tree->topLevelItem(g);
            QCOMPARE(group->text(0), groups.at(g));
            QVERIFY(group->isExpanded());
            QCOMPARE(group->childCount(), sizes.at(g));
            for (int r = 0; r < group->childCount(); ++r) {
                QTreeWidgetItem *row = group->child(r);
                // The action id travels in the user data of the first column. It links the row to
                // its label in the action table and to its editor in the map.
                const QString id = row->data(0, Qt::UserRole).toString();
                QCOMPARE(row->text(0), QString::fromUtf8(find_action(id).text));
                // The editor in the second column must be the very widget the map holds, otherwise
                // tests and dialog code working through the map would change something the user
                // does not see.
                QCOMPARE(tree->itemWidget(row, 1), dialog.shortcut_edits.value(id));
            }
        }
        QCOMPARE(dialog.shortcut_edits.size(), 30);
        // The lead-letter tool's key works, so it can be found and changed here.
        QVERIFY(dialog.shortcut_edits.contains(QStringLiteral("tool_plomb")));
        // These actions have no row, so their keys cannot be changed here. They can still hold a
        // key: "ann_duplicate" keeps Ctrl+D, which ok_at_once_keeps_every_key() checks.
        for (const char *absent :
            { "file_save", "ann_redo_alt", "ann_duplicate", "ann_duplicate_offset", "ann_deselect_all", "ann_rename" })
            QVERIFY(!dialog.shortcut_edits.contains(QString::fromLatin1(absent)));
    }

    // Separates an id that is absent from one stored with empty text. Absent means the default
    // applies, so "ann_copy" shows Ctrl+C; empty text means the user removed the key, so the
    // editor stays blank. Some defaults are themselves empty, as for export and paste.
    void loads_the_key_in_force_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("stored"); // whether a key is stored for the id
        QTest::addColumn<QString>("stored_key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent id takes its default") << "ann_copy" << false << QString() << "Ctrl+C";
        QTest::newRow("empty text, empty editor") << "ann_copy" << true << QString() << QString();
        QTest::newRow("custom key") << "ann_copy" << true << "Ctrl+Shift+K"
                                    << "Ctrl+Shift+K";
        QTest::newRow("first start, new blank") << "file_new_blank" << false << QString() << "Ctrl+Shift+N";
        QTest::newRow("first start, plan undo") << "plan_undo" << false << QString() << "Ctrl+Z";
        QTest::newRow("first start, annotation undo") << "ann_undo" << false << QString() << "Ctrl+Z";
        QTest::newRow("first start, export") << "file_export_image" << false << QString() << QString();
        QTest::newRow("first start, paste") << "ann_paste" << false << QString() << QString();
    }
    void loads_the_key_in_force()
    {
        QFETCH(QString, id);
        QFETCH(bool, stored);
        QFETCH(QString, stored_key);
        QFETCH(QString, shown);
        Json shortcuts = Json::object();
        if (stored)
            shortcuts[id.toStdString()] = stored_key.toStdString();
        // The whole shortcuts object is replaced, so an id that is not put in above is really
        // absent from the store when the dialog loads.
        settings->set(QStringLiteral("preferences.shortcuts"), shortcuts);
        PreferencesDialog dialog(settings.get(), nullptr);
        QCOMPARE(editor_text(dialog, id), shown);
    }

    // Accepting an untouched dialog must not change any key in force, even though it writes all
    // the rows out.
    void ok_at_once_keeps_every_key()
    {
        PreferencesDialog dialog(settings.get(), nullptr);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes->requests().isEmpty());
        // Not dirty after accept() means the dialog flushed the store itself rather than leaving
        // the write for later.
        QVERIFY(!settings->is_dirty());

        const Json stored = stored_file(folder->path())["preferences"]["shortcuts"];
        // One entry for each row, including those whose key was never edited or is empty.
        QCOMPARE(int(stored.size()), 30);
        for (const auto &group : PreferencesDialog::shortcut_groups()) {
            for (const QString &id : group.action_ids)
                QCOMPARE(effective_shortcut(id, stored), QString::fromUtf8(find_action(id).default_shortcut));
        }
        // Ids without a row are left out, and keep their defaults.
        QVERIFY(!stored.contains("ann_duplicate"));
        // The lookup falls back to the default when the id is absent from the stored object, which
        // is why leaving out the ids without a row loses nothing.
        QCOMPARE(effective_shortcut("ann_duplicate", stored), QStringLiteral("Ctrl+D"));
    }

    void ok_writes_every_field()
    {
        PreferencesDialog dialog(settings.get(), nullptr);
        set_editor(dialog, QStringLiteral("ann_copy"), QString());
        set_editor(dialog, QStringLiteral("tool_edit"), QStringLiteral("Shift+E"));
        dialog.wall_thickness_spin->setValue(12.5);
        dialog.door_width_spin->setValue(90.0);
        dialog.window_width_spin->setValue(140.0);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const Json stored = stored_file(folder->path());
        const Json &shortcuts = stored["preferences"]["shortcuts"];
        QCOMPARE(int(shortcuts.size()), 30);
        // An emptied key must be stored as an empty string. If the id were dropped instead, the
        // lookup would fall back to the default and Ctrl+C would come back at the next load.
        QVERIFY(shortcuts["ann_copy"].is_string());
        QCOMPARE(effective_shortcut("ann_copy", shortcuts), QString());
        QCOMPARE(effective_shortcut("tool_edit", shortcuts), QStringLiteral("Shift+E"));
        // The sizes are stored in centimetres exactly as typed, with the fraction kept.
        QCOMPARE(stored["preferences"]["defaults"]["wall_thickness"].get<double>(), 12.5);
        QCOMPARE(stored["preferences"]["defaults"]["door_width"].get<double>(), 90.0);
        QCOMPARE(stored["preferences"]["defaults"]["window_width"].get<double>(), 140.0);
    }

    void cancel_writes_nothing()
    {
        PreferencesDialog dialog(settings.get(), nullptr);
        set_editor(dialog, QStringLiteral("ann_copy"), QStringLiteral("Ctrl+K"));
        dialog.door_width_spin->setValue(150.0);
        // Clicking the real button also covers its connection to the dialog's rejection, which
        // calling reject() directly would not.
        dialog.button_box->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The store was flushed in init(), so a dirty flag here could only come from the cancelled
        // dialog. The door width also still reads its default of 80, not the 150 typed.
        QVERIFY(!settings->is_dirty());
        QCOMPARE(settings->get_double(QStringLiteral("preferences.defaults.door_width")), 80.0);
    }

    // Clicks the same colour button three times with two answers queued, so the third chooser
    // finds none left and counts as cancelled.
    void colour_chosen_twice_starts_from_the_stored_colour()
    {
        settings->set(QStringLiteral("preferences.general.grid_color_dark"), "#112233");
        PreferencesDialog dialog(settings.get(), nullptr);
        boxes->answer_color(QColor(0xAB, 0xCD, 0xEF));
        boxes->answer_color(QColor(0x0A, 0x0B, 0x0C));
        dialog.grid_color_dark_button->click();
        // A chosen colour is written in lower case, and the string comparison is case-sensitive.
        // An untouched default such as "#DCDCDC" keeps its upper case.
        QCOMPARE(dialog.grid_color_dark_button->property("new_color").toString(), QStringLiteral("#abcdef"));
        dialog.grid_color_dark_button->click();
        // A cancelled chooser changes nothing.
        dialog.grid_color_dark_button->click();

        const QList<ScriptedMessageBoxProvider::ColorRequest> &asked = boxes->color_requests();
        QCOMPARE(asked.size(), 3);
        for (const auto &request : asked) {
            QCOMPARE(request.title, QStringLiteral("Choisir une couleur"));
            // Each chooser opens on the stored #112233, even after #abcdef has been picked: the
            // pending choice does not become the next starting colour.
            QCOMPARE(request.initial, QColor(0x11, 0x22, 0x33));
        }
        QCOMPARE(dialog.grid_color_dark_button->property("new_color").toString(), QStringLiteral("#0a0b0c"));
        QCOMPARE(dialog.grid_color_dark_button->styleSheet(), QStringLiteral("background-color: #0a0b0c;"));
        // Nothing is stored before OK.
        QCOMPARE(
            settings->get_string(QStringLiteral("preferences.general.grid_color_dark")), QStringLiteral("#112233"));
        dialog.accept();
        QCOMPARE(text_at(stored_file(folder->path()), "general", "grid_color_dark"), QStringLiteral("#0a0b0c"));
        // The other colour was not touched and must come back letter for letter, so accepting does
        // not rewrite its text in another case.
        QCOMPARE(text_at(stored_file(folder->path()), "general", "grid_color_light"), QStringLiteral("#DCDCDC"));
    }

    void colour_of_a_key_without_value_starts_white()
    {
        // Replacing the whole group with a single unrelated value leaves both grid colours without
        // an entry, a state that setting one colour at a time could not produce.
        Json general = Json::object();
        general["properties_dock_width"] = 230;
        settings->set(QStringLiteral("preferences.general"), general);
        PreferencesDialog dialog(settings.get(), nullptr);
        dialog.grid_color_light_button->click();
        QCOMPARE(boxes->color_requests().size(), 1);
        // With no stored colour to start from, the chooser opens on white.
        QCOMPARE(boxes->color_requests().front().initial, QColor(Qt::white));
    }

    void restore_defaults_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Général, Oui") << 0 << "Oui";
        QTest::newRow("Général, Non") << 0 << "Non";
        QTest::newRow("Raccourcis, Oui") << 1 << "Oui";
        QTest::newRow("Raccourcis, Non") << 1 << "Non";
    }
    // The tab shown when the button is clicked decides what is restored. On the first tab, "Oui"
    // resets the general group and the default sizes but leaves the keys; on the second it resets
    // only the keys. "Non" changes nothing on either.
    void restore_defaults()
    {
        QFETCH(int, tab);
        QFETCH(QString, answer);
        // Every value set here differs from its default, so a reset and a value left alone cannot
        // be mistaken for each other.
        settings->set(QStringLiteral("preferences.general.grid_color_dark"), "#101010");
        settings->set(QStringLiteral("preferences.general.grid_color_light"), "#202020");
        settings->set(QStringLiteral("preferences.general.properties_dock_width"), 410);
        settings->set(QStringLiteral("preferences.defaults.wall_thickness"), 20.0);
        settings->set(QStringLiteral("preferences.defaults.door_width"), 120.0);
        settings->set(QStringLiteral("preferences.defaults.window_width"), 300.0);
        Json custom = Json::object();
        custom["ann_copy"] = "Ctrl+K";
        // An empty key is customised too: a restore must bring back S, while without one the
        // editor stays blank.
        custom["tool_sv"] = "";
        settings->set(QStringLiteral("preferences.shortcuts"), custom);

        PreferencesDialog dialog(settings.get(), nullptr);
        dialog.tabs->setCurrentIndex(tab);
        // A pending edit of the other tab is lost on a restore: both tabs show the store again.
        boxes->answer(answer);
        dialog.button_box->button(QDialogButtonBox::RestoreDefaults)->click();

        QCOMPARE(boxes->requests().size(), 1);
        const MessageBoxRequest &question = boxes->requests().front();
        QCOMPARE(question.title, QStringLiteral("Restaurer les paramètres"));
        QCOMPARE(question.text, QStringLiteral("Voulez-vous vraiment restaurer tous les paramètres par défaut\u00a0?"));
        // "Non" is the default button, so pressing Return by reflex does not discard the user's
        // settings.
        QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Non"));
        QCOMPARE(question.parent.data(), &dialog);

        // At most one of the two flags is true. For the first tab with "Oui", the wall goes from
        // 20 back to 8 cm while "ann_copy" stays on Ctrl+K; for both "Non" rows every custom value
        // must survive.
        const bool general_reset = answer == QStringLiteral("Oui") && tab == 0;
        const bool keys_reset = answer == QStringLiteral("Oui") && tab == 1;
        QCOMPARE(dialog.grid_color_dark_button->property("new_color").toString(),
            general_reset ? QStringLiteral("#4F4F4F") : QStringLiteral("#101010"));
        QCOMPARE(dialog.grid_color_light_button->property("new_color").toString(),
            general_reset ? QStringLiteral("#DCDCDC") : QStringLiteral("#202020"));
        QCOMPARE(
            dialog.wall_thickness_spin->text(), general_reset ? QStringLiteral("8.00 cm") : QStringLiteral("20.00 cm"));
        QCOMPARE(dialog.door_width_spin->value(), general_reset ? 80.0 : 120.0);
        QCOMPARE(dialog.window_width_spin->value(), general_reset ? 100.0 : 300.0);
        // The dock width is read from the store: the restore covers this value of the general
        // group as well, taking 410 back to 230.
        QCOMPARE(
            settings->get_int(QStringLiteral("preferences.general.properties_dock_width")), general_reset ? 230 : 410);
        QCOMPARE(editor_text(dialog, QStringLiteral("ann_copy")),
            keys_reset ? QStringLiteral("Ctrl+C") : QStringLiteral("Ctrl+K"));
        QCOMPARE(editor_text(dialog, QStringLiteral("tool_sv")), keys_reset ? QStringLiteral("S") : QString());
        if (keys_reset) {
            const Json stored = settings->get(QStringLiteral("preferences.shortcuts"));
            // A restore writes 36 entries where OK writes 30. The difference of six equals the
            // number of ids listed as having no row in layout_of_both_tabs().
            QCOMPARE(int(stored.size()), 36);
            QCOMPARE(effective_shortcut("tool_plomb", stored), QStringLiteral("P"));
        }

        // "Annuler" afterwards keeps what the restore wrote, and the next flush writes it.
        dialog.reject();
        // The values set at the top of the test are written by this flush too, so the file is
        // meaningful for the "Non" rows as well.
        settings->flush();
        const Json reread = stored_file(folder->path());
        QCOMPARE(text_at(reread, "general", "grid_color_dark"),
            general_reset ? QStringLiteral("#4F4F4F") : QStringLiteral("#101010"));
        QCOMPARE(reread["preferences"]["general"]["properties_dock_width"].get<int>(), general_reset ? 230 : 410);
        QCOMPARE(effective_shortcut("ann_copy", reread["preferences"]["shortcuts"]),
            keys_reset ? QStringLiteral("Ctrl+C") : QStringLiteral("Ctrl+K"));
    }

    // Each row makes one or two edits and gives the exact warning expected, or an empty text when
    // the keys must be accepted.
    void duplicate_keys_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("second_id"); // another edit, or empty
        QTest::addColumn<QString>("second_key");
        QTest::addColumn<QString>("warning"); // empty when accepted
        // The clash is with an action that has no row in the dialog, so the check must look at
        // every key in force and not only at the editors.
        QTest::newRow("Ctrl+D for Grouper") << "ann_group"
                                            << "Ctrl+D" << QString() << QString()
                                            << "Le raccourci Ctrl+D est attribué à « Dupliquer » et à « Grouper ».";
        // The order of the names does not follow the edit: here the edited action is named first,
        // while in the row above "Grouper" is edited and named second.
        QTest::newRow("Ctrl+Y for Annuler") << "ann_undo"
                                            << "Ctrl+Y" << QString() << QString()
                                            << "Le raccourci Ctrl+Y est attribué à « Annuler » et à « Rétablir ».";
        QTest::newRow("F1 for a file action")
            << "file_open"
            << "F1" << QString() << QString()
            << "Le raccourci F1 est attribué à « Ouvrir un \"Projet\" » et à « Raccourcis Clavier ».";
        // Both undo actions may share a key because they belong to different tabs, and only one
        // tab is shown at a time.
        QTest::newRow("Ctrl+Z for both undo rows") << "ann_undo"
                                                   << "Ctrl+Z"
                                                   << "plan_undo"
                                                   << "Ctrl+Z" << QString();
        // The tool keys act on the annotation tab: two tools on one key would leave one dead.
        QTest::newRow("tool letter reused") << "tool_edit"
                                            << "S"
                                            << "tool_zone"
                                            << "S"
                                            << "Le raccourci S est attribué à « Outil\u00a0: Éditer / Sélection » et à "
                                               "« Outil\u00a0: Sondage Visuel (SV) ».";
        // The check compares the keys as they stand once both edits are made, so exchanging two
        // letters is accepted without passing through a free key.
        QTest::newRow("tool letters swapped") << "tool_edit"
                                              << "A"
                                              << "tool_prelevement"
                                              << "E" << QString();
        QTest::newRow("tool key on an edit action")
            << "tool_text"
            << "Ctrl+A" << QString() << QString()
            << "Le raccourci Ctrl+A est attribué à « Tout sélectionner » et à « Outil\u00a0: Texte ».";
        // The keys the program keeps for itself: given to a tool, Space would still switch the
        // edit and sample tools and the tool would be dead; Escape would no longer abandon a
        // drawing, nor Return finish it, nor Delete delete.
        const auto reserved = [](const char *key, const char *owner, const char *holder) {
            return QStringLiteral("Le raccourci %1 est réservé à « %2 » : il ne peut pas être attribué à « %3 ».")
                .arg(QKeySequence(QString::fromLatin1(key)).toString(QKeySequence::NativeText),
                    QString::fromUtf8(owner), QString::fromUtf8(holder));
        };
        QTest::newRow("Space for a tool") << "tool_text"
                                          << "Space" << QString() << QString()
                                          << reserved("Space", "Basculer Éditer/Prélèvement", "Outil\u00a0: Texte");
        QTest::newRow("Escape for a tool")
            << "tool_zone"
            << "Esc" << QString() << QString()
            << reserved("Esc", "Abandonner le tracé en cours", "Outil\u00a0: Zone / Pièce");
        QTest::newRow("Return for a file action")
            << "file_open"
            << "Return" << QString() << QString()
            << reserved("Return", "Terminer le tracé en cours", "Ouvrir un \"Projet\"");
        // Moving "ann_delete" to another key first means Del is no longer held twice, yet it is
        // still refused: the reservation does not depend on the owner currently using the key.
        QTest::newRow("Delete for a tool")
            << "tool_shape"
            << "Del"
            << "ann_delete"
            << "Ctrl+Shift+X" << reserved("Del", "Supprimer la sélection", "Outil\u00a0: Forme");
        // A reserved key is accepted on the action it is reserved for.
        QTest::newRow("Delete back on its action") << "ann_delete"
                                                   << "Del" << QString() << QString() << QString();
    }
    void duplicate_keys()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, second_id);
        QFETCH(QString, second_key);
        QFETCH(QString, warning);
        PreferencesDialog dialog(settings.get(), nullptr);
        set_editor(dialog, id, key);
        if (!second_id.isEmpty())
            set_editor(dialog, second_id, second_key);
        // The dialog has to be shown, otherwise the later check that it is still visible after a
        // refusal would fail for the wrong reason.
        dialog.show();
        dialog.button_box->button(QDialogButtonBox::Ok)->click();

        // The accepted rows end here. Their key must be in the file, which shows that OK both
        // validated and wrote it.
        if (warning.isEmpty()) {
            QVERIFY(boxes->requests().isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(effective_shortcut(id, stored_file(folder->path())["preferences"]["shortcuts"]), key);
            return;
        }
        // Only one box appears even when more than two actions collide. With S on "tool_edit" and
        // "tool_zone" while "tool_sv" still has it by default, a single pair is named.
        QCOMPARE(boxes->requests().size(), 1);
        const MessageBoxRequest &box = boxes->requests().front();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title,
            box.text.contains(QStringLiteral("réservé")) ? QStringLiteral("Raccourci réservé")
                                                         : QStringLiteral("Raccourci en double"));
        QCOMPARE(box.text, warning);
        // Still open, nothing written, the key kept in its editor for the user to change.
        QVERIFY(dialog.isVisible());
        // The dialog opens on the first tab, so index 1 shows that the refusal itself brought the
        // shortcuts tab forward.
        QCOMPARE(dialog.tabs->currentIndex(), 1);
        QVERIFY(!settings->is_dirty());
        QVERIFY(!QFile::exists(settings->settings_path()));
        QCOMPARE(editor_text(dialog, id), key);
    }

    void accepted_preferences_reach_the_window_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("plan tab") << 0;
        QTest::newRow("annotation tab") << 1;
    }
    // Runs once from each tab, because both tabs use Ctrl+Z and Ctrl+Y and applying the
    // preferences must leave those keys with the tab being shown.
    void accepted_preferences_reach_the_window()
    {
        QFETCH(int, tab);
        MainWindowFixture f;
        f.window->show();
        f.window->activateWindow();
        // Qt delivers shortcuts only to an active window, so the key presses below would do
        // nothing without this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.window->tab_bar->setCurrentIndex(tab);
        // Both histories work on one counter, so its value tells how many commands are currently
        // applied, whichever tab they belong to.
        int counter = 0;
        f.context.unified_history_service_plan->execute(std::make_unique<CounterCommand>(counter));
        f.context.unified_history_service_annotator->execute(std::make_unique<CounterCommand>(counter));
        QCOMPARE(counter, 2);

        f.boxes.dialog_result = QDialog::Accepted;
        // The callback plays the user while the dialog is up. The reference cast throws if a
        // different dialog is shown, so a wrong dialog cannot pass unnoticed.
        f.boxes.on_dialog = [](QDialog &dialog) {
            auto &preferences = dynamic_cast<PreferencesDialog &>(dialog);
            preferences.wall_thickness_spin->setValue(15.0);
            preferences.accept();
        };
        show_preferences_dialog(f.window.get());

        QCOMPARE(f.boxes.dialog_titles(), QStringList { QStringLiteral("Préférences") });
        QCOMPARE(f.boxes.requests().size(), 1);
        const MessageBoxRequest &info = f.boxes.requests().front();
        QCOMPARE(info.icon, QMessageBox::Information);
        QCOMPARE(info.title, QStringLiteral("Préférences Mises à Jour"));
        QCOMPARE(info.text, QStringLiteral("Certains changements peuvent nécessiter un redémarrage."));
        QVERIFY(!f.context.settings_manager->is_dirty());
        QCOMPARE(f.context.settings_manager->get_double(QStringLiteral("preferences.defaults.wall_thickness")), 15.0);

        // The shown tab's pair still holds Ctrl+Z and Ctrl+Y: undo, redo, undo.
        QTest::keyClick(f.window.get(), Qt::Key_Z, Qt::ControlModifier);
        // From 2 to 1 means exactly one history reacted. Both reacting would give 0, and an
        // ambiguous shortcut, which Qt does not trigger, would leave 2.
        QCOMPARE(counter, 1);
        QTest::keyClick(f.window.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(counter, 2);
        f.window->tab_bar->setCurrentIndex(1 - tab);
        QTest::keyClick(f.window.get(), Qt::Key_Z, Qt::ControlModifier);
        // The first tab ended with its command redone, so the count was 2 again. One more undo
        // from the other tab gives 1, which shows that the keys moved with the tab.
        QCOMPARE(counter, 1);
    }

    // The sizes typed in the dialog are real centimetres, stored as typed; the next wall, door
    // and window get half as many plan units, and the tools' panels show the centimetres.
    void sizes_are_centimetres_for_the_next_objects_data()
    {
        QTest::addColumn<QString>("tool_id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("units");
        // Columns: the tool, the field of the object it creates, the panel text in centimetres and
        // the stored plan units. A 20 cm wall gives 20 / 2 = 10 units.
        QTest::newRow("wall") << "tool_wall"
                              << "thickness"
                              << "20.00 cm" << 10.0;
        QTest::newRow("door") << "tool_door"
                              << "width"
                              << "90.00 cm" << 45.0;
        QTest::newRow("window") << "tool_window"
                                << "width"
                                << "120.00 cm" << 60.0;
    }
    void sizes_are_centimetres_for_the_next_objects()
    {
        QFETCH(QString, tool_id);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(double, units);
        MainWindowFixture f;
        f.boxes.dialog_result = QDialog::Accepted;
        f.boxes.on_dialog = [](QDialog &dialog) {
            auto &preferences = dynamic_cast<PreferencesDialog &>(dialog);
            preferences.wall_thickness_spin->setValue(20.0);
            preferences.door_width_spin->setValue(90.0);
            preferences.window_width_spin->setValue(120.0);
            preferences.accept();
        };
        show_preferences_dialog(f.window.get());
        // The store keeps the centimetres. The halving happens later, when the next object is
        // prepared.
        QCOMPARE(f.context.settings_manager->get_double(QStringLiteral("preferences.defaults.wall_thickness")), 20.0);

        PlanDrawerTab &plan = *f.window->plan_drawer_tab_widget;
        // The tool is selected after the preferences are accepted, so the object and the panel are
        // read with the new sizes in place.
        plan.on_tool_changed(tool_id);
        QCOMPARE(plan.tool_manager->next_object()->get_field(key.toStdString()).get<double>(), units);
        PropertiesManager &dock = *f.window->properties_manager;
        // Doors and windows share the door panel, so the window row expects its 120.00 cm in the
        // same width field.
        const QDoubleSpinBox *field
            = tool_id == QLatin1String("tool_wall") ? dock.wall_panel->thickness_spin : dock.door_panel->width_spin;
        // The panel converts back from plan units: 45 units for the door must read 90.00 cm, not
        // 45.00 cm.
        QCOMPARE(field->text(), shown);
    }

    // The dialog is opened once, but the notice about a restart must not follow, since it belongs
    // to accepted changes only.
    void rejected_preferences_change_nothing()
    {
        MainWindowFixture f;
        f.boxes.dialog_result = QDialog::Rejected;
        show_preferences_dialog(f.window.get());
        QCOMPARE(f.boxes.dialog_titles().size(), 1);
        QVERIFY(f.boxes.requests().isEmpty());
    }

    // Removes one key and changes another, then checks each tab's actions while that tab is shown.
    void emptied_key_leaves_the_action_without_key()
    {
        MainWindowFixture f;
        f.boxes.dialog_result = QDialog::Accepted;
        f.boxes.on_dialog = [](QDialog &dialog) {
            auto &preferences = dynamic_cast<PreferencesDialog &>(dialog);
            set_editor(preferences, QStringLiteral("ann_undo"), QString());
            set_editor(preferences, QStringLiteral("plan_redo"), QStringLiteral("Ctrl+Shift+Y"));
            preferences.accept();
        };
        show_preferences_dialog(f.window.get());
        f.window->tab_bar->setCurrentIndex(1);
        QVERIFY(f.window->undo_action->shortcut().isEmpty());
        // Without a key, the tooltip is the bare action name with nothing about a shortcut after
        // it.
        QCOMPARE(f.window->undo_action->toolTip(), QStringLiteral("Annuler"));
        f.window->tab_bar->setCurrentIndex(0);
        QCOMPARE(f.window->plan_redo_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Y")));
        // Emptying the annotation undo must not touch the plan undo, although both have Ctrl+Z as
        // their default.
        QCOMPARE(f.window->plan_undo_action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    }

private:
    // Declared in the order of creation, so that even without cleanup() the members would be
    // destroyed in the reverse order their dependencies need.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<AppSettingsManager> settings;
    std::unique_ptr<ScriptedMessageBoxProvider> boxes;
    std::unique_ptr<ScopedMessageBoxProvider> scope;
};

QUORVIN_TEST_MAIN(TestPreferencesDialog)
#include "test_preferences_dialog.moc"
