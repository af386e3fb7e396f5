#pragma once

#include <QCursor>
#include <QPointF>

#include <optional>

class InteractiveGraphicsView;
class QMouseEvent;
class QWheelEvent;

// The zoom and pan mechanics of one canvas: wheel steps about the pointer, and panning by the
// hidden scroll bars while a middle or right button is held.
class ViewportController
{
public:
    static constexpr double ZOOM_IN_FACTOR = 1.15;
    static constexpr double ZOOM_OUT_FACTOR = 0.8695652173913044; // 1 / 1.15

    explicit ViewportController(InteractiveGraphicsView *view);

    // One zoom step per event, about the pointer; a positive vertical delta zooms in, anything
    // else (a horizontal tilt too) zooms out. Then the zoom indicator. Always consumed.
    bool handle_wheel_event(QWheelEvent *event);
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
    InteractiveGraphicsView *_view;
    bool panning_ = false;
    std::optional<QPointF> last_pan_point_;
    // The view's own cursor when the pan started; none when it had none.
    std::optional<QCursor> cursor_before_pan_;
};
