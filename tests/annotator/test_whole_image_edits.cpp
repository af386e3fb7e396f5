/*
 * Turns, flips and crops an annotated photo in a real main window, then undoes and redoes the
 * edits and compares the outcome with earlier copies. Helpers build the records, install() loads
 * them with a photo, and the tests edit through TransformService, a CropCommand or simulated mouse
 * events. check_canvas_follows_the_project() is the shared check, matching the project's records,
 * group members included, with the scene's items and the shown picture. Installed records stay
 * shared with the tests, so positions are read through a test's own pointers, while a state to
 * compare later has to be a deep copy. One test runs two others again in a child process under
 * another font set.
 */
#include "annotator/annotation_scene_bounds.h"
#include "annotator/commands/image_transform_commands.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/items/annotator_text_item.h"
#include "annotator/transform_service.h"
#include "annotator/view_manager.h"
#include "editor/tools/tool_manager.h"
#include "foundation/debounce_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/image_adjustment_panel.h"
#include "project/annotation_models.h"
#include "project/background_renderer.h"
#include "project/export_service.h"
#include "project/image_cache_manager.h"
#include "support/main_window_fixture.h"
#include "support/patterned_image.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

// Whole-image edits as the user runs them, on the real window with the real item classes: the
// records, the items on the canvas, the picture shown and the history agree after every step.

namespace {

// Set in a child run under a font set of the test's own: the family "Arial" then resolves to.
constexpr const char *FONT_SET_VARIABLE = "QUORVIN_TEST_FONT_SET";

QImage opaque_photo(int width, int height)
{
    return patterned_image(QSize(width, height));
}

// The tip goes into both end_pos and end_positions, so the record is consistent whichever of the
// two is read; the crop test reads end_positions.
std::shared_ptr<AnnotationModel> sample_with_tip(QPointF at, QPointF tip)
{
    auto record = make_sample(QStringLiteral("1"), at);
    record->end_pos = tip;
    record->end_positions = { tip };
    return record;
}

std::shared_ptr<ShapeModel> shape_at(QPointF at)
{
    auto record = std::make_shared<ShapeModel>();
    record->id = new_record_id();
    record->position = at;
    record->size = 20;
    return record;
}

// Serves both HighlightModel and ZoneModel, which need nothing more here than an id and their
// points.
template <class Area> std::shared_ptr<Area> area_of(const PointList &points)
{
    auto record = std::make_shared<Area>();
    record->id = new_record_id();
    record->points = points;
    return record;
}

// The members are shared pointers, so a caller that keeps one sees the edits made through the
// group: a_turn_moves_the_items_it_keeps reads its member's new position that way.
std::shared_ptr<GroupModel> group_of(MemberList members)
{
    auto group = std::make_shared<GroupModel>();
    group->id = new_record_id();
    group->scale = 1.0;
    group->child_models = std::move(members);
    return group;
}

// Lists top-level records in their order, without the members of a group. Comparing two such lists
// therefore also checks the order of the records.
QStringList ids_of(const AnnotationList &records)
{
    QStringList ids;
    for (const auto &record : records)
        ids << annotation_record_id(*record);
    return ids;
}

// Compares by value and position by position, so a deep copy matches its source but the same
// records in another order do not. The size test comes first because the loop indexes both lists
// with one counter.
bool same_records(const AnnotationList &actual, const AnnotationList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (!actual[i]->equals(*expected[i]))
            return false;
    }
    return true;
}

} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each test
// function and each data row, so every row gets a window of its own. A slot ending in _data fills
// the table for the test of the same name.
class TestWholeImageEdits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void random_edits_undo_to_the_start_and_redo_to_the_end_data();
    void random_edits_undo_to_the_start_and_redo_to_the_end();
    void a_turn_moves_the_items_it_keeps();
    void a_drag_held_across_a_turn_is_its_own_entry();
    void crop_removes_what_it_announces_in_one_entry();
    void crop_judges_a_text_by_what_it_paints_data();
    void crop_judges_a_text_by_what_it_paints();
    void crop_judges_alike_under_other_fonts();

