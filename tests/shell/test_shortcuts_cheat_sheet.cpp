/*
 * Checks the cheat sheet's rows, search field, key names, colours, size and its F1 action. Many
 * tests build a sheet, walk its shortcut_items and read each frame through frame_widgets, where
 * index 0 is the title and the rows start at 1; labels are then found in a row by position or by
 * object name. What a sheet shows is compared with its own categories() table, with fixed texts,
 * or with settings written through MainWindowFixture. In the settings tests the value is written
 * first and the sheet built second, with the window as parent. French key names depend on the
 * catalogue loaded in initTestCase.
 */
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/message_box_provider.h"
#include "foundation/theme.h"
#include "shell/app_context.h"
#include "shell/option_dialogs.h"
#include "shell/qt_translations.h"
#include "shell/shortcuts_cheat_sheet.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace {

// The widgets of a frame in order: its title label, then its rows.
QList<QWidget *> frame_widgets(const QFrame *frame)
{
    QList<QWidget *> widgets;
    // A layout item without a widget, such as a stretch or a nested layout, returns null and is
    // skipped, so the indexes count widgets and not layout items.
    for (int i = 0; i < frame->layout()->count(); ++i) {
        if (QWidget *widget = frame->layout()->itemAt(i)->widget())
            widgets << widget;
    }
    return widgets;
}

// The labels come in child order with the name first. Only direct children count, so a title
// label, which has none, gives an empty list.
QList<QLabel *> row_labels(const QWidget *row)
{
    return row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

// The key a row shows, and the mark of the tab it acts on (null when it acts on both).
const QLabel *key_label(const QWidget *row)
{
    return row->findChild<QLabel *>(QStringLiteral("CheatSheetKey"), Qt::FindDirectChildrenOnly);
}
const QLabel *tab_mark_label(const QWidget *row)
{
    return row->findChild<QLabel *>(QStringLiteral("CheatSheetTabMark"), Qt::FindDirectChildrenOnly);
}

// "title: name, name | title: ..." of what the filter leaves shown; "(untitled)" when the title is hidden.
QString shown_rows(const ShortcutsCheatSheet &sheet)
{
    QStringList frames;
    for (const QFrame *frame : sheet.shortcut_items) {
        // isHidden reads the widget's own hide state and so works on a sheet that was never shown,
        // where isVisible would be false for every widget.
        if (frame->isHidden())
            continue;
        const QList<QWidget *> widgets = frame_widgets(frame);
        const auto *title = qobject_cast<QLabel *>(widgets.front());
        QStringList names;
        for (qsizetype i = 1; i < widgets.size(); ++i) {
            if (!widgets.at(i)->isHidden())
                names << row_labels(widgets.at(i)).front()->text();
        }
        // For "grou" this gives "(untitled): Grouper, Dégrouper". Frames are joined with " | ",
        // and a sheet with all its frames hidden gives an empty string.
        frames << QStringLiteral("%1: %2").arg(
            title->isHidden() ? QStringLiteral("(untitled)") : title->text(), names.join(QStringLiteral(", ")));
    }
    return frames.join(QStringLiteral(" | "));
}

} // namespace

