/*
 * Builds a full main window for each test and checks the annotation tab inside it: the tool
 * palette with its foldable sections, tool activation, the starting styles, and the requests the
 * tab hands to its event handler. A test clicks a button or calls a tab method, then reads the
 * outcome from the tab, the tool manager, the project or the undo history of the same fixture.
 * Spies on selection_or_tool_changed count announcements, because one user action must be
 * announced once even when several objects react to it. Settings outlive a fixture once flushed,
 * which the section test uses to imitate a restart.
 */
#include "annotator/annotator_tab.h"
#include "annotator/collapsible_section.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/constants.h"
#include "foundation/tool_icons.h"
#include "foundation/unified_history_manager.h"
#include "panels/probe_properties_panel.h"
#include "shell/resource_path.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLayout>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The ids of the buttons of a section, in layout order.
QStringList button_ids(const CollapsibleSection *section)
{
    QStringList ids;
    const QLayout *layout = section->content()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // A spacer or nested layout has no widget, so widget() gives null, the cast passes the
        // null on, and the entry is skipped. The result therefore counts tool buttons, not layout
        // entries.
        if (auto *button = qobject_cast<QToolButton *>(layout->itemAt(i)->widget()))
            ids << button->property(AnnotatorTab::TOOL_ID_PROPERTY).toString();
    }
    return ids;
}

// Walks the top level of the palette in the same way as button_ids. The edit button and the
// closing spacer fail the cast, so index 0 of the result is the first section whatever its place
// in the layout. Tests rely on that order when they take sections[1] for the text section.
QList<CollapsibleSection *> sections_of(const AnnotatorTab &tab)
{
    QList<CollapsibleSection *> sections;
    const QLayout *layout = tab.get_tools_widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *section = qobject_cast<CollapsibleSection *>(layout->itemAt(i)->widget()))
            sections << section;
    }
    return sections;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and once when
// there is none. A failed QCOMPARE or QVERIFY returns from the slot at once, so later lines may
// rely on what earlier checks proved.
class TestAnnotatorTab : public QObject
{
    Q_OBJECT

private slots:
    void palette_in_sections();
    void placed_on_the_window();
    void starts_on_the_edit_tool();
    void tool_button_activates_and_announces_once_data();
    void tool_button_activates_and_announces_once();
    void default_tool_comes_back();
    void section_states_are_remembered_data();
    void section_states_are_remembered();
    void styles_start_with_their_values();
    void find_item_by_model_id();
    void requests_reach_the_event_handler();
    void selection_changes_reach_the_event_handler();
    void requests_without_records_do_nothing();
    void font_list_reaches_the_text_and_probe_panels();
    void icons_drawn_or_left_alone();
};

