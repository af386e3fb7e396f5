/*
 * Runs turns, mirrors, crops and scalings of a project's picture in a whole main window and checks
 * that the annotations follow their pixels and that undo brings everything back exactly. Most
 * tests build records, install them with a patterned image through the view manager, run a command
 * through the transform service or the annotator history, then read image and records back from
 * the project. The pattern lets single pixels tell whether a mark still sits on the same spot. The
 * crop tool is driven with hand-made mouse events, and its question is answered in advance. Window
 * and item factory are made anew for each test and data row.
 */
#include "annotator/annotator_tab.h"
#include "annotator/commands/image_transform_commands.h"
#include "annotator/commands/scale_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/tools/crop_tool.h"
#include "annotator/transform_service.h"
#include "annotator/view_manager.h"
#include "editor/tools/tool_manager.h"
#include "foundation/debounce_manager.h"
#include "foundation/unified_history_manager.h"
#include "foundation/unified_history_service.h"
#include "panels/image_adjustment_panel.h"
#include "project/annotation_models.h"
#include "project/image_cache_manager.h"
#include "project/plan_models.h"
#include "support/main_window_fixture.h"
#include "support/patterned_image.h"
#include "support/test_annotation_item.h"
#include "support/test_registry.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTest>

namespace {

QImage patterned_photo(int width, int height)
{
    return patterned_image(QSize(width, height));
}

// Gives the sample two arrow tips, the second 10 to the right of the first, and sets end_pos to
// the first. A transform that moves end_pos but forgets the list, or moves only the list's first
// entry, then fails a check.
std::shared_ptr<AnnotationModel> sample_at(QPointF at, QPointF tip)
{
    auto record = make_sample(QStringLiteral("1"), at);
    record->end_pos = tip;
    record->end_positions = { tip, tip + QPointF(10, 0) };
    return record;
}

std::shared_ptr<TextModel> text_at(QPointF at, double angle, int font_size = 15)
{
    auto record = make_text(QStringLiteral("T"), at);
    record->angle = angle;
    record->font_size = font_size;
    return record;
}

// Fills the group by hand with scale 1.0 and a new id, taking over the member list. The members
// keep the coordinates they were given, which are the picture's own and not relative to the group.
std::shared_ptr<GroupModel> group_of(MemberList members)
{
    auto group = std::make_shared<GroupModel>();
    group->id = new_record_id();
    group->scale = 1.0;
    group->child_models = std::move(members);
    return group;
}

// An unchecked cast: the caller must know from the order of installation that the record is a
// sample. The reference is good only while the project keeps that record object.
AnnotationModel &sample(const std::shared_ptr<AnnotationRecord> &record)
{
    return static_cast<AnnotationModel &>(*record);
}

TextModel &text(const std::shared_ptr<AnnotationRecord> &record)
{
    return static_cast<TextModel &>(*record);
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot ending in _data fills the table of
// the test it is named after, which then runs once per row with init() before and cleanup() after
// each run.
class TestImageTransforms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rotation_maps_points_and_angles_data();
    void rotation_maps_points_and_angles();
    void mirrors_map_points_and_angles_data();
    void mirrors_map_points_and_angles();
    void double_mirror_and_four_quarter_turns_are_the_identity();
    void groups_and_arrows_follow_the_image();
    void undo_and_redo_restore_image_and_positions();
    void without_background_nothing_enters_the_history();
    void turning_keeps_the_unadjusted_pixels();
    void entries_keep_no_pixels_but_what_a_crop_cut_off();
    void crop_past_the_top_left_keeps_marks_on_their_pixels();
    void crop_outside_the_image_is_refused();
    void small_crop_is_dropped_with_the_tool_active();
    void crop_confirmation_data();
    void crop_confirmation();
    void scale_resizes_members_and_moves_their_points();
    void scale_undo_restores_the_project_records();

private:
    // Installs the picture with the records as the project's background.
    void install(const QImage &image, AnnotationList records);
    void drag_crop(QPointF from, QPointF to);

    std::unique_ptr<MainWindowFixture> f_;
    std::unique_ptr<TestItemFactory> items_;
};

void TestImageTransforms::init()
{
    f_ = std::make_unique<MainWindowFixture>();
    items_ = std::make_unique<TestItemFactory>();
    // The image cache is one object for the whole process and outlives the window, so images of
    // the previous test must be dropped here.
    ImageCacheManager::get_instance().clear();
}

// Takes things down in the reverse order of init(). The debounce manager is process-wide too, and
// it is emptied while the window still exists, so that no delayed call of this test is left over
// once the window is gone.
void TestImageTransforms::cleanup()
{
    items_.reset();
    DebounceManager::get_instance().clear();
    f_.reset();
}

// Takes the records by value and moves them on, so the tests read them back from the project
// afterwards. A failed QVERIFY marks the test as failed but returns from this helper alone, not
// from the test that called it.
void TestImageTransforms::install(const QImage &image, AnnotationList records)
{
    f_->context.view_manager->load_new_pil_image_into_project(image, std::move(records));
    QVERIFY(f_->context.background_image_item);
}

// The rows start from a 4000 x 3000 picture and the point (100, 50). A right turn maps (x, y) to
// (h - y, x), so 3000 - 50 = 2950 and 100. A left turn maps to (y, w - x), giving 50 and 4000 -
// 100 = 3900. A half turn gives (w - x, h - y) = (3900, 2950). The text angle starts at 0 and
// grows by the turn itself.
void TestImageTransforms::rotation_maps_points_and_angles_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QSize>("new_size");
    QTest::addColumn<QPointF>("moved");
    QTest::addColumn<double>("text_angle");
    QTest::newRow("right") << 90.0 << QSize(3000, 4000) << QPointF(2950, 100) << 90.0;
    QTest::newRow("left") << -90.0 << QSize(3000, 4000) << QPointF(50, 3900) << -90.0;
    QTest::newRow("half") << 180.0 << QSize(4000, 3000) << QPointF(3900, 2950) << 180.0;
}

