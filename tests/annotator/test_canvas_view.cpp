/*
 * Drives an InteractiveGraphicsView through synthetic Qt events and checks what the view does and
 * what it tells its host. Wheel, mouse, key and drop events go to the canvas. The results come
 * back as transforms and scroll bar values, as records in HostWindow, as RecordingTool entries in
 * a shared log, or as counts in a NotingItem. Qt Test runs init() and cleanup() around each test
 * function and each data row, so no zoom, scroll position or record carries over. A test changes
 * the active tool through tools_, which the view was given when it was built.
 */
#include "editor/canvas_host.h"
#include "editor/canvas_view.h"
#include "editor/tools/active_tool_source.h"
#include "foundation/message_box_provider.h"
#include "support/recording_tool.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The window a canvas reports to; it records what it is told and answers as the test sets.
class HostWindow : public QWidget, public CanvasHost, public ToolOwner
{
public:
    QWidget *tool_owner_widget() override { return this; }

    void canvas_cursor_position_changed(const QPointF &point) override { positions << point; }
    void canvas_zoom_changed(double percent) override { zooms << percent; }
    bool canvas_offer_key(QKeyEvent *) override
    {
        // Counted whether or not the key is then taken, so a test can tell "never offered" from
        // "offered and declined".
        ++keys_offered;
        return handle_keys;
    }
    bool canvas_right_press_on_items(const QList<QGraphicsItem *> &items) override
    {
        // Keeps the number of items, not the pointers, so the record stays valid after the scene
        // is destroyed.
        right_presses << int(items.size());
        return consume_right_press;
    }
    bool canvas_image_dropped(const QImage &image) override
    {
        drops << image;
        return true;
    }
    bool canvas_image_file_dropped(const QString &path) override
    {
        // Stores the bare file name because the folder is a temporary one whose path differs
        // between runs.
        dropped_files << QFileInfo(path).fileName();
        return true;
    }

    QList<QPointF> positions;
    QList<double> zooms;
    int keys_offered = 0;
    // The answer given to the canvas: true means the host has used the key, and the focused scene
    // item must then not see it.
    bool handle_keys = false;
    QList<int> right_presses;
    // True claims the right press for the host, so that neither a pan nor a tool may start from
    // it.
    bool consume_right_press = false;
    QList<QImage> drops;
    QStringList dropped_files;
};

// Hands out whichever tool the test last set. The pointer does not own the tool, and null means no
// tool is active, in which case the events fall through to Qt.
class SingleToolSource : public ActiveToolSource
{
public:
    BaseTool *get_active_tool() const override { return tool; }
    BaseTool *tool = nullptr;
};

// A scene item that notes what Qt's own handling delivers to it.
class NotingItem : public QGraphicsRectItem
{
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int presses = 0;
    int keys = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++presses;
        // An ignored press would be passed on to items below; accepting it ends the delivery here.
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        ++keys;
        event->accept();
    }
};

