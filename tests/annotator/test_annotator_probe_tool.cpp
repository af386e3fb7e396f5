/*
 * Drives the sample, SV and SD tools of a real main window with synthetic mouse events, then reads
 * back the records, scene items, toasts and panels that result. Each test function builds its own
 * ProbeBench, so records and undo history do not pass from one to the next; the toast manager is
 * shared, so hints are counted against a starting value. A test activates a tool, prepares the
 * answer to the link dialog where one will open, and only then clicks or drags, because the dialog
 * is answered while the event is still being handled. Samples needed as background go straight
 * into the project, without the tools or the undo history.
 */
#include "annotator/annotator_styles.h"
#include "annotator/annotator_tab.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/svsd_relation_dialog.h"
#include "annotator/tools/annotator_probe_tool.h"
#include "annotator/view_manager.h"
#include "annotator/zpso_dialog.h"
#include "editor/canvas_view.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "foundation/app_settings_manager.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_service.h"
#include "panels/probe_properties_panel.h"
#include "panels/properties_manager.h"
#include "panels/zpso_properties_panel.h"
#include "project/annotation_models.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <cmath>

namespace {

// The real main window with the probe tools reached through the canvas, as a user would.
struct ProbeBench
{
    // Must stay the first member: the two references below are bound to objects reached through
    // it, and members are initialised in order of declaration.
    MainWindowFixture f;
    InteractiveGraphicsView &view = *f.window->canvas_view;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;

    void use(const char *tool_id) { f.context.tool_manager->activate_tool(QString::fromLatin1(tool_id)); }
    // Null when the active tool is of another class, so tests dereference it only after activating
    // a probe tool.
    CreateProbeTool *active() { return dynamic_cast<CreateProbeTool *>(f.context.tool_manager->get_active_tool()); }

    // Delivers one mouse event to the viewport and returns once it has been handled, so a test can
    // check the outcome on its next line. Any dialog the event opens has also been answered by
    // then.
    void send(QEvent::Type type, const QPointF &scene_point, Qt::MouseButton button = Qt::LeftButton)
    {
        // mapFromScene rounds to a whole viewport pixel, so the tool may read a slightly different
        // scene point from the one given; compare stored positions through snapped().
        const QPointF at = view.mapFromScene(scene_point);
        // Follows Qt's conventions: a release no longer counts its own button as held, while a
        // move names no button as its cause but still reports the one held down.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
            held, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // A single move event goes straight to the end point, which is enough to bring up the preview
    // and to set the tip.
    void drag(const QPointF &from, const QPointF &to)
    {
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, to);
        send(QEvent::MouseButtonRelease, to);
    }
    // No move lies between press and release, so this is a drag of length zero: too short for a
    // sample, but what places an SV or SD.
    void click(const QPointF &at)
    {
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    }
    // The scene point that the canvas pixel nearest to `p` stands for, as the tool reads it.
    QPointF snapped(const QPointF &p) { return view.mapToScene(view.mapFromScene(p)); }

    // Answers the next link dialog: ticks the rows whose captions are given and sets the
    // arrow count; an empty caption list cancels.
    void answer_links(const QStringList &captions, int arrows = 1, bool accept = true)
    {
        // Only `accept` decides the dialog's result. An empty caption list with `accept` true
        // confirms the dialog with no row ticked.
        f.boxes.dialog_result = accept ? QDialog::Accepted : QDialog::Rejected;
        // The captions and the count are captured by value because the handler runs during a later
        // click, after this function has returned.
        f.boxes.on_dialog = [captions, arrows](QDialog &dialog) {
            // A cast to a reference throws if some other dialog opens, so a wrong dialog cannot
            // pass unnoticed.
            auto &links = dynamic_cast<SVSDRelationDialog &>(dialog);
            for (int row = 0; row < links.list_widget()->count(); ++row) {
                QListWidgetItem *item = links.list_widget()->item(row);
                if (captions.contains(item->text()))
                    item->setCheckState(Qt::Checked);
            }
            links.arrow_count_spin()->setValue(arrows);
        };
    }

