/*
 * Drives the annotation tab's event handler inside a real window and checks what each request does
 * to the records, the remembered styles, the undo history and the announcements. HandlerFixture
 * gives the handler a source of properties pages; a test places records, selects their items,
 * chooses the shown page and then calls a handler method. Selection and page together decide the
 * route: with items selected an edit becomes one undo entry and may also teach the remembered
 * style, with none it changes the style alone. All of this must be set before the call, since the
 * handler works from the state it finds then. Dialog answers are queued beforehand in the
 * fixture's boxes, and a dialog without an answer counts as cancelled.
 */
#include "annotator/annotator_edit_rules.h"
#include "annotator/annotator_tab.h"
#include "annotator/annotator_tab_event_handler.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_logo_item.h"
#include "editor/property_panel.h"
#include "editor/tools/tool_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_manager.h"
#include "panels/probe_properties_panel.h"
#include "project/domain_logic.h"
#include "support/annotation_records.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QAction>
#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <set>

namespace {

// A properties page that answers what the test sets and records what it is told.
class FakePanel : public QWidget, public PropertyPanel
{
public:
    // The set of operations is fixed here and answers offers() for the whole life of the page;
    // without an argument the page offers nothing.
    explicit FakePanel(std::set<Operation> operations = {})
        : operations_(std::move(operations))
    { }
    bool offers(Operation operation) const override { return operations_.count(operation) > 0; }
    // A null record means that no item is being edited and the page speaks for the active tool, so
    // one method serves both modes. The throw comes first and therefore hits either mode.
    PropertyChanges get_changes(const Record *record) override
    {
        if (throw_limit)
            throw NumberingLimitError(QStringLiteral("Limite de numérotation atteinte"));
        return record ? record_changes : tool_values;
    }
    PropertyChanges get_bulk_changes() override { return bulk_changes; }
    // A null style is recorded as a null value and not skipped, so the length of tool_updates
    // equals the number of calls.
    void update_for_tool(const StyleMap *style) override { tool_updates.push_back(style ? *style : Json()); }
    void set_current_color(const QString &colour, bool, bool) override { colours << colour; }
    bool updates_blocked() const override { return blocked; }

    // The answers start as empty objects, not as null, so a page that a test has not set up
    // reports that nothing changed.
    PropertyChanges tool_values = PropertyChanges::object();
    PropertyChanges record_changes = PropertyChanges::object();
    PropertyChanges bulk_changes = PropertyChanges::object();
    std::vector<Json> tool_updates;
    QStringList colours;
    bool blocked = false;
    bool throw_limit = false;

private:
    std::set<Operation> operations_;
};

using Op = PropertyPanel::Operation;

// The window with its annotation tab, a properties dock of fake pages (the real probe panel
// as probe page) and records placed through the real item factory.
struct HandlerFixture
{
    // The order of the members matters. The window comes first because the references and the
    // probe panel below are bound to parts of it, and since members are destroyed in reverse, the
    // pages and actions are gone before the window is.
    MainWindowFixture f;
    AnnotatorTab &tab = *f.window->annotator_tab_widget;
    AnnotatorTabEventHandler &handler = *tab.event_handler;
    QGraphicsScene &scene = *f.context.scene;
    ProbePropertiesPanel probe { nullptr, &tab };
    FakePanel zpso { { Op::GetChanges } };
    FakePanel text { { Op::GetChanges } };
    // The shape page also offers UpdateForTool, so it can be shown a style again after an edit
    // without a selection; such calls end up in tool_updates.
    FakePanel shape { { Op::GetChanges, Op::UpdateForTool } };
    FakePanel bulk { { Op::GetBulkChanges } };
    // The page the handler takes as displayed. It starts as null, and a test that edits through a
    // page must set it first.
    QWidget *shown = nullptr;
    QAction group_action;
    QAction ungroup_action;

    HandlerFixture()
    {
        // The window is pointed at two local actions so that tests can preset and read their
        // enabled state.
        f.window->group_action = &group_action;
        f.window->ungroup_action = &ungroup_action;
        // The function captures the fixture, not the present page, so a test can change shown at
        // any time and the next request sees the new page.
        handler.set_panel_source([this] { return AnnotationPanels { shown, &probe, &zpso, &text, &shape, &bulk }; });
    }
    ~HandlerFixture()
    {
        // The pages and actions die before the window does, so the handler and the window must let
        // go of them first; otherwise a late selection change during teardown could reach
        // destroyed objects.
        handler.set_panel_source({});
        f.window->group_action = nullptr;
        f.window->ungroup_action = nullptr;
    }

    // The project works on the very record passed in, so a test can read an edit back through its
    // own pointer. Placing leaves no undo entry, which is why tests count entries from 0.
    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        return item;
    }
    // Items are selected one by one, and each step is a selection change of its own. A spy that
    // must count a single request has to be created or cleared after this call.
    void select(const QList<QGraphicsItem *> &items)
    {
        scene.clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }
    // Counts undo steps, not changed records: an edit of two items made as one command adds 1.
    int entries() const { return f.context.unified_history_manager->undo_count(); }
};