// Sends one wheel event with an empty pixel delta, so the angle alone carries the direction. It
// goes to the viewport, which is the widget that gets pointer events in a QGraphicsView, and
// sendEvent returns after handling, so callers can check results at once.
void send_wheel(QGraphicsView *view, QPoint pos, QPoint angle)
{
    QWheelEvent event(QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// `button` is the one that caused the event and `held` the set that is down afterwards. A press
// therefore passes its button in both, a move passes NoButton with the held set, and a release
// leaves `held` empty.
void send_mouse(
    QGraphicsView *view, QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held = Qt::NoButton)
{
    QMouseEvent event(type, QPointF(pos), QPointF(view->viewport()->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

// One press, one move and one release. The release is at the point of the move, so the whole
// displacement comes from that single move.
void drag(QGraphicsView *view, Qt::MouseButton button, QPoint from, QPoint to)
{
    send_mouse(view, QEvent::MouseButtonPress, button, from, button);
    send_mouse(view, QEvent::MouseMove, Qt::NoButton, to, button);
    send_mouse(view, QEvent::MouseButtonRelease, button, to);
}

// Qt delivers a drop only to the widget that accepted the drag's entry.
void send_drop(QGraphicsView *view, QMimeData *data)
{
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    // On failure QVERIFY returns from this helper and not from the calling test: the failure is
    // recorded, no drop is sent, and the caller carries on with its own checks.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
}

QImage filled(QColor colour)
{
    // RGB32 on purpose differs from the RGBA8888 that drops() expects at the host, so that check
    // shows the canvas converted the picture.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The canvas is this size with no frame, so the viewport is 400 by 300 too and the pixel positions
// in the tests can be read against it.
constexpr QSize VIEW_SIZE(400, 300);

} // namespace

class TestCanvasView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settings_at_construction();
    void wheel_zooms_about_the_pointer_data();
    void wheel_zooms_about_the_pointer();
    void zoom_stops_where_the_view_would_break_data();
    void zoom_stops_where_the_view_would_break();
    void wheel_step_ignores_delta_size_data();
    void wheel_step_ignores_delta_size();
    void zoom_indicator_follows_every_scale_change();
    void pan_with_either_button_data();
    void pan_with_either_button();
    void pan_moves_nothing_while_scene_fits_data();
    void pan_moves_nothing_while_scene_fits();
    void events_reach_the_active_tool();
    void without_tool_qt_handles_events();
    void moves_report_the_pointer_except_while_panning();
    void right_press_on_items_offered_to_the_host();
    void right_click_reaches_the_tool_when_asked_data();
    void right_click_reaches_the_tool_when_asked();
    void pan_gives_the_tool_cursor_back();
    void restyle_repaints_the_cached_background();
    void keys_offered_to_the_host_first();
    void keys_not_offered_when_the_main_window_has_no_dispatcher();
    void drops_data();
    void drops();
    void drop_on_a_nested_canvas_goes_to_the_top_level_window();
    void active_layer_label_stays_in_the_corner();

private:
    // The window owns the view through Qt's parent link, while the scene and the tool are owned
    // here. cleanup() depends on that split.
    std::unique_ptr<HostWindow> host_;
    std::unique_ptr<QGraphicsScene> scene_;
    SingleToolSource tools_;
    // Not owned: it dies with host_, so it must not be used between cleanup() and the next init().
    InteractiveGraphicsView *view_ = nullptr;
    // The tool is built with this list, which keeps it alive and in place from one test to the
    // next; init() empties it instead of replacing it.
    QStringList log_;
    std::unique_ptr<RecordingTool> tool_;
};

// The order matters: the tool needs the host and the log, and the view needs the scene, the tool
// source and the host. The scene is 2000 by 1500, larger than the viewport, so at scale 1 there is
// room to scroll by 1600 and 1200 pixels.
void TestCanvasView::init()
{
    host_ = std::make_unique<HostWindow>();
    scene_ = std::make_unique<QGraphicsScene>(0, 0, 2000, 1500);
    log_.clear();
    tool_ = std::make_unique<RecordingTool>(host_.get(), QStringLiteral("t"), log_);
    // Cleared before the view exists, since the pointer may still hold the tool that the previous
    // cleanup() destroyed. Tests that want a tool set it themselves.
    tools_.tool = nullptr;
    view_ = new InteractiveGraphicsView(scene_.get(), &tools_, host_.get());
    // A frame would take pixels from the viewport and shift every position computed from
    // VIEW_SIZE.
    view_->setFrameShape(QFrame::NoFrame);
    view_->setGeometry(QRect(QPoint(0, 0), VIEW_SIZE));
    host_->resize(VIEW_SIZE);
    host_->show();
    // Waits until the window is really on screen, so that the first exposure does not fall into
    // the middle of a test that counts repaints or reports.
    QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
}

void TestCanvasView::cleanup()
{
    // The host goes first and takes the view with it, so the view is gone before the scene it
    // shows and before the tool it could reach through tools_.
    host_.reset();
    scene_.reset();
    tool_.reset();
}

void TestCanvasView::settings_at_construction()
{
    QVERIFY(view_->renderHints().testFlag(QPainter::Antialiasing));
    QVERIFY(view_->renderHints().testFlag(QPainter::SmoothPixmapTransform));
    // With no anchor Qt leaves the scroll position alone when the scale changes, so the canvas's
    // own placement under the pointer is not corrected a second time.
    QCOMPARE(view_->transformationAnchor(), QGraphicsView::NoAnchor);
    QCOMPARE(view_->resizeAnchor(), QGraphicsView::NoAnchor);
    QCOMPARE(view_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends moves only while a button is down, and the host would get no
    // pointer position during a plain hover.
    QVERIFY(view_->viewport()->hasMouseTracking());
    QCOMPARE(view_->viewportUpdateMode(), QGraphicsView::MinimalViewportUpdate);
    QVERIFY(view_->cacheMode().testFlag(QGraphicsView::CacheBackground));
    QVERIFY(view_->acceptDrops());
    QVERIFY(view_->viewport()->acceptDrops());
    QVERIFY(view_->activeLayerText().isEmpty());
}

void TestCanvasView::wheel_zooms_about_the_pointer_data()
{
    QTest::addColumn<QList<int>>("steps"); // +1 in, -1 out
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSizeF>("scene_size");
    QTest::addColumn<bool>("fit"); // fitted first (the view as a new background leaves it), else scrolled in

    // At scale 1 this scene overflows the 400 by 300 viewport both ways. After twenty steps out,
    // at about 1.14 a step, it is under 150 pixels wide, so the point must hold even where the
    // whole scene fits.
    const QSizeF deep(2000, 1500);
    // Wider than the view's proportions: at the fit it is shorter than the viewport.
    const QSizeF wide(2000, 800);
    // The rows stay within the zoom bounds: the test multiplies its expected scale without
    // clamping it, so a row that reached a bound would fail the final comparison.
    QTest::newRow("one in at the centre") << QList<int> { 1 } << QPoint(200, 150) << deep << false;
    QTest::newRow("in then out, off centre") << QList<int> { 1, -1 } << QPoint(50, 40) << deep << false;
    QTest::newRow("five in near a corner") << QList<int>(5, 1) << QPoint(390, 290) << deep << false;
    QTest::newRow("three out") << QList<int>(3, -1) << QPoint(120, 200) << deep << false;
    QTest::newRow("thirty in") << QList<int>(30, 1) << QPoint(300, 100) << deep << false;
    QTest::newRow("forty out") << QList<int>(40, -1) << QPoint(200, 150) << deep << false;
    QList<int> out_and_back(20, -1);
    out_and_back << QList<int>(20, 1);
    QTest::newRow("twenty out, twenty in") << out_and_back << QPoint(60, 250) << deep << false;
    // Fitting 2000 by 800 into 400 by 300 gives a scale of about 0.2 and a picture some 160 pixels
    // high, centred from about y = 70 to y = 230. A pointer at y = 40 is thus above it, outside
    // the scene.
    QTest::newRow("after a fit: one in above the picture") << QList<int> { 1 } << QPoint(120, 40) << wide << true;
    QTest::newRow("after a fit: eight in off centre") << QList<int>(8, 1) << QPoint(300, 60) << wide << true;
    QTest::newRow("after a fit: eight in at a corner") << QList<int>(8, 1) << QPoint(5, 295) << wide << true;
    QTest::newRow("after a fit: four out") << QList<int>(4, -1) << QPoint(350, 250) << wide << true;
    QList<int> wander { 1, 1, 1, -1, -1, -1, -1, -1, 1, 1 };
    QTest::newRow("after a fit: in and out") << wander << QPoint(30, 280) << wide << true;
}

void TestCanvasView::wheel_zooms_about_the_pointer()
{
    QFETCH(QList<int>, steps);
    QFETCH(QPoint, pointer);
    QFETCH(QSizeF, scene_size);
    QFETCH(bool, fit);

    scene_->setSceneRect(QRectF(QPointF(0, 0), scene_size));
    double expected_scale = 1.0;
    if (fit) {
        view_->fitInView(scene_->sceneRect(), Qt::KeepAspectRatio);
        // Taken from the view and not computed, because the fit chooses the scale; the test is
        // about the steps that follow it.
        expected_scale = view_->transform().m11();
    } else {
        // Scrolled into the scene so the pointer's point can stay put in every direction.
        view_->horizontalScrollBar()->setValue(600);
        view_->verticalScrollBar()->setValue(500);
    }
    for (int step : steps) {
        // Has to be read before the wheel event: it is the scene point that must still be under
        // the pointer afterwards.
        const QPointF before = view_->mapToScene(pointer);
        send_wheel(view_, pointer, QPoint(0, step > 0 ? 120 : -120));
        expected_scale *= step > 0 ? ViewportController::ZOOM_IN_FACTOR : ViewportController::ZOOM_OUT_FACTOR;
        const QPointF after = view_->mapToScene(pointer);
        // The scroll position is whole pixels: at most one viewport pixel off, at every step.
        const double tolerance = 1.01 / view_->transform().m11();
        QVERIFY2(std::abs(after.x() - before.x()) <= tolerance && std::abs(after.y() - before.y()) <= tolerance,
            qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4)")
                           .arg(before.x())
                           .arg(before.y())
                           .arg(after.x())
                           .arg(after.y())));
    }
    // The scale must be the plain product of the steps, equal on both axes, so the picture is
    // never stretched.
    QVERIFY(qFuzzyCompare(view_->transform().m11(), expected_scale));
    QVERIFY(qFuzzyCompare(view_->transform().m22(), expected_scale));
}

void TestCanvasView::zoom_stops_where_the_view_would_break_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("in") << 1;
    QTest::newRow("out") << -1;
}

// Sends 150 wheel steps one way, far more than the range allows, and counts those that changed the
// scale. Undoing that number must lead back to 1, which holds only if a step that would cross the
// bound is refused whole: a last step cut short at the bound would not be undone by a full step
// back.
void TestCanvasView::zoom_stops_where_the_view_would_break()
{
    QFETCH(int, direction);
    const QPoint pointer(130, 170);
    int taken = 0;
    for (int i = 0; i < 150; ++i) {
        const double scale = view_->transform().m11();
        const QPointF before = view_->mapToScene(pointer);
        send_wheel(view_, pointer, QPoint(0, 120 * direction));
        // Checked at each step because mapToScene() relies on the inverse of the transform.
        QVERIFY(view_->transform().isInvertible());
        QVERIFY(view_->transform().m11() >= ViewportController::MIN_SCALE);
        QVERIFY(view_->transform().m11() <= ViewportController::MAX_SCALE);
        const QPointF after = view_->mapToScene(pointer);
        QVERIFY(std::isfinite(after.x()) && std::isfinite(after.y()));
        QVERIFY(std::abs(after.x() - before.x()) <= 1.01 / view_->transform().m11());
        QVERIFY(std::abs(after.y() - before.y()) <= 1.01 / view_->transform().m11());
        // Adds 1 when the scale changed and 0 when the step was refused, so the exact comparison
        // of doubles is intended.
        taken += view_->transform().m11() != scale;
    }
    // The steps stop at the bound, and every one of them comes back.
    QVERIFY(taken > 50 && taken < 150);
    // `taken` steps and not 150, since the refused ones have nothing to undo.
    for (int i = 0; i < taken; ++i)
        send_wheel(view_, pointer, QPoint(0, -120 * direction));
    QVERIFY(std::abs(view_->transform().m11() - 1.0) < 1e-6);
}

void TestCanvasView::wheel_step_ignores_delta_size_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<double>("factor");
    // The direction comes from the vertical delta and its size is ignored: 1 and 120 both give one
    // step in, and -960, eight notches' worth, gives a single step out. The tilt row has a
    // vertical delta of 0 and expects the step out.
    QTest::newRow("notch up") << QPoint(0, 120) << ViewportController::ZOOM_IN_FACTOR;
    QTest::newRow("touchpad nudge up") << QPoint(0, 1) << ViewportController::ZOOM_IN_FACTOR;
    QTest::newRow("big flick down") << QPoint(0, -960) << ViewportController::ZOOM_OUT_FACTOR;
    QTest::newRow("horizontal tilt") << QPoint(120, 0) << ViewportController::ZOOM_OUT_FACTOR;
}

void TestCanvasView::wheel_step_ignores_delta_size()
{
    QFETCH(QPoint, angle);
    QFETCH(double, factor);
    const int scroll_before = view_->horizontalScrollBar()->value();
    send_wheel(view_, QPoint(0, 0), angle);
    QVERIFY(qFuzzyCompare(view_->transform().m11(), factor));
    // Zooming about the top-left corner at the scene's origin: the wheel never scrolls.
    QCOMPARE(view_->horizontalScrollBar()->value(), scroll_before);
}

void TestCanvasView::zoom_indicator_follows_every_scale_change()
{
    // A fit is not a wheel step, yet the indicator must not keep showing the old zoom.
    view_->fitInView(QRectF(0, 0, 800, 600), Qt::KeepAspectRatio);
    // The report after a fit may arrive with a later repaint, so this waits for it. The count of 1
    // also shows that the first display at 100 % reported nothing.
    QTRY_COMPARE(host_->zooms.size(), 1);
    QCOMPARE(host_->zooms.last(), view_->transform().m11() * 100.0);
    // Repaints without a change of scale report nothing more.
    view_->viewport()->repaint();
    // Read at once, without waiting, because repaint() has already painted when it returns.
    QCOMPARE(host_->zooms.size(), 1);

    view_->resetTransform();
    QTRY_COMPARE(host_->zooms.size(), 2);
    QCOMPARE(host_->zooms.last(), 100.0);
    send_wheel(view_, QPoint(100, 100), QPoint(0, 120));
    // A wheel step reports before the event returns, so no waiting is needed here, unlike after
    // the fit and the reset.
    QCOMPARE(host_->zooms.size(), 3);
    // Truncated by the status bar: one step up from 100 % reads 114.
    QCOMPARE(int(host_->zooms.last()), 114);
    send_wheel(view_, QPoint(100, 100), QPoint(0, -120));
    QCOMPARE(host_->zooms.size(), 4);
    // Compared with a margin because multiplying by the two factors in turn need not give exactly
    // 1 in floating point.
    QVERIFY(std::abs(host_->zooms.last() - 100.0) < 1e-9);
    view_->viewport()->repaint();
    QCOMPARE(host_->zooms.size(), 4);
}

void TestCanvasView::pan_with_either_button_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// The scene follows the hand, so the scroll bars move against the pointer. From 600 and 500, the
// move from (200, 150) to (150, 120) adds 50 and 30, giving 650 and 530; the next, to (170, 100),
// takes 20 from the first and adds 20 to the second, giving 630 and 550.
void TestCanvasView::pan_with_either_button()
{
    QFETCH(Qt::MouseButton, button);
    // A tool is set so that the empty log at the end means something: the pan must not leak a
    // press, a move or a release to it.
    tools_.tool = tool_.get();
    view_->horizontalScrollBar()->setValue(600);
    view_->verticalScrollBar()->setValue(500);

    send_mouse(view_, QEvent::MouseButtonPress, button, QPoint(200, 150), button);
    QVERIFY(view_->viewport_controller().is_panning());
    QCOMPARE(view_->cursor().shape(), Qt::ClosedHandCursor);
    send_mouse(view_, QEvent::MouseMove, Qt::NoButton, QPoint(150, 120), button);
    QCOMPARE(view_->horizontalScrollBar()->value(), 650);
    QCOMPARE(view_->verticalScrollBar()->value(), 530);
    send_mouse(view_, QEvent::MouseMove, Qt::NoButton, QPoint(170, 100), button);
    QCOMPARE(view_->horizontalScrollBar()->value(), 630);
    QCOMPARE(view_->verticalScrollBar()->value(), 550);
    send_mouse(view_, QEvent::MouseButtonRelease, button, QPoint(170, 100));

    QVERIFY(!view_->viewport_controller().is_panning());
    // Back to the default cursor until a tool sets one.
    QVERIFY(!view_->testAttribute(Qt::WA_SetCursor));
    QVERIFY2(log_.isEmpty(), qPrintable(log_.join(u' ')));
}

void TestCanvasView::pan_moves_nothing_while_scene_fits_data()
{
    QTest::addColumn<int>("zoom_steps_in");
    QTest::addColumn<bool>("moves");
    QTest::newRow("whole scene visible") << 0 << false;
    QTest::newRow("zoomed in") << 8 << true;
}

void TestCanvasView::pan_moves_nothing_while_scene_fits()
{
    QFETCH(int, zoom_steps_in);
    QFETCH(bool, moves);
    // At scale 1 this scene fills half the viewport each way and leaves nothing to scroll. Eight
    // steps in enlarge it about 2.9 times, to some 570 by 430 pixels, which overflows 400 by 300.
    scene_->setSceneRect(0, 0, 200, 150);
    for (int i = 0; i < zoom_steps_in; ++i)
        send_wheel(view_, QPoint(200, 150), QPoint(0, 120));
    const QPointF before = view_->mapToScene(QPoint(0, 0));
    drag(view_, Qt::RightButton, QPoint(200, 150), QPoint(100, 100));
    const QPointF after = view_->mapToScene(QPoint(0, 0));
    QCOMPARE(after != before, moves);
}

void TestCanvasView::events_reach_the_active_tool()
{
    // Covers the whole scene, so a press that also went through Qt's own handling would be counted
    // by it. The scene takes ownership of the item.
    auto *item = new NotingItem(0, 0, 2000, 1500);
    scene_->addItem(item);
    tools_.tool = tool_.get();
    send_mouse(view_, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::LeftButton);
    send_mouse(view_, QEvent::MouseMove, Qt::NoButton, QPoint(20, 10), Qt::LeftButton);
    send_mouse(view_, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(20, 10));
    send_mouse(view_, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(20, 10), Qt::LeftButton);
    send_mouse(view_, QEvent::MouseButtonDblClick, Qt::RightButton, QPoint(20, 10), Qt::RightButton);
    send_mouse(view_, QEvent::MouseButtonPress, Qt::BackButton, QPoint(20, 10), Qt::BackButton);
    // Pans stay with the canvas.
    drag(view_, Qt::RightButton, QPoint(20, 10), QPoint(30, 10));
    drag(view_, Qt::MiddleButton, QPoint(20, 10), QPoint(30, 10));

    // The six entries match the first six events in order. The two drags after them add nothing,
    // not even their moves.
    const QStringList expected { "t.press", "t.move", "t.release", "t.double_click", "t.double_click:right",
        "t.press" };
    QCOMPARE(log_, expected);
    QCOMPARE(item->presses, 0);
}

void TestCanvasView::without_tool_qt_handles_events()
{
    auto *item = new NotingItem(0, 0, 2000, 1500);
    scene_->addItem(item);
    // init() left the tool source empty, so the same left press that a tool would have received
    // must reach the item through Qt.
    send_mouse(view_, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10), Qt::LeftButton);
    send_mouse(view_, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10));
    QCOMPARE(item->presses, 1);
    QVERIFY(log_.isEmpty());
}

