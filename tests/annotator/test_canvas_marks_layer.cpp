#include "annotator/commands/change_z_order_command.h"
#include "annotator/commands/update_properties_command.h"
#include "annotator/items/annotation_item_lookup.h"
#include "annotator/view_manager.h"
#include "editor/canvas_view.h"
#include "editor/zoom_settling.h"
#include "foundation/unified_history_manager.h"
#include "project/image_source.h"
#include "support/annotation_records.h"
#include "support/canvas_pointer.h"
#include "support/image_difference.h"
#include "support/main_window_fixture.h"
#include "support/patterned_image.h"
#include "support/test_registry.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

namespace {

// Where the sample the cases drag stands, and a spot of the photo no mark covers.
const QPointF SAMPLE_AT(300, 300);
const QPointF BARE_SPOT(950, 950);

// Marks of every kind, overlapping one another so that a wrong order or a stale picture shows.
AnnotationList overlapping_marks()
{
    auto sample = make_sample(QStringLiteral("1"), SAMPLE_AT);
    sample->end_pos = SAMPLE_AT + QPointF(120, 90);
    sample->end_positions = { sample->end_pos };
    auto probe = make_probe(QStringLiteral("sv"), SAMPLE_AT + QPointF(30, 20));
    probe->end_pos = probe->start_pos + QPointF(-100, 140);
    probe->end_positions = { probe->end_pos };
    return {
        make_zone_record(QRectF(150, 150, 400, 300)),
        make_highlight_record(QRectF(250, 260, 200, 120)),
        sample,
        probe,
        make_zpso({ sample->id }, SAMPLE_AT + QPointF(60, -40)),
        make_text(QStringLiteral("Dalle de sol"), SAMPLE_AT + QPointF(-20, 10)),
        make_plomb(QStringLiteral("B"), SAMPLE_AT + QPointF(10, 40)),
        make_shape_record(SAMPLE_AT + QPointF(50, 50)),
        make_logo_record(SAMPLE_AT + QPointF(90, 0)),
    };
}

// The layer is composed over the photo where the items blend onto it one by one: where several
// partly transparent drawings stack (shadows, a zone's fill, a highlight) a channel rounds by up
// to a few units; a mark misplaced, missing or stale differs by far more.
constexpr int MATCHING_CHANNELS = 4;
constexpr int EXPORT_ROUNDING_CHANNELS = 16;
// While a zoom settles the marks show as drawn at the zoom before, scaled: they differ from the
// exact drawings at their edges, their shadows reach a pixel further and the letters of a text
// stand a little closer. Means over squares of CANVAS_BLOCK pixels show that by under two
// thirds of what a mark hidden, or one mark's shadow missing, changes them by.
constexpr int CANVAS_BLOCK = 8;
// What those means differ by at most after one wheel step.
constexpr int ONE_STEP_CHANNELS = 25;

// The annotation canvas of a real window over a photo, with the marks shown by the view
// manager's rebuild through the item factory.
struct LayerDesk
{
    MainWindowFixture f;
    InteractiveGraphicsView &canvas = *f.window->canvas_view;
    CanvasPointer pointer { canvas };

    LayerDesk()
    {
        // A zoom settles when the case says so, however slow the machine.
        canvas.zoom_settling().set_settle_delay_ms(24 * 3600 * 1000);
        f.show_active(1);
        f.context.tool_manager->activate_tool(QStringLiteral("tool_edit"));
        f.context.view_manager->display_background_image(ImageSource(patterned_image(QSize(1000, 1000))));
        QTRY_VERIFY(f.context.background_image_item);
        f.pm.set_annotations(overlapping_marks());
        f.context.view_manager->rebuild_scene_from_models();
        QCoreApplication::processEvents();
        canvas.resetTransform();
        canvas.centerOn(500, 500);
    }

    // A frame as the user sees it once the event loop ran: the scene reports its changes to the
    // canvas over two turns of the loop.
    QImage grab_canvas()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Frames until one shows the layer it drew before, as a settled canvas does, so that a change
    // that follows finds a layer to drop. The first frame's texts lay themselves out and so drop
    // the first layer.
    void settle()
    {
        grab_canvas();
        grab_canvas();
        grab_canvas();
    }