    // Lists samples and probes in project order, so back() is the newest. ZPSO boxes are of
    // another kind and are left out, which is what makes the static cast valid and keeps a test's
    // indexes steady when a box is added.
    std::vector<std::shared_ptr<AnnotationModel>> records() const
    {
        std::vector<std::shared_ptr<AnnotationModel>> out;
        for (const auto &record : f.pm.annotations()) {
            if (record->kind() == AnnotationKind::Annotation)
                out.push_back(std::static_pointer_cast<AnnotationModel>(record));
        }
        return out;
    }
    QStringList numbers() const
    {
        QStringList out;
        for (const auto &record : records())
            out << record->number;
        return out;
    }
    // Puts a sample into the project without a command, so the undo history stays as it was. The
    // id is built from the number, so a number may be used only once per bench. The returned
    // pointer lets a test read the id or change the record afterwards.
    std::shared_ptr<AnnotationModel> add_sample(const QString &number, const QString &result = QString())
    {
        auto record = std::make_shared<AnnotationModel>();
        record->id = QStringLiteral("sample-") + number;
        record->probe_type = QStringLiteral("prelevement");
        record->number = number;
        record->result = result;
        f.pm.add_annotation(record);
        return record;
    }
    // Gives an empty string when there is no toast, so callers need no check of their own.
    QString last_toast() const
    {
        const auto toasts = ToastManager::get_instance().toasts();
        return toasts.isEmpty() ? QString() : toasts.last()->message();
    }
};

// With a default point as the second argument this gives the length of a vector, as the arrow fan
// test uses it.
double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named before the suffix. The helper is a plain private method so that it is not run
// as a test itself.
class TestAnnotatorProbeTool : public QObject
{
    Q_OBJECT

private slots:
    void the_table_holds_the_three_tools();
    void drag_length_decides_data();
    void drag_length_decides();
    void the_tool_tells_to_drag();
    void numbers_follow_placements_undo_and_redo();
    void sample_takes_the_remembered_style();
    void box_size_follows_the_background_until_one_is_chosen();
    void numbering_limit_is_reported_and_nothing_is_made();
    void switching_tools_mid_drag_leaves_nothing();
    void probe_links_and_label();
    void probe_arrow_fan_data();
    void probe_arrow_fan();
    void probe_without_samples_tells_the_user();
    void probe_dialog_cancelled_or_unticked_makes_nothing();
    void probe_colour_by_linked_results_data();
    void probe_colour_by_linked_results();
    void placed_marks_look_right();
    void link_dialogs_show_their_check_boxes_data();
    void link_dialogs_show_their_check_boxes();

private:
    // The sample, SV and SD pages show `expected` as the box size, so does the ZPSO page while
    // its dialog is open, and the ZPSO box made then has it.
    void check_next_mark_sizes(ProbeBench &b, int expected);
};

void TestAnnotatorProbeTool::the_table_holds_the_three_tools()
{
    ProbeBench b;
    for (const QString type : { "prelevement", "sv", "sd" }) {
        // The cast gives null both for an id that is not registered and for a tool of another
        // class, so the one check below covers both.
        auto *tool = dynamic_cast<CreateProbeTool *>(b.f.context.tool_manager->tool(QStringLiteral("tool_") + type));
        QVERIFY2(tool, qPrintable(type));
        QCOMPARE(tool->probe_type(), type);
    }
}

void TestAnnotatorProbeTool::drag_length_decides_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("created");
    // The straight-line length cannot be what decides: 3 across and 2 down is about 3.6, shorter
    // than 4, yet it creates a sample. The sum of the two offsets does separate the rows, 5
    // against 4.
    QTest::newRow("4 across") << QPointF(4, 0) << false;
    QTest::newRow("3 across 2 down") << QPointF(3, 2) << true;
    QTest::newRow("no move") << QPointF(0, 0) << false;
}

void TestAnnotatorProbeTool::drag_length_decides()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, created);
    ProbeBench b;
    b.use("tool_prelevement");
    const QPointF start(50, 40);
    b.drag(start, start + offset);
    QCOMPARE(b.records().size(), size_t(created ? 1 : 0));
    // The preview must be gone whether or not the drag was long enough.
    QVERIFY(!b.active()->preview_item());
    if (created) {
        const auto record = b.records().front();
        // The event carried whole pixels, so the expected points go through the same rounding.
        QCOMPARE(record->start_pos, b.snapped(start));
        QCOMPARE(record->end_pos, b.snapped(start + offset));
        // A sample has a single arrow, so its list of tips holds just the end point.
        QCOMPARE(record->end_positions, PointList { record->end_pos });
        QCOMPARE(record->probe_type, QStringLiteral("prelevement"));
        // fromString gives a null id for text that is not a UUID, so this checks the form of the
        // id, not merely that there is one.
        QVERIFY(!QUuid::fromString(record->id).isNull());
        QVERIFY(dynamic_cast<AnnotationItem *>(find_annotation_item(b.f.context.scene, record->id)));
    }
}

