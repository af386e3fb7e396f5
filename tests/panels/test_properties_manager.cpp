/*
 * Checks the properties dock: which page a selection or an active tool brings up, what title, hint
 * and field values it then shows, and how edits made there reach the records. Some cases build a
 * PropertiesManager alone in a plain dock, while others take a whole main window from a fixture,
 * with tabs, scene, undo history and panels wired together. The manager is driven through
 * update_for_context, called directly or by way of the tabs' selection_or_tool_changed signal, and
 * is read back through its current panel, stack and animation group. Items that a case puts by
 * hand into a tab's selection are locals of that case, so it empties the selection before it
 * returns.
 */
#include "annotator/annotator_tab.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_group_item.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_logo_item.h"
#include "annotator/items/annotator_plomb_item.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_shape_item.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/custom_spin_box.h"
#include "foundation/app_settings_manager.h"
#include "foundation/unified_history_manager.h"
#include "panels/bulk_properties_panel.h"
#include "panels/door_properties_panel.h"
#include "panels/furniture_properties_panel.h"
#include "panels/highlight_properties_panel.h"
#include "panels/logo_properties_panel.h"
#include "panels/multi_select_panel.h"
#include "panels/plan_text_properties_panel.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/room_properties_panel.h"
#include "panels/shape_properties_panel.h"
#include "panels/stairs_properties_panel.h"
#include "panels/text_properties_panel.h"
#include "panels/wall_properties_panel.h"
#include "panels/zone_properties_panel.h"
#include "panels/zpso_properties_panel.h"
#include "plan/items/plan_dimension_line_item.h"
#include "plan/items/plan_door_item.h"
#include "plan/items/plan_wall_item.h"
#include "plan/items/plan_window_item.h"
#include "plan/plan_drawer_tab.h"
#include "project/annotation_models.h"
#include "project/plan_models.h"
#include "shell/dock_widgets.h"
#include "shell/ui_main_window.h"
#include "support/dock_look.h"
#include "support/log_capture.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"
#include "support/test_windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using Kind = PropertiesManager::PageKind;
// QTest keeps the cells of a data table in QVariant, so a column of this enum needs it known to
// the meta-type system.
Q_DECLARE_METATYPE(Kind)

namespace {

// A panel whose compact mode fails.
class FailingPanel : public QWidget, public PropertyPanel
{
public:
    // Offering compact mode is what leads the manager to call the throwing override below on a
    // width change; every other operation is declined.
    bool offers(Operation operation) const override { return operation == Operation::SetCompactMode; }
    void set_compact_mode(bool) override { throw std::runtime_error("boom"); }
};

// The items a case selects; they own themselves through the holder.
struct Selection
{
    // Owns the items. The pointers handed out by list() are borrowed and stay valid only while
    // this Selection lives.
    std::vector<std::unique_ptr<QGraphicsItem>> items;
    // Gives the raw pointers in the order the items were added, in the list type that
    // update_for_context takes.
    QList<QGraphicsItem *> list() const
    {
        QList<QGraphicsItem *> result;
        for (const auto &item : items)
            result << item.get();
        return result;
    }
};

// Sets the number and leaves the other fields at the model's defaults. No id is given here, so
// cases that look a record up by id assign one first.
std::shared_ptr<AnnotationModel> sample_record(const QString &number)
{
    auto record = std::make_shared<AnnotationModel>();
    record->number = number;
    return record;
}

using SelectionMaker = std::function<void(Selection &)>;

// This and the functions below have the signature of SelectionMaker, so a table row can name them
// directly or call several in one lambda.
void add_sample(Selection &s)
{
    s.items.push_back(std::make_unique<AnnotationItem>(sample_record(QStringLiteral("7")), nullptr));
}

void add_text(Selection &s)
{
    s.items.push_back(std::make_unique<TextItem>(std::make_shared<TextModel>()));
}

// A group is one selected item although its model has two members. That is how the table tells the
// Multi page (one group) from the Bulk page (two separate items).
void add_group(Selection &s)
{
    auto group = GroupModel::from_members({ sample_record(QStringLiteral("1")), std::make_shared<TextModel>() });
    s.items.push_back(std::make_unique<GroupItem>(group, nullptr));
}

void add_window(Selection &s)
{
    s.items.push_back(std::make_unique<WindowItem>(std::make_shared<WindowModel>()));
}

void add_dimension(Selection &s)
{
    s.items.push_back(std::make_unique<DimensionLineItem>(std::make_shared<DimensionLineModel>()));
}

// Expected when nothing is selected and the tool is absent or has no hint of its own, as with
// tool_wall or tool_dimension.
const QString DEFAULT_HINT
    = QStringLiteral("Sélectionnez un objet ou choisissez un outil pour afficher ses propriétés.");

// A manager on its own, in a plain dock.
struct BareManager
{
    QDockWidget dock { QStringLiteral("Propriétés") };
    // Not deleted here: QDockWidget::setWidget makes the dock the parent, so the manager goes when
    // the dock member is destroyed.
    PropertiesManager *manager;
    BareManager()
    {
        // The dock is the one part supplied, so this manager has no tabs to read from; cases about
        // tool styles or undo entries use MainWindowFixture instead.
        PropertiesManager::Parts parts;
        parts.properties_dock = &dock;
        manager = new PropertiesManager(parts);
        dock.setWidget(manager);
    }
};

// Every kind of page, in stack order.
const Kind ALL_KINDS[]
    = { Kind::Placeholder, Kind::Multi, Kind::Bulk, Kind::Probe, Kind::Text, Kind::Logo, Kind::Highlight, Kind::Zone,
          Kind::Shape, Kind::ZPSO, Kind::Wall, Kind::Door, Kind::Furniture, Kind::PlanText, Kind::Stairs, Kind::Room };

// The visible widgets of the page that reach past the given right edge, by name or text.
QStringList fields_cut_off(QWidget *page, int visible_width)
{
    // The result is a list of complaints, empty when the page fits. dock_look polls until it is
    // empty and then puts what remains into its failure message.
    QStringList names = widgets_past_edge(page, visible_width);
    names << button_texts_cut(page);
    // The widest value of a step field shows whole (padding and the native arrows).
    for (QSpinBox *spin : page->findChildren<QSpinBox *>()) {
        // The maximum stands for the longest text the field can show: a maximum of 200 with the
        // suffix " px" is measured as "200 px". The current value plays no part, so a short value
        // cannot hide a narrow field.
        const QString widest = QString::number(spin->maximum()) + spin->suffix();
        // Padding 4 on each side and the border; native arrows lie over the last 30 px.
        const int chrome = spin->buttonSymbols() == QAbstractSpinBox::NoButtons ? 10 : 40;
        // isVisibleTo skips fields the page itself hides, whatever the state of the window around
        // it. A 100 px field leaves 60 px for text with native arrows (100 - 40) and 90 px
        // without; text of exactly that width still counts as fitting.
        if (spin->isVisibleTo(page) && spin->fontMetrics().horizontalAdvance(widest) > spin->width() - chrome)
            names << QStringLiteral("value of ") + spin->parentWidget()->objectName();
    }
    return names;
}

} // namespace