void TestImageTransforms::rotation_maps_points_and_angles()
{
    QFETCH(double, angle);
    QFETCH(QSize, new_size);
    QFETCH(QPointF, moved);
    QFETCH(double, text_angle);

    // The wall is a plan object, not an annotation. It starts at the same point as the two marks,
    // so the check that it is still at (100, 50) shows that turning the picture moves the
    // annotations and leaves the plan alone.
    auto plan_wall = std::make_shared<WallModel>();
    plan_wall->p1 = QPointF(100, 50);
    f_->pm.document().insert_plan_object(plan_wall);
    install(patterned_photo(4000, 3000), { sample_at({ 100, 50 }, { 100, 50 }), text_at({ 100, 50 }, 0.0) });

    QVERIFY(f_->context.transform_service->rotate(angle));
    QCOMPARE(f_->pm.get_original_pil_image().size(), new_size);
    // The stored image and the pixmap on the canvas are separate, so both sizes are checked: a
    // turn that changed only the project would leave the old picture on show.
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), new_size);
    const AnnotationList &records = f_->pm.annotations();
    QCOMPARE(sample(records[0]).start_pos, moved);
    QCOMPARE(text(records[1]).position, moved);
    QCOMPARE(text(records[1]).angle, text_angle);
    QCOMPARE(static_cast<WallModel &>(*f_->pm.plan_objects()[0]).p1, QPointF(100, 50));
    // The items shown are the new records, at the new places.
    QGraphicsItem *item = find_annotation_item(f_->context.scene, annotation_record_id(*records[1]));
    QVERIFY(item);
    QCOMPARE(item->pos(), moved);
}