// Chosen in the palette, the tool's page and the status bar say how a sample is placed; a
// click that places nothing says it again in a toast, once until the tool is chosen anew.
void TestAnnotatorProbeTool::the_tool_tells_to_drag()
{
    ProbeBench b;
    b.f.window->tab_bar->setCurrentIndex(1);
    QToolButton *button = b.f.window->annotator_tab_widget->tool_buttons.value(QStringLiteral("tool_prelevement"));
    QVERIFY(button);
    // Goes through the palette button rather than use(), since the texts checked below are the
    // ones a user sees after choosing the tool there.
    button->click();
    QVERIFY(b.active());
    // Only this fragment is looked for, so the page and the status bar may word the rest
    // differently.
    const QString drag = QStringLiteral("glissez du point");
    QVERIFY2(b.f.window->statusBar()->currentMessage().contains(drag),
        qPrintable(b.f.window->statusBar()->currentMessage()));
    QVERIFY2(b.f.window->properties_manager->context_label->text().contains(drag),
        qPrintable(b.f.window->properties_manager->context_label->text()));

    // Counts the toasts with exactly the hint's text. The manager is shared by the whole process
    // and may hold earlier toasts, so the checks compare differences from `before`.
    const auto hints = [] {
        int count = 0;
        for (const ToastNotification *toast : ToastManager::get_instance().toasts())
            count += toast->message() == QString::fromUtf8(CreateProbeTool::DRAG_HINT);
        return count;
    };
    const int before = hints();
    b.click({ 50, 40 });
    QCOMPARE(hints() - before, 1);
    QCOMPARE(ToastManager::get_instance().toasts().last()->notification_type(), QStringLiteral("info"));
    b.click({ 80, 40 });
    // Two across and one down is too short to place a sample, so it counts as another click that
    // places nothing and must not repeat the hint.
    b.drag({ 90, 40 }, { 92, 41 });
    QCOMPARE(hints() - before, 1);
    QVERIFY(b.records().empty());
    // A drag still places the sample, without a word.
    b.drag({ 90, 40 }, { 150, 80 });
    QCOMPARE(b.records().size(), size_t(1));
    QCOMPARE(hints() - before, 1);

    // Leaving for the edit tool and coming back is what makes the hint due again: the next click
    // brings the count from 1 to 2.
    b.f.window->annotator_tab_widget->tool_buttons.value(QStringLiteral("tool_edit"))->click();
    button->click();
    b.click({ 200, 40 });
    QCOMPARE(hints() - before, 2);
    QCOMPARE(b.records().size(), size_t(1));
}

void TestAnnotatorProbeTool::numbers_follow_placements_undo_and_redo()
{
    ProbeBench b;
    b.use("tool_prelevement");
    b.drag({ 10, 10 }, { 60, 10 });
    b.drag({ 10, 50 }, { 60, 50 });
    b.drag({ 10, 90 }, { 60, 90 });
    QCOMPARE(b.numbers(), (QStringList { "1", "2", "3" }));
    b.history.undo();
    QCOMPARE(b.numbers(), (QStringList { "1", "2" }));
    b.history.redo();
    QCOMPARE(b.numbers(), (QStringList { "1", "2", "3" }));
    b.history.undo();
    b.history.undo();
    // Two undos left only sample 1, so the new one is 2. The number comes from the samples
    // present, not from a counter that would have gone on to 4.
    b.drag({ 10, 130 }, { 60, 130 });
    QCOMPARE(b.numbers(), (QStringList { "1", "2" }));
    // Gaps are never filled: with 1, 2 and 7 the next is 8.
    b.add_sample(QStringLiteral("7"));
    b.drag({ 10, 170 }, { 60, 170 });
    QCOMPARE(b.numbers().last(), QStringLiteral("8"));
}

void TestAnnotatorProbeTool::sample_takes_the_remembered_style()
{
    ProbeBench b;
    // A reference to the tab's own style, so the changes below are what the tool reads when the
    // sample is drawn.
    ProbeStyle &style = b.f.window->annotator_tab_widget->last_used_probe_style;
    style["color_hex"] = "#0000ff";
    style["box_size"] = 33;
    style["line_style"] = "Tirets";
    style["show_number"] = false;
    b.use("tool_prelevement");
    b.drag({ 10, 10 }, { 80, 10 });
    const auto record = b.records().at(0);
    QCOMPARE(record->color_hex, QStringLiteral("#0000ff"));
    QCOMPARE(record->box_size, 33);
    QCOMPARE(record->line_style, QStringLiteral("Tirets"));
    // The arrowhead and the line width were not set above, so these two checks show that the
    // remaining style values still reach the record.
    QCOMPARE(record->arrowhead_style, QStringLiteral("Plein"));
    QCOMPARE(record->show_number, false);
    QCOMPARE(record->line_width, 3);
}