private:
    void show_annotation_canvas();
    void install(const QImage &image, AnnotationList records);
    void set_adjustments(const ImageAdjustmentSettings &settings);
    // The records, their items and the picture shown agree; every id is held once.
    void check_canvas_follows_the_project();
    void drag_on_canvas(QPointF from, QPointF to);
    void send_mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held);

    // Exists only between init() and cleanup(); the helpers below dereference it without a check.
    std::unique_ptr<MainWindowFixture> f_;
};

void TestWholeImageEdits::init()
{
    // The image cache is reached through get_instance() and outlives the fixture, so it is emptied
    // before the new window is built; otherwise pictures from the previous row could still be in
    // it.
    ImageCacheManager::get_instance().clear();
    f_ = std::make_unique<MainWindowFixture>();
}

void TestWholeImageEdits::cleanup()
{
    // Pending debounced calls are dropped while the window still exists. In the other order, one
    // of them could run against a window already destroyed.
    DebounceManager::get_instance().clear();
    f_.reset();
}

// Needed by the tests that send mouse events, since these go through the canvas view's own
// coordinates. The others work on the scene and the history without showing the window.
void TestWholeImageEdits::show_annotation_canvas()
{
    f_->window->resize(1000, 700);
    f_->window->show();
    f_->window->tab_bar->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(f_->window.get()));
}

// Takes the list by value, but its elements are shared pointers: the project holds the very
// records the test built, which is why tests go on reading shape->position or text->position after
// an edit.
void TestWholeImageEdits::install(const QImage &image, AnnotationList records)
{
    f_->context.view_manager->load_new_pil_image_into_project(image, std::move(records));
    QVERIFY(f_->context.background_image_item);
}

// Waits twice, with QTRY_COMPARE running the event loop until the values match or time runs out:
// first for the settings to reach the project, then for the picture. Returning earlier would let a
// later check meet the unadjusted picture.
void TestWholeImageEdits::set_adjustments(const ImageAdjustmentSettings &settings)
{
    f_->window->image_adj_panel->set_values(settings);
    QTRY_COMPARE(f_->pm.image_adjustment_settings(), settings);
    // The adjusted picture is shown once the debounced pass has run.
    const QImage expected
        = QPixmap::fromImage(background_image::apply_adjustments(f_->pm.get_original_pil_image(), settings)).toImage();
    QTRY_COMPARE(f_->context.background_image_item.get()->pixmap().toImage(), expected);
}

// A failed QVERIFY or QCOMPARE leaves only the function it stands in, here this helper or one call
// of the lambda, and the calling test goes on. A caller that must stop at the first failure asks
// QTest::currentTestFailed(), as the random test does after each step.
void TestWholeImageEdits::check_canvas_follows_the_project()
{
    const QImage working = f_->pm.get_original_pil_image();
    QGraphicsPixmapItem *background = f_->context.background_image_item.get();
    QVERIFY(background);
    // Exactly the picture the view makes from the working image with the adjustments.
    const QImage expected
        = QPixmap::fromImage(background_image::apply_adjustments(working, f_->pm.image_adjustment_settings()))
              .toImage();
    // The expected image takes the same way through QPixmap as the shown one, so any format
    // conversion this causes happens on both sides.
    QCOMPARE(background->pixmap().toImage(), expected);

    QSet<QString> ids;
    // A std::function rather than a plain auto lambda, because it calls itself for the members of
    // a group. The id set is shared by all levels, so a member may not repeat the id of a
    // top-level record either.
    const std::function<void(const std::shared_ptr<AnnotationRecord> &)> check = [&](const auto &record) {
        const QString id = annotation_record_id(*record);
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
        QGraphicsItem *item = find_annotation_item(f_->context.scene, id);
        QVERIFY2(item, qPrintable(id));
        // Compares pointers, not contents: an item showing an equal copy of the record would fail,
        // as later edits of the record would not reach it.
        QCOMPARE(record_of_item(item), record);
        if (record->kind() == AnnotationKind::Text) {
            // A text is centred on its position, turned or not.
            const QPointF centre = item->mapToScene(item->shape().boundingRect().center());
            const QPointF position = static_cast<const TextModel &>(*record).position;
            // The small tolerance absorbs floating-point rounding from mapping through a rotated
            // transform.
            QVERIFY2((centre - position).manhattanLength() < 0.01, qPrintable(id));
        }
        if (record->kind() == AnnotationKind::Group) {
            for (const auto &member : static_cast<const GroupModel &>(*record).child_models)
                check(member);
        }
    };
    for (const auto &record : f_->pm.annotations())
        check(record);
}