QString png_file(const QTemporaryDir &dir, int width, int height)
{
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    // RGB32 has no alpha channel. The logo test depends on this to show that the stored picture
    // was converted and not just copied.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

// The toast manager is one object for the whole process, so toasts from earlier tests or rows may
// still be listed. Callers that count must take the number before the request and compare the
// difference.
QList<ToastNotification *> toasts_saying(const QString &text)
{
    QList<ToastNotification *> found;
    for (ToastNotification *toast : ToastManager::get_instance().toasts()) {
        if (toast && toast->message() == text)
            found << toast;
    }
    return found;
}

QPointF rounded(const QPointF &point)
{
    return { std::round(point.x() * 100) / 100, std::round(point.y() * 100) / 100 };
}

} // namespace

// Each test builds its own HandlerFixture, so records, styles and undo counts start afresh from
// one data row to the next.
class TestAnnotatorTabEventHandler : public QObject
{
    Q_OBJECT

private slots:
    void selection_is_stored_once_with_its_actions_data();
    void selection_is_stored_once_with_its_actions();
    void tool_mode_edits_write_styles_without_commands_data();
    void tool_mode_edits_write_styles_without_commands();
    void arrow_count_lays_a_fan_data();
    void arrow_count_lays_a_fan();
    void panel_edits_make_one_entry_and_none_for_no_op();
    void record_edits_teach_the_style_its_keys_only();
    void colours_of_the_selection();
    void text_extra_colour_data();
    void text_extra_colour();
    void delete_asks_above_ten_data();
    void delete_asks_above_ten();
    void select_all_takes_top_level_records_data();
    void select_all_takes_top_level_records();
    void group_and_ungroup_through_the_history();
    void replaced_logo_is_fitted();
    void unreadable_logo_is_reported();
    void scale_of_a_clicked_group_keeps_its_centre();
    void failures_stay_inside_the_request();
};

void TestAnnotatorTabEventHandler::selection_is_stored_once_with_its_actions_data()
{
    // One letter stands for one selected item, in order: s for the sample, t for the text, g for
    // the group.
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("group_enabled");
    QTest::addColumn<bool>("ungroup_enabled");
    QTest::newRow("nothing") << "" << false << false;
    QTest::newRow("one sample") << "s" << false << false;
    QTest::newRow("two items") << "st" << true << false;
    QTest::newRow("one group") << "g" << false << true;
    // Grouping needs at least two items of whatever kind, ungrouping exactly one item that is a
    // group. A group beside a sample can thus be grouped again but not ungrouped.
    QTest::newRow("a group and a sample") << "gs" << true << false;
}

void TestAnnotatorTabEventHandler::selection_is_stored_once_with_its_actions()
{
    QFETCH(QString, selection);
    QFETCH(bool, group_enabled);
    QFETCH(bool, ungroup_enabled);
    HandlerFixture h;
    QMap<QChar, QGraphicsItem *> items {
        { 's', h.place(make_sample(QStringLiteral("1"))) },
        { 't', h.place(make_text(QStringLiteral("t"))) },
        { 'g', h.place(make_group({ make_text(QStringLiteral("a")), make_text(QStringLiteral("b")) })) },
    };
    QList<QGraphicsItem *> chosen;
    for (QChar letter : selection)
        chosen << items.value(letter);
    // Both actions start in the opposite of the expected state, so a handler that leaves them
    // alone fails in every row.
    h.group_action.setEnabled(!group_enabled);
    h.ungroup_action.setEnabled(!ungroup_enabled);
    // An unchanged selection is ignored, as the end of this test shows, so the stored list must
    // differ from the row's, even from the empty one, for the call to count as a change.
    h.tab.selection = { items.value('t'), items.value('s'), items.value('g') }; // differs from every case

    QSignalSpy announced(&h.tab, &AnnotatorTab::selection_or_tool_changed);
    // The handler is called directly with a list, without selecting anything in the scene, so the
    // checks concern what it does with its argument.
    h.handler.on_selection_changed(chosen);
    QCOMPARE(h.tab.selection, chosen);
    QCOMPARE(h.group_action.isEnabled(), group_enabled);
    QCOMPARE(h.ungroup_action.isEnabled(), ungroup_enabled);
    QCOMPARE(announced.count(), 1);

    // The same items in the same order again: nothing at all.
    h.handler.on_selection_changed(chosen);
    QCOMPARE(announced.count(), 1);
}

