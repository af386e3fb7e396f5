/*
 * Covers a window with a dark sheet while a long operation runs, and estimates the time left from
 * the progress reported. The manager keeps a guarded pointer to the current overlay and forwards
 * show, progress and hide calls to it; the overlay belongs to its parent window. Showing resets
 * the former run, then blocks the window's input and, for a counted operation, starts the clock.
 * Progress reports and a one-second timer both lead to the same estimate, which needs that start
 * time. The spinner turns by itself, driven by its show and hide events.
 */
#include "foundation/loading_overlay.h"

#include "foundation/logger.h"
#include "foundation/monotonic_clock.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

// --- LoadingSpinner ----------------------------------------------------------------------

LoadingSpinner::LoadingSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(SIZE, SIZE);
    setAttribute(Qt::WA_TranslucentBackground);
    // The animation drives the "rotation" property by name, so every step goes through
    // set_rotation and repaints. The end value 360 is stored as 0, the same picture as the start,
    // and a loop count of -1 repeats it until it is paused.
    animation_ = new QPropertyAnimation(this, "rotation", this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(360.0);
    animation_->setDuration(TURN_MS);
    animation_->setLoopCount(-1);
}

void LoadingSpinner::set_rotation(qreal degrees)
{
    // fmod keeps the sign of its argument: 450 gives 90, but -90 stays -90 and needs a full turn
    // added to become 270.
    qreal kept = std::fmod(degrees, 360.0);
    if (kept < 0)
        kept += 360.0;
    // A tiny negative angle plus 360 rounds to exactly 360.0 in floating point, which would break
    // the stated range.
    if (kept >= 360.0)
        kept = 0.0;
    rotation_ = kept;
    update();
}

bool LoadingSpinner::is_turning() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void LoadingSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A paused turn resumes at the angle it had; start is for the first show, when the animation
    // has not run yet.
    if (animation_->state() == QAbstractAnimation::Paused)
        animation_->resume();
    else if (animation_->state() == QAbstractAnimation::Stopped)
        animation_->start();
}

void LoadingSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (animation_->state() == QAbstractAnimation::Running)
        animation_->pause();
}

void LoadingSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(100, 150, 255, 200), 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. A rotation
    // of 90.7 starts the arc at 90 * 16 = 1440, and the span of 270 * 16 leaves a quarter of the
    // circle open. The 4-pixel inset keeps the thick pen inside the widget.
    painter.drawArc(QRect(4, 4, 40, 40), int(rotation_) * 16, 270 * 16);
}

// --- LoadingOverlay ----------------------------------------------------------------------

LoadingOverlay::LoadingOverlay(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // An explicit hide keeps the overlay hidden when its parent window is shown later; Qt would
    // otherwise show this child along with it.
    hide();

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(20);

    spinner_ = new LoadingSpinner(this);
    layout->addWidget(spinner_, 0, Qt::AlignCenter);

    // The message may carry file names and error details: shown as plain text.
    message_label_ = new QLabel(QStringLiteral("Chargement..."), this);
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setAlignment(Qt::AlignCenter);
    message_label_->setStyleSheet(
        QStringLiteral("color: white; font-size: 14px; font-weight: 500; background: transparent; padding: 8px;"));
    layout->addWidget(message_label_, 0, Qt::AlignCenter);

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setFixedSize(300, 6);
    progress_bar_->setTextVisible(false);
    progress_bar_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 3px; background-color: rgba(255, 255, 255, 51); }"
                       "QProgressBar::chunk { background-color: rgba(100, 150, 255, 204); border-radius: 3px; }"));
    progress_bar_->hide();
    layout->addWidget(progress_bar_, 0, Qt::AlignCenter);

    time_label_ = new QLabel(this);
    time_label_->setTextFormat(Qt::PlainText);
    time_label_->setAlignment(Qt::AlignCenter);
    time_label_->setStyleSheet(
        QStringLiteral("color: rgba(255, 255, 255, 178); font-size: 12px; background: transparent;"));
    time_label_->hide();
    layout->addWidget(time_label_, 0, Qt::AlignCenter);

    estimate_timer_.setInterval(ESTIMATE_INTERVAL_MS);
    connect(&estimate_timer_, &QTimer::timeout, this, &LoadingOverlay::update_time_estimate);
}

void LoadingOverlay::set_clock(Clock clock)
{
    clock_ = std::move(clock);
}

qint64 LoadingOverlay::now_ms() const
{
    return clock_ ? clock_() : monotonic_ms();
}