// A horizontal mirror maps x to w - x, here 4000 - 100 = 3900, and a text angle a to 180 - a, so 0
// becomes 180. A vertical mirror maps y to h - y, here 3000 - 50 = 2950, and negates the angle, so
// 30 becomes -30.
void TestImageTransforms::mirrors_map_points_and_angles_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("angle_before");
    QTest::addColumn<QPointF>("moved");
    QTest::addColumn<double>("angle_after");
    QTest::newRow("horizontal") << QStringLiteral("horizontal") << 0.0 << QPointF(3900, 50) << 180.0;
    QTest::newRow("vertical") << QStringLiteral("vertical") << 30.0 << QPointF(100, 2950) << -30.0;
}

void TestImageTransforms::mirrors_map_points_and_angles()
{
    QFETCH(QString, mode);
    QFETCH(double, angle_before);
    QFETCH(QPointF, moved);
    QFETCH(double, angle_after);

    const QImage photo = patterned_photo(4000, 3000);
    install(photo, { text_at({ 100, 50 }, angle_before) });
    QVERIFY(f_->context.transform_service->flip(mode));
    const QImage mirrored = f_->pm.get_original_pil_image();
    QCOMPARE(mirrored.size(), photo.size());
    const bool horizontal = mode == QStringLiteral("horizontal");
    // Pixels are counted from 0 to w - 1, so column 0 lands on column 3999, while a point at x = 0
    // would land on 4000. The same holds for rows: row 0 lands on 2999. The other coordinate stays
    // as it is.
    QCOMPARE(mirrored.pixel(horizontal ? 3999 : 100, horizontal ? 50 : 2999),
        photo.pixel(horizontal ? 0 : 100, horizontal ? 50 : 0));
    QCOMPARE(text(f_->pm.annotations()[0]).position, moved);
    QCOMPARE(text(f_->pm.annotations()[0]).angle, angle_after);
}

void TestImageTransforms::double_mirror_and_four_quarter_turns_are_the_identity()
{
    // An odd width and a half coordinate bring out any rounding on the way: 401 - 17.5 = 383.5,
    // and a second mirror gives exactly 17.5 again.
    const QImage photo = patterned_photo(401, 300);
    // Makes new records for each installation, so that nothing one round did to its records can
    // carry over into the next.
    const auto records = [] {
        return AnnotationList { sample_at({ 17.5, 33 }, { 200, 250 }), text_at({ 399, 1 }, 12.5) };
    };
    for (const QString &mode : { QStringLiteral("horizontal"), QStringLiteral("vertical") }) {
        install(photo, records());
        QVERIFY(f_->context.transform_service->flip(mode));
        QVERIFY(f_->context.transform_service->flip(mode));
        // QImage compares unequal when the pixel formats differ, even with the same colours. The
        // project's image is therefore converted to the format of the patterned picture before the
        // comparison.
        QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
        QCOMPARE(sample(f_->pm.annotations()[0]).start_pos, QPointF(17.5, 33));
        QCOMPARE(sample(f_->pm.annotations()[0]).end_positions[1], QPointF(210, 250));
        QCOMPARE(text(f_->pm.annotations()[1]).position, QPointF(399, 1));
        QCOMPARE(text(f_->pm.annotations()[1]).angle, 12.5);
    }

    // The sides swap at each turn, so the height to subtract from alternates between 300 and 401.
    // The sample's start goes from (17.5, 33) to (267, 17.5), (383.5, 267), (33, 383.5) and back
    // to (17.5, 33).
    install(photo, records());
    for (int turn = 0; turn < 4; ++turn)
        QVERIFY(f_->context.transform_service->rotate(90));
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
    QCOMPARE(sample(f_->pm.annotations()[0]).start_pos, QPointF(17.5, 33));
    QCOMPARE(text(f_->pm.annotations()[1]).position, QPointF(399, 1));
    // Angles add up and are not wrapped into one circle: four turns leave 372.5, which draws like
    // 12.5 but does not compare equal to it.
    QCOMPARE(text(f_->pm.annotations()[1]).angle, 12.5 + 360);
}