void TestAnnotatorTab::palette_in_sections()
{
    MainWindowFixture f;
    const AnnotatorTab &tab = *f.window->annotator_tab_widget;
    const QLayout *layout = tab.get_tools_widget()->layout();
    QCOMPARE(layout->contentsMargins(), QMargins(5, 5, 5, 5));
    // The edit button sits directly in the palette, before the sections, so folding a section
    // cannot hide it.
    auto *first = qobject_cast<QToolButton *>(layout->itemAt(0)->widget());
    QVERIFY(first);
    QCOMPARE(first->property(AnnotatorTab::TOOL_ID_PROPERTY).toString(), QStringLiteral("tool_edit"));
    QCOMPARE(first->text(), QStringLiteral("Éditer / Sélection"));
    QCOMPARE(first->toolTip(), QStringLiteral("Sélectionner et modifier des objets"));
    QVERIFY(first->isCheckable());
    QCOMPARE(first->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    const QList<CollapsibleSection *> sections = sections_of(tab);
    // The size is checked before the list is indexed; with fewer sections the test stops here
    // instead of reading past the end.
    QCOMPARE(sections.size(), qsizetype(3));
    QCOMPARE(sections[0]->title(), QStringLiteral("Prélèvements"));
    QCOMPARE(button_ids(sections[0]), (QStringList { "tool_prelevement", "tool_sv", "tool_sd", "tool_zpso" }));
    QCOMPARE(sections[1]->title(), QStringLiteral("Texte & zones"));
    // Qt reads a single & in button text as the mark of a mnemonic and does not draw it. The
    // header doubles it to show one, while title() keeps the plain wording.
    QCOMPARE(sections[1]->header()->text(), QStringLiteral("Texte && zones")); // no shortcut letter
    QCOMPARE(
        button_ids(sections[1]), (QStringList { "tool_text", "tool_zone", "tool_logo", "tool_amiante", "tool_plomb" }));
    QCOMPARE(sections[2]->title(), QStringLiteral("Mise en forme"));
    QCOMPARE(button_ids(sections[2]), (QStringList { "tool_shape", "tool_highlight", "tool_crop" }));
    for (const CollapsibleSection *section : sections) {
        QVERIFY(section->is_expanded());
        QCOMPARE(section->header()->arrowType(), Qt::DownArrow);
    }
    // One exclusive group over the thirteen buttons.
    QVERIFY(tab.tool_button_group->exclusive());
    // The edit button plus 4, 5 and 3 section buttons make 13. The map keyed by tool id has the
    // same size, so no two buttons share an id, as a shared id would leave fewer entries.
    QCOMPARE(tab.tool_button_group->buttons().size(), qsizetype(13));
    QCOMPARE(tab.tool_buttons.size(), qsizetype(13));
    // spacerItem() is null for an entry that holds a widget, so this shows that the palette ends
    // with a stretch and not with a section.
    QCOMPARE(layout->itemAt(layout->count() - 1)->spacerItem() != nullptr, true);
}

void TestAnnotatorTab::placed_on_the_window()
{
    MainWindowFixture f;
    QVERIFY(f.window->annotator_tab_widget);
    QVERIFY(f.window->tools_dock);
    QCOMPARE(f.window->tools_dock->windowTitle(), QStringLiteral("Outils"));
    // The dock is only claimed to hold the palette while the tab at index 1 is current, so the
    // test switches there before asking for the ancestor.
    f.window->tab_bar->setCurrentIndex(1);
    QVERIFY(f.window->tools_dock->isAncestorOf(f.window->annotator_tab_widget->get_tools_widget()));
    QCOMPARE(f.window->dockWidgetArea(f.window->tools_dock), Qt::LeftDockWidgetArea);
    // These compare addresses, not contents: the tab must work on the context's own history and
    // tool manager. With a second instance, its edits and tool changes would be unknown to the
    // rest of the window.
    QCOMPARE(f.window->annotator_tab_widget->history, f.context.unified_history_service_annotator.get());
    QCOMPARE(f.window->annotator_tab_widget->tool_manager, f.context.tool_manager.get());
}

void TestAnnotatorTab::starts_on_the_edit_tool()
{
    MainWindowFixture f;
    const AnnotatorTab &tab = *f.window->annotator_tab_widget;
    // The active tool is visible in three places: the button's checked state, checked_tool_id()
    // and the tool manager. They must agree before any click. An absent id becomes an empty string
    // through value_or and fails the comparison.
    QVERIFY(tab.tool_buttons.value("tool_edit")->isChecked());
    QCOMPARE(tab.checked_tool_id().value_or(QString()), QStringLiteral("tool_edit"));
    QCOMPARE(f.context.tool_manager->get_active_tool_id().value_or(QString()), QStringLiteral("tool_edit"));
}

void TestAnnotatorTab::tool_button_activates_and_announces_once_data()
{
    QTest::addColumn<QString>("tool_id");
    // Rows come from the tool table itself, so a tool added to TOOL_CONFIG is tested without a
    // change here.
    for (const ToolConfigEntry &row : TOOL_CONFIG)
        QTest::newRow(row.id) << QString::fromLatin1(row.id);
}

void TestAnnotatorTab::tool_button_activates_and_announces_once()
{
    QFETCH(QString, tool_id);
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    // The window starts on the edit tool, so its own row first moves to another tool to make the
    // click a real change. The spy is created afterwards and does not count this preparation.
    if (tool_id == QLatin1String("tool_edit"))
        tab.tool_buttons.value("tool_sv")->click();
    QSignalSpy announced(&tab, &AnnotatorTab::selection_or_tool_changed);
    tab.tool_buttons.value(tool_id)->click();
    // The one-shot ZPSO tool hands over to the edit tool (here at once, the project having no
    // sample): only the tool the click ends on is announced.
    const bool one_shot = tool_id == QLatin1String("tool_zpso");
    const QString expected = one_shot ? QStringLiteral("tool_edit") : tool_id;
    // For tool_zpso two tools become active in turn within one click, yet a single announcement is
    // allowed. Listeners thus never see the short stay on the ZPSO tool.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(f.context.tool_manager->get_active_tool_id().value_or(QString()), expected);
    QCOMPARE(tab.checked_tool_id().value_or(QString()), expected);
}

void TestAnnotatorTab::default_tool_comes_back()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    tab.tool_buttons.value("tool_text")->click();
    QSignalSpy announced(&tab, &AnnotatorTab::selection_or_tool_changed);
    // Returning by code must have the effect of a click: one announcement, the edit button checked
    // and the manager switched. The spy starts after the click on the text tool, so that one is
    // left out.
    tab.activate_default_tool();
    QCOMPARE(announced.size(), 1);
    QVERIFY(tab.tool_buttons.value("tool_edit")->isChecked());
    QCOMPARE(f.context.tool_manager->get_active_tool_id().value_or(QString()), QStringLiteral("tool_edit"));
}