void TestAnnotatorTabEventHandler::tool_mode_edits_write_styles_without_commands_data()
{
    // The panel column names the shown page and tool the active tool. The style column names the
    // remembered style to inspect, which need not be the one the edit is meant for, and written
    // tells whether it should change.
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("written");
    QTest::newRow("probe box size") << "probe"
                                    << "tool_prelevement"
                                    << "box_size" << QVariant(33) << "probe" << true;
    // This page has no style of its own; its edits go to the probe style.
    QTest::newRow("zpso line width") << "zpso"
                                     << "tool_zpso"
                                     << "line_width" << QVariant(6) << "probe" << true;
    QTest::newRow("probe number is per record") << "probe"
                                                << "tool_sv"
                                                << "number" << QVariant("7") << "probe" << false;
    QTest::newRow("shape type") << "shape"
                                << "tool_shape"
                                << "shape_type" << QVariant("carré") << "shape" << true;
    // The text page serves two tools, and the active one decides where an edit goes: with
    // tool_plomb the lead letter style learns it, with tool_text the text style. A later row
    // checks that the other style stays untouched.
    QTest::newRow("text panel, lead letters") << "text"
                                              << "tool_plomb"
                                              << "is_bold" << QVariant(true) << "plomb" << true;
    QTest::newRow("text panel, texts") << "text"
                                       << "tool_text"
                                       << "is_bold" << QVariant(true) << "text" << true;
    QTest::newRow("text panel, texts leave lead letters") << "text"
                                                          << "tool_text"
                                                          << "is_bold" << QVariant(true) << "plomb" << false;
    QTest::newRow("text content is per record") << "text"
                                                << "tool_text"
                                                << "text" << QVariant("B") << "text" << false;
    QTest::newRow("lead letter content is per record") << "text"
                                                       << "tool_plomb"
                                                       << "text" << QVariant("B") << "plomb" << false;
}

void TestAnnotatorTabEventHandler::tool_mode_edits_write_styles_without_commands()
{
    QFETCH(QString, panel);
    QFETCH(QString, tool);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, style);
    QFETCH(bool, written);
    HandlerFixture h;
    const QMap<QString, QWidget *> pages { { "probe", &h.probe }, { "zpso", &h.zpso }, { "text", &h.text },
        { "shape", &h.shape } };
    h.shown = pages.value(panel);
    // The tool is activated before the style is copied, so a change made by the activation itself
    // would not be taken for an effect of the edit.
    h.tab.tool_manager->activate_tool(tool);
    // The map holds pointers into the tab, so the same entry gives the state before and after the
    // call; before is a real copy.
    const QMap<QString, Json *> styles { { "probe", &h.tab.last_used_probe_style },
        { "shape", &h.tab.last_used_shape_style }, { "plomb", &h.tab.last_used_plomb_style },
        { "text", &h.tab.last_used_text_style } };
    const Json before = *styles.value(style);
    QSignalSpy announced(&h.tab, &AnnotatorTab::selection_or_tool_changed);

    h.handler.on_property_value_changed(key, value);
    // The expected style is the old one with at most this key replaced. Comparing it whole also
    // catches an edit that touches a neighbouring key.
    Json expected = before;
    if (written)
        expected[key.toStdString()] = property_value_to_json(value);
    QCOMPARE(QString::fromStdString(styles.value(style)->dump()), QString::fromStdString(expected.dump()));
    // A style edit with nothing selected cannot be undone and is not announced, unlike the edit of
    // a record.
    QCOMPARE(h.entries(), 0);
    QCOMPARE(announced.count(), 0);
}

void TestAnnotatorTabEventHandler::arrow_count_lays_a_fan_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPointF>>("tips");
    QTest::newRow("none") << 0 << QList<QPointF> {};
    QTest::newRow("one") << 1 << QList<QPointF> { { 140, 100 } };
    // The tips lie 40 from the sample's place at (100, 100) and 45 degrees apart. For the first,
    // 40 times cos 45° is 28.28, giving (100 + 28.28, 100 - 28.28) = (128.28, 71.72). It lies
    // above the middle one because y grows downwards in a scene.
    QTest::newRow("three") << 3 << QList<QPointF> { { 128.28, 71.72 }, { 140, 100 }, { 128.28, 128.28 } };
}

void TestAnnotatorTabEventHandler::arrow_count_lays_a_fan()
{
    QFETCH(int, count);
    QFETCH(QList<QPointF>, tips);
    HandlerFixture h;
    auto sample = make_sample(QStringLiteral("1"), { 100, 100 });
    sample->box_size = 20;
    sample->probe_type = QStringLiteral("sv");
    // Kept for the row without arrows: with no tip to take over, the single end point must stay
    // where it was.
    const QPointF former_end = sample->end_pos;
    h.select({ h.place(sample) });
    h.shown = &h.probe;

    h.handler.on_property_value_changed(QStringLiteral("arrow_count"), count);
    QList<QPointF> got;
    for (const QPointF &tip : sample->end_positions)
        got << rounded(tip);
    QCOMPARE(got, tips);
    // end_pos follows the first tip of the fan, not the middle one: with three arrows it is
    // (128.28, 71.72) and no longer (140, 100).
    QCOMPARE(rounded(sample->end_pos), tips.isEmpty() ? former_end : tips.front());
    // The whole fan is one undo entry, whatever the number of arrows, and the row with none also
    // makes one.
    QCOMPARE(h.entries(), 1);
    // The count is no style.
    QVERIFY(!h.tab.last_used_probe_style.contains("arrow_count"));
}