// The alias lives in the unnamed namespace, but the macro specialises a Qt template and so has to
// stand at global scope, after that namespace is closed.
Q_DECLARE_METATYPE(SelectionMaker)

class TestPropertiesManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void starts_on_the_placeholder();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void choice_table_data();
    void choice_table();
    void same_page_twice_refreshes_in_place();
    void empty_selection_shows_the_tool_defaults_each_time();
    void switch_mid_animation_stops_the_running_one();
    void compact_mode_threshold_data();
    void compact_mode_threshold();
    void failing_panel_stops_no_other();
    void step_spin_boxes_get_native_arrows_in_the_dock_only();
    void canvas_focus_stays_on_a_switch();
    void focus_in_the_dock_follows_the_switch();
    void wiring_reaches_each_slot_once();
    void tabs_report_to_the_dock();
    void tab_hands_the_font_list_to_the_sample_panel();
    void typed_input_reaches_its_object_data();
    void typed_input_reaches_its_object();
    void typed_input_reaches_its_object_before_the_page_changes_data();
    void typed_input_reaches_its_object_before_the_page_changes();
    void dock_look_data();
    void dock_look();

private:
    // The folder is removed by the destructor of QTemporaryDir. As a member of the test object it
    // outlives all the slots, so the log can be written until the last one ends.
    QTemporaryDir log_dir_;
};

void TestPropertiesManager::initTestCase()
{
    // Qt Test runs this slot once before the others, so capture is already on when
    // failing_panel_stops_no_other reads the log.
    LogCapture::enable(log_dir_.path());
}

// Fixes the state before any call to update_for_context, then the mapping from kinds to pages that
// the later cases rely on when they ask page_of for the expected page.
void TestPropertiesManager::starts_on_the_placeholder()
{
    BareManager b;
    PropertiesManager &m = *b.manager;
    QCOMPARE(m.current_panel, m.default_panel);
    QCOMPARE(m.property_stack->currentWidget(), m.default_panel);
    QCOMPARE(m.property_stack->widget(0), m.default_panel);
    QCOMPARE(m.default_label->text(), QStringLiteral("Aucun objet\nsélectionné."));
    QCOMPARE(m.default_label->objectName(), QStringLiteral("panelSubtitle"));
    QCOMPARE(m.context_label->objectName(), QStringLiteral("panelContextLabel"));
    // isHidden asks about the label's own flag. isVisible would be false in any case, because the
    // dock of a BareManager is never shown.
    QVERIFY(m.context_label->isHidden());
    // Every kind has its page, in stack order: a page missing would silently show the placeholder.
    QCOMPARE(m.property_stack->count(), int(std::size(ALL_KINDS)));
    // The loop index serves both as the position in ALL_KINDS and as the expected stack index, so
    // a page inserted in the manager's stack needs its kind inserted at the same place in
    // ALL_KINDS.
    for (int index = 0; index < int(std::size(ALL_KINDS)); ++index) {
        QWidget *page = m.page_of(ALL_KINDS[index]);
        QVERIFY2(page, qPrintable(QStringLiteral("no page of kind %1").arg(index)));
        QCOMPARE(m.property_stack->indexOf(page), index);
    }
    // Placeholder is left out because its page, default_panel, was compared with stack index 0
    // above.
    const std::pair<Kind, QWidget *> attributes[]
        = { { Kind::Multi, m.multi_panel }, { Kind::Bulk, m.bulk_edit_panel }, { Kind::Probe, m.probe_panel },
              { Kind::Text, m.text_panel }, { Kind::Logo, m.logo_panel }, { Kind::Highlight, m.highlight_panel },
              { Kind::Zone, m.zone_panel }, { Kind::Shape, m.shape_panel }, { Kind::ZPSO, m.zpso_panel },
              { Kind::Wall, m.wall_panel }, { Kind::Door, m.door_panel }, { Kind::Furniture, m.furniture_panel },
              { Kind::PlanText, m.plantext_panel }, { Kind::Stairs, m.stairs_panel }, { Kind::Room, m.room_panel } };
    // Two pages registered under each other's kind would still pass the count and order checks;
    // comparing with the named members catches that.
    for (const auto &[kind, attribute] : attributes)
        QCOMPARE(m.page_of(kind), attribute);
}