    // A wheel step about a viewport point, as the user's mouse gives it.
    void wheel_step(QPointF at, bool in)
    {
        QWheelEvent event(at, canvas.viewport()->mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.viewport(), &event);
    }

    // Ends the wait for further zoom steps and keeps every frame until the canvas is steady;
    // each frame draws at least one exact picture, so as many frames as marks always suffice.
    QList<QImage> settle_zoom()
    {
        QList<QImage> frames;
        canvas.zoom_settling().settle();
        for (int frame = 0; frame < 40 && !canvas.zoom_settling().steady(); ++frame)
            frames << grab_canvas();
        return frames;
    }

    QGraphicsItem *sample_item()
    {
        return find_annotation_item(f.context.scene, f.pm.annotations().at(2)->record_id());
    }

    void drag_sample_and_deselect()
    {
        const QPointF from = sample_item()->sceneBoundingRect().center();
        pointer.drag(from, from + QPointF(70, 45));
        pointer.click(BARE_SPOT);
    }
};

} // namespace

using Step = std::function<void(LayerDesk &)>;

class TestCanvasMarksLayer : public QObject
{
    Q_OBJECT

private slots:
    void the_canvas_shows_what_the_items_draw_data();
    void the_canvas_shows_what_the_items_draw();
    void a_held_drag_draws_the_items_live();
    void the_export_is_the_same_with_the_layer();
    void a_zoom_step_shows_every_mark_until_it_settles_data();
    void a_zoom_step_shows_every_mark_until_it_settles();
    void the_export_is_exact_while_a_zoom_settles();
    void a_zoom_settles_by_itself();
    void a_mark_changed_while_the_zoom_settles_shows_as_it_is_data();
    void a_mark_changed_while_the_zoom_settles_shows_as_it_is();
};

void TestCanvasMarksLayer::the_canvas_shows_what_the_items_draw_data()
{
    QTest::addColumn<Step>("before");
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("from_layer");

    const Step nothing = [](LayerDesk &) {};
    const Step drag = [](LayerDesk &d) { d.drag_sample_and_deselect(); };
    const Step zoom = [](LayerDesk &d) {
        d.canvas.viewport_controller().zoom_about(QPointF(400, 300), 1.6);
        d.grab_canvas();
        d.settle_zoom();
        QVERIFY(d.canvas.zoom_settling().steady());
    };
    QTest::newRow("a mark dragged, then nothing selected") << nothing << drag << true;
    QTest::newRow("a selected mark is drawn live")
        << nothing << Step([](LayerDesk &d) { d.sample_item()->setSelected(true); }) << false;
    QTest::newRow("the drag undone") << drag << Step([](LayerDesk &d) {
        d.f.window->unified_undo();
        d.f.context.scene->clearSelection();
    }) << true;
    QTest::newRow("the drag redone") << Step([](LayerDesk &d) {
        d.drag_sample_and_deselect();
        d.f.window->unified_undo();
        d.f.context.scene->clearSelection();
    }) << Step([](LayerDesk &d) {
        d.f.window->unified_redo();
        d.f.context.scene->clearSelection();
    }) << true;
    QTest::newRow("a mark brought to the front") << nothing << Step([](LayerDesk &d) {
        d.f.context.unified_history_manager->execute(
            std::make_unique<ChangeZOrderCommand>(&d.f.context, QList<QGraphicsItem *> { d.sample_item() }, true));
        d.f.context.scene->clearSelection();
    }) << true;
    QTest::newRow("a mark added") << nothing << Step([](LayerDesk &d) {
        d.f.place_text(QStringLiteral("Plinthe"), SAMPLE_AT + QPointF(40, 30));
    }) << true;
    QTest::newRow("a mark hidden") << nothing << Step([](LayerDesk &d) { d.sample_item()->setVisible(false); }) << true;
    QTest::newRow("a mark removed") << nothing << Step([](LayerDesk &d) { delete d.sample_item(); }) << true;
    QTest::newRow("zoomed in") << nothing << zoom << true;
    QTest::newRow("scrolled") << zoom << Step([](LayerDesk &d) {
        d.canvas.horizontalScrollBar()->setValue(d.canvas.horizontalScrollBar()->value() + 37);
    }) << true;
    QTest::newRow("another photo") << nothing << Step([](LayerDesk &d) {
        QImage photo = patterned_image(QSize(1000, 1000)).mirrored(true, false);
        d.f.context.view_manager->display_background_image(ImageSource(photo));
        QTRY_VERIFY(d.f.context.background_image_item.get()->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888)
            == photo);
    }) << true;
}