void TestAnnotatorTabEventHandler::panel_edits_make_one_entry_and_none_for_no_op()
{
    HandlerFixture h;
    auto sample = make_sample(QStringLiteral("1"));
    auto other = make_sample(QStringLiteral("2"));
    // Set to a known value so that the 30 below is a real change the first time and no change the
    // second time.
    sample->box_size = 20;
    QGraphicsItem *first = h.place(sample);
    QGraphicsItem *second = h.place(other);
    h.select({ first });
    h.shown = &h.probe;
    QSignalSpy announced(&h.tab, &AnnotatorTab::selection_or_tool_changed);

    h.handler.on_property_value_changed(QStringLiteral("box_size"), 30);
    QCOMPARE(sample->box_size, 30);
    QCOMPARE(h.entries(), 1);
    // Both the command and the redisplay of the panel may announce, so the number is left open
    // here. The blocked case below pins it to 1.
    QVERIFY(announced.count() >= 1);
    h.handler.on_property_value_changed(QStringLiteral("box_size"), 30);
    QCOMPARE(h.entries(), 1);

    // A key no selected record has is no edit.
    h.handler.on_property_value_changed(QStringLiteral("shape_type"), QStringLiteral("carré"));
    QCOMPARE(h.entries(), 1);

    // While a step button is held the panel is not redisplayed, the edit is still made.
    h.probe._updates_blocked = true;
    announced.clear();
    h.handler.on_property_value_changed(QStringLiteral("line_width"), 9);
    h.probe._updates_blocked = false;
    QCOMPARE(sample->line_width, 9);
    QCOMPARE(h.entries(), 2);
    QCOMPARE(announced.count(), 1); // the command's own announcement only

    // The bulk page: nothing ticked makes nothing, a ticked value one entry for both items.
    h.select({ first, second });
    h.shown = &h.bulk;
    h.handler.on_property_changed();
    QCOMPARE(h.entries(), 2);
    // The same page first answered with an empty object and made no entry. Now it reports one key,
    // which must reach both records in one command.
    h.bulk.bulk_changes = { { "line_width", 7 } };
    h.handler.on_property_changed();
    QCOMPARE(h.entries(), 3);
    QCOMPARE(sample->line_width, 7);
    QCOMPARE(other->line_width, 7);

    // Undo takes the one entry back for both.
    h.f.context.unified_history_manager->undo();
    QCOMPARE(sample->line_width, 9);
}

void TestAnnotatorTabEventHandler::record_edits_teach_the_style_its_keys_only()
{
    HandlerFixture h;
    auto shape = make_bare_shape({ 10, 10 });
    h.select({ h.place(shape) });
    h.shown = &h.shape;
    // One answer with three kinds of key: size belongs to the record and the style, angle to the
    // record alone, and id must not enter the style. An angle or id kept there would pass from one
    // shape to the next.
    h.shape.record_changes = { { "size", 70 }, { "id", "forged" }, { "angle", 45.0 } };
    h.handler.on_property_changed();
    QCOMPARE(shape->size, 70);
    QCOMPARE(shape->angle, 45.0);
    // Several keys from one answer still make a single undo entry.
    QCOMPARE(h.entries(), 1);
    QCOMPARE(h.tab.last_used_shape_style["size"].get<int>(), 70);
    QVERIFY(!h.tab.last_used_shape_style.contains("id"));
    QVERIFY(!h.tab.last_used_shape_style.contains("angle"));

    // A sample's number never reaches the probe style.
    auto sample = make_sample(QStringLiteral("1"));
    h.select({ h.place(sample) });
    h.shown = &h.probe;
    h.handler.on_property_value_changed(QStringLiteral("number"), QStringLiteral("42"));
    QCOMPARE(sample->number, QStringLiteral("42"));
    QVERIFY(!h.tab.last_used_probe_style.contains("number"));

    // With nothing selected, the shape page's tool values become the style and are shown back.
    h.select({});
    h.shown = &h.shape;
    h.shape.tool_values = { { "size", 90 }, { "line_width", 4 } };
    const int before = h.entries();
    h.handler.on_property_changed();
    QCOMPARE(h.tab.last_used_shape_style["size"].get<int>(), 90);
    QCOMPARE(h.tab.last_used_shape_style["line_width"].get<int>(), 4);
    // The page is shown the style once, after the new values are merged in, so the last update
    // already holds 90.
    QCOMPARE(h.shape.tool_updates.size(), size_t(1));
    QCOMPARE(h.shape.tool_updates.back()["size"].get<int>(), 90);
    QCOMPARE(h.entries(), before);
    // The shape tool reads the shown page before each shape.
    h.shape.tool_values = { { "size", 95 } };
    // No change was reported to the handler after the page moved to 95, and the remembered style
    // was last set to 90. Getting 95 shows that this call asks the page itself.
    QCOMPARE(h.tab.get_last_shape_settings()["size"].get<int>(), 95);
}