void TestCanvasView::moves_report_the_pointer_except_while_panning()
{
    view_->horizontalScrollBar()->setValue(300);
    send_mouse(view_, QEvent::MouseMove, Qt::NoButton, QPoint(40, 60));
    QCOMPARE(host_->positions.size(), 1);
    // With the scroll bar at 300 and scale 1, viewport x = 40 is scene x = 340, so reporting the
    // raw viewport position would fail here.
    QCOMPARE(host_->positions.last(), view_->mapToScene(QPoint(40, 60)));
    drag(view_, Qt::MiddleButton, QPoint(40, 60), QPoint(80, 60));
    // Still 1: the drag's own move is not reported, as the scene travels with the pointer.
    QCOMPARE(host_->positions.size(), 1);
}

// The two squares overlap between 50 and 100. So (75, 75) hits both and records 2, (20, 20) hits
// the first alone and records 1, and (300, 250) hits neither and records nothing.
void TestCanvasView::right_press_on_items_offered_to_the_host()
{
    tools_.tool = tool_.get();
    scene_->addItem(new QGraphicsRectItem(0, 0, 100, 100));
    scene_->addItem(new QGraphicsRectItem(50, 50, 100, 100));

    // Nothing under the pointer: the host is not asked and the pan starts.
    send_mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, QPoint(300, 250), Qt::RightButton);
    QVERIFY(host_->right_presses.isEmpty());
    QVERIFY(view_->viewport_controller().is_panning());
    // Ends this pan, so that the next is_panning() check can succeed only through the second
    // press.
    send_mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(300, 250));

    // Over both items, the host declines: the pan starts all the same.
    send_mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, QPoint(75, 75), Qt::RightButton);
    QCOMPARE(host_->right_presses, QList<int> { 2 });
    QVERIFY(view_->viewport_controller().is_panning());
    send_mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(75, 75));

    // The host takes it (a lead letter among the items): no pan, no tool.
    host_->consume_right_press = true;
    send_mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20), Qt::RightButton);
    QCOMPARE(host_->right_presses, (QList<int> { 2, 1 }));
    QVERIFY(!view_->viewport_controller().is_panning());
    QVERIFY(log_.isEmpty());
}