void TestAnnotatorTab::section_states_are_remembered_data()
{
    QTest::addColumn<QString>("stored"); // the setting's JSON before the window, empty for none
    QTest::addColumn<QString>("expanded"); // one flag per section, in order
    QTest::newRow("no setting") << ""
                                << "111";
    QTest::newRow("folded text section") << R"({"textes_zones": false})"
                                         << "101";
    // A section without a key counts as expanded, and a key without a section is ignored. Here
    // just the third section is folded, which gives 110.
    QTest::newRow("ids missing from the map") << R"({"mise_en_forme": false, "autre": false})"
                                              << "110";
    // Valid JSON of the wrong shape is treated like a missing setting, so the sections open
    // instead of the window failing to start.
    QTest::newRow("not a map") << "[1, 2]"
                               << "111";
}

void TestAnnotatorTab::section_states_are_remembered()
{
    QFETCH(QString, stored);
    QFETCH(QString, expanded);
    {
        // This first window serves to write the setting. It is flushed and destroyed at the
        // closing brace, before the window under test reads its section states at construction.
        MainWindowFixture f;
        f.context.settings_manager->set(
            AnnotatorTab::SECTIONS_STATE_KEY, stored.isEmpty() ? Json() : Json::parse(stored.toStdString()));
        f.context.settings_manager->flush();
    }
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    QList<CollapsibleSection *> sections = sections_of(tab);
    QString shown;
    for (const CollapsibleSection *section : sections) {
        shown += section->is_expanded() ? QLatin1Char('1') : QLatin1Char('0');
        // isHidden() reports an explicit hide. isVisible() would also be false for open content
        // while the window itself is not shown, so it could not tell the two cases apart.
        QCOMPARE(section->content()->isHidden(), !section->is_expanded());
    }
    QCOMPARE(shown, expanded);

    // Folding by a click stores the section's flag under its id and the next start shows it.
    CollapsibleSection *text_section = sections[1];
    // The section at index 1 is the one stored under textes_zones, the key read back below.
    QSignalSpy toggled(text_section, &CollapsibleSection::toggled);
    // Both branches end folded: an open section takes one click, a folded one is opened and closed
    // again. Either way at least one toggle is recorded, so last() has an entry to return.
    if (text_section->is_expanded())
        text_section->header()->click();
    else {
        text_section->header()->click();
        text_section->header()->click();
    }
    QCOMPARE(toggled.last().at(0).toBool(), false);
    QCOMPARE(text_section->header()->arrowType(), Qt::RightArrow);
    QVERIFY(text_section->content()->isHidden());
    const Json saved = f.context.settings_manager->get(AnnotatorTab::SECTIONS_STATE_KEY);
    // The default is true, so a missing key fails the check; the flag must really have been
    // written as false.
    QCOMPARE(saved.value("textes_zones", true), false);
    f.context.settings_manager->flush();

    // The former window is still alive at this point, so the flush, not its closing, is what lets
    // the new window read the flag.
    MainWindowFixture again;
    QVERIFY(!sections_of(*again.window->annotator_tab_widget)[1]->is_expanded());
}