void TestAnnotatorProbeTool::box_size_follows_the_background_until_one_is_chosen()
{
    ProbeBench b;
    // A 60 MP photo (loaded on the worker): the shorter side's 1.5 % is the box, as it is for a
    // lead letter.
    QImage photo(9500, 6334, QImage::Format_Grayscale8);
    // The shorter side is 6334, and 1.5 % of it is 95.01, hence the 95 expected below.
    photo.fill(128);
    b.f.context.view_manager->display_background_image(ImageSource(photo));
    // Drops this test's hold on the pixels, about 60 MB at one byte each, before waiting for the
    // load.
    photo = QImage();
    // Loading finishes on another thread, so the event loop has to run until the background item
    // exists; a sample drawn earlier would not be sized from the photo.
    QTRY_VERIFY_WITH_TIMEOUT(b.f.context.background_image_item, 20000);
    b.use("tool_prelevement");
    b.drag({ 100, 100 }, { 900, 100 });
    QCOMPARE(b.records().at(0)->box_size, 95);
    // A ZPSO box takes the same size, and every tool page shows the size the next mark takes.
    check_next_mark_sizes(b, 95);

    // A colour chosen in the panel with nothing selected is no choice of size.
    ProbePropertiesPanel *panel = b.f.window->properties_manager->probe_panel;
    QVERIFY(panel);
    b.f.context.scene->clearSelection();
    // Shows the sample tool's page with nothing selected, so that the colour set next becomes the
    // style of the next mark instead of changing the sample just drawn.
    b.f.window->properties_manager->update_for_context({}, QStringLiteral("tool_prelevement"));
    panel->set_current_color(QStringLiteral("#1565c0"), true, true);
    b.drag({ 100, 400 }, { 900, 400 });
    QCOMPARE(b.records().at(1)->color_hex, QStringLiteral("#1565c0"));
    QCOMPARE(b.records().at(1)->box_size, 95);
    // The size the page showed is not taken for a choice: another photo sizes marks anew.
    QVERIFY(style_value<int>(b.f.window->annotator_tab_widget->last_used_probe_style, "box_size", 0) <= 0);

    // A size chosen with nothing selected wins over the background's (the new sample is
    // selected once drawn: leave it first).
    b.f.context.scene->clearSelection();
    b.f.window->properties_manager->update_for_context({}, QStringLiteral("tool_prelevement"));
    panel->box_size_spin->setValue(25);
    b.drag({ 100, 700 }, { 900, 700 });
    QCOMPARE(b.records().at(2)->box_size, 25);
    check_next_mark_sizes(b, 25);
}

// Needs at least one sample in the project, because the ZPSO dialog's first row is ticked. Each
// call leaves one more ZPSO box behind; records() skips it, so the caller's indexes still hold. It
// ends with nothing selected and the sample tool active.
void TestAnnotatorProbeTool::check_next_mark_sizes(ProbeBench &b, int expected)
{
    // The dock follows the tab shown.
    b.f.window->tab_bar->setCurrentIndex(1);
    PropertiesManager &dock = *b.f.window->properties_manager;
    AnnotatorTab &tab = *b.f.window->annotator_tab_widget;
    // Gives null for any page but these two, so a wrong page fails the check instead of being
    // dereferenced.
    const auto spin_of = [&](QWidget *page) -> CustomSpinBox * {
        if (page == dock.probe_panel)
            return dock.probe_panel->box_size_spin;
        if (page == dock.zpso_panel)
            return dock.zpso_panel->box_size_spin;
        return nullptr;
    };
    for (const char *tool : { "tool_prelevement", "tool_sv", "tool_sd" }) {
        // With a mark still selected the page could show that mark's size rather than the one the
        // next mark takes.
        b.f.context.scene->clearSelection();
        tab.tool_buttons.value(QString::fromLatin1(tool))->click();
        CustomSpinBox *shown = spin_of(dock.current_panel);
        QVERIFY2(shown && dock.current_panel == dock.probe_panel, tool);
        QCOMPARE(shown->value(), expected);
    }

    // The ZPSO page shows while its dialog asks for the samples; the box then takes that size.
    b.f.context.scene->clearSelection();
    // Stays -1 if the dialog never opens or another page is showing, so the comparison below fails
    // in both cases.
    int page_size = -1;
    b.f.boxes.dialog_result = QDialog::Accepted;
    // Runs inside the button click further down, while that call is waiting for the dialog. This
    // is the only moment at which the ZPSO page can be read together with its dialog.
    b.f.boxes.on_dialog = [&](QDialog &dialog) {
        if (CustomSpinBox *shown = dock.current_panel == dock.zpso_panel ? spin_of(dock.current_panel) : nullptr)
            page_size = shown->value();
        auto &zpso = dynamic_cast<ZPSODialog &>(dialog);
        zpso.list_widget()->item(0)->setCheckState(Qt::Checked);
    };
    const size_t before = b.f.pm.annotations().size();
    // The button alone opens the dialog and makes the box; no click on the canvas is needed.
    tab.tool_buttons.value(QStringLiteral("tool_zpso"))->click();
    // The handler refers to locals of this function, so it must be removed before they go out of
    // scope.
    b.f.boxes.on_dialog = nullptr;
    QCOMPARE(page_size, expected);
    QCOMPARE(b.f.pm.annotations().size(), before + 1);
    const auto box = std::dynamic_pointer_cast<ZPSOModel>(b.f.pm.annotations().back());
    QVERIFY(box);
    QCOMPARE(box->box_size, expected);
    // Back to the sample tool for the rest of the test.
    b.f.context.scene->clearSelection();
    b.use("tool_prelevement");
}