// One row per way of reaching a page. A row names a selection and a tool, then the page, dock
// title and context line that the pair must give.
void TestPropertiesManager::choice_table_data()
{
    // The cell holds a function and not the items, so that they are built inside choice_table and
    // destroyed with it, and no row shares items with another.
    QTest::addColumn<SelectionMaker>("make");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("context"); // "{title}" stands for the title shown

    // Rows wrap this lambda in SelectionMaker because the streaming operator of QTestData stores
    // the type it is given, which must match the type of the column.
    const auto none = [](Selection &) {};
    // In the "text" row this becomes "Propriétés - Texte / Plomb — sélection active".
    const QString active = QStringLiteral("{title} — sélection active");
    QTest::newRow("edit tool")
        << SelectionMaker(none) << "tool_edit" << Kind::Placeholder << "Propriétés"
        << "Astuce\u00a0: utilisez l'outil Sélection pour déplacer ou modifier les objets existants.";
    QTest::newRow("dimension tool") << SelectionMaker(none) << "tool_dimension" << Kind::Placeholder << "Propriétés"
                                    << DEFAULT_HINT;
    QTest::newRow("crop tool") << SelectionMaker(none) << "tool_crop" << Kind::Placeholder << "Propriétés"
                               << DEFAULT_HINT;
    // This tool has a hint but stays on the placeholder; the Logo page comes up for a selected
    // logo, as the "logo" row below shows.
    QTest::newRow("logo tool") << SelectionMaker(none) << "tool_logo" << Kind::Placeholder << "Propriétés"
                               << "Outil Logo prêt\u00a0: importez et positionnez un logo sur le plan.";
    // A null QString becomes std::nullopt in choice_table, which is the state with no tool at all.
    QTest::newRow("no tool") << SelectionMaker(none) << QString() << Kind::Placeholder << "Propriétés" << DEFAULT_HINT;
    // The selection outranks the tool: tool_sv alone gives the Probe page, but with two items
    // selected the Bulk page wins, and the hint gives their number.
    QTest::newRow("two items") << SelectionMaker([](Selection &s) {
        add_sample(s);
        add_text(s);
    }) << "tool_sv" << Kind::Bulk
                               << "Propriétés - Édition en Masse"
                               << "2 objets sélectionnés";
    // One page for samples and probes, titled by what it shows.
    QTest::newRow("sample") << SelectionMaker(add_sample) << "tool_edit" << Kind::Probe << "Propriétés - Prélèvement"
                            << active;
    QTest::newRow("sample tool")
        << SelectionMaker(none) << "tool_prelevement" << Kind::Probe << "Propriétés - Prélèvement"
        << "Outil Prélèvement prêt\u00a0: glissez du point de prélèvement jusqu'à la pointe de sa flèche.";
    QTest::newRow("text") << SelectionMaker(add_text) << QString() << Kind::Text << "Propriétés - Texte / Plomb"
                          << active;
    // A selected item without a page of its own leaves the placeholder up, yet the context line
    // still reports an active selection instead of a hint.
    QTest::newRow("dimension line") << SelectionMaker(add_dimension) << QString() << Kind::Placeholder << "Propriétés"
                                    << active;
    // A window shares the Door page, and the selected item again outranks the active wall tool,
    // which alone would give the Wall page.
    QTest::newRow("window") << SelectionMaker(add_window) << "tool_wall" << Kind::Door << "Propriétés - Ouverture"
                            << active;
    QTest::newRow("group") << SelectionMaker(add_group) << QString() << Kind::Multi << "Propriétés - Sélection Multiple"
                           << active;
    // The reverse of the logo tool: a page of its own, but no hint, so the default one is
    // expected.
    QTest::newRow("zpso tool") << SelectionMaker(none) << "tool_zpso" << Kind::ZPSO << "Propriétés - ZPSO"
                               << DEFAULT_HINT;
    // Shares the Probe page with tool_prelevement but carries another title, so comparing pages
    // alone would not tell them apart. tool_sd has the same title as this row and differs from it
    // by its hint.
    QTest::newRow("sv tool") << SelectionMaker(none) << "tool_sv" << Kind::Probe << "Propriétés - Sondage"
                             << "Outil Sondage visuel prêt\u00a0: cliquez pour ajouter un nouveau sondage.";
    QTest::newRow("sd tool") << SelectionMaker(none) << "tool_sd" << Kind::Probe << "Propriétés - Sondage"
                             << "Outil Sondage destructif prêt\u00a0: cliquez pour ajouter un nouveau sondage.";
    QTest::newRow("logo") << SelectionMaker(
        [](Selection &s) { s.items.push_back(std::make_unique<LogoItem>(std::make_shared<LogoModel>())); })
                          << QString() << Kind::Logo << "Propriétés - Logo" << active;
    // The other pages, each reached through its tool.
    const struct
    {
        // Doubles as the row's name, which QTest::newRow takes as a plain C string.
        const char *tool;
        Kind kind;
        const char *title;
        const char *hint; // null: the default hint
    } tools[] = {
        { "tool_plomb", Kind::Text, "Propriétés - Texte / Plomb",
            "Outil Plomb prêt\u00a0: cliquez sur l'image pour placer une lettre Plomb (A, B, C...)." },
        { "tool_highlight", Kind::Highlight, "Propriétés - Surbrillance",
            "Outil Surbrillance prêt\u00a0: surlignez une zone pour attirer l'attention." },
        { "tool_zone", Kind::Zone, "Propriétés - Zone",
            "Outil Zone prêt\u00a0: définissez des zones nommées pour votre plan." },
        { "tool_shape", Kind::Shape, "Propriétés - Forme",
            "Outil Forme prêt\u00a0: cliquez-glissez pour dessiner un rectangle ou une ellipse." },
        { "tool_wall", Kind::Wall, "Propriétés - Mur", nullptr },
        { "tool_window", Kind::Door, "Propriétés - Ouverture", nullptr },
        { "tool_kitchen_sink", Kind::Furniture, "Propriétés - Mobilier", nullptr },
        { "tool_plan_text", Kind::PlanText, "Propriétés - Texte de Plan", nullptr },
        { "tool_stairs", Kind::Stairs, "Propriétés - Escalier", nullptr },
        { "tool_room", Kind::Room, "Propriétés - Pièce", nullptr },
    };
    // The titles and hints hold accented letters, so they are decoded as UTF-8. A null hint is
    // swapped for DEFAULT_HINT before QString sees it.
    for (const auto &row : tools)
        QTest::newRow(row.tool) << SelectionMaker(none) << row.tool << row.kind << QString::fromUtf8(row.title)
                                << (row.hint ? QString::fromUtf8(row.hint) : DEFAULT_HINT);
}

// Runs one row on a fresh manager, so that no page, title or animation carries over from the row
// before.
void TestPropertiesManager::choice_table()
{
    QFETCH(SelectionMaker, make);
    QFETCH(QString, tool);
    QFETCH(Kind, kind);
    QFETCH(QString, title);
    QFETCH(QString, context);

    BareManager b;
    PropertiesManager &m = *b.manager;
    Selection selection;
    make(selection);
    // "No tool" has to arrive as an empty optional and not as a tool whose name is empty, hence
    // the conversion.
    m.update_for_context(selection.list(), tool.isEmpty() ? std::nullopt : std::optional<QString>(tool));

    // The expected page is asked from the manager by kind. The null check comes first so that a
    // missing page is reported as such and not as a mismatch in the stack.
    QWidget *page = m.page_of(kind);
    QVERIFY2(page, "the kind has no page");
    QCOMPARE(m.property_stack->currentWidget(), page);
    QCOMPARE(m.current_panel, page);
    QCOMPARE(b.dock.windowTitle(), title);
    // replace() works on a copy of the context cell. Rows without the {title} mark pass through
    // unchanged.
    QCOMPARE(m.context_label->text(), QString(context).replace(QStringLiteral("{title}"), title));
    QVERIFY(!m.context_label->isHidden());
}

// A second call for the same item must refill the fields but leave out what belongs to a switch:
// no new animation and no new dock title.
void TestPropertiesManager::same_page_twice_refreshes_in_place()
{
    BareManager b;
    PropertiesManager &m = *b.manager;
    // The item and this case share the record, so a change made here is what the manager reads
    // through the item on the next call.
    auto record = sample_record(QStringLiteral("3"));
    AnnotationItem item(record, nullptr);
    m.update_for_context({ &item }, std::nullopt);
    QCOMPARE(m.current_panel, m.probe_panel);
    // A QPointer turns null if the manager deletes the group, so the comparison further down never
    // works with a dangling pointer.
    QPointer<QParallelAnimationGroup> first = m.anim_group;
    QVERIFY(first);
    QCOMPARE(m.probe_panel->number_edit->text(), QStringLiteral("3"));

    // A marker the manager would not write itself. If it is still there after the second call, the
    // title was not set again.
    b.dock.setWindowTitle(QStringLiteral("marqueur"));
    // Changed behind the panel's back, without any signal, so the field can show 4 only if the
    // second call reads the record again.
    record->number = QStringLiteral("4");
    m.update_for_context({ &item }, std::nullopt);
    QCOMPARE(m.probe_panel->number_edit->text(), QStringLiteral("4")); // the record pushed again
    QCOMPARE(m.anim_group.data(), first.data()); // no new animation
    QCOMPARE(b.dock.windowTitle(), QStringLiteral("marqueur"));
}

// With nothing selected, the page shows the style the tab remembers for the tool. It has to be
// read on each call, even when neither tool nor page has changed since the last one.
void TestPropertiesManager::empty_selection_shows_the_tool_defaults_each_time()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    // 31 and then 44 are written straight into the remembered style. As the two differ, a field
    // left from the first call fails the second comparison.
    tab.last_used_probe_style["box_size"] = 31;
    m.update_for_context({}, QStringLiteral("tool_prelevement"));
    QCOMPARE(m.current_panel, m.probe_panel);
    QCOMPARE(m.probe_panel->box_size_spin->value(), 31);
    tab.last_used_probe_style["box_size"] = 44;
    m.update_for_context({}, QStringLiteral("tool_prelevement"));
    QCOMPARE(m.probe_panel->box_size_spin->value(), 44);
}

