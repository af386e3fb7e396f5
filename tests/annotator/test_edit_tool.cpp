/*
 * Drives the annotator's edit tool through a real main window and checks what presses, drags and
 * releases do to the items, their records and the undo history. A desk helper builds the window
 * and shows the annotation canvas, and its simulated pointer sends mouse events to that canvas. A
 * typical test places records, selects items, drags, then compares three things: the record held
 * by the item, the project's own record, and the number of undo entries. Many tests then undo and
 * expect the earlier values back. Records are looked up by id after each step, because a rebuild
 * replaces the items that show them.
 */
#include "annotator/annotator_action_handler.h"
#include "annotator/annotator_tab.h"
#include "annotator/clipboard_records.h"
#include "annotator/commands/item_command_support.h"
#include "annotator/items/annotation_item_interface.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/tools/edit_tool.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/tools/tool_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "project/held_records.h"
#include "project/image_source.h"
#include "project/mark_layout.h"
#include "project/record_conversions.h"
#include "support/annotation_records.h"
#include "support/canvas_pointer.h"
#include "support/main_window_fixture.h"
#include "support/memory_clipboard.h"
#include "support/patterned_image.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// A main window on the edit tool with the real item classes, and a pointer that presses, moves
// and releases through the canvas as the user's mouse would.
struct EditDesk
{
    // This member must stay first. The references below and the pointer are bound from it, and C++
    // initialises members in the order they are declared.
    MainWindowFixture f;
    QGraphicsScene &scene = *f.context.scene;
    UnifiedHistoryService &history = *f.context.unified_history_service_annotator;
    InteractiveGraphicsView &canvas = *f.window->canvas_view;
    CanvasPointer mouse { canvas };
    // The cast result is dereferenced at once, so a tool table without an EditTool under this id
    // breaks the desk during construction, before a test body runs.
    EditTool &tool = *dynamic_cast<EditTool *>(f.context.tool_manager->tool(QStringLiteral("tool_edit")));

    EditDesk()
    {
        // The annotation tools act only while their tab is shown.
        f.show_annotation_canvas();
        // Starting from a saved state lets a test read a later work_is_saved() as the answer to
        // whether the gesture counted as a change.
        f.pm.set_work_is_saved(true);
    }

    // Adds the record directly, not through a command: tests that place items and then only click
    // still expect zero undo entries and saved work. The item is looked up straight after the add,
    // so it has to exist by then. The returned pointer is good only until that item is deleted,
    // for example by a rebuild.
    QGraphicsItem *place(const std::shared_ptr<AnnotationRecord> &record, double depth = 0.0)
    {
        f.pm.add_annotation(record);
        QGraphicsItem *item = find_annotation_item(&scene, annotation_record_id(*record));
        item->setZValue(depth);
        return item;
    }
    // The real rebuild: every item made anew from the records.
    void rebuild() { f.context.view_manager->rebuild_scene_from_models(); }
    // Searches the scene anew on each call, so it also finds the right item after a rebuild.
    QGraphicsItem *item_of(const QString &id) { return find_annotation_item(&scene, id); }
    // The record the item showing this id holds.
    template <class K = AnnotationRecord> K &shown(const QString &id)
    {
        // The cast is unchecked: the caller must name the type the record really has. The
        // reference points into the record the item holds at this moment.
        return static_cast<K &>(*record_of_item(item_of(id)));
    }

    void press(QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) { mouse.press(at, mods); }
    // With held set to false the move is sent as a hover, with no button down.
    void move(QPointF at, bool held = true) { mouse.move(at, held); }
    void release(QPointF at) { mouse.release(at); }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier) { mouse.drag(from, to, mods); }
    // Counts the steps that can be undone, so it falls again after an undo.
    int entries() const { return history.manager().undo_count(); }
    QStringList selected_ids() const
    {
        QStringList ids;
        for (QGraphicsItem *item : scene.selectedItems())
            ids << record_id_of_item(item);
        // Qt promises no order for selectedItems(), so the ids are sorted; a test that expects
        // several ids sorts its own list too.
        ids.sort();
        return ids;
    }
    // A scene point where the item answers the handle (the first found row by row).
    QPointF point_with(const QString &id, HandleType handle)
    {
        // Tries whole scene units across the item's bounding rectangle, both edges included. A
        // handle area that covers no whole-number point would not be found.
        AnnotationItemInterface *item = annotation_item_of(item_of(id));
        const QRectF bounds = item->graphics_item()->sceneBoundingRect();
        for (double y = std::ceil(bounds.top()); y <= bounds.bottom(); ++y) {
            for (double x = std::ceil(bounds.left()); x <= bounds.right(); ++x) {
                if (item->get_handle_at(QPointF(x, y)) == handle)
                    return QPointF(x, y);
            }
        }
        // Ends the whole test run, since no point returned from here could make the calling test
        // meaningful.
        qFatal("no point with that handle");
        return {};
    }
};