void TestAnnotatorProbeTool::numbering_limit_is_reported_and_nothing_is_made()
{
    ProbeBench b;
    // This number has more digits than the 19 of the largest 64-bit integer, so no following
    // number can be worked out from it.
    b.add_sample(QStringLiteral("99999999999999999999999"));
    b.use("tool_prelevement");
    b.drag({ 10, 10 }, { 60, 10 });
    // The one record is the sample added above; the drag added none.
    QCOMPARE(b.records().size(), size_t(1));
    QVERIFY(!b.active()->preview_item());
    QVERIFY(!b.last_toast().isEmpty());
    QCOMPARE(ToastManager::get_instance().toasts().last()->notification_type(), QStringLiteral("error"));
}

void TestAnnotatorProbeTool::switching_tools_mid_drag_leaves_nothing()
{
    ProbeBench b;
    b.use("tool_prelevement");
    // Kept as a pointer because active() gives the SV tool after the switch, while the checks are
    // about the tool that was left.
    CreateProbeTool *tool = b.active();
    // Counted before the press, so that after the switch an equal count shows the preview item has
    // left the scene.
    const int before = b.f.context.scene->items().size();
    b.send(QEvent::MouseButtonPress, { 10, 10 });
    b.send(QEvent::MouseMove, { 80, 10 });
    QVERIFY(tool->preview_item());
    QCOMPARE(tool->preview_item()->pen().style(), Qt::DashLine);
    b.use("tool_sv");
    QVERIFY(!tool->preview_item());
    QVERIFY(!tool->start_pos());
    QCOMPARE(b.f.context.scene->items().size(), before);
    b.use("tool_prelevement");
    // The press belonged to the earlier activation and its start point was cleared, so this
    // release must not complete a 70 unit drag.
    b.send(QEvent::MouseButtonRelease, { 80, 10 });
    QVERIFY(b.records().empty());
}

void TestAnnotatorProbeTool::probe_links_and_label()
{
    ProbeBench b;
    // Added out of numeric order on purpose, so that the order of the label and the order of the
    // links can be told apart.
    const auto ten = b.add_sample(QStringLiteral("10"));
    const auto two = b.add_sample(QStringLiteral("2"));
    b.add_sample(QStringLiteral("5"));
    b.answer_links({ "10", "2" });
    b.use("tool_sv");
    b.click({ 200, 200 });
    const auto probe = b.records().back();
    QCOMPARE(probe->probe_type, QStringLiteral("sv"));
    // The label sorts by value: as text, 10 would come before 2.
    QCOMPARE(probe->number, QStringLiteral("SV: 2, 10"));
    // The links keep the order in which the samples were added, 10 then 2, unlike the label.
    QCOMPARE(probe->linked_probe_ids, (QStringList { ten->id, two->id }));
    QCOMPARE(probe->arrowhead_style, QStringLiteral("Plein")); // the remembered style's
    QCOMPARE(probe->start_pos, b.snapped({ 200, 200 }));
    QCOMPARE(CreateProbeTool::probe_label(QStringLiteral("sd"), { "3", "1" }), QStringLiteral("SD: 1, 3"));
    // The dialog lists samples only, probes left out.
    int rows = -1;
    // A style without a head of its own gives probes the dot.
    b.f.window->annotator_tab_widget->last_used_probe_style.erase("arrowhead_style");
    b.answer_links({ "5" });
    b.click({ 300, 200 });
    QCOMPARE(b.records().back()->arrowhead_style, QStringLiteral("Point"));
    // Replaces the answering handler with one that only counts rows. By now the project holds
    // three samples and two probes, so a list of everything would show five.
    b.f.boxes.on_dialog
        = [&rows](QDialog &dialog) { rows = dynamic_cast<SVSDRelationDialog &>(dialog).list_widget()->count(); };
    b.click({ 300, 200 });
    QCOMPARE(rows, 3);
}