void TestCanvasView::right_click_reaches_the_tool_when_asked_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QList<QPoint>>("path"); // press, moves, release
    QTest::addColumn<bool>("reaches_tool");
    QTest::addColumn<bool>("panned");
    // Derived from the platform setting, which can differ. With a distance of 10, `within` is 9
    // and `beyond` is 10, the shortest move that counts as a drag.
    const int within = QApplication::startDragDistance() - 1;
    const int beyond = QApplication::startDragDistance();
    const QPoint p(200, 150);
    QTest::newRow("canvas keeps right clicks") << false << QList<QPoint> { p, p } << false << false;
    QTest::newRow("plan: click") << true << QList<QPoint> { p, p } << true << false;
    QTest::newRow("plan: tremor within the drag distance")
        << true << QList<QPoint> { p, p + QPoint(within, 0), p + QPoint(0, within - 1) } << true << false;
    QTest::newRow("plan: drag pans") << true << QList<QPoint> { p, p + QPoint(40, 30), p + QPoint(40, 30) } << false
                                     << true;
    // Reaching the drag distance rules out a click for the rest of the gesture, even when the
    // pointer returns. The scroll bars end where they began, hence `panned` is false although a
    // pan took place.
    QTest::newRow("plan: drag and back pans")
        << true << QList<QPoint> { p, p + QPoint(beyond, 0), p, p } << false << false;
}

