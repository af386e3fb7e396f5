/*
 * Shows short messages that slide up into the lower right corner, wait, then fade and drop away.
 * ToastManager::show() creates a ToastNotification, moves older ones on the same parent up, and
 * shows it; the first show event starts the entrance, whose end starts the dismiss timer.
 * dismiss() can be reached from the toast's own timer or the manager's backup, but runs its exit
 * once, after which the toast deletes itself. The manager holds its toasts through QPointer, so a
 * destroyed one reads as null in the list. Its cleanup sweep removes by clock any toast still
 * around past its time.
 */
#include "foundation/toast_notification.h"

#include "foundation/monotonic_clock.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <cmath>

namespace {

// Moves all three channels by the same amount and keeps them in 0..255: the warning colour (217,
// 119, 6) shifted by -15 becomes (202, 104, 0). The result is opaque.
QColor shifted(const QColor &color, int delta)
{
    auto channel = [delta](int value) { return std::clamp(value + delta, 0, 255); };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()));
}

} // namespace

// A type other than "success", "error" or "warning" gets the blue info look. The last number is
// the alpha of the white outline drawn in paintEvent().
ToastKindStyle toast_kind_style(const QString &notification_type)
{
    if (notification_type == QLatin1String("success"))
        return { QColor(22, 163, 74), QStringLiteral("✓"), 80 };
    if (notification_type == QLatin1String("error"))
        return { QColor(220, 38, 38), QStringLiteral("✕"), 90 };
    if (notification_type == QLatin1String("warning"))
        return { QColor(217, 119, 6), QStringLiteral("⚠"), 85 };
    return { QColor(37, 99, 235), QStringLiteral("ℹ"), 80 };
}

// --- ToastNotification -----------------------------------------------------------------

int ToastNotification::clamp_duration(int duration_ms)
{
    return std::clamp(duration_ms, MIN_DURATION_MS, MAX_DURATION_MS);
}

// The requested duration is clamped, and a time scale of zero or less counts as 1.0. Scaling is
// applied when a timer or animation is set up, not to the stored duration.
ToastNotification::ToastNotification(
    const QString &message, const QString &notification_type, int duration_ms, QWidget *parent, double time_scale)
    : QWidget(parent)
    , message_(message)
    , notification_type_(notification_type)
    , duration_ms_(clamp_duration(duration_ms))
    , time_scale_(time_scale > 0.0 ? time_scale : 1.0)
{
    // With a parent the toast is a child widget placed in the parent's coordinates; without one it
    // is a tool window of its own that must not take focus from the window being worked in.
    if (parent)
        setWindowFlags(Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    dismiss_timer_.setSingleShot(true);
    connect(&dismiss_timer_, &QTimer::timeout, this, &ToastNotification::dismiss);

    build_look();
}

ToastNotification::~ToastNotification() = default;

void ToastNotification::build_look()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);

    const ToastKindStyle style = toast_kind_style(notification_type_);
    glyph_label_ = new QLabel(style.glyph, this);
    glyph_label_->setTextFormat(Qt::PlainText);
    glyph_label_->setFixedSize(32, 32);
    glyph_label_->setAlignment(Qt::AlignCenter);
    glyph_label_->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold; "
                                               "background-color: rgba(255, 255, 255, 38); "
                                               "border-radius: 16px; padding: 4px;"));
    layout->addWidget(glyph_label_, 0, Qt::AlignVCenter);

    // Messages carry file names and error details: never read as markup.
    message_label_ = new QLabel(message_, this);
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setWordWrap(true);
    message_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_label_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 242); font-size: 13px; "
                                                 "font-weight: 500; background: transparent;"));
    layout->addWidget(message_label_, 1);

    setMinimumWidth(MIN_WIDTH);
    setMaximumWidth(MAX_WIDTH);
    setMinimumHeight(MIN_HEIGHT);

    // As wide as the message needs on one line, within the bounds; only then does it wrap.
    // QLabel's own hint wraps much earlier than the widest toast allows.
    ensurePolished();
    message_label_->ensurePolished();
    const QMargins margins = layout->contentsMargins();
    // With the margins and spacing set above this is 16 + 16 + 32 + 12 = 76, so text 200 pixels
    // wide asks for 76 + 202 = 278 before the bounds apply.
    const int chrome = margins.left() + margins.right() + glyph_label_->width() + layout->spacing();
    const int text_width = message_label_->fontMetrics().size(0, message_).width() + 2;
    const int width = std::clamp(chrome + text_width, MIN_WIDTH, MAX_WIDTH);
    const int height = std::max(MIN_HEIGHT, heightForWidth(width));
    resize(width, height);

    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
}