void TestAnnotatorTab::styles_start_with_their_values()
{
    MainWindowFixture f;
    const AnnotatorTab &tab = *f.window->annotator_tab_widget;
    // No box size: the sample tool sizes boxes from the background until the user picks one.
    QCOMPARE(QString::fromStdString(tab.last_used_probe_style.dump()),
        QStringLiteral(
            R"({"color_hex":"#000000","box_size":null,"line_width":3,"font_family":"Arial",)"
            R"("line_style":"Plein","arrowhead_style":"Plein","has_box_background":true,"show_number":true})"));
    // Comparing the dumped text pins the order of the keys as well as their values, so a key that
    // is added, dropped or moved shows up here.
    QCOMPARE(QString::fromStdString(tab.last_used_shape_style.dump()),
        QStringLiteral(R"({"color_hex":"#000000","size":50,"line_width":3,"is_filled":true,"shape_type":"cercle"})"));
    QCOMPARE(QString::fromStdString(tab.last_used_plomb_style.dump()),
        QStringLiteral(R"({"color_hex":"#096A09","font_family":"Arial","font_size":null,"is_bold":false,)"
                       R"("is_italic":false,"has_background":false,"background_color":"#FFFFFF","has_border":false,)"
                       R"("border_color":"#000000"})"));
    QCOMPARE(tab.highlight_shape_mode, QStringLiteral("polygon"));
    QVERIFY(!tab.next_plomb_letter_override);
}

void TestAnnotatorTab::find_item_by_model_id()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    const auto record = make_sample(QStringLiteral("1"));
    // Both items carry the same record and so the same id. The lookup has to choose between them,
    // and the item with the higher z value must win. The scene owns items once they are added, so
    // nothing is deleted here.
    auto *low = new TestAnnotationItem(record);
    auto *high = new TestAnnotationItem(record);
    high->setZValue(3);
    f.context.scene->addItem(low);
    f.context.scene->addItem(high);
    // A plain rectangle has no record behind it, and the lookup must pass over it without failing.
    f.context.scene->addRect(0, 0, 5, 5);
    QCOMPARE(tab.find_item_by_model_id(record->id), high);
    QCOMPARE(tab.find_item_by_model_id(new_record_id()), nullptr);
    QCOMPARE(tab.find_item_by_model_id(QString()), nullptr);
}

void TestAnnotatorTab::requests_reach_the_event_handler()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    QVERIFY(tab.event_handler);
    // The test does not create the item. Adding the record to the project makes its item appear in
    // the scene, where it is found again by the record's id.
    const auto place = [&f](const std::shared_ptr<AnnotationRecord> &record) {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(f.context.scene, annotation_record_id(*record));
        return item;
    };
    place(make_sample(QStringLiteral("1")));
    place(make_text(QStringLiteral("t")));

    tab.select_all_items();
    // The steps below depend on the selection each one leaves behind: grouping leaves the group
    // selected for ungrouping, and ungrouping leaves both members selected for deletion. The
    // project goes from 2 records to 1, back to 2 and then to 0, with one undo entry per step, 3
    // in all.
    QCOMPARE(tab.selection.size(), qsizetype(2));
    tab.group_selection();
    QCOMPARE(f.pm.annotations().size(), size_t(1));
    tab.ungroup_selection();
    QCOMPARE(f.pm.annotations().size(), size_t(2));
    tab.delete_selected_items();
    QVERIFY(f.pm.annotations().empty());
    QCOMPARE(f.context.unified_history_manager->undo_count(), 3);
    // Requests with nothing to act on do nothing.
    tab.on_property_changed();
    tab.on_property_value_changed("color_hex", QStringLiteral("#FF0000"));
    tab.on_scale_slider_released(1.5);
    tab.change_selected_color(QStringLiteral("#00FF00"));
    tab.change_text_extra_color("border");
    tab.on_replace_logo_image();
    QCOMPARE(f.context.unified_history_manager->undo_count(), 3);
    QVERIFY(f.boxes.requests().isEmpty());
}

void TestAnnotatorTab::selection_changes_reach_the_event_handler()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    auto *a = new TestAnnotationItem(make_sample(QStringLiteral("1")));
    auto *b = new TestAnnotationItem(make_text(QStringLiteral("t")));
    f.context.scene->addItem(a);
    f.context.scene->addItem(b);
    QSignalSpy announced(&tab, &AnnotatorTab::selection_or_tool_changed);
    // Nothing calls the handler here. Selecting an item makes the scene signal the change, and the
    // tab's list must follow. Two separate selections are two changes, hence two announcements.
    a->setSelected(true);
    QCOMPARE(tab.selection, QList<QGraphicsItem *>({ a }));
    b->setSelected(true);
    QCOMPARE(tab.selection.size(), qsizetype(2));
    QCOMPARE(announced.count(), 2);
}

void TestAnnotatorTab::requests_without_records_do_nothing()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    // An item whose record is not in the project is neither deleted nor grouped.
    auto *item = new TestAnnotationItem(make_sample(QStringLiteral("1")));
    f.context.scene->addItem(item);
    item->setSelected(true);
    tab.delete_selected_items();
    tab.group_selection();
    // The item is still there, unwrapped, with no undo entry, and it stays selected: a request
    // that finds no project record leaves the selection as it was.
    QCOMPARE(f.context.scene->items().size(), qsizetype(1));
    QVERIFY(!f.context.unified_history_manager->can_undo());
    QCOMPARE(tab.selection, QList<QGraphicsItem *>({ item }));
}