void TestImageTransforms::groups_and_arrows_follow_the_image()
{
    const QImage photo = patterned_photo(400, 300);
    // The box holds its place in both start_pos and position, and its tip in both end_pos and
    // end_positions. A transform must move them together, hence the later check that position
    // equals start_pos.
    auto box = make_zpso({}, { 30, 40 });
    box->end_pos = { 60, 70 };
    box->end_positions = { { 60, 70 } };
    auto zone = std::make_shared<ZoneModel>();
    zone->id = new_record_id();
    zone->points = { { 10, 10 }, { 50, 10 }, { 50, 20 } };
    auto group = group_of({ sample_at({ 100, 50 }, { 120, 80 }), text_at({ 5, 6 }, 10) });
    group->scale = 1.5;
    install(photo, { box, zone, group });

    QVERIFY(f_->context.transform_service->rotate(90));
    // (x, y) -> (h - y, x) with h = 300.
    const AnnotationList &records = f_->pm.annotations();
    const auto &turned_box = static_cast<ZPSOModel &>(*records[0]);
    QCOMPARE(turned_box.start_pos, QPointF(260, 30));
    QCOMPARE(turned_box.position, turned_box.start_pos);
    QCOMPARE(turned_box.end_positions[0], QPointF(230, 60));
    QCOMPARE(static_cast<ZoneModel &>(*records[1]).points[2], QPointF(280, 50));
    const auto &turned_group = static_cast<GroupModel &>(*records[2]);
    // The group's scale is not touched by a turn, and it plays no part in the members' new places
    // either: (100, 50) becomes (300 - 50, 100) although the scale is 1.5.
    QCOMPARE(turned_group.scale, 1.5);
    QCOMPARE(sample(turned_group.child_models[0]).start_pos, QPointF(250, 100));
    QCOMPARE(sample(turned_group.child_models[0]).end_positions[0], QPointF(220, 120));
    QCOMPARE(text(turned_group.child_models[1]).position, QPointF(294, 5));
    QCOMPARE(text(turned_group.child_models[1]).angle, 100.0);
    // The turned image carries the pixel that sat under the sample's anchor to its new place.
    QCOMPARE(f_->pm.get_original_pil_image().pixel(300 - 1 - 50, 100), photo.pixel(100, 50));
}