int ToastNotification::scaled(int ms) const
{
    return std::max(0, int(std::lround(ms * time_scale_)));
}

QRect ToastNotification::host_rect() const
{
    // A child's position is relative to its parent, so the host starts at 0,0; a toast without a
    // parent uses screen coordinates, and 800 by 600 stands in when no screen is found.
    if (QWidget *host = parentWidget())
        return QRect(QPoint(0, 0), host->size());
    QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
    return target ? target->availableGeometry() : QRect(0, 0, 800, 600);
}

QPoint ToastNotification::resting_position() const
{
    const QRect host = host_rect();
    // Measured from the edges themselves (x + width), not from QRect's last pixel.
    return { host.x() + host.width() - width() - EDGE_MARGIN, host.y() + host.height() - height() - EDGE_MARGIN };
}

void ToastNotification::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show plays the entrance; showing the toast again after it was hidden leaves
    // its position and timers alone.
    if (!entered_) {
        entered_ = true;
        start_entrance();
    }
}

void ToastNotification::start_entrance()
{
    const QRect host = host_rect();
    const QPoint rest = resting_position();
    const QPoint start(rest.x(), host.y() + host.height() + OFFSCREEN_DROP);
    move(start);
    raise();

    auto *slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(scaled(ENTRANCE_MS));
    slide->setStartValue(start);
    slide->setEndValue(rest);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide_ = slide;

    const QSize full = size();
    full_size_ = full;
    // Growth waits, then takes the geometry from nine tenths of the size (270 by 54 for 300 by 60)
    // to full. It covers position as well and ends on the same resting point as the slide, but
    // later by the scaled GROWTH_DELAY_MS.
    auto *growth = new QSequentialAnimationGroup(this);
    growth->addPause(scaled(GROWTH_DELAY_MS));
    auto *grow = new QPropertyAnimation(this, "geometry");
    grow->setDuration(scaled(ENTRANCE_MS));
    grow->setStartValue(QRect(start, QSize(int(full.width() * 0.9), int(full.height() * 0.9))));
    grow->setEndValue(QRect(rest, full));
    grow->setEasingCurve(QEasingCurve::OutCubic);
    growth->addAnimation(grow);
    growth_ = growth;

    auto *fade = new QPropertyAnimation(opacity_, "opacity", this);
    fade->setDuration(scaled(FADE_IN_MS));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);

    slide->start(QAbstractAnimation::DeleteWhenStopped);
    growth->start(QAbstractAnimation::DeleteWhenStopped);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    QTimer::singleShot(scaled(ENTRANCE_MS), this, [this] {
        // The display time counts from the end of the entrance. A toast hidden at that moment does
        // not start its own timer, and one already leaving needs none.
        if (isVisible() && !leaving_) {
            dismiss_timer_.start(scaled(duration_ms_));
            dismiss_timer_started_ = true;
        }
    });
}

void ToastNotification::stop_entrance()
{
    const bool was_running = slide_ || growth_;
    if (slide_)
        slide_->stop();
    if (growth_)
        growth_->stop();
    // Growth may have been cut off at a partial size, and an exit or a stacking move needs the
    // full one.
    if (was_running && full_size_.isValid())
        resize(full_size_);
}

void ToastNotification::move_to(const QPoint &position)
{
    // A running slide or growth would overwrite the new position on its next step.
    stop_entrance();
    move(position);
}