// Two switches follow each other without a return to the event loop, so the first slide is still
// running when the second begins.
void TestPropertiesManager::switch_mid_animation_stops_the_running_one()
{
    BareManager b;
    PropertiesManager &m = *b.manager;
    m.update_for_context({}, QStringLiteral("tool_sv"));
    QPointer<QParallelAnimationGroup> first = m.anim_group;
    QVERIFY(first);
    QCOMPARE(first->state(), QAbstractAnimation::Running);
    // The duration of a parallel group is that of its longest member, so the whole switch lasts
    // SLIDE_MS.
    QCOMPARE(first->duration(), PropertiesManager::SLIDE_MS);
    m.update_for_context({}, QStringLiteral("tool_zpso"));
    // The second tool belongs to another page, so this is a real switch and has to bring a group
    // of its own.
    QVERIFY(m.anim_group && m.anim_group != first);
    // Either outcome will do for the old group: already deleted, in which case the QPointer is
    // null, or still there but stopped. Two running groups would both move pages in the same
    // stack.
    QVERIFY(!first || first->state() == QAbstractAnimation::Stopped);
    QCOMPARE(m.anim_group->state(), QAbstractAnimation::Running);
    QCOMPARE(m.current_panel, m.zpso_panel);
    QCOMPARE(b.dock.windowTitle(), QStringLiteral("Propriétés - ZPSO"));
    // Left alone, the new page ends in place and fully shown.
    QTRY_COMPARE(m.anim_group->state(), QAbstractAnimation::Stopped);
    // The slide moves the page's position, so an animation that stopped early would leave the page
    // away from the origin of the stack.
    QCOMPARE(m.zpso_panel->pos(), QPoint(0, 0));
}

void TestPropertiesManager::compact_mode_threshold_data()
{
    // 229 and 230 sit on both sides of the limit: compact mode holds for widths below 230 and ends
    // at 230 itself. 190 and 360 lie well inside each range.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::newRow("190") << 190 << true;
    QTest::newRow("229") << 229 << true;
    QTest::newRow("230") << 230 << false;
    QTest::newRow("360") << 360 << false;
}

void TestPropertiesManager::compact_mode_threshold()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    // Through the dock's own signal, from the other state.
    emit w.properties_dock->widthChanged(compact ? 300 : 200);
    // Shows that the starting state is the opposite one. The row for 229 first sends 300 and
    // leaves compact mode, the row for 230 first sends 200 and enters it. Without this step a
    // panel that ignored the signal could pass on its initial mode.
    QCOMPARE(m.probe_panel->_compact_mode, !compact);
    emit w.properties_dock->widthChanged(width);
    QCOMPARE(m.probe_panel->_compact_mode, compact);
    // A second panel is read as well, since one width change has to reach the pages that are not
    // showing too.
    QCOMPARE(m.zpso_panel->_compact_mode, compact);
}

// A panel that throws during the pass over the pages must cost no other panel its new mode, and
// the error must end up in the log.
void TestPropertiesManager::failing_panel_stops_no_other()
{
    BareManager b;
    PropertiesManager &m = *b.manager;
    // The text panel comes before the ZPSO panel in the compact order.
    m.add_page(Kind::Text, new FailingPanel);
    // Created before the width change, because the error is written during that call.
    LogCapture log;
    m.on_dock_width_changed(200);
    QVERIFY(m.probe_panel->_compact_mode);
    // This is the check that matters most: the ZPSO panel is handled after the failing one, so it
    // turns compact only if the pass goes on after the exception.
    QVERIFY(m.zpso_panel->_compact_mode);
    QVERIFY2(log.text().contains(QStringLiteral("Erreur lors de l'adaptation du panneau")), qPrintable(log.text()));
}

// The step box has minus and plus buttons around an inner QSpinBox. Inside the dock the manager
// adapts that inner field to the width; anywhere else it keeps its own look.
void TestPropertiesManager::step_spin_boxes_get_native_arrows_in_the_dock_only()
{
    BareManager b;
    QSpinBox *inner = b.manager->probe_panel->box_size_spin->spin_box;
    // 230 is the narrowest width that is not compact, so the full-size field with its arrows is
    // expected.
    b.manager->on_dock_width_changed(230);
    QCOMPARE(inner->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QCOMPARE(inner->minimumWidth(), PropertiesManager::STEP_FIELD_WIDTH);
    QVERIFY(inner->isAccelerated());
    // The step box is never narrower than its field and buttons.
    CustomSpinBox *step = b.manager->probe_panel->box_size_spin;
    // Twice the minus button stands for the pair of buttons. A smaller hint would let the layout
    // squeeze the field under its minimum or push a button out of view.
    QVERIFY(step->minimumSizeHint().width() >= inner->minimumWidth() + 2 * step->minus_button->width());
    // No explicit minimum is set on the outer box, so its lower limit comes from the size hint
    // checked above and follows the field when compact mode narrows it.
    QCOMPARE(step->minimumWidth(), 0);
    // One pixel less crosses into compact mode: the arrows go and the field takes its smaller
    // minimum.
    b.manager->on_dock_width_changed(229);
    QCOMPARE(inner->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QCOMPARE(inner->minimumWidth(), PropertiesManager::COMPACT_STEP_FIELD_WIDTH);
    // Going wide again has to bring the arrows back, so compact mode may not be a one-way change.
    b.manager->on_dock_width_changed(300);
    QCOMPARE(inner->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    QVERIFY(b.manager->probe_panel->title_label->wordWrap());

    // A step box in a dialog of its own, with no manager near it, must be left alone. The dialog
    // owns both the box and the layout.
    QDialog dialog;
    auto *spin = new CustomSpinBox(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(spin);
    QCOMPARE(spin->spin_box->buttonSymbols(), QAbstractSpinBox::NoButtons);
    QVERIFY(spin->spin_box->minimumWidth() < PropertiesManager::TUNED_SPIN_WIDTH);
}

// Choosing an item on the canvas changes the page, but the keyboard focus must stay on the canvas,
// or the next key meant for the item would land in a field.
void TestPropertiesManager::canvas_focus_stays_on_a_switch()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    // Tab 1 is the annotation tab and tab 0 the plan tab.
    w.tab_bar->setCurrentIndex(1);
    // A widget becomes the application's focus widget only in an active window, so the window is
    // really shown and activated first.
    show_and_activate(w);
    w.canvas_view->setFocus(Qt::MouseFocusReason);
    // Retried because the window system may deliver activation late. The cast gives both sides of
    // QCOMPARE the same type.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.canvas_view));
    AnnotationItem item(sample_record(QStringLiteral("5")), nullptr);
    w.properties_manager->update_for_context({ &item }, QStringLiteral("tool_edit"));
    QCOMPARE(w.properties_manager->current_panel, w.properties_manager->probe_panel);
    // Compared at once, without retrying, so that a switch that moves the focus straight away is
    // caught.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.canvas_view));
}

// The counterpart of the canvas case: when the focus is already in the dock, a switch hides the
// focused field, so the focus has to move on to the new page.
void TestPropertiesManager::focus_in_the_dock_follows_the_switch()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    w.tab_bar->setCurrentIndex(1);
    show_and_activate(w);
    m.update_for_context({}, QStringLiteral("tool_zpso"));
    m.zpso_panel->bg_check->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m.zpso_panel->bg_check));

    // The same page again keeps the field that has the focus.
    m.update_for_context({}, QStringLiteral("tool_zpso"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m.zpso_panel->bg_check));

    AnnotationItem item(sample_record(QStringLiteral("5")), nullptr);
    m.update_for_context({ &item }, std::nullopt);
    // The focus lands on the number field of the sample page and is not lost together with the
    // hidden checkbox.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m.probe_panel->number_edit));
}