// Three seeds, each with and without adjustments, give six rows. The seed is in the row's name, so
// a failing row can be run again on its own.
void TestWholeImageEdits::random_edits_undo_to_the_start_and_redo_to_the_end_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("adjusted");
    for (const quint32 seed : { 3u, 17u, 2024u }) {
        QTest::addRow("seed %u", seed) << seed << false;
        QTest::addRow("seed %u adjusted", seed) << seed << true;
    }
}

// Runs 24 random steps with a full check after each, then goes through the whole history: redo to
// the end, undo to the start, redo to the end again. Both ends are compared with copies, so an
// edit whose undo is slightly off shows up even if the canvas still agrees with the records.
void TestWholeImageEdits::random_edits_undo_to_the_start_and_redo_to_the_end()
{
    QFETCH(quint32, seed);
    QFETCH(bool, adjusted);
    const QImage photo = opaque_photo(240, 160);
    auto linked = sample_with_tip({ 60, 40 }, { 90, 70 });
    // The box links to the sample by id, so a crop that removes the sample also changes the box,
    // and undo has to restore both.
    auto box = make_zpso({ linked->id }, { 150, 60 });
    box->end_pos = { 170, 100 };
    box->end_positions = { { 170, 100 }, { 120, 130 } };
    auto turned_text = make_text(QStringLiteral("Mur"), { 200, 30 });
    turned_text->angle = 12.5;
    install(photo,
        { linked, box, turned_text, make_plomb(QStringLiteral("A"), { 30, 140 }), shape_at({ 110, 20 }),
            area_of<HighlightModel>({ { 5, 5 }, { 60, 5 }, { 60, 25 } }),
            area_of<ZoneModel>({ { 100, 100 }, { 230, 100 }, { 230, 150 }, { 100, 150 } }),
            group_of({ make_text(QStringLiteral("Groupe"), { 40, 100 }), shape_at({ 80, 110 }) }) });
    if (adjusted)
        set_adjustments(ImageAdjustmentSettings { 1.3, 1.4, true });
    const QImage start_image = f_->pm.get_original_pil_image();
    // Deep copies, because edits change the installed records in place; a copy of the pointers
    // would change along with them and always compare equal.
    const AnnotationList start_records = image_transform::deep_copies(f_->pm.annotations());

    UnifiedHistoryService &history = *f_->context.unified_history_service_annotator;
    TransformService &transforms = *f_->context.transform_service;
    QRandomGenerator random(seed);
    bool turned_freely = false;
    for (int step = 0; step < 24; ++step) {
        const QSize size = f_->pm.get_original_pil_image().size();
        // Draws 0 to 9, which sets the weights: two in ten for a quarter turn, one for a turn by
        // 30 or 180 degrees, two for a flip, one for a crop, two for undo and two for redo.
        switch (random.bounded(10)) {
        case 0:
        case 1:
            QVERIFY(transforms.rotate(random.bounded(2) ? 90 : -90));
            break;
        case 2:
            // Only the first draw of this case turns by 30 degrees; later ones turn by 180. The
            // flag stays set even if the 30 degree turn is undone afterwards.
            QVERIFY(transforms.rotate(turned_freely ? 180 : 30));
            turned_freely = true;
            break;
        case 3:
        case 4:
            QVERIFY(transforms.flip(random.bounded(2) ? QStringLiteral("horizontal") : QStringLiteral("vertical")));
            break;
        case 5: {
            // Anywhere, past the top-left edge too, never less than a third of each side.
            const int width = size.width() / 3 + random.bounded(size.width() / 2);
            const int height = size.height() / 3 + random.bounded(size.height() / 2);
            // On a 240 by 160 image the width is 80 to 199 and the height 53 to 132. With a width
            // of 80, the left edge is drawn from -20 to 159, so the rectangle may start up to 20
            // before the image but ends at 239 at most. The argument of bounded() stays positive
            // because a third plus a half is less than the whole.
            const QRectF rect(random.bounded(size.width() - width + 20) - 20,
                random.bounded(size.height() - height + 20) - 20, width, height);
            // Goes straight to the history, without the crop tool and the question it asks.
            history.execute(std::make_unique<CropCommand>(&f_->context, rect));
            break;
        }
        case 6:
        case 7:
            // The results of undo and redo are not checked in this loop, since there may be
            // nothing to undo, as on the first step, or nothing to redo after a fresh edit.
            history.undo();
            break;
        default:
            history.redo();
            break;
        }
        check_canvas_follows_the_project();
        // Stops at the first step that breaks the agreement and names it, counting from 0, instead
        // of repeating the failure on every later step.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
    }

    // The last random steps may have been undos, so the remaining entries are redone first. The
    // end state is then the top of the history, the same point the final redo loop reaches.
    while (history.can_redo())
        QVERIFY(history.redo());
    const QImage end_image = f_->pm.get_original_pil_image();
    const AnnotationList end_records = image_transform::deep_copies(f_->pm.annotations());

    while (history.can_undo())
        QVERIFY(history.undo());
    QCOMPARE(f_->pm.get_original_pil_image(), start_image);
    // The ids are compared before the contents, so a lost or reordered record is reported with
    // both lists rather than as a bare false.
    QCOMPARE(ids_of(f_->pm.annotations()), ids_of(start_records));
    QVERIFY(same_records(f_->pm.annotations(), start_records));
    check_canvas_follows_the_project();

    while (history.can_redo())
        QVERIFY(history.redo());
    QCOMPARE(f_->pm.get_original_pil_image(), end_image);
    QCOMPARE(ids_of(f_->pm.annotations()), ids_of(end_records));
    QVERIFY(same_records(f_->pm.annotations(), end_records));
    check_canvas_follows_the_project();
}