void TestAnnotatorTabEventHandler::colours_of_the_selection()
{
    HandlerFixture h;
    auto sample = make_sample(QStringLiteral("1"));
    sample->color_hex = QStringLiteral("#FF0000");
    auto other = make_sample(QStringLiteral("2"));
    other->color_hex = QStringLiteral("#000000");
    QGraphicsItem *first = h.place(sample);
    QGraphicsItem *second = h.place(other);
    h.select({ first });
    h.shown = &h.probe;

    // The colour the record holds, in another case: nothing recorded.
    h.f.boxes.answer_color(QColor(QStringLiteral("#ff0000")));
    h.handler.change_selected_color();
    QCOMPARE(h.f.boxes.color_requests().size(), qsizetype(1));
    QCOMPARE(h.f.boxes.color_requests().front().initial, QColor(QStringLiteral("#FF0000")));
    // Colours are compared without regard to case, so #ff0000 equals the stored #FF0000. Otherwise
    // confirming the dialog unchanged would leave an empty undo step.
    QCOMPARE(h.entries(), 0);

    // A new colour: lower case, one entry, the style and the probe page follow.
    h.f.boxes.answer_color(QColor(0x12, 0xAB, 0xEF));
    h.handler.change_selected_color();
    QCOMPARE(sample->color_hex, QStringLiteral("#12abef"));
    QCOMPARE(h.entries(), 1);
    QCOMPARE(h.tab.last_used_probe_style["color_hex"].get<std::string>(), std::string("#12abef"));
    QCOMPARE(h.probe.current_color_hex, QStringLiteral("#12abef"));

    // A predefined colour needs no dialog and reaches every selected item.
    h.select({ first, second });
    // The two records hold different colours here, #12abef and #000000, and both change within one
    // entry. The number of dialogs stays at 2 because the colour is passed in.
    h.handler.change_selected_color(QStringLiteral("#00FF00"));
    QCOMPARE(h.f.boxes.color_requests().size(), qsizetype(2));
    QCOMPARE(sample->color_hex, QStringLiteral("#00ff00"));
    QCOMPARE(other->color_hex, QStringLiteral("#00ff00"));
    QCOMPARE(h.entries(), 2);

    // A cancelled dialog changes nothing.
    h.handler.change_selected_color();
    QCOMPARE(h.entries(), 2);

    // A colour only one of two items lacks reaches that one; the style still follows.
    other->color_hex = QStringLiteral("#0000FF");
    h.tab.last_used_probe_style["color_hex"] = "#000000";
    h.handler.change_selected_color(QStringLiteral("#00ff00"));
    QCOMPARE(other->color_hex, QStringLiteral("#00ff00"));
    QCOMPARE(h.entries(), 3);
    QCOMPARE(h.tab.last_used_probe_style["color_hex"].get<std::string>(), std::string("#00ff00"));
    h.f.context.unified_history_manager->undo();
    // The undo restores the exact former text, upper case included, and leaves the first sample
    // alone, since it was not part of the command.
    QCOMPARE(other->color_hex, QStringLiteral("#0000FF"));
    QCOMPARE(sample->color_hex, QStringLiteral("#00ff00"));
    // Redoing brings the count back to 3, which the last check of this test expects.
    h.f.context.unified_history_manager->redo();

    // Nothing selected: the shape page's style takes the colour, the page shows it.
    h.select({});
    h.shown = &h.shape;
    h.f.boxes.answer_color(QColor(QStringLiteral("#336699")));
    h.handler.change_selected_color();
    QCOMPARE(h.tab.last_used_shape_style["color_hex"].get<std::string>(), std::string("#336699"));
    QCOMPARE(h.shape.tool_updates.size(), size_t(1));
    QCOMPARE(h.entries(), 3);
}

void TestAnnotatorTabEventHandler::text_extra_colour_data()
{
    QTest::addColumn<bool>("letter");
    QTest::newRow("text") << false;
    QTest::newRow("lead letter") << true;
}