void TestImageTransforms::undo_and_redo_restore_image_and_positions()
{
    const QImage photo = patterned_photo(400, 300);
    install(photo, { sample_at({ 100, 50 }, { 120, 80 }), text_at({ 5, 6 }, 10) });
    // The list holds shared pointers, so a plain copy would change along with the project. Only
    // deep copies keep the values as they were before the commands.
    const AnnotationList before = image_transform::deep_copies(f_->pm.annotations());
    UnifiedHistoryService &history = *f_->context.unified_history_service_annotator;

    // A left turn of a 400 x 300 picture maps (x, y) to (y, 400 - x), so (100, 50) goes to (50,
    // 300) and (5, 6) to (6, 395). The picture is then 300 wide and 400 high, and the crop keeps
    // its rows from 250 down.
    QVERIFY(f_->context.transform_service->rotate(-90));
    // Both marks, now at (50, 300) and (6, 395), stay inside the kept part.
    history.execute(std::make_unique<CropCommand>(&f_->context, QRectF(0, 250, 250, 150)));
    QCOMPARE(f_->pm.annotations().size(), size_t(2));
    QVERIFY(f_->context.transform_service->flip(QStringLiteral("horizontal")));
    QCOMPARE(f_->pm.get_original_pil_image().size(), QSize(250, 150));
    const QImage after_all = f_->pm.get_original_pil_image();
    const AnnotationList after = image_transform::deep_copies(f_->pm.annotations());

    // Turn, crop and mirror each made one entry, whether run through the service or straight
    // through the history. Three undos must therefore lead back to the very start, and three redos
    // to the end again.
    for (int step = 0; step < 3; ++step)
        QVERIFY(history.undo());
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
    QCOMPARE(f_->context.background_image_item.get()->pixmap().size(), photo.size());
    QCOMPARE(f_->pm.annotations().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        QVERIFY(f_->pm.annotations()[i]->equals(*before[i]));

    for (int step = 0; step < 3; ++step)
        QVERIFY(history.redo());
    // No conversion here: a redo must give the same pixels in the same format as the first run
    // did.
    QCOMPARE(f_->pm.get_original_pil_image(), after_all);
    QCOMPARE(f_->pm.annotations().size(), after.size());
    for (size_t i = 0; i < after.size(); ++i)
        QVERIFY(f_->pm.annotations()[i]->equals(*after[i]));
}

void TestImageTransforms::without_background_nothing_enters_the_history()
{
    // There is a record but no picture. The service must answer false, and the crop, handed
    // straight to the history, must refuse by itself without leaving an entry or moving the text.
    f_->pm.add_annotation(text_at({ 5, 6 }, 0));
    QVERIFY(!f_->context.transform_service->rotate(90));
    QVERIFY(!f_->context.transform_service->flip(QStringLiteral("vertical")));
    f_->context.unified_history_service_annotator->execute(
        std::make_unique<CropCommand>(&f_->context, QRectF(0, 0, 50, 50)));
    QVERIFY(!f_->context.unified_history_service_annotator->can_undo());
    QCOMPARE(text(f_->pm.annotations()[0]).position, QPointF(5, 6));

    // A command that was never executed has captured nothing to go back to. Its undo must do
    // nothing, and must not take a capture of its own either.
    RotateProjectCommand never_run(&f_->context, 90);
    never_run.undo();
    QVERIFY(!never_run.has_capture());
}

void TestImageTransforms::turning_keeps_the_unadjusted_pixels()
{
    const QImage photo = patterned_photo(120, 80);
    install(photo, {});
    f_->window->image_adj_panel->set_values(ImageAdjustmentSettings { 1.6, 1.8, true });
    // The adjusted pixmap may arrive only after the event loop has run, so the condition is tried
    // repeatedly. Without this wait the turn could start from a canvas that is not adjusted yet,
    // and the test would prove nothing.
    QTRY_VERIFY(
        f_->context.background_image_item.get()->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888) != photo);

    QVERIFY(f_->context.transform_service->rotate(90));
    // The expected picture is the plain photo turned by Qt. Had the command turned the adjusted
    // pixels on the canvas, the adjustment would be burnt into the original and this would fail.
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888),
        photo.transformed(QTransform().rotate(90)));
    QVERIFY(f_->context.unified_history_service_annotator->undo());
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
}

void TestImageTransforms::entries_keep_no_pixels_but_what_a_crop_cut_off()
{
    const QImage photo = patterned_photo(300, 200);
    install(photo, {});
    UnifiedHistoryService &history = *f_->context.unified_history_service_annotator;
    // The raw pointer is taken before the command is moved into the history, which then owns it.
    // It is read straight after the execution, while the entry is certain to be there.
    const auto run = [&](std::unique_ptr<WholeImageCommand> command) {
        WholeImageCommand *entry = command.get();
        history.execute(std::move(command));
        return entry->kept_image_bytes();
    };
    // Quarter turns and mirrors only move pixels about, so the undo can compute the former picture
    // from the present one and the entry needs to keep none.
    QCOMPARE(run(std::make_unique<RotateProjectCommand>(&f_->context, 90)), qsizetype(0));
    QCOMPARE(run(std::make_unique<RotateProjectCommand>(&f_->context, -90)), qsizetype(0));
    QCOMPARE(run(std::make_unique<FlipProjectCommand>(&f_->context, QStringLiteral("vertical"))), qsizetype(0));
    // 300 x 200 cut to 100 x 50: the rest, 4 bytes a pixel.
    QCOMPARE(
        run(std::make_unique<CropCommand>(&f_->context, QRectF(10, 20, 100, 50))), qsizetype(300 * 200 - 100 * 50) * 4);
    // A turn by another angle resamples: only the former image gives its pixels back.
    QCOMPARE(run(std::make_unique<RotateProjectCommand>(&f_->context, 30)), qsizetype(100 * 50 * 4));
    // One undo for each of the five commands above, ending at the untouched photo.
    for (int step = 0; step < 5; ++step)
        QVERIFY(history.undo());
    QCOMPARE(f_->pm.get_original_pil_image().convertToFormat(QImage::Format_RGBA8888), photo);
}