// A logo of 80 x 40: its picture is twice as wide as high.
std::shared_ptr<LogoModel> make_sized_logo(QPointF at, int width = 80)
{
    return make_logo_record(at, width);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// named without that ending. Every test builds its own EditDesk, so no selection, cache or history
// passes from one to the next.
class TestEditTool : public QObject
{
    Q_OBJECT

private slots:
    void joins_the_tool_table();
    void click_selects_without_a_command();
    void body_drag_is_one_entry_above_two_units_data();
    void body_drag_is_one_entry_above_two_units();
    void shift_press_adds_and_moves_both();
    void selected_item_under_another_wins();
    void alt_click_cycles_through_stacked_items();
    void corner_drag_resizes_data();
    void corner_drag_resizes();
    void rotation_drag_turns_about_the_centre_data();
    void rotation_drag_turns_about_the_centre();
    void arrow_tip_drag_moves_only_that_tip_data();
    void arrow_tip_drag_moves_only_that_tip();
    void zpso_box_drag_moves_its_position();
    void handle_drag_back_to_start_adds_nothing();
    void rebuild_between_press_and_release_data();
    void rebuild_between_press_and_release();
    void tool_switch_commits_the_drag();
    void rubber_band_ends_with_the_release();
    void hover_cursor_follows_handles();
    void hit_cache_is_purged();
    void undo_or_redo_during_a_held_drag_data();
    void undo_or_redo_during_a_held_drag();
    void rubber_band_over_a_group_takes_the_group_alone();
};

void TestEditTool::joins_the_tool_table()
{
    EditDesk d;
    QVERIFY(d.tool.purge_timer()->isActive());
    QCOMPARE(d.tool.purge_timer()->interval(), 5000);
    // The edit tool is already active on a new desk, and it is the active tool that decides
    // whether dragging over empty canvas draws a selection band.
    QCOMPARE(d.canvas.dragMode(), QGraphicsView::RubberBandDrag);
    d.f.context.tool_manager->activate_tool(QStringLiteral("tool_text"));
    QCOMPARE(d.canvas.dragMode(), QGraphicsView::NoDrag);
    QVERIFY(d.tool.purge_timer()->isActive()); // for the tool's whole life
}

// A plain press on an unselected item replaces the selection, so the first text drops out.
// Selection is not an edit: no undo entry appears and the work still counts as saved.
void TestEditTool::click_selects_without_a_command()
{
    EditDesk d;
    auto a = make_text(QStringLiteral("a"), QPointF(100, 100));
    auto b = make_text(QStringLiteral("b"), QPointF(300, 100));
    d.place(a)->setSelected(true);
    d.place(b);
    d.press(QPointF(300, 100));
    d.release(QPointF(300, 100));
    QCOMPARE(d.selected_ids(), QStringList { b->id });
    QCOMPARE(d.entries(), 0);
    QVERIFY(d.f.pm.work_is_saved());
}

// A drag has to go more than two units to count. The rows sit close to that limit: 2 across is not
// enough, 3 across is. The diagonal (1, -1) is 1.41 long, or 2 when both axes are added, so it
// stays below the limit by either measure.
void TestEditTool::body_drag_is_one_entry_above_two_units_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<int>("entries");
    QTest::newRow("2 across") << QPointF(2, 0) << 0;
    QTest::newRow("1 and 1") << QPointF(1, -1) << 0;
    QTest::newRow("3 across") << QPointF(3, 0) << 1;
    QTest::newRow("40 down and left") << QPointF(-25, 15) << 1;
}

// Two selected items are dragged by one of them. Above the limit both move and share a single undo
// entry; below it both records must be exactly as before.
void TestEditTool::body_drag_is_one_entry_above_two_units()
{
    QFETCH(QPointF, delta);
    QFETCH(int, entries);
    EditDesk d;
    auto sample = make_sample(QStringLiteral("1"), QPointF(200, 200));
    // Two tips, so the check can show that the whole list moves and not just the first one, which
    // end_pos repeats.
    sample->end_positions = { QPointF(240, 240), QPointF(180, 260) };
    sample->end_pos = sample->end_positions.front();
    auto text = make_text(QStringLiteral("t"), QPointF(400, 400));
    d.place(sample)->setSelected(true);
    d.place(text)->setSelected(true);
    // Taken after placing and selecting, so the comparison covers the drag alone.
    const Json sample_before = sample->to_json();
    const Json text_before = text->to_json();

    // The press lands exactly on the text's position, so the expected position is simply the
    // release point.
    d.drag(QPointF(400, 400), QPointF(400, 400) + delta);
    QCOMPARE(d.entries(), entries);
    QCOMPARE(d.f.pm.work_is_saved(), entries == 0);
    const auto stored_text = std::static_pointer_cast<TextModel>(record_of_item(d.item_of(text->id)));
    const auto stored_sample = std::static_pointer_cast<AnnotationModel>(record_of_item(d.item_of(sample->id)));
    if (entries == 0) {
        QCOMPARE(stored_text->to_json(), text_before);
        QCOMPARE(stored_sample->to_json(), sample_before);
        return;
    }
    QCOMPARE(stored_text->position, QPointF(400, 400) + delta);
    // The second tip travels with the mark: in the last row (180, 260) plus (-25, 15) gives (155,
    // 275).
    QCOMPARE(stored_sample->end_positions[1], QPointF(180, 260) + delta);
    d.history.undo();
    // Field by field, in the items' records and in the project's.
    for (const auto &record : d.f.pm.annotations()) {
        // Works for either record, since the order in which the project lists the two is not
        // relied on.
        const Json &before = annotation_record_id(*record) == text->id ? text_before : sample_before;
        // Comparing each field as dumped text makes a failure show the differing value, which a
        // comparison of whole records would not.
        for (const FieldSpec &field : record->field_specs())
            QCOMPARE(QString::fromStdString(record->get_field(field.name).dump()),
                QString::fromStdString(before[field.name].dump()));
        QCOMPARE(record_of_item(d.item_of(annotation_record_id(*record)))->to_json(), before);
    }
}