void TestAnnotatorTab::font_list_reaches_the_text_and_probe_panels()
{
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    ProbePropertiesPanel probe;
    const auto fonts = [&probe] {
        QStringList families;
        for (int i = 0; i < probe.font_family_combo->count(); ++i)
            families << probe.font_family_combo->itemText(i);
        return families;
    };
    // The first member, the page on show, is null while the probe page is given, so the font list
    // must reach a page that is not displayed.
    tab.event_handler->set_panel_source([&probe] { return AnnotationPanels { nullptr, &probe }; });
    const QStringList before = fonts();
    // An empty font list must not empty the combo box; the families offered before stay.
    f.context.settings_manager->set(QStringLiteral("system_fonts"), Json::array());
    tab.update_font_list();
    QCOMPARE(fonts(), before);
    f.context.settings_manager->set(QStringLiteral("system_fonts"), Json { "Alpha Sans", "Beta Serif" });
    tab.update_font_list();
    QVERIFY(fonts().contains(QStringLiteral("Alpha Sans")));
    QVERIFY(fonts().contains(QStringLiteral("Beta Serif")));
    // The source holds a reference to the local probe panel, which is destroyed before the window
    // because it was declared later. Clearing the source first keeps the handler from reaching a
    // dead panel.
    tab.event_handler->set_panel_source({});
}

void TestAnnotatorTab::icons_drawn_or_left_alone()
{
    // A resource folder with the cursor and asbestos pictures, a search picture that is no
    // picture, and no hammer picture.
    QTemporaryDir root;
    const QString icons = root.filePath("resources/icons/common");
    QVERIFY(QDir().mkpath(icons));
    QImage dark(32, 32, QImage::Format_ARGB32);
    // One flat colour makes the centre pixel enough to tell a tinted icon from an untouched one.
    dark.fill(QColor(20, 20, 20));
    QVERIFY(dark.save(icons + "/cursor.png"));
    QVERIFY(dark.save(icons + "/logo-amiante.png"));
    QFile broken(icons + "/search.png");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    // The window is built before the resource root is moved, so its icons come from the usual
    // pictures and serve the last check. The second tab is built between the two root calls and
    // takes its icons from the temporary folder.
    MainWindowFixture f;
    set_resource_root(root.path());
    AnnotatorTab tab(&f.context);
    set_resource_root(QString());
    const auto colour_of = [&](const char *id) {
        return tab.tool_buttons.value(id)->icon().pixmap(32, 32).toImage().pixelColor(16, 16);
    };
    // The source pixel was (20, 20, 20), so finding the tint here shows that the picture was
    // recoloured and not merely loaded.
    QCOMPARE(colour_of("tool_edit"), TOOL_ICON_TINT);
    QCOMPARE(tab.tool_buttons.value("tool_edit")->iconSize(), QSize(32, 32));
    QCOMPARE(colour_of("tool_amiante"), QColor(20, 20, 20)); // the logo keeps its colours
    QVERIFY(!tab.tool_buttons.value("tool_sv")->icon().isNull()); // the file as it is
    QVERIFY(tab.tool_buttons.value("tool_sd")->icon().isNull()); // missing: left alone
    // The temporary folder holds no picture for this tool, so a non-null icon cannot come from a
    // file there.
    QVERIFY(!tab.tool_buttons.value("tool_plomb")->icon().isNull()); // drawn
    QCOMPARE(tab.tool_buttons.value("tool_plomb")->iconSize(), QSize(32, 32));

    // The carried pictures cover every tool.
    for (const ToolConfigEntry &row : TOOL_CONFIG)
        QVERIFY2(!f.window->annotator_tab_widget->tool_buttons.value(row.id)->icon().isNull(), row.id);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class, for the slots to be known to Qt.
QUORVIN_TEST_MAIN(TestAnnotatorTab)
#include "test_annotator_tab.moc"