void TestCanvasView::right_click_reaches_the_tool_when_asked()
{
    QFETCH(bool, asked);
    QFETCH(QList<QPoint>, path);
    QFETCH(bool, reaches_tool);
    QFETCH(bool, panned);
    tools_.tool = tool_.get();
    view_->set_right_click_to_tool(asked);
    view_->horizontalScrollBar()->setValue(600);
    view_->verticalScrollBar()->setValue(500);

    send_mouse(view_, QEvent::MouseButtonPress, Qt::RightButton, path.first(), Qt::RightButton);
    // Stops before the last point, which belongs to the release. A path of two points therefore
    // sends no move at all.
    for (qsizetype i = 1; i + 1 < path.size(); ++i)
        send_mouse(view_, QEvent::MouseMove, Qt::NoButton, path[i], Qt::RightButton);
    send_mouse(view_, QEvent::MouseButtonRelease, Qt::RightButton, path.last());

    QCOMPARE(log_, reaches_tool ? QStringList { "t.press:right" } : QStringList {});
    // The tremor row must leave both bars untouched, so a move below the drag distance may not
    // scroll even by its few pixels. The drag row, 40 right and 30 down, would end at 560 and 470.
    const bool moved = view_->horizontalScrollBar()->value() != 600 || view_->verticalScrollBar()->value() != 500;
    QCOMPARE(moved, panned);
    QVERIFY(!view_->viewport_controller().is_panning());
    // The middle button pans only, whatever the flag.
    log_.clear();
    // Press and release at the same point, which would be a click for the right button.
    drag(view_, Qt::MiddleButton, QPoint(20, 10), QPoint(20, 10));
    QVERIFY(log_.isEmpty());
}