void TestAnnotatorProbeTool::probe_arrow_fan_data()
{
    QTest::addColumn<int>("arrows");
    QTest::addColumn<int>("box_size");
    QTest::addColumn<int>("linked"); // samples ticked
    QTest::addColumn<QList<double>>("angles"); // degrees, scene y down
    // A single arrow points straight right. Two or more are spread evenly from -45 to 45 degrees:
    // three arrows give steps of 90 / 2 = 45, and two take only the ends. With y pointing down, a
    // negative angle points up.
    QTest::newRow("one arrow") << 1 << 25 << 1 << QList<double> { 0.0 };
    QTest::newRow("three arrows") << 3 << 20 << 1 << QList<double> { -45.0, 0.0, 45.0 };
    QTest::newRow("two arrows") << 2 << 20 << 1 << QList<double> { -45.0, 45.0 };
    // Nine samples make a much wider box than one, which shows that the fan moves with the box's
    // right edge.
    QTest::newRow("long label, three arrows") << 3 << 20 << 9 << QList<double> { -45.0, 0.0, 45.0 };
}

// The tips fan out at twice the box size from a box-size square at the right end of the box
// the label makes: never inside the box, however many samples it lists.
void TestAnnotatorProbeTool::probe_arrow_fan()
{
    QFETCH(int, arrows);
    QFETCH(int, box_size);
    QFETCH(int, linked);
    QFETCH(QList<double>, angles);
    ProbeBench b;
    QStringList captions;
    for (int n = 1; n <= linked; ++n) {
        b.add_sample(QString::number(n));
        captions << QString::number(n);
    }
    b.f.window->annotator_tab_widget->last_used_probe_style["box_size"] = box_size;
    b.answer_links(captions, arrows);
    b.use("tool_sd");
    b.click({ 100, 100 });
    const auto probe = b.records().back();
    QCOMPARE(probe->number, QStringLiteral("SD: ") + captions.join(QStringLiteral(", ")));
    QCOMPARE(int(probe->end_positions.size()), angles.size());
    auto *item = dynamic_cast<AnnotationItem *>(find_annotation_item(b.f.context.scene, probe->id));
    QVERIFY(item);
    QVERIFY(item->geometry().box());
    const QRectF box = *item->geometry().box();
    // The box is given relative to the probe's position, so the position is added back. The centre
    // lies half a box size inside the right edge.
    const QPointF fan_centre = probe->start_pos + QPointF(box.right() - box_size / 2.0, 0.0);
    for (int i = 0; i < angles.size(); ++i) {
        const QPointF tip = probe->end_positions[i] - fan_centre;
        // With a box size of 20 the tips are 40 from the centre. At 45 degrees that is about 28.3
        // to the right, and less the 10 to the edge it leaves the tip about 18.3 beyond the box.
        QVERIFY(std::abs(distance(tip, {}) - 2.0 * box_size) < 1e-9);
        QVERIFY(std::abs(std::atan2(tip.y(), tip.x()) * 180.0 / M_PI - angles[i]) < 1e-9);
        QVERIFY(probe->end_positions[i].x() - probe->start_pos.x() > box.right());
    }
    // The single end point repeats the first tip, the one with the smallest angle.
    QCOMPARE(probe->end_pos, probe->end_positions.front());
}

void TestAnnotatorProbeTool::probe_without_samples_tells_the_user()
{
    ProbeBench b;
    auto sv = b.add_sample(QStringLiteral("SV1"));
    // Turns the only record into a probe, so the project is not empty but has no sample to link.
    // Counting records alone would let the dialog open.
    sv->probe_type = QStringLiteral("sv");
    int dialogs = 0;
    b.f.boxes.on_dialog = [&dialogs](QDialog &) { ++dialogs; };
    b.use("tool_sd");
    b.click({ 100, 100 });
    QCOMPARE(dialogs, 0);
    QCOMPARE(b.records().size(), size_t(1));
    QCOMPARE(b.last_toast(), QStringLiteral("Veuillez créer au moins un prélèvement avant de créer un SV ou SD."));
}

void TestAnnotatorProbeTool::probe_dialog_cancelled_or_unticked_makes_nothing()
{
    ProbeBench b;
    b.add_sample(QStringLiteral("1"));
    b.use("tool_sv");
    // First a ticked row in a cancelled dialog, then a confirmed dialog with nothing ticked: each
    // must make nothing by itself.
    b.answer_links({ "1" }, 1, false);
    b.click({ 100, 100 });
    b.answer_links({}, 1, true);
    b.click({ 100, 100 });
    QCOMPARE(b.records().size(), size_t(1));
    // The sample was added without a command, so an empty history shows that neither click pushed
    // one.
    QVERIFY(!b.history.can_undo());
}