// A shift press on an unselected item adds it to the selection, and the same press already starts
// the drag. Both texts therefore move by (20, 30), and one undo brings both back.
void TestEditTool::shift_press_adds_and_moves_both()
{
    EditDesk d;
    auto a = make_text(QStringLiteral("a"), QPointF(100, 100));
    auto b = make_text(QStringLiteral("b"), QPointF(300, 100));
    d.place(a);
    d.place(b);
    d.press(QPointF(100, 100));
    d.release(QPointF(100, 100));
    d.drag(QPointF(300, 100), QPointF(320, 130), Qt::ShiftModifier);
    QStringList both { a->id, b->id };
    both.sort();
    QCOMPARE(d.selected_ids(), both);
    QCOMPARE(d.entries(), 1);
    auto position
        = [&](const QString &id) { return static_cast<TextModel &>(*record_of_item(d.item_of(id))).position; };
    QCOMPARE(position(a->id), QPointF(120, 130));
    QCOMPARE(position(b->id), QPointF(320, 130));
    d.history.undo();
    QCOMPARE(position(a->id), QPointF(100, 100));
    QCOMPARE(position(b->id), QPointF(300, 100));
}

// The point (203, 203) lies on both texts. The selected one is taken although the other has the
// higher depth, so a drag can move an item that is covered. It goes 50 to the right, from 200 to
// 250, and the upper text stays put.
void TestEditTool::selected_item_under_another_wins()
{
    EditDesk d;
    auto below = make_text(QStringLiteral("below"), QPointF(200, 200));
    auto above = make_text(QStringLiteral("above"), QPointF(205, 205));
    d.place(below, 1)->setSelected(true);
    d.place(above, 5);
    d.drag(QPointF(203, 203), QPointF(253, 203));
    QCOMPARE(d.selected_ids(), QStringList { below->id });
    QCOMPARE(static_cast<TextModel &>(*record_of_item(d.item_of(below->id))).position, QPointF(250, 200));
    QCOMPARE(above->position, QPointF(205, 205));
}

// Repeated alt clicks at one point go down through the stack and wrap round: top, middle, bottom,
// then top again. The point (203, 203) lies on all three texts.
void TestEditTool::alt_click_cycles_through_stacked_items()
{
    EditDesk d;
    auto top = make_text(QStringLiteral("top"), QPointF(200, 200));
    auto middle = make_text(QStringLiteral("middle"), QPointF(202, 202));
    auto bottom = make_text(QStringLiteral("bottom"), QPointF(204, 204));
    // Listed bottom first: the canvas stacks them so.
    d.place(bottom, 1);
    d.place(middle, 2);
    d.place(top, 3);
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        d.press(QPointF(203, 203), Qt::AltModifier);
        d.release(QPointF(203, 203));
        order << d.selected_ids().join(QLatin1Char(','));
    }
    QCOMPARE(order, (QStringList { top->id, middle->id, bottom->id, top->id }));
    QCOMPARE(d.entries(), 0);
    // Four clicks at the same point share one remembered cell; a new cell per click would restart
    // the cycle at the top each time.
    QCOMPARE(d.tool.alt_click_cell_count(), 1);
}