// Checks that a turn updates the existing items and records instead of replacing them, by
// comparing the item pointers taken before the turn with those found after it.
void TestWholeImageEdits::a_turn_moves_the_items_it_keeps()
{
    auto text = make_text(QStringLiteral("Plafond"), { 100, 50 });
    auto member = make_text(QStringLiteral("Membre"), { 300, 200 });
    auto group = group_of({ member, shape_at({ 320, 220 }) });
    install(opaque_photo(400, 300), { text, group });
    QGraphicsItem *text_item = find_annotation_item(f_->context.scene, text->id);
    QGraphicsItem *group_item = find_annotation_item(f_->context.scene, group->id);
    // Selected beforehand so that the empty selection checked below is the work of the turn.
    text_item->setSelected(true);

    QVERIFY(f_->context.transform_service->rotate(90));
    // The same items, following their records: (x, y) goes to (300 - y, x).
    QCOMPARE(find_annotation_item(f_->context.scene, text->id), text_item);
    QCOMPARE(find_annotation_item(f_->context.scene, group->id), group_item);
    QCOMPARE(f_->pm.annotations()[0], std::shared_ptr<AnnotationRecord>(text));
    // The photo is 300 high, so (100, 50) goes to (300 - 50, 100) = (250, 100), and the group's
    // member at (300, 200) goes to (300 - 200, 300) = (100, 300).
    QCOMPARE(text->position, QPointF(250, 100));
    QCOMPARE(member->position, QPointF(100, 300));
    QVERIFY(f_->context.scene->selectedItems().isEmpty());
    check_canvas_follows_the_project();
    // The canvas scrolls over the turned photo and whatever lies outside it.
    const QGraphicsItem *photo = f_->context.background_image_item.get();
    QVERIFY(photo);
    QCOMPARE(f_->context.scene->sceneRect(),
        photo->sceneBoundingRect().united(AnnotationSceneBounds::drawn_bounds(f_->context.scene, photo)));
    QVERIFY(!f_->pm.work_is_saved());

    QVERIFY(f_->context.unified_history_service_annotator->undo());
    // Read through the same pointers as before, so undo must write the old values back into these
    // records, group member included.
    QCOMPARE(text->position, QPointF(100, 50));
    QCOMPARE(text->angle, 0.0);
    QCOMPARE(member->position, QPointF(300, 200));
    check_canvas_follows_the_project();
}