// A frame after the step, from the layer the frames before it left, against the frame the items
// draw themselves.
void TestCanvasMarksLayer::the_canvas_shows_what_the_items_draw()
{
    QFETCH(Step, before);
    QFETCH(Step, step);
    QFETCH(bool, from_layer);
    LayerDesk d;
    QVERIFY(d.canvas.paint_layer() != nullptr);
    before(d);
    d.settle();
    QVERIFY(d.canvas.paint_layer_shown());

    const QImage settled = d.grab_canvas();
    step(d);
    const QImage shown = d.grab_canvas();
    // A step that left the canvas as it was would prove nothing.
    QVERIFY(largest_difference(shown, settled) > MATCHING_CHANNELS);
    QCOMPARE(d.canvas.paint_layer_shown(), from_layer);
    d.canvas.set_paint_layer(nullptr);
    const QImage drawn = d.grab_canvas();
    QVERIFY(!d.canvas.paint_layer_shown());
    QVERIFY2(largest_difference(shown, drawn) <= MATCHING_CHANNELS,
        qPrintable(QString::number(largest_difference(shown, drawn))));
}

// While the button is held the frames draw the items: a gesture would have each frame draw a
// layer anew.
void TestCanvasMarksLayer::a_held_drag_draws_the_items_live()
{
    LayerDesk d;
    d.settle();
    const QPointF from = d.sample_item()->sceneBoundingRect().center();
    d.pointer.press(from);
    d.pointer.move(from + QPointF(40, 30));
    d.grab_canvas();
    QVERIFY(!d.canvas.paint_layer_shown());
    d.pointer.release(from + QPointF(40, 30));
}

void TestCanvasMarksLayer::the_export_is_the_same_with_the_layer()
{
    LayerDesk d;
    QTemporaryDir folder;
    d.settle();
    QVERIFY(d.canvas.paint_layer_shown());
    QVERIFY(d.f.export_png(folder.filePath(QStringLiteral("with.png"))));
    d.canvas.set_paint_layer(nullptr);
    d.grab_canvas();
    QVERIFY(d.f.export_png(folder.filePath(QStringLiteral("without.png"))));
    const QImage with_layer(folder.filePath(QStringLiteral("with.png")));
    QVERIFY(!with_layer.isNull());
    // As two exports of the same marks may, a text's edge rounds apart by a few units; the
    // layer's own pixels in the export would differ by far more.
    const QImage without_layer(folder.filePath(QStringLiteral("without.png")));
    QCOMPARE(with_layer.size(), without_layer.size());
    QVERIFY2(largest_difference(with_layer, without_layer) <= EXPORT_ROUNDING_CHANNELS,
        qPrintable(QString::number(largest_difference(with_layer, without_layer))));
}

void TestCanvasMarksLayer::a_zoom_step_shows_every_mark_until_it_settles_data()
{
    QTest::addColumn<bool>("in");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("selected");
    // The further the zoom went, the larger the marks and what they differ by.
    QTest::addColumn<int>("stand_in_channels");
    // Nothing selected, the canvas shows its layer drawn at the zoom before; a mark selected,
    // it paints the items, from their own pictures of that zoom.
    for (const bool selected : { false, true }) {
        const char *what = selected ? "a mark selected" : "nothing selected";
        QTest::addRow("one step in, %s", what) << true << 1 << selected << ONE_STEP_CHANNELS;
        QTest::addRow("one step out, %s", what) << false << 1 << selected << ONE_STEP_CHANNELS;
        QTest::addRow("three steps in, %s", what) << true << 3 << selected << 42;
    }
}