// The corner opposite the grabbed one stays fixed. The new centre is the midpoint between it and
// the pointer, and a shape's side is the larger of the two extents. In the first row the fixed
// corner is (275, 275) and the pointer (355, 305): the extents are 80 and 30, so the side is 80
// and the centre (315, 290).
void TestEditTool::corner_drag_resizes_data()
{
    QTest::addColumn<bool>("logo");
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QPointF>("grab");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<int>("side");
    // A default QSize counts as empty, which the test takes to mean that no photo is loaded.
    const QSize none;
    // The shape: size 50 at (300, 300), corners at 275 and 325; its size keeps the square.
    QTest::newRow("shape bottom right") << false << none << QPointF(325, 325) << QPointF(355, 305)
                                        << QPointF(315, 290) << 80;
    QTest::newRow("shape top left") << false << none << QPointF(275, 275) << QPointF(245, 315) << QPointF(285, 320)
                                    << 80;
    QTest::newRow("shape top right") << false << none << QPointF(325, 275) << QPointF(335, 285) << QPointF(305, 305)
                                     << 60;
    // The pointer moves inwards here, from (275, 325) to (300, 300). With (325, 275) fixed both
    // extents are 25, and the centre falls on half units.
    QTest::newRow("shape bottom left") << false << none << QPointF(275, 325) << QPointF(300, 300)
                                       << QPointF(312.5, 287.5) << 25;
    // The logo: 80 x 40 centred at (300, 300); only its width follows.
    QTest::newRow("logo bottom right") << true << none << QPointF(340, 320) << QPointF(370, 340) << QPointF(315, 310)
                                       << 110;
    // The fixed corner is (340, 320), so the width is 340 - 290 = 50. The height of 50 spanned by
    // the pointer has no say in the width, but it does shift the centre to y = 295.
    QTest::newRow("logo top left") << true << none << QPointF(260, 280) << QPointF(290, 270) << QPointF(315, 295)
                                   << 50;
    // On a photo of 400 x 300 a logo is never wider than 400: the pointer past that is held back
    // along the drag, halfway here, and the opposite corner stays where it was.
    const QSize photo(400, 300);
    QTest::newRow("logo on a photo, within it") << true << photo << QPointF(340, 320) << QPointF(370, 340)
                                                << QPointF(315, 310) << 110;
    // From the fixed corner (260, 280) the pointer asks for a width of 800. Held to 400, it counts
    // as halfway, at (660, 380), and the midpoint is (460, 330).
    QTest::newRow("logo past the photo, bottom right") << true << photo << QPointF(340, 320) << QPointF(1060, 480)
                                                       << QPointF(460, 330) << 400;
    // The mirrored case: fixed corner (340, 320), pointer counted at (-60, 220), so the centre is
    // (140, 270).
    QTest::newRow("logo past the photo, top left") << true << photo << QPointF(260, 280) << QPointF(-460, 120)
                                                   << QPointF(140, 270) << 400;
}

void TestEditTool::corner_drag_resizes()
{
    QFETCH(bool, logo);
    QFETCH(QSize, photo);
    QFETCH(QPointF, grab);
    QFETCH(QPointF, to);
    QFETCH(QPointF, position);
    QFETCH(int, side);
    EditDesk d;
    if (!photo.isEmpty()) {
        d.f.context.view_manager->display_background_image(ImageSource(patterned_image(photo)));
        // The picture's item may appear only after the event loop has run, so the test waits for
        // it instead of checking once. Dragging earlier would test a canvas without the width
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(d.f.context.background_image_item, 30000);
        // With the transform reset one scene unit is one view pixel, so the whole-number points of
        // the table are hit exactly whatever zoom came with the picture.
        d.canvas.resetTransform();
    }
    std::shared_ptr<AnnotationRecord> record = logo
        ? std::shared_ptr<AnnotationRecord>(make_sized_logo(QPointF(300, 300)))
        : make_shape_record(QPointF(300, 300));
    d.place(record)->setSelected(true);
    const Json before = record->to_json();
    d.drag(grab, to);
    QCOMPARE(d.entries(), 1);
    const auto shown = record_of_item(d.item_of(annotation_record_id(*record)));
    QPointF now;
    // The record may be a shape or a logo, so its position is read through the generic field
    // access and converted, not through a concrete type.
    record_conversion::point_from(shown->get_field("position"), now);
    QCOMPARE(now, position);
    QCOMPARE(shown->get_field(logo ? "width" : "size").get<int>(), side);
    d.history.undo();
    QCOMPARE(record_of_item(d.item_of(annotation_record_id(*record)))->to_json(), before);
    // The project's record is checked apart from the item's, so an undo that restored just one of
    // them would fail.
    QCOMPARE(record->to_json(), before);
}

// Angles are in degrees, zero straight up and growing clockwise, which equals atan2(dy, dx) plus
// 90. Right gives 0 + 90 = 90 and below gives 90 + 90 = 180. Because atan2 jumps from 180 to -180
// on the left, the result jumps there from 270 to -90.
void TestEditTool::rotation_drag_turns_about_the_centre_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("angle");
    QTest::newRow("straight above") << QPointF(0, -100) << 0.0;
    QTest::newRow("right") << QPointF(100, 0) << 90.0;
    QTest::newRow("below") << QPointF(0, 100) << 180.0;
    // One unit below the seam gives about 269.43, and one unit above it, in the next row, about
    // -89.43. The two directions are close together but their stored angles lie almost 360 apart.
    QTest::newRow("left, just below the seam") << QPointF(-100, 1) << 270.0 - std::atan2(1.0, 100.0) * 180.0 / M_PI;
    QTest::newRow("left, just above the seam") << QPointF(-100, -1) << -90.0 + std::atan2(1.0, 100.0) * 180.0 / M_PI;
    QTest::newRow("up and left") << QPointF(-100, -100) << -45.0;
}