// Takes scene coordinates. button is the one that caused the event, so it is NoButton for a move,
// while held is the state after the event, so it no longer contains the left button on release.
void TestWholeImageEdits::send_mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QGraphicsView *view = f_->window->canvas_view;
    // mapFromScene() gives whole pixels and depends on the view's current transform and scroll
    // position, so the point is mapped anew for each event, also after a turn has changed the
    // scene.
    const QPointF local(view->mapFromScene(at));
    QMouseEvent event(type, local, view->viewport()->mapToGlobal(local), button, held, Qt::NoModifier);
    // Sent to the viewport, where a QGraphicsView receives its mouse events, and handled before
    // sendEvent() returns. The tests can therefore check the outcome on the next line.
    QCoreApplication::sendEvent(view->viewport(), &event);
}

// Moves through the midpoint first, so the tool sees a pointer under way between press and release
// rather than a single jump.
void TestWholeImageEdits::drag_on_canvas(QPointF from, QPointF to)
{
    send_mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void TestWholeImageEdits::a_drag_held_across_a_turn_is_its_own_entry()
{
    show_annotation_canvas();
    auto shape = shape_at({ 100, 80 });
    install(opaque_photo(400, 300), { shape });
    // With the identity transform one scene unit is one viewport pixel, so the rounding to whole
    // pixels in send_mouse() does not stretch or shorten the drag.
    f_->window->canvas_view->setTransform(QTransform());
    f_->context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
    UnifiedHistoryService &history = *f_->context.unified_history_service_annotator;

    // The menu's turn while the shape is dragged 40 to the right, then more pointer moves.
    send_mouse(QEvent::MouseButtonPress, { 100, 80 }, Qt::LeftButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, { 120, 80 }, Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseMove, { 140, 80 }, Qt::NoButton, Qt::LeftButton);
    // The record already follows the pointer while the button is held, before there is a release
    // to end the drag.
    QCOMPARE(shape->position, QPointF(140, 80));
    QVERIFY(f_->context.transform_service->rotate(90));
    // These events come after the turn has ended the drag, so they must not move the shape: the
    // position expected below comes from (140, 80) alone, as (300 - 80, 140) = (220, 140).
    send_mouse(QEvent::MouseMove, { 160, 90 }, Qt::NoButton, Qt::LeftButton);
    send_mouse(QEvent::MouseButtonRelease, { 160, 90 }, Qt::LeftButton, Qt::NoButton);

    // The move went in first, then the turn of the moved shape: (x, y) to (300 - y, x).
    QCOMPARE(shape->position, QPointF(220, 140));
    check_canvas_follows_the_project();
    // The first undo takes back the turn, the second the drag. Nothing is left after that, which
    // shows that the late pointer events added no entry and that loading the photo is not
    // undoable.
    QVERIFY(history.undo());
    QCOMPARE(shape->position, QPointF(140, 80));
    QVERIFY(history.undo());
    QCOMPARE(shape->position, QPointF(100, 80));
    QVERIFY(!history.can_undo());
    QVERIFY(history.redo());
    QVERIFY(history.redo());
    QCOMPARE(shape->position, QPointF(220, 140));
}

void TestWholeImageEdits::crop_removes_what_it_announces_in_one_entry()
{
    show_annotation_canvas();
    // The kept part is (100, 100) to (300, 250).
    auto inside = sample_with_tip({ 150, 150 }, { 170, 170 });
    auto outside = sample_with_tip({ 350, 40 }, { 380, 20 });
    // Stands outside at x = 340 but its tip at x = 250 lies inside, so it counts as showing
    // something in the kept part.
    auto pointing_in = sample_with_tip({ 340, 200 }, { 250, 200 });
    auto box = make_zpso({ inside->id, outside->id }, { 200, 200 });
    auto text_outside = make_text(QStringLiteral("Hors zone"), { 50, 280 });
    auto highlight_outside = area_of<HighlightModel>({ { 10, 10 }, { 60, 10 }, { 60, 40 }, { 10, 40 } });
    auto zone_across = area_of<ZoneModel>({ { 60, 120 }, { 140, 120 }, { 140, 180 }, { 60, 180 } });
    // The text lies inside and the shape outside; the group is kept or dropped as one, so it stays
    // with both members.
    auto group_across = group_of({ make_text(QStringLiteral("Dedans"), { 130, 130 }), shape_at({ 380, 280 }) });
    const QImage photo = opaque_photo(400, 300);
    install(photo, { inside, outside, pointing_in, box, text_outside, highlight_outside, zone_across, group_across });
    const AnnotationList before = image_transform::deep_copies(f_->pm.annotations());
    f_->window->canvas_view->setTransform(QTransform());

    f_->context.tool_manager->activate_tool(QStringLiteral("tool_crop"));
    // The answer is set before the drag because the question is asked while the release event is
    // being handled, inside drag_on_canvas().
    f_->boxes.answer(QStringLiteral("Oui"));
    drag_on_canvas({ 100, 100 }, { 300, 250 });

    QCOMPARE(f_->boxes.requests().size(), 1);
    QCOMPARE(f_->boxes.requests().first().informative_text,
        QStringLiteral("Les annotations hors de la zone seront perdues. Cette action est annulable (Ctrl+Z)."));
    // Converted first because QImage equality also compares formats, and the working image may
    // hold the same pixels in another one.
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo.copy(100, 100, 200, 150));
    // What shows nothing inside is gone; what shows anything inside stays whole, moved with the
    // image, and a link to a mark that went is cut.
    const AnnotationList &after = f_->pm.annotations();
    // This also fixes the order that the indexes and static casts below rely on; on a mismatch
    // QCOMPARE leaves the test before any cast is made.
    QCOMPARE(ids_of(after), QStringList({ inside->id, pointing_in->id, box->id, zone_across->id, group_across->id }));
    QCOMPARE(static_cast<const AnnotationModel &>(*after[0]).start_pos, QPointF(50, 50));
    // The kept part's corner (100, 100) becomes the origin, so the tip at (250, 200) is now at
    // (150, 100).
    QCOMPARE(static_cast<const AnnotationModel &>(*after[1]).end_positions, PointList({ { 150, 100 } }));
    QCOMPARE(static_cast<const ZPSOModel &>(*after[2]).linked_probe_ids, QStringList({ inside->id }));
    // The zone's corner at (60, 120) becomes (-40, 20): a point outside the kept part is shifted
    // like the others, not clipped to the edge.
    QCOMPARE(static_cast<const ZoneModel &>(*after[3]).points.front(), QPointF(-40, 20));
    check_canvas_follows_the_project();
    // The exported figure spans the photo and the marks kept, nothing of those that went.
    QRectF drawn = f_->context.background_image_item.get()->sceneBoundingRect();
    for (const auto &record : after)
        drawn |= find_annotation_item(f_->context.scene, annotation_record_id(*record))->sceneBoundingRect();
    QCOMPARE(ExportService::content_rect(
                 f_->context.scene, f_->context.background_image_item.get(), f_->context.plan_overlay_item.get()),
        std::optional<QRectF>(drawn));
    QCOMPARE(f_->context.tool_manager->get_active_tool_id(), std::optional<QString>(QStringLiteral("tool_edit")));

    // One undo brings back the photo and every mark, links included; redo crops again alike.
    const AnnotationList cropped = image_transform::deep_copies(after);
    QVERIFY(f_->context.unified_history_service_annotator->undo());
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
    QVERIFY(same_records(f_->pm.annotations(), before));
    check_canvas_follows_the_project();
    QVERIFY(f_->context.unified_history_service_annotator->redo());
    QVERIFY(same_records(f_->pm.annotations(), cropped));
    check_canvas_follows_the_project();
}