void TestCanvasView::pan_gives_the_tool_cursor_back()
{
    // Set on the view as a tool would do it. The pan shows a closed hand meanwhile and has to
    // restore this shape, not just unset the cursor.
    view_->setCursor(Qt::CrossCursor);
    drag(view_, Qt::RightButton, QPoint(200, 150), QPoint(150, 120));
    QCOMPARE(view_->cursor().shape(), Qt::CrossCursor);
}

void TestCanvasView::restyle_repaints_the_cached_background()
{
    const auto centre_colour = [this] {
        // The scene holds no items, so the centre pixel shows the background alone.
        return view_->viewport()->grab().toImage().pixelColor(VIEW_SIZE.width() / 2, VIEW_SIZE.height() / 2);
    };
    host_->setStyleSheet(QStringLiteral("QGraphicsView { background-color: #4A4A4A; }"));
    QCOMPARE(centre_colour(), QColor(0x4A, 0x4A, 0x4A));
    // The second style is the real check: the first grab has filled the background cache, and a
    // cache kept across the change would still show the old grey.
    host_->setStyleSheet(QStringLiteral("QGraphicsView { background-color: #EBEBEB; }"));
    QCOMPARE(centre_colour(), QColor(0xEB, 0xEB, 0xEB));
}

void TestCanvasView::keys_offered_to_the_host_first()
{
    auto *item = new NotingItem(0, 0, 50, 50);
    // Qt passes keys to the scene's focus item, and an item without this flag cannot become one.
    item->setFlag(QGraphicsItem::ItemIsFocusable);
    scene_->addItem(item);
    view_->setFocus();
    scene_->setFocusItem(item);

    host_->handle_keys = true;
    QTest::keyClick(view_, Qt::Key_Delete);
    // One although keyClick sends a press and a release: the release is not offered.
    QCOMPARE(host_->keys_offered, 1);
    QCOMPARE(item->keys, 0);
    // Through the viewport too.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view_->viewport(), &key);
    QCOMPARE(host_->keys_offered, 2);

    host_->handle_keys = false;
    QTest::keyClick(view_, Qt::Key_Delete);
    QCOMPARE(host_->keys_offered, 3);
    QCOMPARE(item->keys, 1);
}