void TestEditTool::rotation_drag_turns_about_the_centre()
{
    QFETCH(QPointF, offset);
    QFETCH(double, angle);
    EditDesk d;
    auto shape = make_shape_record(QPointF(300, 300));
    d.place(shape)->setSelected(true);
    // The handle stands 30 above the top edge (275) of the unturned shape.
    d.drag(QPointF(300, 245), QPointF(300, 300) + offset);
    // In the first row the handle is pulled from 55 to 100 above the centre without changing
    // direction. The angle stays 0, so no entry is added.
    QCOMPARE(d.entries(), angle == 0.0 ? 0 : 1); // straight above is where it stood
    const auto shown = std::static_pointer_cast<ShapeModel>(record_of_item(d.item_of(shape->id)));
    // The angle comes out of floating-point trigonometry, so it is compared within a small
    // tolerance.
    QVERIFY2(std::abs(shown->angle - angle) < 1e-6, qPrintable(QString::number(shown->angle)));
    QCOMPARE(shown->position, QPointF(300, 300));
    d.history.undo();
    QCOMPARE(shape->angle, 0.0);
}

// The tip index selects which end position is dragged. Index 0 is special because end_pos must
// follow it.
void TestEditTool::arrow_tip_drag_moves_only_that_tip_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<bool>("under_the_label");
    QTest::newRow("first tip, with end_pos") << 0 << false;
    QTest::newRow("second tip") << 1 << false;
    QTest::newRow("third tip") << 2 << false;
    // "SV: 1, 2" placed at size 20, then enlarged to 90 by a version that left its tips where
    // they were: both lie on the label, and each is still taken out by its own handle.
    QTest::newRow("first tip under the label") << 0 << true;
    QTest::newRow("second tip under the label") << 1 << true;
}

// Drags one tip of a selected mark to (400, 400) and expects the other tips and the start position
// to stay where they were.
void TestEditTool::arrow_tip_drag_moves_only_that_tip()
{
    QFETCH(int, tip);
    QFETCH(bool, under_the_label);
    EditDesk d;
    auto probe = make_sample(QStringLiteral("1"), QPointF(200, 200));
    probe->probe_type = QStringLiteral("sv");
    if (under_the_label) {
        probe->number = QStringLiteral("SV: 1, 2");
        probe->box_size = 90;
        probe->end_positions = { QPointF(160, 185), QPointF(240, 215) };
        // The label box is computed around the origin and then moved to the mark's position. The
        // checks below make sure that both tips really lie on the label; otherwise these rows
        // would repeat the ordinary case.
        const QRectF box = mark_layout::label_box(probe->number, probe->font_family, 90).translated(200, 200);
        for (const QPointF &buried : probe->end_positions)
            QVERIFY(box.contains(buried));
    } else {
        probe->end_positions = { QPointF(300, 200), QPointF(300, 300), QPointF(200, 300) };
    }
    probe->end_pos = probe->end_positions.front();
    d.place(probe)->setSelected(true);
    const PointList tips = probe->end_positions;
    d.drag(tips[size_t(tip)], QPointF(400, 400));
    QCOMPARE(d.entries(), 1);
    const auto shown = std::static_pointer_cast<AnnotationModel>(record_of_item(d.item_of(probe->id)));
    // The expected list is the old one with a single entry replaced, so a tip that moved along or
    // changed its order fails the comparison.
    PointList expected = tips;
    expected[size_t(tip)] = QPointF(400, 400);
    QCOMPARE(shown->end_positions, expected);
    // Only a drag of tip 0 changes end_pos; for the others it still equals the first tip.
    QCOMPARE(shown->end_pos, tip == 0 ? QPointF(400, 400) : tips[0]);
    QCOMPARE(shown->start_pos, QPointF(200, 200));
    d.history.undo();
    QCOMPARE(probe->end_positions, tips);
}

void TestEditTool::zpso_box_drag_moves_its_position()
{
    EditDesk d;
    auto box = make_zpso({}, QPointF(200, 200));
    box->end_positions = { QPointF(260, 260) };
    box->end_pos = box->end_positions.front();
    d.place(box)->setSelected(true);
    // The number box's handle: the box goes where the pointer is.
    const QPointF grip = d.point_with(box->id, HandleType::START);
    d.drag(grip, QPointF(255, 215));
    QCOMPARE(d.entries(), 1);
    const auto shown = std::static_pointer_cast<ZPSOModel>(record_of_item(d.item_of(box->id)));
    // The box goes where the pointer is.
    QCOMPARE(shown->start_pos, QPointF(255, 215));
    // Both position and start_pos must take the new place, while the arrow tip below stays at
    // (260, 260).
    QCOMPARE(shown->position, QPointF(255, 215));
    QCOMPARE(shown->end_positions.front(), QPointF(260, 260));
}