// Counts what one panel signal sets off in the tab. A connection made twice would show as doubled
// announcements or colour dialogs, a missing one as none at all.
void TestPropertiesManager::wiring_reaches_each_slot_once()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    QGraphicsScene &scene = *f.context.scene;
    w.tab_bar->setCurrentIndex(1);
    // Number of undo steps, used as a difference before and after an action, since earlier rows
    // leave their own entries behind.
    const auto entries = [&f] { return f.context.unified_history_manager->undo_count(); };
    // Each case places its record, selects it and shows its page, then fires one signal.
    const auto place = [&](const std::shared_ptr<AnnotationRecord> &record) {
        // The id has to be set before the record is added, because the item created for it in the
        // scene is then looked up by that id.
        record->set_field("id", new_record_id().toStdString());
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        // Cleared first so that the new item is the sole selection; otherwise the edits and
        // deletes would act on items of earlier rows too.
        scene.clearSelection();
        item->setSelected(true);
        // Passes the tab's own selection, so it also relies on the scene's selection change having
        // reached the tab by now.
        m.update_for_context(tab.selection, std::nullopt);
        return item;
    };

    struct Row
    {
        const char *name;
        // A factory and not a record: the direct run and the signal run each get a fresh one, so
        // both start from the same default values.
        std::function<std::shared_ptr<AnnotationRecord>()> record;
        std::function<void()> fire;
        // The slot called directly on a record of the same kind, for the announcements
        // (selection_or_tool_changed) one reach brings; none when the signal reaches nothing.
        std::function<void()> direct;
        int colour_dialogs; // one per reach
    };
    // The returned lambda keeps key as a bare pointer, so callers must pass a string literal. The
    // value is copied, and the tab is held by reference.
    const auto value_slot = [&tab](const char *key, const QVariant &value) {
        return [&tab, key, value] { tab.on_property_value_changed(QString::fromLatin1(key), value); };
    };
    const auto colour_slot = [&tab] { tab.change_selected_color(); };
    const auto border_slot = [&tab] { tab.change_text_extra_color(QStringLiteral("border")); };
    // A row with {} in place of the direct call claims the opposite of the others: its signal must
    // cause no announcement, no dialog and no undo entry.
    const std::vector<Row> rows {
        { "probe value", [] { return sample_record(QStringLiteral("5")); },
            [&] { emit m.probe_panel->property_value_changed(QStringLiteral("box_size"), 12); },
            value_slot("box_size", 12), 0 },
        { "zpso value", [] { return std::make_shared<ZPSOModel>(); },
            [&] { emit m.zpso_panel->property_value_changed(QStringLiteral("text"), QStringLiteral("Z")); },
            value_slot("text", QStringLiteral("Z")), 0 },
        { "text value", [] { return std::make_shared<TextModel>(); },
            [&] { emit m.text_panel->property_value_changed(QStringLiteral("font_size"), 40); },
            value_slot("font_size", 40), 0 },
        { "shape value", [] { return std::make_shared<ShapeModel>(); },
            [&] { emit m.shape_panel->property_value_changed(QStringLiteral("size"), 70); }, value_slot("size", 70),
            0 },
        { "text colour", [] { return std::make_shared<TextModel>(); }, [&] { emit m.text_panel->color_requested(); },
            colour_slot, 1 },
        { "text swatch", [] { return std::make_shared<TextModel>(); },
            [&] { emit m.text_panel->extra_color_requested(QStringLiteral("border")); }, border_slot, 1 },
        { "shape colour", [] { return std::make_shared<ShapeModel>(); }, [&] { m.shape_panel->color_button->click(); },
            colour_slot, 1 },
        // Only the bulk panel's property_changed is wired: the value signal carries the edit.
        { "probe property_changed", [] { return sample_record(QStringLiteral("5")); },
            [&] { emit m.probe_panel->property_changed(); }, {}, 0 },
        { "text property_changed", [] { return std::make_shared<TextModel>(); },
            [&] { emit m.text_panel->property_changed(); }, {}, 0 },
        { "shape property_changed", [] { return std::make_shared<ShapeModel>(); },
            [&] { emit m.shape_panel->property_changed(); }, {}, 0 },
    };
    for (const Row &row : rows) {
        // Stays 0 for rows without a direct call. For the others it is measured below, so the test
        // does not depend on how many announcements a slot makes.
        int expected = 0;
        if (row.direct) {
            place(row.record());
            // The dialog opens inside the slot, so its answer has to be ready beforehand. The
            // signal run below supplies one again.
            if (row.colour_dialogs)
                f.boxes.answer_color(QColor(QStringLiteral("#123456")));
            // The spy starts after place(), so announcements caused by adding and selecting the
            // record are left out of the count.
            QSignalSpy direct(&tab, &AnnotatorTab::selection_or_tool_changed);
            row.direct();
            expected = int(direct.size());
            // A baseline of zero would let a signal that is not connected pass the comparison
            // below.
            QVERIFY2(expected > 0, row.name);
        }
        // Another fresh record, so the signal run repeats the direct run under the same
        // conditions.
        place(row.record());
        // Read after placing, so that whatever place() adds to the history stays out of the
        // difference.
        const int before = entries();
        const qsizetype dialogs = f.boxes.color_requests().size();
        if (row.colour_dialogs)
            f.boxes.answer_color(QColor(QStringLiteral("#123456")));
        QSignalSpy announced(&tab, &AnnotatorTab::selection_or_tool_changed);
        row.fire();
        // With one connection the signal brings as many announcements as the direct call; with two
        // it would bring twice that.
        QVERIFY2(announced.size() == expected,
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(row.name)).arg(announced.size())));
        QVERIFY2(f.boxes.color_requests().size() - dialogs == row.colour_dialogs, row.name);
        // One edit is one undo step, whatever number of announcements goes with it.
        QVERIFY2(entries() - before == (row.direct ? 1 : 0), row.name);
    }

    // Delete from each panel that offers it removes the selection.
    const std::vector<std::pair<const char *, std::function<void()>>> deletes {
        { "probe delete", [&] { emit m.probe_panel->delete_requested(); } },
        { "zpso delete", [&] { emit m.zpso_panel->delete_requested(); } },
    };
    // A sample is selected in both rounds, even for the ZPSO panel's signal, because deleting
    // works on the current selection and not on the kind of panel that asked.
    for (const auto &[name, fire] : deletes) {
        place(sample_record(QStringLiteral("9")));
        const int before = entries();
        fire();
        QVERIFY2(entries() - before == 1, name);
        // Besides the single undo entry, no deleted item may remain in the scene's selection.
        QVERIFY2(scene.selectedItems().isEmpty(), name);
    }

    // A real edit of the number field, committed by Enter.
    auto record = sample_record(QStringLiteral("5"));
    place(record);
    m.probe_panel->number_edit->setText(QStringLiteral("9"));
    // Taken after setText, so the one entry expected below has to come from pressing Enter.
    const int before_number = entries();
    QTest::keyClick(m.probe_panel->number_edit, Qt::Key_Return);
    QCOMPARE(entries(), before_number + 1);
    QCOMPARE(record->number, QStringLiteral("9"));
    scene.clearSelection();
}