void TestCanvasView::keys_not_offered_when_the_main_window_has_no_dispatcher()
{
    // As the plan view: built with its tab as main window, inside a window that dispatches keys.
    host_->handle_keys = true;
    auto *tab = new QWidget(host_.get());
    auto *layout = new QVBoxLayout(tab);
    // The parent given here is a plain QWidget and not a CanvasHost, which is what leaves this
    // canvas without a key dispatcher.
    auto *nested = new InteractiveGraphicsView(scene_.get(), &tools_, tab);
    layout->addWidget(nested);
    tab->setGeometry(0, 0, 200, 200);
    tab->show();
    nested->setFocus();
    QTest::keyClick(nested, Qt::Key_Delete);
    QCOMPARE(host_->keys_offered, 0);
}

void TestCanvasView::drops_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("with_image_data");
    QTest::addColumn<QColor>("expected"); // invalid: no picture handed over
    QTest::addColumn<QString>("handed"); // the file handed to the host unread, if any

    QTest::newRow("first image of the files")
        << QStringList { "a.txt", "b.PNG", "c.jpg" } << false << QColor() << QStringLiteral("b.PNG");
    // The host decodes it and tells why it cannot be shown.
    QTest::newRow("undecodable first image is handed all the same")
        << QStringList { "x.jpg", "y.png" } << false << QColor() << QStringLiteral("x.jpg");
    QTest::newRow("no image file") << QStringList { "a.txt" } << false << QColor() << QString();
    QTest::newRow("image data wins over files") << QStringList { "y.png" } << true << QColor(Qt::yellow) << QString();
    QTest::newRow("image data alone") << QStringList {} << true << QColor(Qt::yellow) << QString();
}