void TestImageTransforms::crop_past_the_top_left_keeps_marks_on_their_pixels()
{
    const QImage photo = patterned_photo(400, 300);
    install(photo, { sample_at({ 40, 30 }, { 60, 90 }), text_at({ 350, 250 }, 0) });
    const QRgb under_sample = photo.pixel(40, 30);

    // The rectangle spans x from -50 to 150 and y from -20 to 130. Cut to the picture it becomes
    // 150 x 130 starting at (0, 0), so the marks must not move. Shifting them by the rectangle's
    // own corner would put the sample at (90, 50), off its pixel.
    f_->context.unified_history_service_annotator->execute(
        std::make_unique<CropCommand>(&f_->context, QRectF(-50, -20, 200, 150)));
    const QImage kept = f_->pm.get_original_pil_image();
    QCOMPARE(kept.size(), QSize(150, 130));
    const QPointF anchor = sample(f_->pm.annotations()[0]).start_pos;
    QCOMPARE(anchor, QPointF(40, 30));
    QCOMPARE(kept.pixel(anchor.toPoint()), under_sample);
    QCOMPARE(sample(f_->pm.annotations()[0]).end_positions[0], QPointF(60, 90));
    // The text lies wholly outside the kept part: it goes, as the confirmation announces.
    QCOMPARE(f_->pm.annotations().size(), size_t(1));

    // The corner (10.4, 20.6) is rounded to the whole pixel (10, 21), and pixels and marks are
    // shifted by that same amount: (40, 30) becomes (30, 9). A mark shifted by the unrounded
    // corner would end up at (29.6, 9.4), beside its pixel.
    f_->context.unified_history_service_annotator->execute(
        std::make_unique<CropCommand>(&f_->context, QRectF(10.4, 20.6, 100, 50)));
    QCOMPARE(f_->pm.get_original_pil_image().size(), QSize(100, 50));
    QCOMPARE(f_->pm.get_original_pil_image().pixel(30, 9), kept.pixel(40, 30));
    QCOMPARE(sample(f_->pm.annotations()[0]).start_pos, QPointF(30, 9));
}

void TestImageTransforms::crop_outside_the_image_is_refused()
{
    install(patterned_photo(100, 100), { text_at({ 5, 6 }, 0) });
    // The rectangle shares no pixel with the 100 x 100 picture, so nothing would be left to keep.
    // The command must refuse, leaving neither an empty picture nor an entry.
    f_->context.unified_history_service_annotator->execute(
        std::make_unique<CropCommand>(&f_->context, QRectF(200, 200, 50, 50)));
    QVERIFY(!f_->context.unified_history_service_annotator->can_undo());
    QCOMPARE(f_->pm.get_original_pil_image().size(), QSize(100, 100));
}