// What counts is the state at release compared with the state at press, not the path in between.
// The shape is resized on the way and ends as it began, so nothing is recorded.
void TestEditTool::handle_drag_back_to_start_adds_nothing()
{
    EditDesk d;
    auto shape = make_shape_record(QPointF(300, 300));
    d.place(shape)->setSelected(true);
    d.press(QPointF(325, 325));
    d.move(QPointF(360, 340));
    // The item changes while the button is still down: from the fixed corner (275, 275) to (360,
    // 340) is 85 by 65, and the larger extent is the size.
    QCOMPARE(static_cast<ShapeModel &>(*record_of_item(d.item_of(shape->id))).size, 85); // live
    d.move(QPointF(325, 325));
    d.release(QPointF(325, 325));
    QCOMPARE(d.entries(), 0);
    QVERIFY(d.f.pm.work_is_saved());
    QCOMPARE(shape->size, 50);
}

void TestEditTool::rebuild_between_press_and_release_data()
{
    QTest::addColumn<bool>("body");
    QTest::addColumn<bool>("remove");
    QTest::newRow("body drag, rebuild") << true << false;
    QTest::newRow("corner drag, rebuild") << false << false;
    QTest::newRow("corner drag, item deleted") << false << true;
}

// The item under the pointer disappears in the middle of a drag. The tool must let go of it,
// restore the record to its state at the press and add no undo entry, then work normally on the
// new item.
void TestEditTool::rebuild_between_press_and_release()
{
    QFETCH(bool, body);
    QFETCH(bool, remove);
    EditDesk d;
    auto shape = make_shape_record(QPointF(300, 300));
    d.place(shape)->setSelected(true);
    const Json before = shape->to_json();
    const QPointF from = body ? QPointF(300, 300) : QPointF(325, 325);
    d.tool.find_item_and_handle(from, 1); // the hit cache now holds the old item
    QVERIFY(d.tool.cache_size() > 0);
    d.press(from);
    d.move(from + QPointF(30, 20));
    // Makes sure there is a live change to take back; without it the later comparison with the
    // starting state would prove nothing.
    QVERIFY(shape->to_json() != before); // changed live
    if (remove) {
        QGraphicsItem *item = d.item_of(shape->id);
        // removeItem() hands ownership to the caller, so the item has to be deleted here. The
        // project's record is not removed.
        d.scene.removeItem(item);
        delete item;
    } else {
        d.rebuild();
    }
    d.move(from + QPointF(60, 40));
    // By the first move after the loss the pending press is gone, so neither this move nor the
    // release can touch the deleted item.
    QVERIFY(!d.tool.has_pending_press());
    d.release(from + QPointF(60, 40));
    QCOMPARE(d.entries(), 0);
    // The drag is dropped whole: the record is as the press found it.
    QCOMPARE(shape->to_json(), before);
    if (remove)
        return;
    QGraphicsItem *fresh = d.item_of(shape->id);
    // The new item stands at the position from before the drag, not where the live drag had taken
    // the old one.
    QCOMPARE(fresh->pos(), QPointF(300, 300));
    // The hit search finds the new item, not a pointer from before the rebuild.
    QCOMPARE(d.tool.find_item_and_handle(QPointF(300, 300)).item, annotation_item_of(fresh));
    // A complete drag on the new item shows that the dropped one left nothing behind that blocks
    // the tool.
    fresh->setSelected(true);
    d.drag(QPointF(300, 300), QPointF(310, 300));
    QCOMPARE(d.entries(), 1);
}

// Changing tools in the middle of a drag finishes it as a release would: the last pointer position
// is kept, one entry is recorded and no press remains pending. No release is sent in this test.
void TestEditTool::tool_switch_commits_the_drag()
{
    EditDesk d;
    auto text = make_text(QStringLiteral("t"), QPointF(200, 200));
    d.place(text)->setSelected(true);
    d.press(QPointF(200, 200));
    d.move(QPointF(220, 200));
    d.move(QPointF(240, 200));
    d.f.context.tool_manager->activate_tool(QStringLiteral("tool_text"));
    QCOMPARE(d.entries(), 1);
    QCOMPARE(static_cast<TextModel &>(*record_of_item(d.item_of(text->id))).position, QPointF(240, 200));
    QVERIFY(!d.tool.has_pending_press());
}