// Wheel steps on the real canvas: the frames that follow show every mark, with its shadow, as
// drawn at the zoom before until the zoom settles; then they converge on what fresh items,
// never drawn before, draw at the new zoom.
void TestCanvasMarksLayer::a_zoom_step_shows_every_mark_until_it_settles()
{
    QFETCH(bool, in);
    QFETCH(int, steps);
    QFETCH(bool, selected);
    QFETCH(int, stand_in_channels);
    LayerDesk d;
    d.sample_item()->setSelected(selected);
    d.settle();
    QVERIFY(d.canvas.zoom_settling().steady());
    const QPointF pointer = d.canvas.mapFromScene(SAMPLE_AT + QPointF(60, 40));
    QImage zooming;
    for (int step = 0; step < steps; ++step) {
        d.wheel_step(pointer, in);
        zooming = d.grab_canvas();
    }
    QVERIFY(!d.canvas.zoom_settling().steady());
    QCOMPARE(d.canvas.paint_layer_shown(), !selected);
    const QList<QImage> refining = d.settle_zoom();
    QVERIFY(d.canvas.zoom_settling().steady());
    const QImage settled = d.grab_canvas();
    QCOMPARE(d.canvas.paint_layer_shown(), !selected);

    d.f.context.view_manager->rebuild_scene_from_models();
    d.sample_item()->setSelected(selected);
    d.settle();
    const QImage fresh = d.grab_canvas();
    QVERIFY2(largest_difference(settled, fresh) <= MATCHING_CHANNELS,
        qPrintable(QString::number(largest_difference(settled, fresh))));
    // The stand-ins are no exact drawings, yet every mark and shadow is in its place; the
    // measure would see the lead letter's shadow missing.
    QVERIFY(largest_difference(zooming, fresh) > MATCHING_CHANNELS);
    QGraphicsItem *letter = find_annotation_item(d.f.context.scene, d.f.pm.annotations().at(6)->record_id());
    letter->setGraphicsEffect(new QGraphicsOpacityEffect);
    const QImage unshadowed = d.grab_canvas();
    QVERIFY2(largest_block_difference(unshadowed, fresh, CANVAS_BLOCK) > stand_in_channels,
        qPrintable(QString::number(largest_block_difference(unshadowed, fresh, CANVAS_BLOCK))));
    int frame = 0;
    for (const QImage &shown : QList<QImage> { zooming } + refining) {
        QVERIFY2(largest_block_difference(shown, fresh, CANVAS_BLOCK) <= stand_in_channels,
            qPrintable(QStringLiteral("frame %1: block difference %2")
                           .arg(frame)
                           .arg(largest_block_difference(shown, fresh, CANVAS_BLOCK))));
        ++frame;
    }
}

// An export while the canvas shows the marks scaled draws every mark exactly: as an export of the
// steady canvas does, each drawing made anew (the kept pictures forgotten before each).
void TestCanvasMarksLayer::the_export_is_exact_while_a_zoom_settles()
{
    LayerDesk d;
    QTemporaryDir folder;
    d.settle();
    QPixmapCache::clear();
    QVERIFY(d.f.export_png(folder.filePath(QStringLiteral("steady.png"))));
    d.wheel_step(d.canvas.mapFromScene(SAMPLE_AT), true);
    d.grab_canvas();
    QVERIFY(!d.canvas.zoom_settling().steady());
    QPixmapCache::clear();
    QVERIFY(d.f.export_png(folder.filePath(QStringLiteral("settling.png"))));
    const QImage steady(folder.filePath(QStringLiteral("steady.png")));
    QVERIFY(!steady.isNull());
    // Two exports of the same marks may round a text's edge apart by a few units (the glyphs
    // drawn anew or from the rasterizer's cache); a mark drawn from a picture of another zoom
    // misses its edges by whole pixels.
    const QImage settling(folder.filePath(QStringLiteral("settling.png")));
    QCOMPARE(settling.size(), steady.size());
    QVERIFY2(largest_difference(settling, steady) <= EXPORT_ROUNDING_CHANNELS,
        qPrintable(QString::number(largest_difference(settling, steady))));
}