void TestAnnotatorProbeTool::probe_colour_by_linked_results_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("colour");
    QTest::newRow("Positif") << "Positif"
                             << "Non analysé"
                             << "#FF0000";
    QTest::newRow("Négatif") << "Négatif"
                             << "Non analysé"
                             << "#22c55e";
    // The positive result comes second here, so taking the first linked result would give the
    // wrong colour.
    QTest::newRow("Négatif then Positif") << "Négatif"
                                          << "Positif"
                                          << "#FF0000";
    QTest::newRow("Non analysé") << "Non analysé"
                                 << "Non analysé"
                                 << "#000000";
    // An empty first result also tells the test to remove the linked samples after the probe is
    // placed.
    QTest::newRow("none linked") << ""
                                 << ""
                                 << "#000000";
}

void TestAnnotatorProbeTool::probe_colour_by_linked_results()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, colour);
    ProbeBench b;
    // This colour appears in none of the rows, so a probe that merely took the remembered style
    // would fail every one.
    b.f.window->annotator_tab_widget->last_used_probe_style["color_hex"] = "#ff00ff";
    b.add_sample(QStringLiteral("1"), first);
    b.add_sample(QStringLiteral("2"), second);
    const bool linked = !first.isEmpty();
    // Even the row without links ticks one sample, because a dialog with nothing ticked makes no
    // probe. The link is broken afterwards.
    b.answer_links(linked ? QStringList { "1", "2" } : QStringList { "1" });
    b.use("tool_sv");
    b.click({ 100, 100 });
    auto probe = b.records().back();
    // The samples were added before the probe, so they are entries 0 and 1 of the project.
    if (!linked) {
        // The links name samples that have gone since.
        // Taken out behind the commands' back, as a file read with them missing would hold them.
        b.f.pm.document().take_annotations(
            { b.f.pm.annotations()[0]->record_id(), b.f.pm.annotations()[1]->record_id() });
        // The removal bypassed the commands, so the item is told directly to read its model again,
        // and that is when the colour is worked out anew.
        static_cast<AnnotationItem *>(find_annotation_item(b.f.context.scene, probe->id))->update_from_model();
    }
    QCOMPARE(probe->color_hex, colour);
}

// With QUORVIN_SCREENSHOT_DIR set, the window is saved there after three samples and an SV
// linked to two of them, and again after two undos, for a look by eye.
void TestAnnotatorProbeTool::placed_marks_look_right()
{
    ProbeBench b;
    MainWindow &window = *b.f.window;
    window.resize(1000, 700);
    window.show();
    // The pictures below are taken from the window, so it has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_bar->setCurrentIndex(1);
    QImage photo(900, 600, QImage::Format_RGB32);
    // Paints a soft gradient: red runs from 200 to 239 across, blue from 190 to 239 down, and
    // green stays at 205. Writing whole QRgb values is valid because the format uses 32 bits per
    // pixel.
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(200 + x * 40 / 900, 205, 190 + y * 50 / 600);
    }
    b.f.context.view_manager->display_background_image(ImageSource(photo));
    // Waits past the view manager's adjustment delay before scene points are turned into pixels
    // for the drags.
    QTest::qWait(ViewManager::ADJUSTMENT_DELAY_MS + 50);
    b.f.window->annotator_tab_widget->last_used_probe_style["box_size"] = 30;
    b.use("tool_prelevement");
    b.drag({ 150, 150 }, { 260, 220 });
    b.drag({ 150, 330 }, { 280, 330 });
    b.drag({ 150, 480 }, { 250, 420 });
    QCOMPARE(b.numbers(), (QStringList { "1", "2", "3" }));
    // The results are set before the SV is placed, since its colour is taken from the linked
    // samples: one negative and one positive give red.
    b.records()[0]->result = QStringLiteral("Négatif");
    b.records()[1]->result = QStringLiteral("Positif");
    b.answer_links({ "1", "2" }, 3);
    b.use("tool_sv");
    b.click({ 550, 300 });
    QCOMPARE(b.records().back()->number, QStringLiteral("SV: 1, 2"));
    QCOMPARE(b.records().back()->color_hex, QStringLiteral("#FF0000"));
    // Leaves the tool and clears the selection so that the first picture shows the marks alone.
    b.use("tool_edit");
    b.f.context.scene->clearSelection();
    QTest::qWait(AddItemsCommand::FLASH_MS + 100); // the flash of the last add is over
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    QWidget *viewport = b.view.viewport();
    const QImage placed = viewport->grab().toImage();
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("samples_placed.png")));
    // The first undo takes out the SV and the second the third sample, leaving 1 and 2.
    b.history.undo();
    b.history.undo();
    QCOMPARE(b.numbers(), (QStringList { "1", "2" }));
    // Lets the event loop run so that the canvas can repaint before it is captured.
    QTest::qWait(50);
    if (!shots.isEmpty())
        window.grab().save(QDir(shots).filePath(QStringLiteral("samples_after_undo.png")));
    const QImage undone = viewport->grab().toImage();
    // The records were checked above; this shows that the undo also reached what is drawn. Only
    // the viewport is compared, so a change in the status bar or a panel cannot make the pictures
    // differ.
    QVERIFY(placed != undone);
}