void ToastNotification::dismiss()
{
    dismiss_timer_.stop();
    if (leaving_)
        return;
    // Set before the exit begins, so a second call, for instance from the manager's backup timer,
    // returns above instead of starting another exit.
    leaving_ = true;
    stop_entrance();
    if (!isVisible()) {
        // Never shown, or its window is hidden: nothing to animate, and a toast left behind
        // would appear, unmanaged, when the window shows again.
        close();
        deleteLater();
        return;
    }

    const QRect host = host_rect();
    auto *exit = new QParallelAnimationGroup(this);
    auto *fade = new QPropertyAnimation(opacity_, "opacity");
    fade->setDuration(scaled(EXIT_MS));
    // Starts from the present opacity, so a toast dismissed while still fading in does not flash
    // to full strength.
    fade->setStartValue(opacity_->opacity());
    fade->setEndValue(0.0);
    auto *drop = new QPropertyAnimation(this, "pos");
    drop->setDuration(scaled(EXIT_MS));
    drop->setStartValue(pos());
    drop->setEndValue(QPoint(x(), host.y() + host.height() + OFFSCREEN_DROP));
    exit->addAnimation(fade);
    exit->addAnimation(drop);
    // Both exit animations last equally long, so the end of the fade is also the end of the drop.
    // deleteLater() rather than delete, since this runs inside a signal from an animation the
    // toast owns.
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        close();
        deleteLater();
    });
    exit->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastNotification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0, 0, -1, -1);
    const ToastKindStyle style = toast_kind_style(notification_type_);
    constexpr qreal radius = 12;

    painter.setPen(Qt::NoPen);
    struct Shadow
    {
        int offset;
        int alpha;
    };
    // Drawn from the largest offset inward and before the body, which covers all but the edge on
    // the lower right. Corner radii follow the offset: 16, 14, 13.
    for (const Shadow shadow : { Shadow { 4, 40 }, Shadow { 2, 25 }, Shadow { 1, 15 } }) {
        painter.setBrush(QColor(0, 0, 0, shadow.alpha));
        painter.drawRoundedRect(
            r.translated(shadow.offset, shadow.offset), radius + shadow.offset, radius + shadow.offset);
    }

    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0.0, shifted(style.color, 20));
    body.setColorAt(0.5, style.color);
    body.setColorAt(1.0, shifted(style.color, -15));
    painter.setBrush(body);
    painter.drawRoundedRect(r, radius, radius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, style.border_alpha), 1));
    painter.drawRoundedRect(r, radius, radius);

    painter.setPen(QPen(QColor(255, 255, 255, 15), 1));
    painter.drawLine(QPointF(44, r.top() + 10), QPointF(44, r.bottom() - 10));

    const QRectF gloss(r.left(), r.top(), r.width(), 20);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, 30));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shine);
    painter.drawRoundedRect(gloss, radius, radius);
}

// --- ToastManager ------------------------------------------------------------------------