// Once no step came for the settle delay, the frames draw the exact pictures by themselves.
void TestCanvasMarksLayer::a_zoom_settles_by_itself()
{
    LayerDesk d;
    d.canvas.zoom_settling().set_settle_delay_ms(ZoomSettling::SETTLE_MS);
    d.settle();
    d.wheel_step(d.canvas.mapFromScene(SAMPLE_AT), true);
    d.grab_canvas();
    QTRY_VERIFY_WITH_TIMEOUT(d.canvas.zoom_settling().steady(), 30000);
    const QImage settled = d.grab_canvas();
    d.f.context.view_manager->rebuild_scene_from_models();
    d.settle();
    QVERIFY2(largest_difference(settled, d.grab_canvas()) <= MATCHING_CHANNELS,
        qPrintable(QString::number(largest_difference(settled, d.grab_canvas()))));
}

void TestCanvasMarksLayer::a_mark_changed_while_the_zoom_settles_shows_as_it_is_data()
{
    QTest::addColumn<Step>("before");
    QTest::addColumn<Step>("change");
    const Step nothing = [](LayerDesk &) {};
    const Step drag = [](LayerDesk &d) { d.drag_sample_and_deselect(); };
    QTest::newRow("a mark dragged") << nothing << drag;
    QTest::newRow("a lead letter's letter changed") << nothing << Step([](LayerDesk &d) {
        QGraphicsItem *letter = find_annotation_item(d.f.context.scene, d.f.pm.annotations().at(6)->record_id());
        Json text = Json::object();
        text["text"] = "W";
        d.f.context.unified_history_manager->execute(std::make_unique<UpdatePropertiesCommand>(
            &d.f.context, QList<QGraphicsItem *> { letter }, std::vector<PropertyChanges> { text }));
    });
    QTest::newRow("a drag undone") << drag << Step([](LayerDesk &d) {
        d.f.window->unified_undo();
        d.f.context.scene->clearSelection();
    });
}

// A wheel step, then a change of a mark before the zoom settled: every frame from then on shows
// the mark as it now is, with its shadow, never its picture from before the change; once
// settled, the canvas is what fresh items draw.
void TestCanvasMarksLayer::a_mark_changed_while_the_zoom_settles_shows_as_it_is()
{
    QFETCH(Step, before);
    QFETCH(Step, change);
    LayerDesk d;
    before(d);
    d.settle();
    d.wheel_step(d.canvas.mapFromScene(SAMPLE_AT + QPointF(60, 40)), true);
    const QImage former = d.grab_canvas();
    change(d);
    const QImage shown = d.grab_canvas();
    QVERIFY(!d.canvas.zoom_settling().steady());
    const QList<QImage> refining = d.settle_zoom();
    QVERIFY(d.canvas.zoom_settling().steady());
    const QImage settled = d.grab_canvas();

    d.f.context.view_manager->rebuild_scene_from_models();
    d.settle();
    const QImage fresh = d.grab_canvas();
    // The measure tells the mark before the change from the mark after it.
    QVERIFY2(largest_block_difference(former, fresh, CANVAS_BLOCK) > ONE_STEP_CHANNELS,
        qPrintable(QString::number(largest_block_difference(former, fresh, CANVAS_BLOCK))));
    int frame = 0;
    for (const QImage &image : QList<QImage> { shown } + refining) {
        QVERIFY2(largest_block_difference(image, fresh, CANVAS_BLOCK) <= ONE_STEP_CHANNELS,
            qPrintable(QStringLiteral("frame %1: block difference %2")
                           .arg(frame)
                           .arg(largest_block_difference(image, fresh, CANVAS_BLOCK))));
        ++frame;
    }
    QVERIFY2(largest_difference(settled, fresh) <= MATCHING_CHANNELS,
        qPrintable(QString::number(largest_difference(settled, fresh))));
}

QUORVIN_TEST_MAIN(TestCanvasMarksLayer)
#include "test_canvas_marks_layer.moc"