// Exercises the two ways a drop reaches the host: a decoded picture from image data, or the name
// of a file it has to read itself. Each row checks both records, so a drop handed over twice would
// fail.
void TestCanvasView::drops()
{
    QFETCH(QStringList, files);
    QFETCH(bool, with_image_data);
    QFETCH(QColor, expected);
    QFETCH(QString, handed);
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(filled(Qt::red).save(folder.filePath("b.PNG"), "PNG"));
    QVERIFY(filled(Qt::blue).save(folder.filePath("c.jpg"), "JPG"));
    QVERIFY(filled(Qt::green).save(folder.filePath("y.png"), "PNG"));
    // Plain text under both names. x.jpg has an image suffix but cannot be decoded, which shows
    // that the choice rests on the name.
    for (const char *name : { "a.txt", "x.jpg" }) {
        QFile broken(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not an image");
    }

    QMimeData data;
    QList<QUrl> urls;
    for (const QString &file : files)
        urls << QUrl::fromLocalFile(folder.filePath(file));
    // Left unset when there are no files, so the row with image data alone carries no URL list,
    // not an empty one.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (with_image_data)
        data.setImageData(filled(Qt::yellow));
    send_drop(view_, &data);

    // The canvas reads no file: nothing is decoded, nothing told here.
    QVERIFY(boxes.requests().isEmpty());
    QCOMPARE(host_->dropped_files, handed.isEmpty() ? QStringList() : QStringList { handed });
    if (!expected.isValid()) {
        QVERIFY(host_->drops.isEmpty());
        return;
    }
    QCOMPARE(host_->drops.size(), 1);
    const QImage &image = host_->drops.first();
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(image.size(), QSize(40, 30));
    QCOMPARE(image.pixelColor(5, 5), expected);
}

// A drop looks further than a key does: the canvas's parent is a plain tab, as in the key test
// above, yet the picture must reach the window around it. The tab is never shown, which does not
// matter because sendEvent delivers to hidden widgets too.
void TestCanvasView::drop_on_a_nested_canvas_goes_to_the_top_level_window()
{
    auto *tab = new QWidget(host_.get());
    auto *nested = new InteractiveGraphicsView(scene_.get(), &tools_, tab);
    QMimeData data;
    data.setImageData(filled(Qt::yellow));
    send_drop(nested, &data);
    QCOMPARE(host_->drops.size(), 1);
}

void TestCanvasView::active_layer_label_stays_in_the_corner()
{
    QVERIFY(view_->active_layer_label_rect().isEmpty());
    view_->setActiveLayerText(QStringLiteral("Calque actif\u00a0: Calque 1"));
    const QRect box = view_->active_layer_label_rect();
    QCOMPARE(box.left(), 10);
    // QRect::bottom() is top + height - 1, so the sum is used to get the true lower edge: 290 in a
    // viewport 300 high, 10 pixels clear of the border.
    QCOMPARE(box.top() + box.height(), view_->viewport()->height() - 10);
    // Wider than its two margins, so the text itself was measured and takes up room.
    QVERIFY(box.width() > 2 * InteractiveGraphicsView::LABEL_MARGIN);

    // Drawn in view pixels: the same at any zoom and after a pan.
    view_->setTransform(QTransform::fromScale(0.1, 0.1));
    QCOMPARE(view_->active_layer_label_rect(), box);
    view_->setTransform(QTransform::fromScale(4, 4));
    drag(view_, Qt::RightButton, QPoint(200, 150), QPoint(100, 50));
    QCOMPARE(view_->active_layer_label_rect(), box);

    const QImage shot = view_->viewport()->grab().toImage();
    // Samples the painted result, since the rectangle alone would not show that anything is drawn:
    // one pixel just inside the left edge, one 20 pixels past the right edge at the same height.
    // The box must be darker by more than 60 on the 0 to 255 lightness scale.
    const QColor inside = shot.pixelColor(box.left() + 3, box.center().y());
    const QColor outside = shot.pixelColor(box.right() + 20, box.center().y());
    QVERIFY2(inside.lightness() < outside.lightness() - 60,
        qPrintable(QStringLiteral("%1 vs %2").arg(inside.name(), outside.name())));

    // An empty text must take the box away again, as before the first call.
    view_->setActiveLayerText(QString());
    QVERIFY(view_->active_layer_label_rect().isEmpty());
}

QUORVIN_TEST_MAIN(TestCanvasView)
#include "test_canvas_view.moc"