// A text is expected to stay when the edge cuts its glyphs or when it paints its box. The
// background and border rows place the edge as the first row does, so the look alone changes the
// outcome.
void TestWholeImageEdits::crop_judges_a_text_by_what_it_paints_data()
{
    QTest::addColumn<QString>("look"); // what the text paints around its glyphs
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("edge_in_glyphs"); // else between the glyphs and the line box
    QTest::addColumn<bool>("kept");
    QTest::newRow("only the line box reaches in") << QString() << 0.0 << false << false;
    QTest::newRow("the glyphs reach in") << QString() << 0.0 << true << true;
    QTest::newRow("the background reaches in") << QStringLiteral("background") << 0.0 << false << true;
    QTest::newRow("the border reaches in") << QStringLiteral("border") << 0.0 << false << true;
    QTest::newRow("turned, only the line box reaches in") << QString() << 90.0 << false << false;
    QTest::newRow("turned, the glyphs reach in") << QString() << 90.0 << true << true;
}

// A text is kept by a crop when what it paints reaches the kept part: its glyphs, or its box
// when it has a background or a border. The line box around the glyphs holds the font's
// leading, which changes with the fonts installed: the kept part's edge is placed from the text
// as laid out here, so the outcome is the same whatever the fonts.
void TestWholeImageEdits::crop_judges_a_text_by_what_it_paints()
{
    QFETCH(QString, look);
    QFETCH(double, angle);
    QFETCH(bool, edge_in_glyphs);
    QFETCH(bool, kept);
    // Empty in an ordinary run, which skips the check. In the child run it proves that the other
    // font set is really in use, since the crop could otherwise pass there with the machine's own
    // fonts.
    const QString family = qEnvironmentVariable(FONT_SET_VARIABLE);
    if (!family.isEmpty()) // the font set filled by crop_judges_alike_under_other_fonts
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), family);
    const bool turned = angle != 0.0;
    // The text is placed so that its lower side faces the kept part: above it when upright, to the
    // right of it when turned.
    auto text = make_text(QStringLiteral("Hors zone"), turned ? QPointF(250, 150) : QPointF(200, 80));
    text->angle = angle;
    text->has_background = look == QLatin1String("background");
    text->has_border = look == QLatin1String("border");
    install(opaque_photo(400, 300), { text });
    auto *item = dynamic_cast<TextItem *>(find_annotation_item(f_->context.scene, text->id));
    QVERIFY(item);
    // The glyphs as laid out (those of the same text without its box), and the line box.
    auto bare = std::static_pointer_cast<TextModel>(text->deep_copy());
    bare->has_background = bare->has_border = false;
    // Never added to the scene, so the text under test stays the only one there; its
    // sceneTransform() still carries its own position and rotation.
    TextItem glyph_item(bare);
    // Without an outline there are no glyph sides to place the edge by.
    if (glyph_item.painted_outline().isEmpty())
        QSKIP("No installed font draws these glyphs.");
    const QRectF glyphs = glyph_item.sceneTransform().map(glyph_item.painted_outline()).boundingRect();
    const QRectF line_box = item->sceneTransform().map(QPolygonF(item->text_rect())).boundingRect();
    // Upright, the line box reaches below the glyphs (descent, leading, margin); turned a
    // quarter clockwise, that side faces left.
    const double glyph_side = turned ? glyphs.left() : glyphs.bottom();
    const double box_side = turned ? line_box.left() : line_box.bottom();
    const double gap = turned ? glyph_side - box_side : box_side - glyph_side;
    // With the glyphs ending at 90 and the line box at 96, the gap is 6 and the edge falls at 93,
    // or at 89 when it is to cut the glyphs. A gap above 2 leaves more than 1 on either side of
    // the middle, so taking the area to whole pixels does not carry the edge across a side.
    QVERIFY2(gap > 2, qPrintable(QString::number(gap)));
    const double into_glyphs = turned ? glyph_side + 1 : glyph_side - 1;
    const double edge = edge_in_glyphs ? into_glyphs : (glyph_side + box_side) / 2;
    // The edge is the top of the kept part for an upright text and its right side for a turned
    // one; the other three sides lie well away from the text.
    const QRectF area
        = turned ? QRectF(QPointF(20, 20), QPointF(edge, 280)) : QRectF(QPointF(20, edge), QPointF(380, 290));

    f_->context.unified_history_service_annotator->execute(std::make_unique<CropCommand>(&f_->context, area));
    QCOMPARE(f_->pm.get_original_pil_image().size(), area.toRect().size());
    QCOMPARE(ids_of(f_->pm.annotations()).contains(text->id), kept);
}