// The tabs do not pass the selection along with their signal. The dock reads it from the tab on
// show, so this case fills each tab's selection by hand and then announces it.
void TestPropertiesManager::tabs_report_to_the_dock()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    w.tab_bar->setCurrentIndex(1);
    AnnotationItem item(sample_record(QStringLiteral("8")), nullptr);
    // The item is in no scene, so the page can change only through the announcement on the next
    // line.
    tab.selection = { &item };
    emit tab.selection_or_tool_changed();
    QCOMPARE(m.current_panel, m.probe_panel);
    QCOMPARE(m.probe_panel->number_edit->text(), QStringLiteral("8"));
    QCOMPARE(w.properties_dock->windowTitle(), QStringLiteral("Propriétés - Prélèvement"));
    // The item is a local, so the tab must not keep its address once this case ends; the plan
    // tab's list is cleared at the end for the same reason.
    tab.selection.clear();

    // The plan tab's report is read from the plan tab when it is shown.
    w.tab_bar->setCurrentIndex(0);
    WindowItem window(std::make_shared<WindowModel>());
    w.plan_drawer_tab_widget->selection = { &window };
    emit w.plan_drawer_tab_widget->selection_or_tool_changed();
    // A null door_panel would equal a null current_panel, so the pointer is checked before the
    // comparison.
    QVERIFY(m.door_panel);
    QCOMPARE(m.current_panel, m.door_panel);
    QVERIFY(m.context_label->text().endsWith(QStringLiteral("— sélection active")));
    w.plan_drawer_tab_widget->selection.clear();
}

// Puts a list of known fonts in the settings, so that the expected entries do not depend on the
// fonts installed on the machine.
void TestPropertiesManager::tab_hands_the_font_list_to_the_sample_panel()
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    f.context.settings_manager->set(QStringLiteral("system_fonts"), Json::array({ "Arial", "Lexend", "Verdana" }));
    w.annotator_tab_widget->update_font_list();
    QComboBox *combo = w.properties_manager->probe_panel->font_family_combo;
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    // Compares the whole list in order, so entries left in the combo from before the update would
    // fail as well.
    QCOMPARE(shown, QStringList({ QStringLiteral("Arial"), QStringLiteral("Lexend"), QStringLiteral("Verdana") }));
}

// Three fields times four actions give twelve rows, with names such as "font size, Ctrl+D".
void TestPropertiesManager::typed_input_reaches_its_object_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("then_entries"); // the entries the action itself adds
    const std::pair<const char *, int> actions[] = {
        { "Ctrl+Shift+A", 0 }, // deselect all
        { "Ctrl+D", 1 }, // duplicate
        { "rotation", 1 }, // through the Image menu: the scene is rebuilt from the records
        { "selection elsewhere", 0 }, // neither a key nor a click reaches the field
    };
    for (const char *field : { "content", "font size", "number" }) {
        // newRow copies the name, so the temporary text behind qPrintable may end with the
        // statement.
        for (const auto &[then, entries] : actions)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(field), QLatin1String(then))))
                << QString::fromLatin1(field) << QString::fromLatin1(then) << entries;
    }
}

// Typed in a field of the dock and not confirmed, then the selection changes by keyboard, by
// another part of the window or by a rebuild: the input lands on the object it was typed for,
// as one history entry, as a click on the canvas already makes it.
void TestPropertiesManager::typed_input_reaches_its_object()
{
    QFETCH(QString, field);
    QFETCH(QString, then);
    QFETCH(int, then_entries);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    // Typing and shortcuts need an active window with the annotation tab in front, so the case
    // stops here if that fails.
    QVERIFY(f.show_active(1));

    auto text = std::make_shared<TextModel>();
    // The ids are set here because both records are looked up by id later, after actions that may
    // rebuild the scene.
    text->id = new_record_id();
    text->text = QStringLiteral("Cuisine");
    text->font_size = 40;
    auto sample = sample_record(QStringLiteral("P1"));
    sample->id = new_record_id();
    // Deliberately not square, so that a turn by 90° can be read from the image size alone.
    QImage photo(160, 120, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    f.context.view_manager->load_new_pil_image_into_project(photo, { text, sample });
    const QString id = field == QLatin1String("number") ? sample->id : text->id;
    // Searches the project anew on each call and keeps no record from before the action, since a
    // rebuild may put other objects in place. It returns null for an unknown id, so callers rely
    // on the record still being there.
    const auto record = [&f, &id]() -> std::shared_ptr<AnnotationRecord> {
        for (const auto &held : f.pm.annotations()) {
            if (annotation_record_id(*held) == id)
                return held;
        }
        return nullptr;
    };
    QGraphicsItem *item = w.annotator_tab_widget->find_item_by_model_id(id);
    QVERIFY(item);
    // Selecting in the scene is enough here: the page must follow through the tab's own wiring,
    // without a direct call to the manager.
    item->setSelected(true);

    QWidget *input = nullptr;
    // Holds one field name with the value expected after the action, so the checks below are the
    // same for all three fields.
    Json typed;
    if (field == QLatin1String("content")) {
        QCOMPARE(m.current_panel, m.text_panel);
        input = m.text_panel->content_edit;
        input->setFocus(Qt::MouseFocusReason);
        // Ctrl+End puts the caret after the existing text, so " nord" turns "Cuisine" into
        // "Cuisine nord" wherever the click focus had left it.
        QTest::keyClick(input, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(input, QStringLiteral(" nord"));
        typed = { { "text", "Cuisine nord" } };
    } else if (field == QLatin1String("font size")) {
        QSpinBox *size = m.text_panel->font_size_spin->spin_box;
        input = size;
        size->setFocus(Qt::MouseFocusReason);
        // Selecting everything makes the digits replace the old 40; otherwise 66 would be inserted
        // next to it.
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("66"));
        typed = { { "font_size", 66 } };
    } else {
        QCOMPARE(m.current_panel, m.probe_panel);
        QLineEdit *number = m.probe_panel->number_edit;
        input = number;
        number->setFocus(Qt::MouseFocusReason);
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("P7"));
        typed = { { "number", "P7" } };
    }
    // Makes sure that the field still has the focus, since the point is an action that comes while
    // the input is unconfirmed.
    QCOMPARE(QApplication::focusWidget(), input);
    const std::string key = typed.begin().key();
    QVERIFY(record()->get_field(key) != typed.begin().value()); // nothing applied yet
    const int entries = f.context.unified_history_manager->undo_count();

    // The key goes to the field, as it would for a user whose caret is still there, so the
    // shortcut has to work from inside the field.
    if (then == QLatin1String("Ctrl+Shift+A")) {
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.context.scene->selectedItems().isEmpty());
    } else if (then == QLatin1String("Ctrl+D")) {
        QTest::keyClick(input, Qt::Key_D, Qt::ControlModifier);
        // The two records loaded above and the copy.
        QCOMPARE(f.pm.annotations().size(), size_t(3));
    } else if (then == QLatin1String("rotation")) {
        // The menu is really opened before its action is triggered, so the field sees the focus
        // change that a popup brings, as in use.
        w.image_menu->popup(w.mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(w.image_menu->isVisible());
        QAction *rotate = nullptr;
        for (QAction *action : w.image_menu->actions()) {
            // Found by its visible text, so a new wording in the menu has to be followed here; the
            // check after the loop reports it.
            if (action->text() == QStringLiteral("Pivoter à 90° à droite"))
                rotate = action;
        }
        QVERIFY(rotate);
        rotate->trigger();
        w.image_menu->hide();
        // 160 by 120 became 120 by 160, which proves that the rotation took place.
        QCOMPARE(f.pm.get_original_pil_image().size(), QSize(120, 160));
    } else {
        f.context.scene->clearSelection();
    }

    // One entry for the typed input plus those of the action: with Ctrl+D the count rises by 2,
    // with Ctrl+Shift+A by 1.
    QCOMPARE(f.context.unified_history_manager->undo_count(), entries + 1 + then_entries);
    // Looked up again by id, as the record may have been replaced while the scene was rebuilt.
    QCOMPARE(record()->get_field(key), typed.begin().value());
    // As after a click on the canvas, the input is in before the key acts: the copy holds it too.
    if (then == QLatin1String("Ctrl+D") && field != QLatin1String("number"))
        QCOMPARE(f.pm.annotations().back()->get_field(key), typed.begin().value());
    // Leaving the field afterwards adds nothing.
    w.canvas_view->setFocus(Qt::MouseFocusReason);
    // The focus loss is a second chance to commit the same input, which would show here as one
    // entry too many.
    QCOMPARE(f.context.unified_history_manager->undo_count(), entries + 1 + then_entries);
    f.context.scene->clearSelection();
}