// Plays a whole press, move and release on the crop tool and checks the rubber band in between.
// The events go straight to the tool, so it need not be under a real mouse. Since the tool asks
// its question during the release, a test that expects one must have set the answer before calling
// this.
void TestImageTransforms::drag_crop(QPointF from, QPointF to)
{
    QGraphicsView *view = f_->window->canvas_view;
    // With no zoom one scene unit is one view pixel, so the whole-number positions used by the
    // tests survive the mapping to the view, which rounds to whole pixels.
    view->setTransform(QTransform());
    BaseTool *tool = f_->context.tool_manager->tool(QStringLiteral("tool_crop"));
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        const QPointF local = QPointF(view->mapFromScene(at));
        QMouseEvent event(type, local, view->viewport()->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress)
            tool->on_press(&event);
        else if (type == QEvent::MouseMove)
            tool->on_move(&event);
        else
            tool->on_release(&event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    auto *crop = static_cast<CropTool *>(tool);
    QVERIFY(crop->rubber_rect());
    QCOMPARE(crop->rubber_rect()->pen().color(), QColor(96, 165, 250));
    QCOMPARE(crop->rubber_rect()->brush().color().alpha(), 40);
    // Normalising makes the expected size positive for a drag in whatever direction. The release
    // that follows must take the rubber band away, whether or not a question comes up.
    QCOMPARE(crop->rubber_rect()->rect().size(), QRectF(from, to).normalized().size());
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QVERIFY(!crop->rubber_rect());
}

void TestImageTransforms::small_crop_is_dropped_with_the_tool_active()
{
    install(patterned_photo(400, 300), {});
    f_->context.tool_manager->activate_tool(QStringLiteral("tool_crop"));
    // The drag is 100 wide but only 9 high. One short side is enough to drop the crop without a
    // question, and the tool stays active for another try.
    drag_crop({ 100, 100 }, { 200, 109 });
    QVERIFY(f_->boxes.requests().isEmpty());
    QCOMPARE(f_->context.tool_manager->get_active_tool_id(), std::optional<QString>(QStringLiteral("tool_crop")));
    QCOMPARE(f_->pm.get_original_pil_image().size(), QSize(400, 300));
}

void TestImageTransforms::crop_confirmation_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QSize>("size_after");
    QTest::newRow("yes") << QStringLiteral("Oui") << QSize(100, 50);
    QTest::newRow("no") << QStringLiteral("Non") << QSize(400, 300);
}

void TestImageTransforms::crop_confirmation()
{
    QFETCH(QString, answer);
    QFETCH(QSize, size_after);
    install(patterned_photo(400, 300), { text_at({ 150, 150 }, 0) });
    f_->context.tool_manager->activate_tool(QStringLiteral("tool_crop"));
    // The answer must be in place before the drag, because the question opens and is settled
    // within the release event.
    f_->boxes.answer(answer);
    drag_crop({ 100, 120 }, { 200, 170 });

    QCOMPARE(f_->boxes.requests().size(), 1);
    const MessageBoxRequest &question = f_->boxes.requests().first();
    QCOMPARE(question.title, QStringLiteral("Confirmer le rognage"));
    // The text is compared to the letter, including the no-break space before the question mark.
    QCOMPARE(question.text, QStringLiteral("Rogner l'image selon cette sélection\u00a0?"));
    QCOMPARE(question.informative_text,
        QStringLiteral("Les annotations hors de la zone seront perdues. Cette action est annulable (Ctrl+Z)."));
    QCOMPARE(question.buttons.at(question.default_button).text, QStringLiteral("Non"));
    QCOMPARE(f_->pm.get_original_pil_image().size(), size_after);
    // The text lies inside the kept rectangle, which starts at (100, 120): with "Oui" it moves to
    // (150 - 100, 150 - 120) = (50, 30). With "Non" it stays where it was. In both cases the edit
    // tool takes over.
    QCOMPARE(
        text(f_->pm.annotations()[0]).position, size_after == QSize(400, 300) ? QPointF(150, 150) : QPointF(50, 30));
    QCOMPARE(f_->context.unified_history_service_annotator->can_undo(), answer == QStringLiteral("Oui"));
    QCOMPARE(f_->context.tool_manager->get_active_tool_id(), std::optional<QString>(QStringLiteral("tool_edit")));
}