class TestShortcutsCheatSheet : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this slot before all the others, and a failure here skips them: names such as
    // Suppr and Maj would not appear without the catalogue.
    void initTestCase()
    {
        // As the program does at start-up: Qt names the keys in French.
        QVERIFY2(!install_qt_translations().isEmpty(), "Qt's French catalogue (qt6-translations-l10n) is missing");
    }

    void layout_and_rows()
    {
        ShortcutsCheatSheet sheet;
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Raccourcis Clavier - Quorvin"));
        QCOMPARE(sheet.minimumSize(), QSize(700, 600));
        QCOMPARE(sheet.search_edit->placeholderText(), QStringLiteral("Tapez pour rechercher un raccourci..."));
        QCOMPARE(sheet.shortcut_items.size(), 5);

        const QStringList titles { QStringLiteral("📁 Fichier"), QStringLiteral("✏️ Édition"),
            QStringLiteral("🛠️ Outils"), QStringLiteral("🖼️ Navigation"), QStringLiteral("⚡ Productivité") };
        // One size per title, in the same order: 4 + 17 + 13 + 4 + 1 = 39, the total checked after
        // the loop. A new entry changes both its size and that total.
        const QList<int> sizes { 4, 17, 13, 4, 1 };
        int rows = 0;
        for (int c = 0; c < 5; ++c) {
            const QFrame *frame = sheet.shortcut_items.at(c);
            QCOMPARE(frame->objectName(), QStringLiteral("CategorySection"));
            const QList<QWidget *> widgets = frame_widgets(frame);
            QCOMPARE(qobject_cast<QLabel *>(widgets.front())->text(), titles.at(c));
            // The title is taken off the count. A mismatch stops the test here, before at(r + 1)
            // could run past the last row.
            QCOMPARE(widgets.size() - 1, sizes.at(c));
            const ShortcutsCheatSheet::Category &category = ShortcutsCheatSheet::categories().at(c);
            for (int r = 0; r < sizes.at(c); ++r) {
                const QWidget *row = widgets.at(r + 1);
                const ShortcutsCheatSheet::Entry &entry = category.entries.at(r);
                QCOMPARE(row->property("action_id").toString(), entry.action_id);
                // The row stores its name in lower case, while its label keeps the original;
                // filter() expects "ZOOM" and "zoom" to find the same rows.
                QCOMPARE(row->property("action_name").toString(), entry.name.toLower());
                const QList<QLabel *> labels = row_labels(row);
                QCOMPARE(labels.at(0)->text(), entry.name);
                QVERIFY(labels.at(0)->wordWrap());
                const QString shortcut = ShortcutsCheatSheet::shown_shortcut(entry);
                QVERIFY(key_label(row));
                // An entry without a key still gets its key label, holding a dash, so key_label
                // has to find one on each row.
                QCOMPARE(key_label(row)->text(), shortcut.isEmpty() ? QStringLiteral("—") : shortcut);
                // A key that acts on one tab says which; a gesture or a missing key has no mark.
                const QString mark = entry.key.isEmpty() ? QString() : ShortcutsCheatSheet::tab_mark(entry);
                QCOMPARE(tab_mark_label(row) ? tab_mark_label(row)->text() : QString(), mark);
                QCOMPARE(labels.size(), mark.isEmpty() ? 2 : 3);
                ++rows;
            }
        }
        QCOMPARE(rows, 39);
        // The file rows carry the actions' own texts, quotes included.
        const QList<QWidget *> file_rows = frame_widgets(sheet.shortcut_items.front());
        QCOMPARE(row_labels(file_rows.at(2)).front()->text(), QStringLiteral("Ouvrir un \"Projet\""));
        QCOMPARE(row_labels(file_rows.at(4)).front()->text(), QStringLiteral("Enregistrer \"Image\""));
        QCOMPARE(key_label(file_rows.at(4))->text(), QStringLiteral("—"));
        // Every row with an id names a real action.
        for (const auto &category : ShortcutsCheatSheet::categories()) {
            for (const auto &entry : category.entries)
                QVERIFY(entry.action_id.isEmpty() || has_action(entry.action_id));
        }
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grou") << "grou"
                              << "(untitled): Grouper, Dégrouper";
        // "tool" is in none of these names; the rows are found by their ids, such as tool_crop,
        // which also brings in Rogner Image. All 13 rows of the tools frame match.
        QTest::newRow("tool") << "tool"
                              << "(untitled): Éditer / Sélection, Prélèvement, Sondage Visuel (SV), Sondage "
                                 "Destructif (SD), ZPSO, Texte, Zone / Pièce, Forme, Logo, Amiante, Plomb, "
                                 "Surbrillance, Rogner Image";
        QTest::newRow("ZOOM") << "ZOOM"
                              << "(untitled): Zoom avant, Zoom arrière";
        QTest::newRow("zoom") << "zoom"
                              << "(untitled): Zoom avant, Zoom arrière";
        // Only names and ids are searched, never the shortcut texts.
        QTest::newRow("ctrl") << "ctrl" << QString();
        QTest::newRow("id of an entry") << "ANN_REDO_ALT"
                                        << "(untitled): Rétablir (alternative)";
        // A match may lie inside a word: Supprimer is found by its "pr". Frames without a match
        // disappear, here the navigation one.
        QTest::newRow("two frames") << "pr"
                                    << "(untitled): Nouveau Projet (Vierge), Ouvrir un \"Projet\", "
                                       "Enregistrer ce \"Projet\" | (untitled): Supprimer, Mettre au premier plan | "
                                       "(untitled): Prélèvement | (untitled): Basculer Éditer/Prélèvement";
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ShortcutsCheatSheet sheet;
        // setText is followed at once by the check, with no event loop between, so the filter has
        // to run within the call.
        sheet.search_edit->setText(text);
        QCOMPARE(shown_rows(sheet), shown);

        // Clearing the field shows all five frames with their titles again.
        sheet.search_edit->clear();
        for (const QFrame *frame : sheet.shortcut_items) {
            QVERIFY(!frame->isHidden());
            for (const QWidget *widget : frame_widgets(frame))
                QVERIFY(!widget->isHidden());
        }
    }

    // Pairs a row's name with the text in its key box. Names must match exactly, accents and
    // quotes included, or the test ends in QFAIL.
    void keys_are_named_in_french_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("delete") << "Supprimer"
                                << "Suppr";
        QTest::newRow("shift") << "Nouveau Projet (Vierge)"
                               << "Ctrl+Maj+N";
        QTest::newRow("shift and letter") << "Rétablir (alternative)"
                                          << "Ctrl+Maj+Z";
        QTest::newRow("bracket") << "Mettre au premier plan"
                                 << "Ctrl+]";
        QTest::newRow("function key") << "Renommer/Éditer"
                                      << "F2";
        QTest::newRow("space") << "Basculer Éditer/Prélèvement"
                               << "Espace";
        QTest::newRow("lead letters") << "Plomb"
                                      << "P";
        QTest::newRow("mouse") << "Panoramique"
                               << "Clic molette + glisser";
        QTest::newRow("no key") << "Enregistrer \"Image\""
                                << "—";
    }
    // One naming throughout: the sheet writes a key as the menus and the preferences do.
    void keys_are_named_in_french()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        ShortcutsCheatSheet sheet;
        for (const QFrame *frame : sheet.shortcut_items) {
            for (const QWidget *row : frame_widgets(frame)) {
                const QList<QLabel *> labels = row_labels(row);
                // The key_label test comes first because a title has no labels, and at(0) on an
                // empty list would fail an assertion.
                if (key_label(row) && labels.at(0)->text() == name) {
                    QCOMPARE(key_label(row)->text(), shown);
                    return;
                }
            }
        }
        QFAIL("no such row");
    }

    void keys_shown_are_those_in_force_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key"); // set in the preferences
        QTest::addColumn<QString>("mark");
        QTest::newRow("copy moved") << "ann_copy"
                                    << "Ctrl+K"
                                    << "Annotation";
        QTest::newRow("zone tool moved") << "tool_zone"
                                         << "K"
                                         << "Annotation";
        QTest::newRow("plan's undo moved") << "plan_undo"
                                           << "Ctrl+U"
                                           << "Plan";
        QTest::newRow("file key moved") << "file_open"
                                        << "Ctrl+Shift+O" << QString();
        // A null key is stored as an empty string, which takes the default key away; the row then
        // shows a dash and no mark.
        QTest::newRow("key taken away") << "ann_rename" << QString() << QString();
    }
    // The sheet shows the keys the preferences give, and which of them act on one tab only.
    void keys_shown_are_those_in_force()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, mark);
        MainWindowFixture f;
        Json custom = Json::object();
        custom[id.toStdString()] = key.toStdString();
        // The preferences are written before the sheet is built, because no line here refreshes a
        // sheet that already exists. Only the one id is stored.
        f.context.settings_manager->set(QStringLiteral("preferences.shortcuts"), custom);
        ShortcutsCheatSheet sheet(f.window.get());
        for (const QFrame *frame : sheet.shortcut_items) {
            for (const QWidget *row : frame_widgets(frame)) {
                if (row->property("action_id").toString() != id)
                    continue;
                // The expected text goes through the same French naming: "Ctrl+Shift+O" is looked
                // for as "Ctrl+Maj+O".
                const QString shown = QKeySequence(key).toString(QKeySequence::NativeText);
                QCOMPARE(key_label(row)->text(), shown.isEmpty() ? QStringLiteral("—") : shown);
                QCOMPARE(tab_mark_label(row) ? tab_mark_label(row)->text() : QString(), mark);
                return;
            }
        }
        QFAIL("no row for the action");
    }

    void colours_follow_the_theme_setting_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("palette");
        QTest::newRow("dark") << "dark"
                              << "dark";
        QTest::newRow("light") << "light"
                               << "light";
        // A theme name that is not known falls back to the dark palette.
        QTest::newRow("unknown") << "sepia"
                                 << "dark";
    }
    void colours_follow_the_theme_setting()
    {
        QFETCH(QString, theme);
        QFETCH(QString, palette);
        MainWindowFixture f;
        f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
        ShortcutsCheatSheet sheet(f.window.get());
        // Colours are looked up under the expected palette and not under the theme set, since
        // "sepia" has to give those of "dark".
        const ThemePalette &colours = THEMES.value(palette);
        QCOMPARE(sheet.palette_colors.value(QStringLiteral("bg_main")), colours.value(QStringLiteral("bg_main")));

        const QFrame *frame = sheet.shortcut_items.front();
        QVERIFY(frame->styleSheet().contains(colours.value(QStringLiteral("panel_section_bg"))));
        QVERIFY(frame->styleSheet().contains(colours.value(QStringLiteral("panel_section_border"))));
        const QList<QWidget *> widgets = frame_widgets(frame);
        QVERIFY(widgets.front()->styleSheet().contains(colours.value(QStringLiteral("accent"))));
        // Row 1 is a file action, which acts on both tabs and has no tab mark, so label 1 is its
        // key box. Row 4, read further down, is the one with a dash.
        const QList<QLabel *> labels = row_labels(widgets.at(1));
        QVERIFY(labels.at(0)->styleSheet().contains(colours.value(QStringLiteral("text_main"))));
        const QString key_style = labels.at(1)->styleSheet();
        for (const char *key : { "text_dim", "bg_main", "border" })
            QVERIFY2(key_style.contains(colours.value(QString::fromLatin1(key))), key);
        // The dash of an entry without key is dim and italic.
        const QString dash_style = row_labels(widgets.at(4)).at(1)->styleSheet();
        QVERIFY(dash_style.contains(colours.value(QStringLiteral("text_dim"))));
        QVERIFY(dash_style.contains(QStringLiteral("italic")));
    }

    void a_parent_without_context_is_dark()
    {
        // A plain QWidget has no settings to read a theme from, so the sheet has to take the dark
        // palette and not rely on its parent being the main window.
        QWidget parent;
        ShortcutsCheatSheet sheet(&parent);
        QCOMPARE(sheet.palette_colors.value(QStringLiteral("bg_main")),
            THEMES.value("dark").value(QStringLiteral("bg_main")));
    }

    void close_button_closes()
    {
        ShortcutsCheatSheet sheet;
        // Shown first, or the final check that the sheet is not visible would hold even if the
        // click did nothing.
        sheet.show();
        QPushButton *close = nullptr;
        for (QPushButton *button : sheet.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Fermer"))
                close = button;
        }
        QVERIFY(close);
        QCOMPARE(close->width(), 100);
        close->click();
        QVERIFY(!sheet.isVisible());
    }

    void f1_opens_the_sheet_on_both_tabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::newRow("plan tab") << 0;
        QTest::newRow("annotation tab") << 1;
    }
    void f1_opens_the_sheet_on_both_tabs()
    {
        QFETCH(int, tab);
        MainWindowFixture f;
        f.window->show();
        f.window->activateWindow();
        // The shortcut is handled only while its window is active, so the test waits for that
        // before it sends F1.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.window->tab_bar->setCurrentIndex(tab);
        QAction *entry = f.window->cheat_sheet_action;
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("⌨ Raccourcis Clavier..."));
        QCOMPARE(entry->toolTip(), QStringLiteral("Affiche la liste complète des raccourcis clavier (F1)"));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F1));
        QVERIFY(entry->isEnabled());
        QVERIFY(!f.window->actions.contains(QStringLiteral("cheat_sheet")));

        // The hook keeps a reference to this pointer, so it has to live until the last key press.
        // The second F1 sets it again.
        QWidget *parent = nullptr;
        f.boxes.on_dialog = [&parent](QDialog &dialog) { parent = dialog.parentWidget(); };
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        QCOMPARE(f.boxes.dialog_titles(), QStringList { QStringLiteral("Raccourcis Clavier - Quorvin") });
        QCOMPARE(parent, f.window.get());
        // The preferences' keys and the tab switches leave F1 alone.
        f.window->apply_shortcuts();
        // 1 - tab is the other tab: 0 becomes 1 and 1 becomes 0. The count of 2 below is one
        // dialog from each key press.
        f.window->tab_bar->setCurrentIndex(1 - tab);
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        QCOMPARE(f.boxes.dialog_titles().size(), 2);
    }

    void fits_at_the_minimum_size_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }
    void fits_at_the_minimum_size()
    {
        QFETCH(QString, theme);
        // Over the main window, whose style sheet it wears as in the program.
        MainWindowFixture f;
        f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
        // The theme is set, then applied to the window, and only then is the sheet built, so the
        // sheet's palette and the style sheet it inherits agree.
        f.window->apply_theme();
        ShortcutsCheatSheet sheet(f.window.get());
        QCOMPARE(sheet.palette_colors.value(QStringLiteral("bg_main")),
            THEMES.value(theme).value(QStringLiteral("bg_main")));
        sheet.resize(sheet.minimumSize());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The rows stand on their section's colour, with no band of the window's own.
        const QWidget *first_row = frame_widgets(sheet.shortcut_items.front()).at(1);
        const QImage drawn = sheet.grab().toImage();
        // A point 2 px from the row's left edge at mid-height, clear of the text. The image is in
        // device pixels, so at a ratio of 2 the point (20, 30) is read at (40, 60).
        const QPoint blank = first_row->mapTo(&sheet, QPoint(2, first_row->height() / 2)) * drawn.devicePixelRatio();
        QCOMPARE(QColor(drawn.pixel(blank)).name(QColor::HexRgb).toUpper(),
            THEMES.value(theme).value(QStringLiteral("panel_section_bg")));
        // Pictures are saved only when the variable names a directory; the checks run either way.
        const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // Top to bottom, a screen at a time.
            QScrollBar *bar = sheet.findChild<QScrollArea *>()->verticalScrollBar();
            for (int part = 0; part <= 5; ++part) {
                // Six positions from top to bottom. Multiplying before the integer division makes
                // the last one exact: with a maximum of 503 the values are 0, 100, 201, 301, 402
                // and 503.
                bar->setValue(bar->maximum() * part / 5);
                sheet.grab().save(QStringLiteral("%1/cheat_sheet_%2_%3.png").arg(shots, theme).arg(part));
            }
            bar->setValue(0);
        }
        auto *scroll = sheet.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Every key box fits beside its name within the frame.
        for (const QFrame *frame : sheet.shortcut_items) {
            for (const QWidget *widget : frame_widgets(frame)) {
                const QList<QLabel *> labels = row_labels(widget);
                // Only rows with just a name and a key are measured. A title has no child labels,
                // and a row with a tab mark has three.
                if (labels.size() != 2)
                    continue;
                // A label's geometry is relative to its row, so its right edge is compared with
                // the row's width. A label narrower than its size hint would cut the key's text.
                QVERIFY(labels.at(1)->geometry().right() <= widget->width());
                QVERIFY(labels.at(1)->width() >= labels.at(1)->sizeHint().width());
            }
        }
    }
};

QUORVIN_TEST_MAIN(TestShortcutsCheatSheet)
#include "test_shortcuts_cheat_sheet.moc"
