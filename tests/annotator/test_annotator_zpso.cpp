/*
 * Qt tests for the ZPSO annotation: a labelled box that lists chosen samples and points arrows at
 * the plan. Most creation tests take the user's path: a sample goes into the project, a dialog
 * answer is prepared, the palette button is clicked, and the resulting model and scene item are
 * read back. The answer has to be set before the click, because the dialog is filled in while the
 * click is being handled. The drawing and hit tests skip the window and build the item straight
 * from a hand-made model, with or without a project manager to supply sample results.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/add_items_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_item_factory.h"
#include "annotator/items/annotator_probe_item.h"
#include "annotator/items/annotator_zpso_item.h"
#include "annotator/items/probe_mark_geometry.h"
#include "annotator/tools/create_zpso_tool.h"
#include "annotator/view_manager.h"
#include "annotator/zpso_dialog.h"
#include "editor/canvas_view.h"
#include "editor/custom_spin_box.h"
#include "editor/tools/tool_manager.h"
#include "editor/tools/tool_owner.h"
#include "foundation/toast_notification.h"
#include "foundation/unified_history_service.h"
#include "project/annotation_models.h"
#include "project/mark_layout.h"
#include "support/main_window_fixture.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <cmath>

namespace {

// Builds a sample or probe record without adding it to a project. A number that starts with "SV"
// gives the probe type "sv", anything else "prelevement". The single arrow ends 40 to the right of
// the start, and end_pos and end_positions are filled with the same point so that they agree.
std::shared_ptr<AnnotationModel> make_mark(
    const QString &id, const QString &number, const QPointF &start, const QString &result = QString())
{
    auto record = std::make_shared<AnnotationModel>();
    record->id = id;
    record->probe_type = number.startsWith(QLatin1String("SV")) ? QStringLiteral("sv") : QStringLiteral("prelevement");
    record->number = number;
    record->result = result;
    record->start_pos = start;
    record->end_pos = start + QPointF(40, 0);
    record->end_positions = { record->end_pos };
    return record;
}

// Builds a box model at (100, 100) with one arrow to (160, 100), for tests that need no dialog.
// Tests that change end_positions do so before constructing the item.
std::shared_ptr<ZPSOModel> make_box(const QStringList &linked, const QString &text = QStringLiteral("ZPSO: 1"))
{
    auto box = std::make_shared<ZPSOModel>();
    box->id = QStringLiteral("zpso");
    box->text = text;
    box->linked_probe_ids = linked;
    box->start_pos = QPointF(100, 100);
    box->position = box->start_pos;
    box->end_positions = { QPointF(160, 100) };
    box->end_pos = box->end_positions.front();
    // Magenta is none of the result colours expected in these tests, so a colour check cannot pass
    // on this starting value.
    box->color_hex = QStringLiteral("#ff00ff");
    return box;
}

// The real main window; the ZPSO tool is reached through its palette button, as a user would.
struct ZpsoBench
{
    MainWindowFixture f;
    // A reference into the fixture's context, so it must stay declared after f: members are
    // initialised in declaration order.
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;

    ZpsoBench() { f.window->tab_bar->setCurrentIndex(1); }

    // Puts the record straight into the project without a history command. Tests that check
    // can_undo() rely on this: with a sample added and the dialog cancelled, the history must
    // still be empty.
    std::shared_ptr<AnnotationModel> add(const QString &number, const QPointF &start, const QString &result = {})
    {
        auto record = make_mark(QStringLiteral("id-") + number, number, start, result);
        f.pm.add_annotation(record);
        return record;
    }
    // Answers the next dialog: ticks the rows of these captions and sets the arrow count.
    void answer(const QStringList &captions, int arrows = 1, bool accept = true)
    {
        f.boxes.dialog_result = accept ? QDialog::Accepted : QDialog::Rejected;
        // Captions and arrow count are captured by value because the callback runs after answer()
        // has returned. It also captures the bench, which must outlive it, and it stays installed
        // for later dialogs until it is replaced.
        f.boxes.on_dialog = [this, captions, arrows](QDialog &dialog) {
            // The cast to a reference throws std::bad_cast if some other dialog opens, so a wrong
            // dialog cannot be answered by mistake.
            auto &zpso = dynamic_cast<ZPSODialog &>(dialog);
            // Records the rows of the latest dialog, ticked or not, so that a test can check their
            // order as well as what was chosen.
            dialog_rows.clear();
            for (int row = 0; row < zpso.list_widget()->count(); ++row) {
                QListWidgetItem *item = zpso.list_widget()->item(row);
                dialog_rows << item->text();
                if (captions.contains(item->text()))
                    item->setCheckState(Qt::Checked);
            }
            // Read before the next line overwrites it; this is how a test learns the count the
            // dialog proposes by itself.
            arrow_default = zpso.arrow_count_spin()->value();
            zpso.arrow_count_spin()->setValue(arrows);
        };
    }
    // Call answer() first when a dialog is expected. The tests read the project, toasts and active
    // tool directly after this returns, without waiting for events.
    void click_zpso_button()
    {
        f.window->annotator_tab_widget->tool_buttons.value(QStringLiteral("tool_zpso"))->click();
    }
    // Returns the first ZPSO record in project order, or null when there is none. After a second
    // box is created it still yields the first one. The kind check is what makes the static cast
    // valid.
    std::shared_ptr<ZPSOModel> box() const
    {
        for (const auto &record : f.pm.annotations()) {
            if (record->kind() == AnnotationKind::Zpso)
                return std::static_pointer_cast<ZPSOModel>(record);
        }
        return nullptr;
    }
    // Joins type and message of the newest toast, as in "warning:Aucun sondage n'a été coché.", or
    // gives an empty string if there are no toasts.
    QString last_toast_type() const
    {
        const auto toasts = ToastManager::get_instance().toasts();
        return toasts.isEmpty() ? QString()
                                : toasts.last()->notification_type() + QLatin1Char(':') + toasts.last()->message();
    }

    QStringList dialog_rows;
    // Stays -1 until a dialog has been answered, so a test that compares it with 1 also proves
    // that the dialog opened.
    int arrow_default = -1;
};

// An owner whose layer list has a second layer current; the rest is the main window's.
class SecondLayerOwner : public ToolOwner
{
public:
    explicit SecondLayerOwner(MainWindow &window)
        : window_(window)
    { }
    QWidget *tool_owner_widget() override { return &window_; }
    AppContext *tool_context() override { return window_.tool_context(); }
    // Returns this owner and not the window, so a tool that asks its main window for the active
    // layer also gets "layer-2".
    ToolOwner *tool_main_window() override { return this; }
    QGraphicsView *tool_canvas_view() override { return window_.tool_canvas_view(); }
    QString tool_active_layer_id() override { return QStringLiteral("layer-2"); }

private:
    // Held by reference: the window must outlive the owner.
    MainWindow &window_;
};

double length_between(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// QtTest runs each private slot as a test, apart from those ending in _data, which supply the rows
// for the slot of the same name. The column names there must match the QFETCH names and types.
class TestAnnotatorZpso : public QObject
{
    Q_OBJECT

private slots:
    void box_and_tips_data();
    void box_and_tips();
    void every_tip_lies_outside_the_drawn_box_data();
    void every_tip_lies_outside_the_drawn_box();
    void label_lists_samples_and_probes_in_natural_order();
    void box_goes_to_the_active_layer();
    void every_outcome_returns_to_the_edit_tool_data();
    void every_outcome_returns_to_the_edit_tool();
    void undo_and_redo_of_the_box();

    void parse_numbers_data();
    void parse_numbers();
    void label_segments_are_drawn_in_their_colours();
    void text_without_numbers_is_drawn_whole();
    void no_arrows_means_no_arrow_hits();
    void the_factory_makes_the_item();
    void zpso_boxes_look_right();
};

void TestAnnotatorZpso::box_and_tips_data()
{
    QTest::addColumn<int>("arrows");
    QTest::addColumn<QList<double>>("angles"); // degrees, scene y down
    QTest::newRow("one arrow") << 1 << QList<double> { 0.0 };
    QTest::newRow("no arrow") << 0 << QList<double> {};
    // Four arrows spread over 90 degrees in steps of 30, symmetric about the horizontal; a single
    // arrow goes straight right at 0.
    QTest::newRow("four arrows") << 4 << QList<double> { -45.0, -15.0, 15.0, 45.0 };
}

// Checks the position of the box and the tips against a fan computed here independently. The
// expected (170, 220) lies 20 right of and 20 below (150, 200), the mean of the two samples' start
// points.
void TestAnnotatorZpso::box_and_tips()
{
    QFETCH(int, arrows);
    QFETCH(QList<double>, angles);
    ZpsoBench b;
    // Set before the click so that the new box takes this size. The 10 in the fan centre below is
    // half of it.
    b.f.window->annotator_tab_widget->last_used_probe_style["box_size"] = 20;
    b.add(QStringLiteral("1"), { 100, 100 });
    b.add(QStringLiteral("2"), { 200, 300 });
    b.answer({ "1", "2" }, arrows);
    b.click_zpso_button();
    QCOMPARE(b.arrow_default, 1);
    const auto box = b.box();
    QVERIFY(box);
    QCOMPARE(box->start_pos, QPointF(170, 220));
    QCOMPARE(box->position, QPointF(170, 220));
    QCOMPARE(int(box->end_positions.size()), angles.size());
    // The cast gives null both when no item has this id and when the item is of another type, so
    // the check below covers both.
    auto *item = dynamic_cast<ZPSOItem *>(find_annotation_item(b.f.context.scene, box->id));
    QVERIFY(item);
    QCOMPARE(item->geometry().tips().size(), angles.size());
    // The fan of a 20 x 20 box, 40 from its centre, with that box at the right end of the one
    // the label makes: as far beyond the right edge as a short label's tips.
    const double half_width = item->geometry().box()->right();
    QCOMPARE(half_width, mark_layout::label_box(box->text, box->font_family, 20).width() / 2.0);
    // The tips are stored in scene coordinates. Subtracting the fan centre leaves a vector whose
    // length must be 40 and whose angle must match the row.
    const QPointF fan_centre = box->start_pos + QPointF(half_width - 10.0, 0.0);
    for (int i = 0; i < angles.size(); ++i) {
        const QPointF tip = box->end_positions[i] - fan_centre;
        QVERIFY(std::abs(length_between(tip, {}) - 40.0) < 1e-9);
        QVERIFY(std::abs(std::atan2(tip.y(), tip.x()) * 180.0 / M_PI - angles[i]) < 1e-9);
    }
    // The first tip, or for a box without arrows the point where a first one would go.
    const QPointF straight(170 + half_width + 30.0, 220);
    QCOMPARE(box->end_pos, arrows > 0 ? box->end_positions.front() : straight);
    if (arrows == 1)
        QCOMPARE(box->end_positions.front(), straight);
}

void TestAnnotatorZpso::every_tip_lies_outside_the_drawn_box_data()
{
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("arrows");
    // The arrow count cycles through 2, 3, 4, 1 as the label grows: 1 number gives 1 + 1 % 4 = 2
    // arrows and 4 numbers give 1 + 0 = 1. Each count from one to four therefore meets three label
    // lengths.
    for (int numbers = 1; numbers <= 12; ++numbers)
        QTest::newRow(qPrintable(QStringLiteral("%1 numbers").arg(numbers))) << numbers << 1 + numbers % 4;
    QTest::newRow("eight numbers, one arrow") << 8 << 1;
}

// However long the label, the tips and the heads drawn at them lie outside the box the item
// draws, pen included; the label's width comes from the fonts installed, so does the box.
void TestAnnotatorZpso::every_tip_lies_outside_the_drawn_box()
{
    QFETCH(int, numbers);
    QFETCH(int, arrows);
    ZpsoBench b;
    QStringList captions;
    // All twelve samples are in the project for each row; the row decides how many of them are
    // ticked and so how long the label gets.
    for (int n = 1; n <= 12; ++n) {
        b.add(QString::number(n), { 100.0 + 20 * n, 300 });
        if (n <= numbers)
            captions << QString::number(n);
    }
    b.answer(captions, arrows);
    b.click_zpso_button();
    const auto box = b.box();
    QVERIFY(box);
    auto *item = dynamic_cast<ZPSOItem *>(find_annotation_item(b.f.context.scene, box->id));
    QVERIFY(item);
    QVERIFY(item->geometry().box());
    const double pen = box->line_width / 2.0;
    // The box is in item coordinates and the tips are in scene coordinates, so it is mapped before
    // they are compared. The outline is centred on the edge, hence half a line width on each side.
    const QRectF drawn = item->mapRectToScene(item->geometry().box()->adjusted(-pen, -pen, pen, pen));
    // The head reaches back from the tip by 0.4 x the box size, the dot by 1.5 x the line width.
    const double head = std::max(0.4 * box->box_size, 1.5 * box->line_width) + pen;
    // Without this count, a box with no tips would pass the loop below untested.
    QCOMPARE(int(box->end_positions.size()), arrows);
    for (const QPointF &tip : box->end_positions) {
        // A square around the tip contains the head whichever way the arrow points, so the check
        // is slightly stricter than the drawn shape and needs no angle.
        const QRectF around(tip - QPointF(head, head), QSizeF(2 * head, 2 * head));
        QVERIFY2(!drawn.intersects(around),
            qPrintable(QStringLiteral("tip (%1, %2) in the box %3 wide").arg(tip.x()).arg(tip.y()).arg(drawn.width())));
    }
}

// Three orders are kept apart here: the dialog rows and the linked ids follow the project, while
// the label sorts its numbers. "SV: 1, 2" was added first, so its id comes first, yet the label
// puts 3 ahead of it.
void TestAnnotatorZpso::label_lists_samples_and_probes_in_natural_order()
{
    ZpsoBench b;
    const auto probe = b.add(QStringLiteral("SV: 1, 2"), { 50, 50 });
    b.add(QStringLiteral("10"), { 60, 60 });
    const auto three = b.add(QStringLiteral("3"), { 70, 70 });
    ProbeStyle &style = b.f.window->annotator_tab_widget->last_used_probe_style;
    style["color_hex"] = "#0000ff";
    style["line_style"] = "Tirets";
    // With no arrowhead in the last used style, the tool has to fall back on its own value,
    // checked below as "Point".
    style.erase("arrowhead_style");
    b.answer({ "SV: 1, 2", "3" });
    b.click_zpso_button();
    QCOMPARE(b.dialog_rows, (QStringList { "SV: 1, 2", "10", "3" })); // samples and probes, project order
    const auto box = b.box();
    QCOMPARE(box->text, QStringLiteral("ZPSO: 3, SV: 1, 2"));
    QCOMPARE(box->linked_probe_ids, (QStringList { probe->id, three->id })); // the dialog's order
    QCOMPARE(box->layer_id, QStringLiteral("default"));
    // QUuid::fromString() gives a null id for text that is not a UUID, so this checks the format
    // of the new id.
    QVERIFY(!QUuid::fromString(box->id).isNull());
    QCOMPARE(box->line_style, QStringLiteral("Tirets"));
    QCOMPARE(box->arrowhead_style, QStringLiteral("Point"));
    // Natural order compares numbers by value: 2 comes before 12, where plain text order would put
    // "12" first.
    QCOMPARE(CreateZPSOTool::zpso_label({ "12", "2", "1" }), QStringLiteral("ZPSO: 1, 2, 12"));
}

// Drives the tool directly, without button or dialog, because the layer has to come from a
// substitute owner. The tool keeps working with that owner, so the owner is declared first and
// destroyed last.
void TestAnnotatorZpso::box_goes_to_the_active_layer()
{
    ZpsoBench b;
    const auto one = b.add(QStringLiteral("1"), { 100, 100 });
    SecondLayerOwner owner(*b.f.window);
    CreateZPSOTool tool(&owner);
    tool.create_zpso_from_selection({ one });
    QVERIFY(b.box());
    QCOMPARE(b.box()->layer_id, QStringLiteral("layer-2"));
    QCOMPARE(b.box()->end_positions.size(), size_t(1)); // one arrow unless told otherwise
    // The direct call must also go through the undo history, as creation from the palette does.
    QVERIFY(b.history.can_undo());
}

// Each row fixes what the dialog is given and what must follow. An empty toast means that no new
// toast may appear, not that the list is empty.
void TestAnnotatorZpso::every_outcome_returns_to_the_edit_tool_data()
{
    QTest::addColumn<bool>("with_samples");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("toast"); // type:message, empty for none
    QTest::addColumn<bool>("created");
    QTest::newRow("no sample") << false << true << QStringList {}
                               << QStringLiteral("info:Aucun sondage n'a été créé sur ce plan.") << false;
    QTest::newRow("cancelled") << true << false << QStringList { "1" } << QString() << false;
    QTest::newRow("nothing ticked") << true << true << QStringList {}
                                    << QStringLiteral("warning:Aucun sondage n'a été coché.") << false;
    QTest::newRow("created") << true << true << QStringList { "1" } << QString() << true;
}

// Repeats each outcome twice, because a tool left active by the first round would show up in the
// second. In the "created" row both rounds make a box over the same sample, hence two boxes at the
// end.
void TestAnnotatorZpso::every_outcome_returns_to_the_edit_tool()
{
    QFETCH(bool, with_samples);
    QFETCH(bool, accept);
    QFETCH(QStringList, ticked);
    QFETCH(QString, toast);
    QFETCH(bool, created);
    ZpsoBench b;
    if (with_samples)
        b.add(QStringLiteral("1"), { 100, 100 });
    // The toast manager is a single shared instance that may still hold toasts from earlier rows,
    // so silence is checked as "unchanged".
    const QString toast_before = b.last_toast_type();
    int dialogs = 0;
    b.answer(ticked, 1, accept);
    // Copies the prepared callback before on_dialog is replaced; the wrapper then counts the
    // dialog and passes it on. Calling on_dialog from inside the wrapper would call the wrapper
    // itself without end.
    const auto answer = b.f.boxes.on_dialog;
    b.f.boxes.on_dialog = [&](QDialog &dialog) {
        ++dialogs;
        answer(dialog);
    };
    AnnotatorTab &tab = *b.f.window->annotator_tab_widget;
    for (int round = 1; round <= 2; ++round) {
        b.click_zpso_button();
        // The tool is never left active: a second click opens the dialog again.
        QCOMPARE(dialogs, with_samples ? round : 0);
        // The tool manager and the palette each hold their own idea of the current tool, so both
        // must be back on the edit tool.
        QCOMPARE(b.f.context.tool_manager->get_active_tool_id(), std::optional(QStringLiteral("tool_edit")));
        QCOMPARE(tab.checked_tool_id(), std::optional(QStringLiteral("tool_edit")));
        QCOMPARE(b.last_toast_type(), toast.isEmpty() ? toast_before : toast);
    }
    int boxes = 0;
    for (const auto &record : b.f.pm.annotations())
        boxes += record->kind() == AnnotationKind::Zpso ? 1 : 0;
    QCOMPARE(boxes, created ? 2 : 0);
    // Just the outcome that creates a box may leave something to undo.
    QCOMPARE(b.history.can_undo(), created);
}

// Undo has to remove both the model and the scene item, and redo has to bring both back under the
// same id. The id is kept as a copy since the box is gone in between.
void TestAnnotatorZpso::undo_and_redo_of_the_box()
{
    ZpsoBench b;
    b.add(QStringLiteral("1"), { 100, 100 }, QStringLiteral("Positif"));
    b.answer({ "1" });
    b.click_zpso_button();
    const QString id = b.box()->id;
    QVERIFY(find_annotation_item(b.f.context.scene, id));
    b.history.undo();
    QVERIFY(!b.box());
    QVERIFY(!find_annotation_item(b.f.context.scene, id));
    b.history.redo();
    QVERIFY(b.box());
    // Looked up again, as the item found before the undo may no longer exist.
    auto *item = dynamic_cast<ZPSOItem *>(find_annotation_item(b.f.context.scene, id));
    QVERIFY(item);
    // The one linked sample is "Positif", so the box must be red again after redo.
    QCOMPARE(b.box()->color_hex, QStringLiteral("#FF0000"));
}

// The prefix has to stand at the very start and in capitals, blanks after it are optional, and
// entries are trimmed with empty ones dropped. So "ZPSO: , ," gives no numbers, while "ZPSO:1,3"
// gives 1 and 3.
void TestAnnotatorZpso::parse_numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("bare word") << "ZPSO" << QStringList {};
    QTest::newRow("leading blank") << " ZPSO: 1" << QStringList {};
    QTest::newRow("commas only") << "ZPSO: , ," << QStringList {};
    QTest::newRow("no blanks") << "ZPSO:1,3" << QStringList { "1", "3" };
    QTest::newRow("lower case") << "zpso: 1" << QStringList {};
    QTest::newRow("probe label kept whole") << "ZPSO: 3, SV: 1,  12 " << QStringList { "3", "SV: 1", "12" };
}

void TestAnnotatorZpso::parse_numbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QCOMPARE(ZPSOItem::_parse_zpso_numbers(text), numbers);
}

// Checks the label twice: first the computed segments with text, colour and position, then the
// pixels painted for them. Green stands for "Négatif", red for "Positif", and black for the
// prefix, for a sample not analysed and for a number without a linked sample.
void TestAnnotatorZpso::label_segments_are_drawn_in_their_colours()
{
    ProjectManager pm;
    pm.add_annotation(make_mark("a", "1", {}, QStringLiteral("Négatif")));
    pm.add_annotation(make_mark("b", "3", {}, QStringLiteral("Positif")));
    pm.add_annotation(make_mark("c", "12", {}, QStringLiteral("Non analysé")));
    // "7" names no linked sample.
    auto box = make_box({ "a", "b", "c" }, QStringLiteral("ZPSO: 1, 3, 12, 7"));
    box->box_size = 40;
    // With no arrows in the picture, the pixels read back come from the box and its label.
    box->end_positions.clear();
    // Held by the project, whose document gives the box the colour that follows the results.
    pm.add_annotation(box);
    ZPSOItem item(box, &pm);
    const auto segments = item.label_segments();
    QCOMPARE(segments.size(), 5);
    const QStringList texts { "ZPSO: ", "1, ", "3, ", "12, ", "7" };
    // QColor::name() writes lower-case hex, so these values must be lower case even though the
    // model stores "#FF0000".
    const QStringList colours { "#000000", "#22c55e", "#ff0000", "#000000", "#000000" };
    for (int i = 0; i < segments.size(); ++i) {
        QCOMPARE(segments[i].text, texts[i]);
        QCOMPARE(segments[i].color.name(), colours[i]);
        // Each segment starts where the previous one ends; the comma and blank belong to the
        // number before them, as in "1, ".
        if (i > 0)
            QVERIFY(qFuzzyCompare(segments[i].rect.left(), segments[i - 1].rect.right()));
    }
    // The line is centred in the box.
    const QRectF frame = *item.geometry().box();
    QVERIFY(std::abs((segments.first().rect.left() - frame.left()) - (frame.right() - segments.last().rect.right()))
        < 1e-6);

    // Render the item alone and read each segment's pixels back.
    const PaintedItem picture(item);
    // Counts matching pixels in a segment. The rectangle is in item coordinates and is shifted by
    // the picture's origin to become image coordinates.
    const auto count_in = [&](const QRectF &rect, auto match) {
        int count = 0;
        const QRect area = rect.translated(picture.origin).toRect();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += match(picture.image.pixelColor(x, y)) ? 1 : 0;
        }
        return count;
    };
    // The ranges are loose because antialiasing blends the glyph edges, but they cannot overlap:
    // reddish needs red above 180, greenish below 100, and dark needs green below 90 where
    // greenish needs over 120. #22c55e is (34, 197, 94) and so counts as greenish.
    const auto reddish = [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    const auto greenish = [](const QColor &c) { return c.green() > 120 && c.red() < 100 && c.blue() < 140; };
    const auto dark = [](const QColor &c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    QVERIFY(count_in(segments[0].rect, dark) > 10);
    QCOMPARE(count_in(segments[0].rect, reddish) + count_in(segments[0].rect, greenish), 0);
    QVERIFY(count_in(segments[1].rect, greenish) > 5);
    QCOMPARE(count_in(segments[1].rect, reddish), 0);
    QVERIFY(count_in(segments[2].rect, reddish) > 5);
    QCOMPARE(count_in(segments[2].rect, greenish), 0);
    for (int i : { 3, 4 }) {
        QVERIFY(count_in(segments[i].rect, dark) > 5);
        QCOMPARE(count_in(segments[i].rect, reddish) + count_in(segments[i].rect, greenish), 0);
    }
    // The box itself takes the decisive colour: red.
    QVERIFY(reddish(picture.image.pixelColor(picture.at({ frame.center().x(), frame.top() }))));
}

// Text that yields no numbers gives no segments, even when it is empty, and the box is still sized
// for that text. No project manager is needed for this, so null is passed.
void TestAnnotatorZpso::text_without_numbers_is_drawn_whole()
{
    const QString family = QStringLiteral("Arial");
    for (const QString text : { "ZPSO", " ZPSO: 1", "ZPSO: , ,", "" }) {
        auto box = make_box({}, text);
        ZPSOItem item(box, nullptr);
        QVERIFY2(item.label_segments().isEmpty(), qPrintable(text));
        QCOMPARE(*item.geometry().box(), mark_layout::label_box(text, family, box->box_size));
    }
    // The box is sized on the stored text, which may be narrower than the drawn line.
    auto tight = make_box({}, QStringLiteral("ZPSO:1,3"));
    ZPSOItem item(tight, nullptr);
    QCOMPARE(*item.geometry().box(), mark_layout::label_box(tight->text, family, tight->box_size));
    const auto segments = item.label_segments();
    // The drawn line is rebuilt from the parsed parts, with a blank after the colon that the
    // stored "ZPSO:1,3" lacks.
    QCOMPARE(segments.first().text, QStringLiteral("ZPSO: "));
    QVERIFY(segments.last().rect.right() - segments.first().rect.left() > item.geometry().box()->width() - 8.0);
}

// Hit testing takes scene coordinates, while the box geometry is relative to the item at (100,
// 100); that is why the points below add 100 to the frame's values.
void TestAnnotatorZpso::no_arrows_means_no_arrow_hits()
{
    auto box = make_box({});
    box->end_positions.clear();
    box->end_pos = QPointF(160, 100); // stale: never drawn nor hit
    ZPSOItem item(box, nullptr);
    QVERIFY(item.geometry().tips().isEmpty());
    // The START circle sits at the box's top-right corner (hit size 20).
    const QRectF frame = *item.geometry().box();
    const QPointF corner = QPointF(100, 100) + QPointF(frame.right() - 10, frame.top() + 10);
    QCOMPARE(item.get_handle_at(corner), std::optional(HandleType::START));
    // Two units inside the left edge at centre height, away from the START circle on the right, so
    // the box itself answers.
    QCOMPARE(item.get_handle_at(QPointF(100 + frame.left() + 2, 100)), std::optional(HandleType::BODY));
    QVERIFY(!item.get_handle_at(QPointF(160, 100)));
    QVERIFY(!item.get_handle_at(QPointF(100, 127))); // just outside the grown box

    // With arrows: END on a tip notes the arrow for the edit tool, BODY on a midpoint.
    auto armed = make_box({});
    armed->end_positions = { QPointF(200, 100), QPointF(100, 220) };
    ZPSOItem with_arrows(armed, nullptr);
    QCOMPARE(with_arrows.get_handle_at(QPointF(100, 220)), std::optional(HandleType::END));
    // The second tip was hit, so the index is 1, counted from zero. It is noted by the hit test
    // above and therefore read right after it.
    QCOMPARE(static_cast<BaseAnnotationItem &>(with_arrows).selected_arrow_index(), std::optional(1));
    // The same point hit nothing on the box without arrows; here it lies on the line to the tip at
    // (200, 100).
    QCOMPARE(with_arrows.get_handle_at(QPointF(160, 100)), std::optional(HandleType::BODY));
    QVERIFY(!with_arrows.get_handle_at(QPointF(300, 300)));
}

void TestAnnotatorZpso::the_factory_makes_the_item()
{
    ProjectManager pm;
    // The item never joins a scene, so nothing else would delete it; the unique_ptr does.
    std::unique_ptr<QGraphicsItem> item(create_annotation_item(make_box({}), &pm));
    auto *zpso = dynamic_cast<ZPSOItem *>(item.get());
    QVERIFY(zpso);
    QCOMPARE(zpso->pm, &pm);
    QCOMPARE(zpso->pos(), QPointF(100, 100));
    QVERIFY(zpso->flags() & QGraphicsItem::ItemIsSelectable);
    // Qt's built-in dragging has to stay off for this item, while selecting it remains possible.
    QVERIFY(!(zpso->flags() & QGraphicsItem::ItemIsMovable));
}

// With QUORVIN_SCREENSHOT_DIR set, the window is saved there with three samples, one of them
// "Positif", and a ZPSO box over two of them.
void TestAnnotatorZpso::zpso_boxes_look_right()
{
    ZpsoBench b;
    MainWindow &window = *b.f.window;
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage photo(900, 600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        // Multiplying before dividing keeps the integer ramp: red runs from 205 to 234 across and
        // blue from 185 to 234 down. Green stays at 200, so no pixel of the photo can pass the red
        // test at the end, which needs green below 60.
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(205 + x * 30 / 900, 200, 185 + y * 50 / 600);
    }
    b.f.context.view_manager->display_background_image(ImageSource(photo));
    // Keeps the event loop running past the view manager's delay, so that a pending adjustment is
    // done before the boxes are made and captured.
    QTest::qWait(ViewManager::ADJUSTMENT_DELAY_MS + 50);
    b.f.window->annotator_tab_widget->last_used_probe_style["box_size"] = 30;
    const auto one = b.add(QStringLiteral("1"), { 150, 150 }, QStringLiteral("Négatif"));
    const auto two = b.add(QStringLiteral("2"), { 200, 400 }, QStringLiteral("Positif"));
    b.add(QStringLiteral("3"), { 600, 200 });
    // The samples were added through the project and not by a command; the rebuild creates the
    // scene from the models.
    b.f.window->rebuild_scene_from_models();
    b.answer({ "1", "2" }, 3);
    b.click_zpso_button();
    const auto box = b.box();
    QVERIFY(box);
    QCOMPARE(box->text, QStringLiteral("ZPSO: 1, 2"));
    QCOMPARE(box->color_hex, QStringLiteral("#FF0000"));
    // And a long label, whose arrows start beyond its box as the short one's do.
    QStringList many { QStringLiteral("3") };
    for (int n = 4; n <= 9; ++n) {
        b.add(QString::number(n), { 450.0 + 30 * n, 380.0 - 10 * n });
        many << QString::number(n);
    }
    b.answer(many, 3);
    b.click_zpso_button();
    // Clears the selection and waits out the flash time, so the capture shows the boxes in their
    // normal state.
    b.f.context.scene->clearSelection();
    QTest::qWait(AddItemsCommand::FLASH_MS + 100);
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        window.grab().save(QDir(shots).filePath(QStringLiteral("zpso_box.png")));
        // And closer, to read the numbers' colours.
        InteractiveGraphicsView &view = *b.f.window->canvas_view;
        // The fitted transform is put back after the close-up, because the scan for red below
        // grabs the same viewport.
        const QTransform fitted = view.transform();
        view.setTransform(QTransform::fromScale(3, 3));
        view.centerOn(box->start_pos);
        QTest::qWait(50);
        view.viewport()->grab().save(QDir(shots).filePath(QStringLiteral("zpso_box_closeup.png")));
        view.setTransform(fitted);
        QTest::qWait(50);
    }
    // The canvas shows the box's red outline somewhere.
    const QImage canvas = b.f.window->canvas_view->viewport()->grab().toImage();
    bool red = false;
    for (int y = 0; y < canvas.height() && !red; y += 1) {
        for (int x = 0; x < canvas.width() && !red; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    QVERIFY(red);
    Q_UNUSED(one);
    Q_UNUSED(two);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
QUORVIN_TEST_MAIN(TestAnnotatorZpso)
#include "test_annotator_zpso.moc"