// The same crops under another font set: the carried Lexend alone, in a child run of this test
// whose fontconfig sees only a folder filled here. This run itself had the machine's fonts.
void TestWholeImageEdits::crop_judges_alike_under_other_fonts()
{
    // Removed with everything in it when the test returns, so the child has to be finished by
    // then.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.path());
    QVERIFY(root.mkpath(QStringLiteral("fonts")) && root.mkpath(QStringLiteral("home/appdata")));
    // Copied out of the application's resources because fontconfig reads fonts from folders on
    // disk.
    for (const char *name : { "Lexend-Regular.ttf", "Lexend-Bold.ttf" }) {
        const QString file_name = QString::fromLatin1(name);
        QVERIFY(QFile::copy(
            QStringLiteral(":/resources/fonts/") + file_name, root.filePath(QStringLiteral("fonts/") + file_name)));
    }
    const QString config = root.filePath(QStringLiteral("fonts.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // The only folder listed is the one filled above, and the cache has its own place, so neither
    // the machine's fonts nor its font cache is consulted. Passing both paths to one arg() call
    // replaces %1 and %2 in a single pass, so a path that itself contains a percent sign and a
    // digit is left alone.
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              "  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n</fontconfig>\n")
                   .arg(root.filePath(QStringLiteral("fonts")), root.filePath(QStringLiteral("cache")))
                   .toUtf8());
    // Closed before the child starts, so that the whole text is on disk when it is read.
    file.close();

    // Starts from this run's environment so the child keeps settings such as the display platform;
    // HOME and APPDATA then point into the temporary folder, away from the user's own files.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    environment.insert(QString::fromLatin1(FONT_SET_VARIABLE), QStringLiteral("Lexend"));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("APPDATA"), root.filePath(QStringLiteral("home/appdata")));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Both output channels are read as one, so the failure message below shows the child's report
    // in the order it was written.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same program. Naming the two tests keeps the child from running this one too,
    // which would start a further child; with no row named, every data row of the text test runs.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("test_whole_image_edits"), QStringLiteral("crop_judges_a_text_by_what_it_paints"),
            QStringLiteral("crop_removes_what_it_announces_in_one_entry") });
    // Allows ten minutes instead of QProcess's default of 30 seconds, as the child builds a full
    // window for each row.
    QVERIFY(child.waitForFinished(600000));
    const QByteArray output = child.readAll();
    // QtTest returns a non-zero exit code when tests fail, while a crash shows in the exit status,
    // so both are checked. The child's output becomes the message of this failure.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

QUORVIN_TEST_MAIN(TestWholeImageEdits)
#include "test_whole_image_edits.moc"
