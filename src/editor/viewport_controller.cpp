#include "editor/viewport_controller.h"

#include "editor/canvas_view.h"
#include "editor/zoom_settling.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

ViewportController::ViewportController(InteractiveGraphicsView *view)
    : _view(view)
{ }

bool ViewportController::handle_wheel_event(QWheelEvent *event)
{
    const double factor = event->angleDelta().y() > 0 ? ZOOM_IN_FACTOR : ZOOM_OUT_FACTOR;
    const double target = _view->transform().m11() * factor;
    if (target >= MIN_SCALE && target <= MAX_SCALE)
        zoom_about(event->position(), factor);
    update_zoom_indicator();
    event->accept();
    return true;
}

void ViewportController::zoom_about(QPointF pointer, double factor)
{
    const QPointF anchor = _view->viewportTransform().inverted().map(pointer);
    _view->zoom_settling().note_step();
    _view->scale(factor, factor);
    const double scale = _view->transform().m11();
    const QSizeF viewport(_view->viewport()->width() / scale, _view->viewport()->height() / scale);
    // Scroll positions are whole pixels: the remainder stays under one pixel.
    reach(QRectF(anchor - pointer / scale, viewport));
}

void ViewportController::scene_rect_changed()
{
    if (holding_)
        reach(shown_area());
}

void ViewportController::hold_shown_area()
{
    reach(shown_area());
}

void ViewportController::reach_scene_only()
{
    if (const QGraphicsScene *scene = _view->scene()) {
        holding_ = true;
        _view->setSceneRect(scene->sceneRect());
    }
}

QRectF ViewportController::shown_area() const
{
    return _view->viewportTransform().inverted().mapRect(QRectF(_view->viewport()->rect()));
}

void ViewportController::reach(const QRectF &shown)
{
    const QGraphicsScene *scene = _view->scene();
    // Reading a growing scene's rectangle may announce a change of it, which comes back here.
    if (!scene || reentered_)
        return;
    const QScopedValueRollback<bool> guard(reentered_, true);
    const QRectF own = scene->sceneRect();
    const QRectF wanted = own.contains(shown) ? own : own.united(shown);
    // Set even when equal the first time: until then the view follows the scene's by itself.
    if (!holding_ || _view->sceneRect() != wanted)
        _view->setSceneRect(wanted);
    holding_ = true;
    // A new rectangle changes the scroll range and may switch the view between centring it
    // and scrolling over it, either of which moves the view: it is put back.
    scroll_to(shown);
}

void ViewportController::scroll_to(const QRectF &shown)
{
    QScrollBar *horizontal = _view->horizontalScrollBar();
    QScrollBar *vertical = _view->verticalScrollBar();
    for (int pass = 0; pass < 2; ++pass) {
        const QPointF off = _view->viewportTransform().map(shown.topLeft());
        if (std::abs(off.x()) < 0.5 && std::abs(off.y()) < 0.5)
            break;
        horizontal->setValue(horizontal->value() + int(std::lround(off.x())));
        vertical->setValue(vertical->value() + int(std::lround(off.y())));
    }
}

bool ViewportController::start_pan(QMouseEvent *event)
{
    last_pan_point_ = event->position();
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