void TestPropertiesManager::typed_input_reaches_its_object_before_the_page_changes_data()
{
    // "tool" starts with no selection and a tool whose style is edited; "tab" and "refresh" start
    // with a selected sample.
    QTest::addColumn<QString>("mode");
    QTest::newRow("tool style, another tool chosen") << "tool";
    QTest::newRow("selected sample, the plan tab chosen") << "tab";
    QTest::newRow("selected sample, another tool chosen") << "refresh";
}

// The page changes, or is filled again, without a change of the selection: another tool, or the
// other tab. What was typed goes first to what the page showed: the tool's style, or the object
// the annotation tab keeps selected.
void TestPropertiesManager::typed_input_reaches_its_object_before_the_page_changes()
{
    QFETCH(QString, mode);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    QVERIFY(f.show_active(1));
    QGraphicsItem *sample = f.place_sample(QStringLiteral("P1"));
    const bool tool_mode = mode == QLatin1String("tool");
    if (tool_mode)
        QTest::mouseClick(tab.tool_buttons.value(QStringLiteral("tool_sv")), Qt::LeftButton);
    else
        sample->setSelected(true);
    // The tool and the selected sample lead to the same page, so the same box size field serves
    // all three modes.
    QCOMPARE(m.current_panel, m.probe_panel);
    QSpinBox *size = m.probe_panel->box_size_spin->spin_box;
    size->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(size));
    size->selectAll();
    // Typed but not confirmed: there is no Enter, and the focus stays in the field until the click
    // that follows.
    QTest::keyClicks(size, QStringLiteral("66"));

    if (tool_mode)
        QTest::mouseClick(tab.tool_buttons.value(QStringLiteral("tool_text")), Qt::LeftButton);
    else if (mode == QLatin1String("tab"))
        QTest::mouseClick(w.tab_bar, Qt::LeftButton, {}, w.tab_bar->tabRect(0).center());
    else
        QTest::mouseClick(tab.tool_buttons.value(QStringLiteral("tool_text")), Qt::LeftButton);
    // Without a selection the value belongs to the remembered style for coming probes. It is no
    // edit of the project, so the undo history must stay empty.
    if (tool_mode) {
        QCOMPARE(m.current_panel, m.text_panel);
        QCOMPARE(tab.last_used_probe_style["box_size"], Json(66));
        QCOMPARE(f.context.unified_history_manager->undo_count(), 0);
        return;
    }
    QCOMPARE(record_of_item(sample)->get_field("box_size"), Json(66));
    // An absolute count: the single entry is the typed value, so placing the sample must leave
    // none of its own.
    QCOMPARE(f.context.unified_history_manager->undo_count(), 1);
    if (mode == QLatin1String("tab"))
        QCOMPARE(w.tab_bar->currentIndex(), 0);
    else
        QCOMPARE(m.current_panel, m.probe_panel); // refilled in place, with the value typed
    // The field must show the committed value too, and not one refilled from the record as it was
    // before the commit.
    QCOMPARE(m.probe_panel->box_size_spin->value(), 66);
}

void TestPropertiesManager::dock_look_data()
{
    // The theme and width columns fetched by dock_look are defined in this shared helper.
    add_dock_look_rows();
}

