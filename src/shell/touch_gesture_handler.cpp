/*
 * Turns touch begins into mouse double clicks and long strokes into swipe signals.
 * attach_to_widget decides whether the handler is on; handle_touch_event then drops everything but
 * a touch begin and passes its first point to _handle_double_tap, which keeps the pending tap's
 * time and place until a second tap or the timer clears them. handle_swipe stands apart: it reads
 * neither that state nor the touch mode.
 */
#include "shell/touch_gesture_handler.h"

#include "foundation/constants.h"
#include "shell/touch_support.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

TouchGestureHandler::TouchGestureHandler(QObject *parent)
    : QObject(parent)
{ }

TouchGestureHandler::~TouchGestureHandler() = default;

void TouchGestureHandler::attach_to_widget(QWidget *widget)
{
    _widget = widget;
    if (!widget)
        return;
    if (TouchSupport::is_touch_device() || TouchSupport::is_tablet_mode()) {
        _is_touch_mode = true;
        widget->grabGesture(Qt::PinchGesture);
        widget->grabGesture(Qt::TapAndHoldGesture);
    }
}

std::unique_ptr<QMouseEvent> TouchGestureHandler::handle_touch_event(QTouchEvent *event)
{
    if (!_is_touch_mode || !event || event->points().isEmpty())
        return nullptr;
    if (event->type() != QEvent::TouchBegin)
        return nullptr;
    return _handle_double_tap(event->points().first().position(), QDateTime::currentMSecsSinceEpoch());
}

std::unique_ptr<QMouseEvent> TouchGestureHandler::_handle_double_tap(const QPointF &position, qint64 now_ms)
{
    // The distance is a Manhattan length: a second tap 3 px right and 4 px down of the first
    // counts as 7. Both limits are inclusive.
    if (_last_tap_time && _last_tap_position && now_ms - *_last_tap_time <= TOUCH_DOUBLE_TAP_THRESHOLD_MS
        && (position - *_last_tap_position).manhattanLength() <= TOUCH_DOUBLE_TAP_DISTANCE_PX) {
        // The pair is used up, so a third quick tap starts a new pair instead of giving another
        // double click.
        _last_tap_time.reset();
        _last_tap_position.reset();
        if (_double_tap_timer)
            _double_tap_timer->stop();
        emit double_tap(position);
        return std::make_unique<QMouseEvent>(
            QEvent::MouseButtonDblClick, position, position, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    }
    // A tap that comes too late or too far away is not lost: it becomes the first tap of the next
    // pair.
    _last_tap_time = now_ms;
    _last_tap_position = position;
    if (!_double_tap_timer) {
        _double_tap_timer = new QTimer(this);
        _double_tap_timer->setSingleShot(true);
        connect(_double_tap_timer, &QTimer::timeout, this, &TouchGestureHandler::_reset_double_tap);
    }
    _double_tap_timer->start(TOUCH_DOUBLE_TAP_THRESHOLD_MS);
    return nullptr;
}

void TouchGestureHandler::_reset_double_tap()
{
    _last_tap_time.reset();
    _last_tap_position.reset();
}

bool TouchGestureHandler::handle_swipe(const QPointF &start, const QPointF &end)
{
    if ((end - start).manhattanLength() < SWIPE_THRESHOLD)
        return false;
    emit swipe(start, end);
    return true;
}

#include "moc_touch_gesture_handler.cpp"