void LoadingOverlay::show_overlay(const QString &message, bool show_progress, int max_value)
{
    message_label_->setText(message);

    // A maximum of zero or less counts as no progress: a range of 0 to 0 would turn the bar into a
    // busy indicator, and no ratio could be computed.
    const bool counted = show_progress && max_value > 0;
    if (counted) {
        progress_max_ = max_value;
        progress_value_ = 0;
        progress_bar_->setRange(0, max_value);
        progress_bar_->setValue(0);
        progress_bar_->show();
    } else {
        progress_bar_->hide();
    }

    // Traces of a former run go before the overlay appears. Without a start time
    // update_time_estimate does nothing, so an uncounted run cannot use the progress values left
    // by an earlier one.
    started_ms_.reset();
    estimate_timer_.stop();
    time_label_->clear();
    time_label_->hide();

    if (QWidget *host = parentWidget())
        setGeometry(QRect(QPoint(0, 0), host->size()));
    show();
    raise();
    // What the overlay covers must not change under it: the keys go no further either.
    if (!input_gate_ && parentWidget())
        input_gate_ = std::make_unique<WindowInputGate>(parentWidget(), this);

    if (counted) {
        started_ms_ = now_ms();
        estimate_timer_.start();
    }
}

void LoadingOverlay::set_progress(int value, const QString &message)
{
    if (!message.isEmpty())
        message_label_->setText(message);
    // The value is kept even while the bar is hidden. The test below uses isHidden, the bar's own
    // state, because isVisible would also be false whenever the overlay or its window is not on
    // screen.
    progress_value_ = value;
    if (!progress_bar_->isHidden()) {
        progress_bar_->setValue(value);
        update_time_estimate();
    }
}

void LoadingOverlay::hide_overlay()
{
    estimate_timer_.stop();
    hide();
    // Input returns to the window once the overlay is hidden. Dropping the gate also lets the next
    // show_overlay make a new one.
    input_gate_.reset();
}

QString LoadingOverlay::remaining_text(double remaining_seconds)
{
    // Written as a negation so that NaN is refused too. Below, fractions are cut, not rounded:
    // 59.9 gives "Environ 59 secondes", 0.4 gives "Environ 0 seconde" and 119 gives "Environ 1
    // minute".
    if (!(remaining_seconds > 0))
        return {};
    if (remaining_seconds < 60) {
        const qint64 n = qint64(remaining_seconds);
        return QStringLiteral("Environ %1 seconde%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
    }
    const qint64 m = qint64(remaining_seconds / 60);
    return QStringLiteral("Environ %1 minute%2").arg(m).arg(m > 1 ? QStringLiteral("s") : QString());
}

void LoadingOverlay::update_time_estimate()
{
    if (!started_ms_ || progress_max_ == 0)
        return;
    const qint64 elapsed_ms = now_ms() - *started_ms_;
    // Zero progress would make the ratio zero and the division below meaningless.
    if (elapsed_ms < ESTIMATE_WARMUP_MS || progress_value_ == 0)
        return;
    const double elapsed = elapsed_ms / 1000.0;
    const double ratio = double(progress_value_) / progress_max_;
    // Assumes the rest goes at the average speed so far: 25 of 100 after 10 s gives 10 / 0.25 - 10
    // = 30 s left. At the maximum the result is 0, the text is empty and the former one stays.
    const double remaining = elapsed / ratio - elapsed;
    const QString text = remaining_text(remaining);
    if (text.isEmpty())
        return;
    time_label_->setText(text);
    time_label_->show();
}

QString LoadingOverlay::message() const
{
    return message_label_->text();
}

QString LoadingOverlay::time_text() const
{
    return time_label_->text();
}

bool LoadingOverlay::is_progress_shown() const
{
    return !progress_bar_->isHidden();
}

bool LoadingOverlay::is_time_shown() const
{
    return !time_label_->isHidden();
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 180));
}

// --- LoadingOverlayManager ---------------------------------------------------------------

LoadingOverlayManager &LoadingOverlayManager::get_instance()
{
    static LoadingOverlayManager instance;
    return instance;
}

void LoadingOverlayManager::show(QWidget *parent, const QString &message, bool show_progress, int max_value)
{
    if (!parent) {
        logger().warning(QStringLiteral("Indicateur de chargement sans fenêtre parente : rien n'est affiché"));
        return;
    }
    // The pointer turns null when its window is destroyed, which leads here as well, so a new
    // overlay is made rather than a dead one reused.
    if (!overlay_ || overlay_->parentWidget() != parent) {
        // The former window keeps its overlay, but hidden: nothing would hide it later.
        if (overlay_)
            overlay_->hide_overlay();
        overlay_ = new LoadingOverlay(parent);
    }
    overlay_->show_overlay(message, show_progress, max_value);
}

void LoadingOverlayManager::set_progress(int value, const QString &message)
{
    if (overlay_)
        overlay_->set_progress(value, message);
}

void LoadingOverlayManager::hide()
{
    if (overlay_)
        overlay_->hide_overlay();
}

#include "moc_loading_overlay.cpp"
