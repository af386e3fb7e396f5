#pragma once

#include <QCursor>
#include <QPointF>
#include <QRectF>

#include <optional>

class InteractiveGraphicsView;
class QMouseEvent;
class QWheelEvent;

// The zoom and pan mechanics of one canvas: wheel steps about the pointer, and panning by the
// hidden scroll bars while a middle or right button is held.
//
// A scene smaller than the viewport would be centred by the view, so a step about the pointer
// could not keep its point in place; the view's own scene rectangle is then grown to hold the
// area the step must show (the scene's rectangle plus that area). Once the view has been
// zoomed, held or fitted, its rectangle is its own: the view never follows the scene's by
// itself, which could centre a scene smaller than the viewport again or drop the scroll
// position. Each change of the scene's rectangle sets the view's to the new one united with
// what the view shows, and the view keeps showing exactly that. Panning still moves only within
// what the view can scroll: nothing while the whole scene and the area shown fit in the viewport.
class ViewportController
{
public:
    static constexpr double ZOOM_IN_FACTOR = 1.15;
    static constexpr double ZOOM_OUT_FACTOR = 0.8695652173913044; // 1 / 1.15
    // Beyond these scales the view's integer scroll positions overflow on a large scene, or its
    // transform becomes too small to invert, and pointer positions turn into garbage; a step
    // that would cross them is not taken. About 66 steps either way from 100 %.
    static constexpr double MIN_SCALE = 1e-4;
    static constexpr double MAX_SCALE = 1e4;

    explicit ViewportController(InteractiveGraphicsView *view);

    // One zoom step per event, about the pointer; a positive vertical delta zooms in, anything
    // else (a horizontal tilt too) zooms out; none past MIN_SCALE or MAX_SCALE. Then the zoom
    // indicator. Always consumed.
    bool handle_wheel_event(QWheelEvent *event);
    // Scales the view by `factor` keeping the scene point under `pointer` (viewport pixels)
    // under it; the frames until the zoom settles show the marks scaled (ZoomSettling).
    void zoom_about(QPointF pointer, double factor);
    // The scene's rectangle changed: the view's becomes the new one, still reaching what the
    // view shows, which stays where it is on screen.
    void scene_rect_changed();
    // Makes the view's rectangle its own and holding what the view shows now, so that no change
    // of the scene's rectangle can move the view and what lies under the pointer stays under it.
    void hold_shown_area();
    // Before fitting the view to the scene: its rectangle becomes the scene's alone, so that
    // the fit can centre the scene, with nothing shown before left to scroll to.
    void reach_scene_only();
    // Notes the pointer, shows the closed hand. Consumed.
    bool start_pan(QMouseEvent *event);
    // Scrolls by the pointer's travel (whole pixels, fraction dropped) while panning.
    bool handle_pan_move(QMouseEvent *event);
    // Ends the pan and gives the view back the cursor it had before (a tool's), or none.
    // Consumed, pan or not.
    bool stop_pan(QMouseEvent *event);
    // Sends the zoom percentage (horizontal scale x 100) to the canvas's host.
    void update_zoom_indicator();

    bool is_panning() const { return panning_; }

private:
    // The view's scene rectangle becomes the scene's united with `shown`, or the scene's own
    // when that already holds it; then `shown` (an area of the viewport's size) fills the
    // viewport, to the pixel.
    void reach(const QRectF &shown);
    // Scrolls so that `shown`'s top-left corner lies at the viewport's, within half a pixel.
    void scroll_to(const QRectF &shown);
    QRectF shown_area() const;

    InteractiveGraphicsView *_view;
    // The view's scene rectangle is its own, set here at every change of the scene's.
    bool holding_ = false;
    bool reentered_ = false;
    bool panning_ = false;
    std::optional<QPointF> last_pan_point_;
    // The view's own cursor when the pan started; none when it had none.
    std::optional<QCursor> cursor_before_pan_;
};
