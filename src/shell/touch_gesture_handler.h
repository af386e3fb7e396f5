#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

class QMouseEvent;
class QTimer;
class QTouchEvent;
class QWidget;

// Recognises a double tap and a swipe from touch input on one widget, for a view that wants
// them as mouse double clicks and strokes. No view attaches one yet.
class TouchGestureHandler : public QObject
{
    Q_OBJECT

public:
    explicit TouchGestureHandler(QObject *parent = nullptr);
    ~TouchGestureHandler() override;

    // Remembers the widget; on a touch device or in tablet mode, turns the handler on and grabs
    // the pinch and tap-and-hold gestures on it.
    void attach_to_widget(QWidget *widget);
    // A touch begin that completes a double tap gives a left double click at its first point;
    // anything else, or the handler off, gives none.
    std::unique_ptr<QMouseEvent> handle_touch_event(QTouchEvent *event);
    // True (with `swipe`) when the stroke is at least SWIPE_THRESHOLD long, in Manhattan length.
    bool handle_swipe(const QPointF &start, const QPointF &end);

    bool is_touch_mode() const { return _is_touch_mode; }
    // Test seam: turns the handler on or off without detection.
    void _set_touch_mode(bool on) { _is_touch_mode = on; }
    // The tap at `position` and wall-clock `now_ms`; a double click when it completes a double
    // tap. handle_touch_event runs it with the current time.
    std::unique_ptr<QMouseEvent> _handle_double_tap(const QPointF &position, qint64 now_ms);

signals:
    void pinch_zoom(double factor, const QPointF &center);
    void rotation(double angle, const QPointF &center);
    void swipe(const QPointF &start, const QPointF &end);
    void long_press(const QPointF &position);
    void double_tap(const QPointF &position);

private:
    void _reset_double_tap();

    QPointer<QWidget> _widget;
    bool _is_touch_mode = false;
    std::optional<qint64> _last_tap_time;
    std::optional<QPointF> _last_tap_position;
    QTimer *_double_tap_timer = nullptr;
};