// The dock of the real window as each kind of selection and tool shows it; with
// QUORVIN_SCREENSHOT_DIR set the grabs are written as PNGs.
void TestPropertiesManager::dock_look()
{
    QFETCH(QString, theme);
    QFETCH(int, width);
    MainWindowFixture f;
    MainWindow &w = *f.window;
    PropertiesManager &m = *w.properties_manager;
    AnnotatorTab &tab = *w.annotator_tab_widget;
    // Stored before apply_theme, which takes no argument and so has to find the choice in the
    // settings.
    f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    w.apply_theme();
    w.resize(1100, 760);
    w.show();
    // Dock widths, clipped fields and grabs mean something only after the window has been laid out
    // and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto sample = sample_record(QStringLiteral("P12"));
    sample->probe_type = QStringLiteral("prelevement");
    auto sv = sample_record(QStringLiteral("SV-2"));
    sv->probe_type = QStringLiteral("sv");
    sv->end_positions = { QPointF(40, 40), QPointF(-40, 40) };
    // The items below are locals that belong to no scene. They reach the dock through the tabs'
    // selection lists, which are emptied at the end.
    AnnotationItem sample_item(sample, nullptr);
    AnnotationItem sv_item(sv, nullptr);
    auto text_record = std::make_shared<TextModel>();
    text_record->text = QStringLiteral("Cuisine");
    TextItem text_item(text_record);
    auto wall_record = [](double x) {
        auto wall = std::make_shared<WallModel>();
        wall->p1 = QPointF(x, 0);
        wall->p2 = QPointF(x, 300);
        return wall;
    };
    auto bordered = std::make_shared<TextModel>();
    bordered->text = QStringLiteral("Cuisine - mur nord");
    bordered->has_background = true;
    bordered->background_color = QStringLiteral("#FFF3B0");
    bordered->has_border = true;
    bordered->border_color = QStringLiteral("#C0392B");
    TextItem bordered_item(bordered);
    auto letter = std::make_shared<PlombModel>();
    letter->text = QStringLiteral("C");
    letter->has_border = true;
    PlombItem letter_item(letter);
    // Some type names have accents and are read as UTF-8; the colour strings are plain ASCII.
    const auto shape = [](const char *type, const char *colour) {
        auto record = std::make_shared<ShapeModel>();
        record->shape_type = QString::fromUtf8(type);
        record->color_hex = QString::fromLatin1(colour);
        record->angle = 30.5;
        return record;
    };
    auto zpso_record = std::make_shared<ZPSOModel>();
    zpso_record->text = QStringLiteral("ZPSO 2 – Plinthes");
    zpso_record->end_positions = { QPointF(40, 40) };
    ZPSOItem zpso_item(zpso_record, nullptr);
    ShapeItem star(shape("étoile", "#E67E22"));
    ShapeItem arrow(shape("flèche", "#2980B9"));
    ShapeItem water(shape("goutte", "#F1F1F1"));
    WallItem wall_a(wall_record(0));
    WallItem wall_b(wall_record(400));
    DoorItem door(std::make_shared<DoorModel>());

    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    // Brings the dock into one state, waits for the layout to settle, saves a picture if asked,
    // then checks that nothing is cut off. A failed check returns from this lambda only, so the
    // states after it are still run.
    const auto grab = [&](const QString &name, int tab_index, const QList<QGraphicsItem *> &selection,
                          const QString &tool) {
        if (w.tab_bar->currentIndex() != tab_index)
            w.tab_bar->setCurrentIndex(tab_index);
        // Asked again for every state, because the page shown before may have changed the width.
        // It is a request that minimum sizes can override, which is why the width is verified
        // further down.
        w.resizeDocks({ w.properties_dock }, { width }, Qt::Horizontal);
        if (tab_index == 1) {
            tab.selection = selection;
            // An empty tool name means the edit tool. A name without a button gives a null
            // pointer, and the click is skipped.
            if (QToolButton *button = tab.tool_buttons.value(tool.isEmpty() ? QStringLiteral("tool_edit") : tool))
                button->click();
            // Sent explicitly, so the dock is refreshed from the new selection even if the click
            // announced nothing, for instance because the tool was already active.
            emit tab.selection_or_tool_changed();
        } else {
            // The tool argument has no effect on this branch; the plan states depend on the
            // selection alone.
            w.plan_drawer_tab_widget->selection = selection;
            emit w.plan_drawer_tab_widget->selection_or_tool_changed();
        }
        // Seen as it ends: the switch animation run to its end at once.
        if (m.anim_group && m.anim_group->state() == QAbstractAnimation::Running)
            m.anim_group->setCurrentTime(m.anim_group->duration());
        // Up to 2 px of difference is accepted, so a requested 300 passes from 298 to 302.
        QTRY_VERIFY2(
            qAbs(w.properties_dock->width() - width) <= 2, qPrintable(QString::number(w.properties_dock->width())));
        // The page settles over a few layout passes (compact mode narrows its fields).
        QWidget *page = m.property_stack->currentWidget();
        // The result is dropped on purpose: after a timeout the same checks run once more below,
        // where they can name the widgets at fault.
        static_cast<void>(QTest::qWaitFor([&] {
            return fields_cut_off(page, m.scroll_area->viewport()->width()).isEmpty()
                && containers_squeezed(&m).isEmpty();
        })); // checked below
        // Saved before the checks, so that a page cut off can be seen.
        if (!dir.isEmpty())
            w.properties_dock->grab().save(QStringLiteral("%1/dock_%2_%3_%4.png").arg(dir, name, theme).arg(width));
        const QStringList cut = fields_cut_off(page, m.scroll_area->viewport()->width()) + containers_squeezed(&m);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral(", "))));
        const QStringList bar = title_bar_faults(w.properties_dock, w.properties_dock->shown_title());
        QVERIFY2(bar.isEmpty(), qPrintable(name + QStringLiteral(": ") + bar.join(QStringLiteral(", "))));
        QVERIFY2(m.width() <= w.properties_dock->width(), qPrintable(name + QStringLiteral(": manager too wide")));
        QVERIFY(m.context_label->width() <= m.width());
        // A page taller than the dock is also seen at its end.
        if (QScrollBar *bar = m.scroll_area->verticalScrollBar(); !dir.isEmpty() && bar->maximum() > 0) {
            // A maximum above 0 means that part of the page lies below the visible area.
            bar->setValue(bar->maximum());
            w.properties_dock->grab().save(QStringLiteral("%1/dock_%2_end_%3_%4.png").arg(dir, name, theme).arg(width));
            // Back to the top, so that scrolling for the picture does not carry over to a later
            // grab.
            bar->setValue(0);
        }
    };
    grab(QStringLiteral("sample"), 1, { &sample_item }, QString());
    // Confirms that the intended page is up; otherwise the layout checks might have passed on a
    // different one.
    QCOMPARE(m.current_panel, m.probe_panel);
    grab(QStringLiteral("sv_two_arrows"), 1, { &sv_item }, QString());
    // Two items together, to see the bulk page in the dock.
    grab(QStringLiteral("sample_and_text"), 1, { &sample_item, &text_item }, QString());
    grab(QStringLiteral("text"), 1, { &text_item }, QString());
    grab(QStringLiteral("bordered_text"), 1, { &bordered_item }, QString());
    grab(QStringLiteral("lead_letter"), 1, { &letter_item }, QString());
    QCOMPARE(m.current_panel, m.text_panel);
    grab(QStringLiteral("shape_star"), 1, { &star }, QString());
    QCOMPARE(m.current_panel, m.shape_panel);
    grab(QStringLiteral("shape_arrow"), 1, { &arrow }, QString());
    grab(QStringLiteral("shape_water"), 1, { &water }, QString());
    grab(QStringLiteral("zpso"), 1, { &zpso_item }, QString());
    QCOMPARE(m.current_panel, m.zpso_panel);
    // From here on nothing is selected, so each page shows what its tool offers.
    grab(QStringLiteral("tool_text"), 1, {}, QStringLiteral("tool_text"));
    grab(QStringLiteral("tool_highlight"), 1, {}, QStringLiteral("tool_highlight"));
    grab(QStringLiteral("tool_zone"), 1, {}, QStringLiteral("tool_zone"));
    grab(QStringLiteral("tool_plomb"), 1, {}, QStringLiteral("tool_plomb"));
    grab(QStringLiteral("tool_shape"), 1, {}, QStringLiteral("tool_shape"));
    grab(QStringLiteral("tool_sv"), 1, {}, QStringLiteral("tool_sv"));
    grab(QStringLiteral("tool_zpso"), 1, {}, QStringLiteral("tool_zpso"));
    grab(QStringLiteral("tool_edit"), 1, {}, QStringLiteral("tool_edit"));
    grab(QStringLiteral("plan_door"), 0, { &door }, QString());
    grab(QStringLiteral("plan_two_walls"), 0, { &wall_a, &wall_b }, QString());
    grab(QStringLiteral("plan_nothing"), 0, {}, QString());
    // The items above are destroyed before the fixture, which was declared first, so the tabs may
    // not hold their addresses while the window is taken down.
    tab.selection.clear();
    w.plan_drawer_tab_widget->selection.clear();
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it for
// the meta-object code to be built.
QUORVIN_TEST_MAIN(TestPropertiesManager)
#include "test_properties_manager.moc"