// A press on empty canvas starts a selection band. It runs from (100, 100) to (300, 300), so it
// takes in the text at (200, 200) and misses the one at (600, 600).
void TestEditTool::rubber_band_ends_with_the_release()
{
    EditDesk d;
    auto inside = make_text(QStringLiteral("in"), QPointF(200, 200));
    auto outside = make_text(QStringLiteral("out"), QPointF(600, 600));
    d.place(inside);
    d.place(outside);
    d.press(QPointF(100, 100));
    d.move(QPointF(250, 250));
    d.move(QPointF(300, 300));
    // Shows that the band was really open before the release; otherwise the check that it is gone
    // afterwards would pass for nothing.
    QVERIFY(!d.canvas.rubberBandRect().isEmpty());
    d.release(QPointF(300, 300));
    QCOMPARE(d.selected_ids(), QStringList { inside->id });
    QVERIFY(d.canvas.rubberBandRect().isEmpty());
    // With the band ended, hovering on does not change the selection.
    d.move(QPointF(700, 700), false);
    // Had the band still followed the pointer to (700, 700), the text at (600, 600) would now be
    // selected as well.
    QCOMPARE(d.selected_ids(), QStringList { inside->id });
    QCOMPARE(d.entries(), 0);
}

// The stops are two opposite kinds of corner, the rotation handle 30 above the top edge, the body
// and empty canvas. The last two both expect the arrow, so leaving a handle must also reset the
// cursor.
void TestEditTool::hover_cursor_follows_handles()
{
    EditDesk d;
    auto shape = make_shape_record(QPointF(300, 300));
    d.place(shape)->setSelected(true);
    const QList<std::pair<QPointF, Qt::CursorShape>> stops {
        { QPointF(325, 325), Qt::SizeFDiagCursor },
        { QPointF(325, 275), Qt::SizeBDiagCursor },
        { QPointF(300, 245), Qt::CrossCursor },
        { QPointF(300, 300), Qt::ArrowCursor },
        { QPointF(800, 800), Qt::ArrowCursor },
    };
    for (const auto &[at, cursor] : stops) {
        d.move(at, false);
        QCOMPARE(d.canvas.cursor().shape(), cursor);
    }
}

// Looks up 150 different points, so that the size limit must hold while entries are still
// arriving, not just after a purge.
void TestEditTool::hit_cache_is_purged()
{
    EditDesk d;
    d.place(make_text(QStringLiteral("t"), QPointF(200, 200)));
    for (int i = 0; i < 150; ++i)
        d.tool.find_item_and_handle(QPointF(i, 3));
    QVERIFY(d.tool.cache_size() <= EditTool::CACHE_MAX_ENTRIES);
    // Waits a little past the lifetime so that the newest entry has expired too, then purges
    // directly instead of waiting for the timer's five seconds.
    QTest::qWait(int(EditTool::CACHE_TIMEOUT_MS) + 20);
    d.tool.purge_cache();
    QCOMPARE(d.tool.cache_size(), 0);
}

void TestEditTool::undo_or_redo_during_a_held_drag_data()
{
    QTest::addColumn<bool>("redo");
    QTest::addColumn<bool>("body");
    QTest::newRow("undo, body drag") << false << true;
    QTest::newRow("undo, corner drag") << false << false;
    QTest::newRow("redo, body drag") << true << true;
    QTest::newRow("redo, corner drag") << true << false;
}

// Undo or redo is called while the button is down. The live change must be thrown away first, so
// that the step acts on the recorded state. Undo then leads to (300, 300) and redo to (340, 300),
// for body and corner drags alike.
void TestEditTool::undo_or_redo_during_a_held_drag()
{
    QFETCH(bool, redo);
    QFETCH(bool, body);
    EditDesk d;
    auto shape = make_shape_record(QPointF(300, 300));
    d.place(shape)->setSelected(true);
    // One move recorded first: the step the key is meant for.
    d.drag(QPointF(300, 300), QPointF(340, 300));
    QCOMPARE(d.shown<ShapeModel>(shape->id).position, QPointF(340, 300));
    if (redo)
        d.f.window->unified_undo();
    // The redo rows have already undone the first move, so here the shape stands at (300, 300); in
    // the undo rows it stands at (340, 300).
    const Json before_press = d.shown(shape->id).to_json();

    // Held: a body drag or a corner drag of the shape where it now stands.
    const QPointF centre = d.shown<ShapeModel>(shape->id).position;
    // The shape's size is 50, so its bottom right corner is 25 from the centre on both axes.
    const QPointF from = body ? centre : centre + QPointF(25, 25);
    d.press(from);
    d.move(from + QPointF(30, 50));
    QVERIFY(d.shown(shape->id).to_json() != before_press); // changed live
    if (redo)
        d.f.window->unified_redo();
    else
        d.f.window->unified_undo();
    // The drag is dropped before the step, and its release adds nothing.
    QVERIFY(!d.tool.has_pending_press());
    d.move(from + QPointF(60, 80));
    d.release(from + QPointF(60, 80));

    const QPointF expected = redo ? QPointF(340, 300) : QPointF(300, 300);
    QCOMPARE(d.shown<ShapeModel>(shape->id).position, expected);
    // In the corner rows the live drag had changed the size, so 50 shows that no part of it
    // survived.
    QCOMPARE(d.shown<ShapeModel>(shape->id).size, 50);
    QCOMPARE(shape->position, expected); // the project's record
    auto &manager = d.history.manager();
    // The single recorded move has only changed sides between the undo and redo stacks. A recorded
    // drag would raise the undo count and clear the redo stack.
    QCOMPARE(manager.undo_count(), redo ? 1 : 0);
    QCOMPARE(manager.redo_count(), redo ? 0 : 1);
    // Both positions stay within reach.
    if (redo)
        d.f.window->unified_undo();
    else
        d.f.window->unified_redo();
    QCOMPARE(d.shown<ShapeModel>(shape->id).position, redo ? QPointF(300, 300) : QPointF(340, 300));
}

