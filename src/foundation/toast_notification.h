#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QLabel;

// Colour, glyph and border strength of one toast kind.
struct ToastKindStyle
{
    QColor color;
    QString glyph;
    int border_alpha;
};

// The look of a kind: "success", "error", "warning", "info"; any other kind looks like "info".
ToastKindStyle toast_kind_style(const QString &notification_type);

// A short self-dismissing message that slides into the bottom-right corner of its parent
// window and paints its own rounded, coloured body. Made and tracked by ToastManager.
class ToastNotification : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MIN_DURATION_MS = 1000;
    static constexpr int MAX_DURATION_MS = 2000;
    static constexpr int DEFAULT_DURATION_MS = 2000;
    // The slide-in; the wait starts when it ends.
    static constexpr int ENTRANCE_MS = 400;
    static constexpr int GROWTH_DELAY_MS = 50;
    static constexpr int FADE_IN_MS = 350;
    static constexpr int EXIT_MS = 250;
    // Gap between the resting toast and the parent's right and bottom edges.
    static constexpr int EDGE_MARGIN = 24;
    // How far below the parent's bottom edge the toast starts and leaves to.
    static constexpr int OFFSCREEN_DROP = 30;
    static constexpr int MIN_WIDTH = 280;
    static constexpr int MAX_WIDTH = 450;
    static constexpr int MIN_HEIGHT = 60;

    // Keeps the requested duration within MIN_DURATION_MS..MAX_DURATION_MS.
    static int clamp_duration(int duration_ms);

    // time_scale shortens every delay and animation alike (tests run the whole life of a
    // toast in a few tens of milliseconds); the reported duration stays unscaled.
    explicit ToastNotification(const QString &message, const QString &notification_type = QStringLiteral("info"),
        int duration_ms = DEFAULT_DURATION_MS, QWidget *parent = nullptr, double time_scale = 1.0);
    ~ToastNotification() override;

    QString message() const { return message_; }
    QString notification_type() const { return notification_type_; }
    int duration() const { return duration_ms_; }
    double time_scale() const { return time_scale_; }
    // Milliseconds on ToastManager's clock at which the toast was shown.
    qint64 show_time() const { return show_time_; }
    void set_show_time(qint64 ms) { show_time_ = ms; }
    bool dismiss_timer_started() const { return dismiss_timer_started_; }
    bool is_leaving() const { return leaving_; }

    // The area the toast lives in: the parent's rectangle, or the screen's available area
    // for a toast without parent; in the coordinates move() takes.
    QRect host_rect() const;
    // Where the entrance ends: EDGE_MARGIN from the host's right and bottom edges.
    QPoint resting_position() const;
    // Moves a toast already on screen, cutting a running entrance short at full size so the
    // entrance does not pull it back afterwards.
    void move_to(const QPoint &position);

    // Ends the toast: fades it out while it drops below the host's bottom edge, then deletes
    // it. A toast not on screen is closed and deleted at once. Calling again while it leaves
    // does nothing.
    void dismiss();

    // Delay in real milliseconds for a nominal one.
    int scaled(int ms) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build_look();
    void start_entrance();
    void stop_entrance();

    QString message_;
    QString notification_type_;
    int duration_ms_;
    double time_scale_;
    qint64 show_time_ = 0;
    QSize full_size_;
    bool entered_ = false;
    bool dismiss_timer_started_ = false;
    bool leaving_ = false;
    QTimer dismiss_timer_;
    QGraphicsOpacityEffect *opacity_ = nullptr;
    QLabel *glyph_label_ = nullptr;
    QLabel *message_label_ = nullptr;
    QPointer<QAbstractAnimation> slide_;
    QPointer<QAbstractAnimation> growth_;
};

// The one toast service of the process: shows toasts on a window, stacks them in its
// bottom-right corner and removes them when their time is up, even if an exit animation
// or a lost timer would keep them around. Interface thread only.
class ToastManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int CLEANUP_INTERVAL_MS = 100;
    // Time a toast needs to slide in before its own duration starts.
    static constexpr int ENTRANCE_MS = ToastNotification::ENTRANCE_MS;
    static constexpr int STACK_MARGIN = 20;
    static constexpr int STACK_SPACING = 10;
    // How many of the newest toasts take part in restacking.
    static constexpr int STACK_DEPTH = 5;

    using Clock = std::function<qint64()>;

    // The process-wide manager, made on the first call.
    static ToastManager &get_instance();
    ~ToastManager() override;

    // Shows a toast of the kind on the parent (every caller passes its window; without one the
    // toast is a small top-level window at the screen's corner). Returns it for callers that
    // want to follow it; it deletes itself.
    ToastNotification *show(const QString &message, const QString &notification_type = QStringLiteral("info"),
        QWidget *parent = nullptr, int duration = ToastNotification::DEFAULT_DURATION_MS);
    ToastNotification *show_success(
        const QString &message, QWidget *parent = nullptr, int duration = ToastNotification::DEFAULT_DURATION_MS);
    ToastNotification *show_error(
        const QString &message, QWidget *parent = nullptr, int duration = ToastNotification::DEFAULT_DURATION_MS);
    ToastNotification *show_info(
        const QString &message, QWidget *parent = nullptr, int duration = ToastNotification::DEFAULT_DURATION_MS);
    ToastNotification *show_warning(
        const QString &message, QWidget *parent = nullptr, int duration = ToastNotification::DEFAULT_DURATION_MS);

    // The repeating clean-up timer, connected to the sweep, made stopped and without parent:
    // the window that shows toasts adopts and starts it. When the timer was destroyed (with
    // its former parent), a new one is made in the same state.
    QTimer *cleanup_timer();

    // Toasts still tracked, oldest first.
    QList<ToastNotification *> toasts() const;

    // Test hooks: the clock the sweep measures ages with (monotonic milliseconds by default;
    // an empty function restores it) and a factor on every delay of the toasts made next.
    void set_clock(Clock clock);
    void set_time_scale(double scale);
    double time_scale() const { return time_scale_; }

public slots:
    // Drops toasts already gone or hidden, and deletes at once, without exit animation,
    // those on screen for their duration plus the entrance.
    void _cleanup_expired_toasts();

private:
    ToastManager();
    qint64 now_ms() const;
    void restack(const ToastNotification &incoming);
    void forget_finished();

    QList<QPointer<ToastNotification>> toasts_;
    QPointer<QTimer> cleanup_timer_;
    Clock clock_;
    double time_scale_ = 1.0;
};