// A text and a lead letter carry and draw the same background and border: each swatch choice
// is one entry; the colour already held is none. The next text or letter takes the choice.
void TestAnnotatorTabEventHandler::text_extra_colour()
{
    QFETCH(bool, letter);
    HandlerFixture h;
    std::shared_ptr<AnnotationRecord> record;
    // Points to the part that texts and lead letters have in common, so the checks below need no
    // second version. It owns nothing; record keeps the object alive after the inner pointer goes
    // out of scope.
    TextLikeFields *fields = nullptr;
    if (letter) {
        auto plomb = make_plomb(QStringLiteral("A"));
        fields = plomb.get();
        record = plomb;
    } else {
        auto text = make_text(QStringLiteral("t"));
        fields = text.get();
        record = text;
    }
    fields->background_color = QStringLiteral("#FFFFFF");
    fields->border_color = QStringLiteral("#000000");
    h.select({ h.place(record) });
    h.f.boxes.answer_color(QColor(QStringLiteral("#abcdef")));
    h.handler.change_text_extra_color(QStringLiteral("background"));
    QCOMPARE(h.f.boxes.color_requests().size(), qsizetype(1));
    QCOMPARE(h.f.boxes.color_requests().front().title, QStringLiteral("Choisir la couleur de fond"));
    QCOMPARE(h.f.boxes.color_requests().front().initial, QColor(QStringLiteral("#FFFFFF")));
    QCOMPARE(fields->background_color, QStringLiteral("#abcdef"));
    QCOMPARE(h.entries(), 1);
    // A style without the key gives a null value, which differs from the chosen colour. The two
    // comparisons below then demand that exactly the style of the edited kind has learned it.
    const Json remembered_letter = h.tab.last_used_plomb_style.value("background_color", Json());
    const Json remembered_text = h.tab.last_used_text_style.value("background_color", Json());
    QCOMPARE(remembered_letter == Json("#abcdef"), letter);
    QCOMPARE(remembered_text == Json("#abcdef"), !letter);

    // The border is already #000000, so the dialog opens and is answered but no entry is made. The
    // dialog count rises to 2 while the undo count stays at 1.
    h.f.boxes.answer_color(QColor(QStringLiteral("#000000")));
    h.handler.change_text_extra_color(QStringLiteral("border"));
    QCOMPARE(h.f.boxes.color_requests().size(), qsizetype(2));
    QCOMPARE(h.f.boxes.color_requests().back().title, QStringLiteral("Choisir la couleur de bordure"));
    QCOMPARE(h.entries(), 1);

    // Nothing selected: no dialog.
    h.select({});
    h.handler.change_text_extra_color(QStringLiteral("border"));
    QCOMPARE(h.f.boxes.color_requests().size(), qsizetype(2));
}

void TestAnnotatorTabEventHandler::delete_asks_above_ten_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("shapes");
    QTest::addColumn<int>("texts");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("deleted");
    // 4 + 3 + 3 = 10 items are deleted without a question; one more sample makes 11 and the
    // question appears.
    QTest::newRow("ten, no question") << 4 << 3 << 3 << ""
                                      << "" << true;
    QTest::newRow("eleven, yes") << 5 << 3 << 3 << "Oui"
                                 << "5 Autres, 3 Formes, 3 Textes" << true;
    QTest::newRow("eleven, no") << 5 << 3 << 3 << "Non"
                                << "5 Autres, 3 Formes, 3 Textes" << false;
    // 10 + 1 + 0 = 11. A kind with no item is left out of the details, and a count of one takes
    // the singular Forme. Closing the dialog without an answer counts as a refusal.
    QTest::newRow("eleven, closed") << 10 << 1 << 0 << ""
                                    << "10 Autres, 1 Forme" << false;
}

void TestAnnotatorTabEventHandler::delete_asks_above_ten()
{
    QFETCH(int, samples);
    QFETCH(int, shapes);
    QFETCH(int, texts);
    QFETCH(QString, answer);
    QFETCH(QString, details);
    QFETCH(bool, deleted);
    HandlerFixture h;
    QList<QGraphicsItem *> items;
    for (int i = 0; i < samples; ++i)
        items << h.place(make_sample(QString::number(i + 1), QPointF(10 * i, 0)));
    for (int i = 0; i < shapes; ++i)
        items << h.place(make_bare_shape(QPointF(10 * i, 50)));
    for (int i = 0; i < texts; ++i)
        items << h.place(make_text(QStringLiteral("t"), QPointF(10 * i, 100)));
    h.select(items);
    // For the closed row nothing is queued, which is how the fixture stands for a dialog that is
    // dismissed. In the row of ten nothing is queued because no dialog is expected.
    if (!answer.isEmpty())
        h.f.boxes.answer(answer);

    h.handler.delete_selected_items();
    if (details.isEmpty()) {
        QVERIFY(h.f.boxes.requests().isEmpty());
    } else {
        QCOMPARE(h.f.boxes.requests().size(), qsizetype(1));
        const MessageBoxRequest &question = h.f.boxes.requests().front();
        QCOMPARE(question.title, QStringLiteral("Confirmation de suppression"));
        // The colon and the last question mark follow a no-break space, as usual in French; with
        // an ordinary space the texts would not be equal. The count fills %1 first, then the
        // details fill %2.
        QCOMPARE(question.text,
            QStringLiteral("Vous êtes sur le point de supprimer %1 élément(s).\n\nDétails\u00a0: %2\n\n"
                           "Cette action est annulable (Ctrl+Z). Voulez-vous continuer\u00a0?")
                .arg(items.size())
                .arg(details));
        // The refusing button is the default, so pressing Enter by habit keeps the items.
        QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Non"));
    }
    QCOMPARE(h.f.pm.annotations().empty(), deleted);
    // Eleven deletions are one undo entry, so one undo is enough for all of them; a refusal leaves
    // no entry.
    QCOMPARE(h.entries(), deleted ? 1 : 0);
}