// A group must act as one item throughout: selecting, copying, dragging, duplicating and grouping
// again. If its members were also picked on their own, they would be copied twice or moved twice
// as far.
void TestEditTool::rubber_band_over_a_group_takes_the_group_alone()
{
    // Declared before the desk, so it is destroyed after it and the memory clipboard is in place
    // for the window's whole life.
    ScopedMemoryClipboard clipboard;
    EditDesk d;
    auto first = make_sample(QStringLiteral("1"), QPointF(200, 200));
    auto second = make_text(QStringLiteral("Fissure"), QPointF(260, 260));
    auto third = make_shape_record(QPointF(320, 220), 30);
    auto group = GroupModel::from_members({ first, second, third });
    auto loose = make_sample(QStringLiteral("2"), QPointF(500, 200));
    d.place(group);
    d.place(loose);
    const auto all_held = [&d] {
        QStringList ids;
        // The walk visits groups as well as the members inside them, so this group counts as four
        // ids and the loose sample as one.
        for_each_held_record(d.f.pm.annotations(), [&ids](const std::shared_ptr<AnnotationRecord> &record) {
            ids << annotation_record_id(*record);
        });
        return ids;
    };

    // A band from empty space over everything.
    d.press(QPointF(120, 120));
    d.move(QPointF(400, 400));
    d.move(QPointF(620, 420));
    d.release(QPointF(620, 420));
    QStringList expected { group->id, loose->id };
    expected.sort();
    QCOMPARE(d.selected_ids(), expected);

    // Copy: the group and the loose sample, the members inside their group only.
    d.f.context.annotator_action_handler->copy_selection();
    const auto copied
        = clipboard_records::read_clipboard_array(clipboard.clipboard.stored, clipboard_records::ANNOTATION_KEY);
    QVERIFY(copied);
    QCOMPARE(copied->size(), std::size_t(2));

    // A drag (from the group's text) moves every member once, as far as the pointer.
    d.drag(QPointF(260, 260), QPointF(290, 300));
    // Members keep the order given to from_members, so index 1 is the text. It moves by (30, 40)
    // to (290, 300); moved a second time along with its group it would end at (320, 340).
    const auto &members = d.shown<GroupModel>(group->id).child_models;
    QCOMPARE(static_cast<TextModel &>(*members[1]).position, QPointF(290, 300));
    QCOMPARE(d.shown<AnnotationModel>(loose->id).start_pos, QPointF(530, 240));

    // Duplicate: two copies, every id held once.
    d.f.context.annotator_action_handler->duplicate_selection();
    QCOMPARE(d.f.pm.annotations().size(), std::size_t(4));
    QStringList held = all_held();
    // A set drops repeated ids, so equal sizes mean that no id occurs twice, not even between the
    // members of the original and the copied group.
    QCOMPARE(QSet<QString>(held.cbegin(), held.cend()).size(), held.size());
    // Four for the group with its three members and one for the loose sample, all of it doubled by
    // the copy.
    QCOMPARE(held.size(), 2 * (4 + 1));

    // Group the group with the loose sample: one group of two, the members still inside.
    d.f.window->unified_undo();
    // Undoing the duplicate leaves nothing selected, so the two originals are selected again by id
    // before they are grouped.
    QCOMPARE(d.scene.selectedItems().size(), qsizetype(0));
    for (const QString &id : { group->id, loose->id })
        d.item_of(id)->setSelected(true);
    d.f.window->annotator_tab_widget->group_selection();
    QCOMPARE(d.f.pm.annotations().size(), std::size_t(1));
    // The old group goes in whole as one child next to the loose sample; its members are not
    // lifted into the new group.
    QCOMPARE(static_cast<GroupModel &>(*d.f.pm.annotations().front()).child_models.size(), std::size_t(2));
    held = all_held();
    // Six ids: the new group, the old group, its three members and the loose sample.
    QCOMPARE(held.size(), 6);
    QCOMPARE(QSet<QString>(held.cbegin(), held.cend()).size(), 6);
}

QUORVIN_TEST_MAIN(TestEditTool)
#include "test_edit_tool.moc"