void TestAnnotatorProbeTool::link_dialogs_show_their_check_boxes_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("theme");
    QTest::newRow("SV/SD links, dark") << QStringLiteral("svsd") << QStringLiteral("dark");
    QTest::newRow("ZPSO links, dark") << QStringLiteral("zpso") << QStringLiteral("dark");
    QTest::newRow("SV/SD links, light") << QStringLiteral("svsd") << QStringLiteral("light");
    QTest::newRow("ZPSO links, light") << QStringLiteral("zpso") << QStringLiteral("light");
}

// The rows' boxes must stand out from the list they lie on, ticked or not. With
// QUORVIN_SCREENSHOT_DIR set, each dialog is saved there to be looked at.
void TestAnnotatorProbeTool::link_dialogs_show_their_check_boxes()
{
    QFETCH(QString, dialog);
    QFETCH(QString, theme);
    ProbeBench b;
    // The theme is stored and applied before the dialogs are built, so they are created under the
    // theme being tested.
    b.f.context.settings_manager->set(QStringLiteral("theme"), theme.toStdString());
    b.f.window->apply_theme();
    b.f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(b.f.window.get()));
    for (const char *number : { "1", "2", "3" })
        b.add_sample(QString::fromLatin1(number));

    // Declared after the bench, so the dialog is destroyed before the window that is its parent;
    // the other way round it would be deleted twice.
    std::unique_ptr<QDialog> shown;
    // Kept separately because the list is reached through the concrete dialog class, which is lost
    // once the dialog is moved into `shown`.
    QListWidget *list = nullptr;
    if (dialog == QLatin1String("svsd")) {
        auto links = std::make_unique<SVSDRelationDialog>(b.f.pm.annotations(), b.f.window.get());
        list = links->list_widget();
        shown = std::move(links);
    } else {
        auto links = std::make_unique<ZPSODialog>(b.records(), b.f.window.get());
        list = links->list_widget();
        shown = std::move(links);
    }
    // Ticks the second row and leaves the first, so the loop below looks at one box in each state.
    list->item(1)->setCheckState(Qt::Checked);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QImage picture = shown->grab().toImage();
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        picture.save(QDir(shots).filePath(QStringLiteral("links_%1_%2.png").arg(dialog, theme)));

    // The picture is in device pixels while widget positions are logical, so each point is
    // multiplied by this ratio before a pixel is read.
    const qreal ratio = picture.devicePixelRatio();
    for (int row : { 0, 1 }) {
        // The box lies at the row's left, before the caption; the row's ground is at its right.
        const QRect cell = list->visualItemRect(list->item(row)).translated(list->viewport()->mapTo(shown.get(), QPoint()));
        // Taken 4 pixels in from the right edge at mid height, past the short caption, as the
        // colour to compare with.
        const QColor ground = picture.pixelColor(QPoint(cell.right() - 4, cell.center().y()) * ratio);
        int distinct = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            // Scans a strip as wide as the row is high, plus 4, which holds the check box at the
            // left.
            for (int x = cell.left(); x < cell.left() + cell.height() + 4; ++x) {
                const QColor pixel = picture.pixelColor(QPoint(x, y) * ratio);
                // Adds up the differences of the three channels, from 0 to 765. A shade 50 away in
                // each gives 150 and does not count; 51 away gives 153 and does.
                const int difference = std::abs(pixel.red() - ground.red()) + std::abs(pixel.green() - ground.green())
                    + std::abs(pixel.blue() - ground.blue());
                distinct += difference > 150;
            }
        }
        // Asks for at least 20 such pixels, so a few stray ones do not pass for a visible box, and
        // the message gives the count found.
        QVERIFY2(distinct >= 20, qPrintable(QStringLiteral("row %1: %2 pixels stand out").arg(row).arg(distinct)));
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
QUORVIN_TEST_MAIN(TestAnnotatorProbeTool)
#include "test_annotator_probe_tool.moc"
