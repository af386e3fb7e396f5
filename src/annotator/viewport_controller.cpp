/*
 * Turns wheel and mouse events into changes of the view's transform and scroll bars. A pan runs
 * from start_pan through handle_pan_move to stop_pan, sharing the last pointer position and the
 * saved cursor. Moves outside a pan are left unaccepted.
 */
#include "annotator/viewport_controller.h"

#include "annotator/canvas_view.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

ViewportController::ViewportController(InteractiveGraphicsView *view)
    : _view(view)
{ }

bool ViewportController::handle_wheel_event(QWheelEvent *event)
{
    const double factor = event->angleDelta().y() > 0 ? ZOOM_IN_FACTOR : ZOOM_OUT_FACTOR;
    const QPoint pointer = event->position().toPoint();
    // The scene point under the pointer is read before and after scaling, and the scene is shifted
    // by the difference. If it read x = 100 before and 90 after, the shift of -10 draws point 100
    // where 90 was.
    const QPointF before = _view->mapToScene(pointer);
    _view->scale(factor, factor);
    const QPointF after = _view->mapToScene(pointer);
    const QPointF shift = after - before;
    _view->translate(shift.x(), shift.y());
    update_zoom_indicator();
    event->accept();
    return true;
}

bool ViewportController::start_pan(QMouseEvent *event)
{
    last_pan_point_ = event->position();
    // A second press during a pan must not save the closed hand as the cursor to restore.
    if (!panning_) {
        cursor_before_pan_.reset();
        if (_view->testAttribute(Qt::WA_SetCursor))
            cursor_before_pan_ = _view->cursor();
    }
    panning_ = true;
    _view->setCursor(Qt::ClosedHandCursor);
    event->accept();
    return true;
}

bool ViewportController::handle_pan_move(QMouseEvent *event)
{
    if (!panning_)
        return false;
    const QPointF current = event->position();
    const QPointF delta = current - last_pan_point_.value_or(current);
    QScrollBar *horizontal = _view->horizontalScrollBar();
    QScrollBar *vertical = _view->verticalScrollBar();
    // Subtracting makes the content follow the pointer: 12 pixels rightwards lower the value by
    // 12.
    horizontal->setValue(horizontal->value() - int(delta.x()));
    vertical->setValue(vertical->value() - int(delta.y()));
    last_pan_point_ = current;
    event->accept();
    return true;
}

bool ViewportController::stop_pan(QMouseEvent *event)
{
    panning_ = false;
    last_pan_point_.reset();
    // A pan with the wall tool active must not leave the plan view with the arrow.
    if (cursor_before_pan_)
        _view->setCursor(*cursor_before_pan_);
    else
        _view->unsetCursor();
    cursor_before_pan_.reset();
    event->accept();
    return true;
}

void ViewportController::update_zoom_indicator()
{
    _view->report_zoom(_view->transform().m11() * 100.0);
}