ToastManager &ToastManager::get_instance()
{
    // Parented to the application so it goes before the application does; made again should
    // a later application object replace the first.
    static QPointer<ToastManager> instance;
    if (!instance) {
        instance = new ToastManager();
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

ToastManager::ToastManager() = default;

ToastManager::~ToastManager()
{
    // A timer no window adopted is still ours to release.
    if (cleanup_timer_ && !cleanup_timer_->parent())
        delete cleanup_timer_.data();
}

// The timer comes without a parent and is not started here; it stays the manager's to delete
// unless someone gives it a parent.
QTimer *ToastManager::cleanup_timer()
{
    if (!cleanup_timer_) {
        auto *timer = new QTimer();
        timer->setInterval(CLEANUP_INTERVAL_MS);
        connect(timer, &QTimer::timeout, this, &ToastManager::_cleanup_expired_toasts);
        cleanup_timer_ = timer;
    }
    return cleanup_timer_;
}

QList<ToastNotification *> ToastManager::toasts() const
{
    QList<ToastNotification *> live;
    for (const auto &toast : toasts_)
        if (toast)
            live.append(toast);
    return live;
}

// Start times and the cleanup sweep are both read from this clock, so changing it while toasts are
// up compares times from two clocks. An empty clock goes back to monotonic_ms().
void ToastManager::set_clock(Clock clock)
{
    clock_ = std::move(clock);
}

// Applies to toasts created from now on; each toast keeps the scale it was given.
void ToastManager::set_time_scale(double scale)
{
    time_scale_ = scale > 0.0 ? scale : 1.0;
}

qint64 ToastManager::now_ms() const
{
    return clock_ ? clock_() : monotonic_ms();
}

// The toast deletes itself once it has left, so a caller that keeps the returned pointer should
// hold it in a QPointer.
ToastNotification *ToastManager::show(
    const QString &message, const QString &notification_type, QWidget *parent, int duration)
{
    auto *toast = new ToastNotification(message, notification_type, duration, parent, time_scale_);
    // Listed before restacking, so the new toast takes one of the STACK_DEPTH places that
    // restack() looks at.
    toasts_.append(toast);
    if (parent)
        restack(*toast);

    toast->set_show_time(now_ms());
    toast->show();
    if (parent) {
        toast->raise();
        toast->setFocusPolicy(Qt::NoFocus);
        toast->setAttribute(Qt::WA_ShowWithoutActivating);
    }

    // Backs up the toast's own timer, which only starts if the toast was on screen after
    // its entrance.
    QTimer::singleShot(
        toast->scaled(ToastNotification::ENTRANCE_MS + toast->duration()), toast, [toast] { toast->dismiss(); });

    forget_finished();
    return toast;
}

ToastNotification *ToastManager::show_success(const QString &message, QWidget *parent, int duration)
{
    return show(message, QStringLiteral("success"), parent, duration);
}

ToastNotification *ToastManager::show_error(const QString &message, QWidget *parent, int duration)
{
    return show(message, QStringLiteral("error"), parent, duration);
}

ToastNotification *ToastManager::show_info(const QString &message, QWidget *parent, int duration)
{
    return show(message, QStringLiteral("info"), parent, duration);
}

ToastNotification *ToastManager::show_warning(const QString &message, QWidget *parent, int duration)
{
    return show(message, QStringLiteral("warning"), parent, duration);
}

void ToastManager::restack(const ToastNotification &incoming)
{
    // The newest toast rests in the corner; the older ones stack above it, oldest lowest,
    // so the entering toast never covers them.
    const QWidget *host = incoming.parentWidget();
    const int host_right = host->width();
    const int host_bottom = host->height();
    int offset = std::max(STACK_MARGIN, ToastNotification::EDGE_MARGIN + incoming.height() + STACK_SPACING);

    // Only the last STACK_DEPTH entries are considered; a shorter list starts at 0.
    const qsizetype first = std::max<qsizetype>(0, toasts_.size() - STACK_DEPTH);
    for (qsizetype i = first; i < toasts_.size(); ++i) {
        ToastNotification *toast = toasts_.at(i);
        // The null test comes first, since the entry may be gone. A skipped toast adds nothing to
        // the offset, so no gap is left for it.
        if (!toast || toast == &incoming || !toast->isVisible() || toast->is_leaving() || toast->parentWidget() != host)
            continue;
        toast->move_to(QPoint(host_right - toast->width() - STACK_MARGIN, host_bottom - toast->height() - offset));
        offset += toast->height() + STACK_SPACING;
    }
}

void ToastManager::forget_finished()
{
    // isHidden rather than !isVisible: a toast on a window not shown yet is still pending and
    // must stay tracked, or nothing would remove it once the window appears.
    toasts_.removeIf([](const QPointer<ToastNotification> &toast) { return !toast || toast->isHidden(); });
}

// Hides and deletes at once, with no exit animation. With entrance and duration adding up to 3000
// ms at scale 2 the limit is 6000, so a toast shown at 1000 goes at the first sweep from 7000 on.
void ToastManager::_cleanup_expired_toasts()
{
    const qint64 now = now_ms();
    QList<QPointer<ToastNotification>> kept;
    for (const auto &toast : std::as_const(toasts_)) {
        if (!toast || toast->isHidden())
            continue;
        const qint64 limit = toast->scaled(ToastNotification::ENTRANCE_MS + toast->duration());
        if (now - toast->show_time() >= limit) {
            toast->hide();
            toast->close();
            delete toast.data();
            continue;
        }
        kept.append(toast);
    }
    toasts_ = kept;
}

#include "moc_toast_notification.cpp"