void TestImageTransforms::scale_resizes_members_and_moves_their_points()
{
    auto probe = sample_at({ 100, 100 }, { 140, 60 });
    probe->box_size = 32;
    auto group = group_of({ text_at({ 60, 20 }, 0, 15), probe });
    install(patterned_photo(400, 300), { group });
    QGraphicsItem *item = find_annotation_item(f_->context.scene, group->id);
    QVERIFY(item);

    // The reference is taken before the command runs and read afterwards, so the checks below also
    // count on the scaling changing the project's record in place.
    auto &g = static_cast<GroupModel &>(*f_->pm.annotations()[0]);
    f_->context.unified_history_service_annotator->execute(
        std::make_unique<ScaleCommand>(&f_->context, QList<QGraphicsItem *> { item }, 0.5, QPointF(20, 20)));
    // Each point moves towards the pivot (20, 20) by the factor: (100, 100) becomes 20 + 80 * 0.5
    // = (60, 60), and the second tip (150, 60) becomes (85, 40). Whole-number sizes are cut, not
    // rounded: font size 15 * 0.5 = 7.5 gives 7.
    QCOMPARE(g.scale, 0.5);
    QCOMPARE(text(g.child_models[0]).font_size, 7);
    QCOMPARE(text(g.child_models[0]).position, QPointF(40, 20));
    QCOMPARE(sample(g.child_models[1]).box_size, 16);
    QCOMPARE(sample(g.child_models[1]).start_pos, QPointF(60, 60));
    QCOMPARE(sample(g.child_models[1]).end_pos, QPointF(80, 40));
    QCOMPARE(sample(g.child_models[1]).end_positions[1], QPointF(85, 40));

    // The static helper works on a record outside any project. 32 * 1.37 = 43.84 gives 43, which
    // again shows the cut.
    auto fresh = sample_at({ 0, 0 }, { 0, 0 });
    fresh->box_size = 32;
    ScaleCommand::scale_record(*fresh, 1.37, QPointF());
    QCOMPARE(fresh->box_size, 43);
}

void TestImageTransforms::scale_undo_restores_the_project_records()
{
    auto shape = std::make_shared<ShapeModel>();
    shape->id = new_record_id();
    shape->position = { 100, 100 };
    shape->size = 40;
    auto highlight = std::make_shared<HighlightModel>();
    highlight->id = new_record_id();
    highlight->points = { { 0, 0 }, { 100, 0 }, { 100, 100 } };
    auto letter = text_at({ 200, 200 }, 0, 3);
    install(patterned_photo(400, 300), { shape, highlight, letter });
    const AnnotationList before = image_transform::deep_copies(f_->pm.annotations());
    QList<QGraphicsItem *> items;
    for (const auto &record : f_->pm.annotations())
        items << find_annotation_item(f_->context.scene, annotation_record_id(*record));

    UnifiedHistoryService &history = *f_->context.unified_history_service_annotator;
    // The factor 0.2 loses information: font size 3 gives 0.6, which is raised to 1. Dividing by
    // 0.2 would then yield 5, so the undo has to put remembered values back instead of scaling the
    // other way.
    history.execute(std::make_unique<ScaleCommand>(&f_->context, items, 0.2, QPointF(0, 0)));
    QCOMPARE(static_cast<ShapeModel &>(*f_->pm.annotations()[0]).size, 8);
    QCOMPARE(static_cast<HighlightModel &>(*f_->pm.annotations()[1]).points[2], QPointF(20, 20));
    // A tiny text never falls to an unreadable size of nothing.
    QCOMPARE(text(f_->pm.annotations()[2]).font_size, 1);
    QCOMPARE(items[0]->pos(), QPointF(20, 20));

    QVERIFY(history.undo());
    for (size_t i = 0; i < before.size(); ++i)
        QVERIFY(f_->pm.annotations()[i]->equals(*before[i]));
    QCOMPARE(items[0]->pos(), QPointF(100, 100));
    // Redo, then a rebuild of the scene: the command follows the records by id.
    QVERIFY(history.redo());
    // The rebuild deletes the items, so the pointers in the list above must not be used from here
    // on. The last check looks the item up by id for that reason.
    f_->context.view_manager->rebuild_scene_from_models();
    QVERIFY(history.undo());
    QCOMPARE(static_cast<ShapeModel &>(*f_->pm.annotations()[0]).size, 40);
    QCOMPARE(find_annotation_item(f_->context.scene, shape->id)->pos(), QPointF(100, 100));
}

// The test class is declared in a source file, so the code moc makes for it has to be included
// here, after the class.
QUORVIN_TEST_MAIN(TestImageTransforms)
#include "test_image_transforms.moc"