void TestAnnotatorTabEventHandler::select_all_takes_top_level_records_data()
{
    QTest::addColumn<int>("objects");
    QTest::addColumn<bool>("toast");
    QTest::newRow("ten") << 10 << false;
    QTest::newRow("eleven") << 11 << true;
}

void TestAnnotatorTabEventHandler::select_all_takes_top_level_records()
{
    QFETCH(int, objects);
    QFETCH(bool, toast);
    HandlerFixture h;
    // objects - 1 samples and one group of two texts; a hidden shape and an item whose record
    // is not in the project stay out, as do plain scene items.
    QList<QGraphicsItem *> expected;
    // One object fewer than asked for, because the group added next counts as one: 10 samples and
    // a group make 11.
    for (int i = 0; i < objects - 1; ++i)
        expected << h.place(make_sample(QString::number(i + 1), QPointF(10 * i, 0)));
    QGraphicsItem *group = h.place(make_group({ make_text(QStringLiteral("a")), make_text(QStringLiteral("b")) }));
    expected << group;
    h.place(make_bare_shape({ 5, 5 }))->setVisible(false);
    h.scene.addItem(create_annotation_item(make_text(QStringLiteral("orphan")), &h.f.pm));
    // The rectangle is made selectable on purpose: it must stay out because it has no record, not
    // because the scene would refuse to select it.
    h.scene.addRect(0, 0, 5, 5)->setFlag(QGraphicsItem::ItemIsSelectable);
    const QString message = QStringLiteral("%1 objets sélectionnés").arg(objects);
    // The message depends on the number of objects, and an earlier toast may carry the same text,
    // so the difference is what counts.
    const qsizetype toasts_before = toasts_saying(message).size();
    QSignalSpy announced(&h.tab, &AnnotatorTab::selection_or_tool_changed);

    h.handler.select_all_items();
    QList<QGraphicsItem *> selected = h.scene.selectedItems();
    // The scene gives its selected items in no particular order, so both lists are sorted by
    // address before they are compared as sets.
    std::sort(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(selected, expected);
    for (QGraphicsItem *child : group->childItems())
        QVERIFY(!child->isSelected());
    QCOMPARE(h.tab.selection.size(), expected.size());
    // Many items change state, but the request is announced once. Without that, listeners would
    // refresh for each item on the way.
    QCOMPARE(announced.count(), 1);
    const QList<ToastNotification *> shown = toasts_saying(message);
    QCOMPARE(shown.size() - toasts_before, toast ? 1 : 0);
    if (toast)
        QCOMPARE(shown.back()->notification_type(), QStringLiteral("info"));
}

void TestAnnotatorTabEventHandler::group_and_ungroup_through_the_history()
{
    HandlerFixture h;
    QGraphicsItem *a = h.place(make_text(QStringLiteral("a")));
    QGraphicsItem *b = h.place(make_bare_shape({ 40, 40 }));
    // A lone item makes no group and no entry, so the count of 1 further down belongs to the
    // second call.
    h.select({ a });
    h.handler.group_selection();
    QCOMPARE(h.entries(), 0);
    h.select({ a, b });
    h.handler.group_selection();
    QCOMPARE(h.entries(), 1);
    QCOMPARE(h.f.pm.annotations().size(), size_t(1));
    QCOMPARE(h.f.pm.annotations().front()->kind(), AnnotationKind::Group);
    // The group command selected its group: ungroup is offered and works.
    QCOMPARE(h.tab.selection.size(), qsizetype(1));
    QVERIFY(h.ungroup_action.isEnabled());
    // The test selects nothing in between: the request works on the selection the grouping left
    // behind. Afterwards both former members are selected, so grouping is offered again.
    h.handler.ungroup_selection();
    QCOMPARE(h.entries(), 2);
    QCOMPARE(h.f.pm.annotations().size(), size_t(2));
    QCOMPARE(h.tab.selection.size(), qsizetype(2));
    QVERIFY(h.group_action.isEnabled());
}

void TestAnnotatorTabEventHandler::replaced_logo_is_fitted()
{
    HandlerFixture h;
    QTemporaryDir dir;
    auto logo = std::make_shared<LogoModel>();
    // The record is built by hand and must get its id before place(), which finds the item through
    // it.
    logo->id = new_record_id();
    logo->image_b64 = QStringLiteral("");
    h.select({ h.place(logo) });
    h.f.boxes.answer_file(png_file(dir, 4000, 1000));

    h.handler.on_replace_logo_image();
    QCOMPARE(h.f.boxes.open_file_requests().size(), qsizetype(1));
    QCOMPARE(h.f.boxes.open_file_requests().front().title, QStringLiteral("Choisir un nouveau logo"));
    QCOMPARE(h.f.boxes.open_file_requests().front().filter, QStringLiteral("Images (*.png)"));
    // The stored text is decoded back into a picture, so the checks see what was really written to
    // the record and not what was chosen.
    const QImage stored = QImage::fromData(QByteArray::fromBase64(logo->image_b64.toLatin1()), "PNG");
    // The longer side is brought down to 2000 and the other follows: 4000 by 1000 is halved to
    // 2000 by 500, keeping the ratio of 4 to 1.
    QCOMPARE(stored.size(), QSize(2000, 500));
    QVERIFY(stored.hasAlphaChannel());
    QCOMPARE(h.entries(), 1);

    // A cancelled chooser stops there.
    h.handler.on_replace_logo_image();
    QCOMPARE(h.entries(), 1);
}

void TestAnnotatorTabEventHandler::unreadable_logo_is_reported()
{
    HandlerFixture h;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name ends in .png and the file can be opened, so the failure arises when the content is
    // decoded and not when the file is looked for.
    file.write("not a picture");
    file.close();
    auto logo = std::make_shared<LogoModel>();
    logo->id = new_record_id();
    h.select({ h.place(logo) });
    h.f.boxes.answer_file(path);

    h.handler.on_replace_logo_image();
    // The picture is read before anything is recorded, so a failure leaves no undo step and is
    // reported in one critical message box.
    QCOMPARE(h.entries(), 0);
    QCOMPARE(h.f.boxes.requests().size(), qsizetype(1));
    QCOMPARE(h.f.boxes.requests().front().title, QStringLiteral("Erreur de chargement de logo"));
    QCOMPARE(h.f.boxes.requests().front().icon, QMessageBox::Critical);
}

void TestAnnotatorTabEventHandler::scale_of_a_clicked_group_keeps_its_centre()
{
    HandlerFixture h;
    auto left = make_text(QStringLiteral("a"), { 300, 400 });
    auto right = make_text(QStringLiteral("a"), { 500, 400 });
    left->font_size = 20;
    right->font_size = 20;
    auto group = make_group({ left, right });
    QGraphicsItem *item = h.place(group);
    // Clicked, not drawn around: the scene's selection area stays empty.
    item->setSelected(true);
    // Taken before the scaling, because this is the point that must stay in place while the
    // members move.
    const QPointF centre = item->sceneBoundingRect().center();

    h.handler.on_scale_slider_released(0.5);
    QCOMPARE(h.entries(), 1);
    // With a factor of 0.5 the font size goes from 20 to 10, and the factor is also kept on the
    // group itself.
    QCOMPARE(left->font_size, 10);
    QCOMPARE(group->scale, 0.5);
    const QPointF middle = (left->position + right->position) / 2;
    QVERIFY2(std::abs(middle.x() - centre.x()) < 1.0 && std::abs(middle.y() - 400) < 30,
        qPrintable(QStringLiteral("members now around (%1, %2), centre (%3, %4)")
                       .arg(middle.x())
                       .arg(middle.y())
                       .arg(centre.x())
                       .arg(centre.y())));
    // The texts were 200 apart, from 300 to 500, so half of that is 100; the margin of 1 allows
    // for rounding.
    QVERIFY(right->position.x() - left->position.x() < 101.0);
    // The left text must move right, towards the centre. Scaling about the scene's origin would
    // have sent it to about 150, the other way.
    QVERIFY(left->position.x() > 300.0);
}

void TestAnnotatorTabEventHandler::failures_stay_inside_the_request()
{
    HandlerFixture h;
    auto sample = make_sample(QStringLiteral("1"));
    h.select({ h.place(sample) });
    h.shown = &h.zpso;
    // The page now throws as soon as it is asked for its changes, before the handler has a value
    // to record.
    h.zpso.throw_limit = true;
    const qsizetype before = toasts_saying(QStringLiteral("Limite de numérotation atteinte")).size();
    // The exception must end inside this call; one that escaped into Qt's event handling would
    // bring the application down.
    h.handler.on_property_changed();
    QCOMPARE(toasts_saying(QStringLiteral("Limite de numérotation atteinte")).size(), before + 1);
    QCOMPARE(toasts_saying(QStringLiteral("Limite de numérotation atteinte")).back()->notification_type(),
        QStringLiteral("warning"));
    // Reaching the numbering limit is shown as a passing warning that carries the exception's own
    // text. It opens no message box and records no edit.
    QVERIFY(h.f.boxes.requests().isEmpty());
    QCOMPARE(h.entries(), 0);
}

QUORVIN_TEST_MAIN(TestAnnotatorTabEventHandler)
#include "test_annotator_tab_event_handler.moc"
