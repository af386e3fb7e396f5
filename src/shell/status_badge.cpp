/*
 * Pulses a label's text by letting an endless property animation drive pulse_opacity, whose setter
 * requests a repaint on each change. paintEvent then chooses between the normal label painting and
 * its own translucent text. The animation is a child of the badge and shares its lifetime.
 */
#include "shell/status_badge.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

StatusBadge::StatusBadge(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setObjectName(QStringLiteral("StatusBadge"));
    _setup_animation();
}

StatusBadge::~StatusBadge() = default;

void StatusBadge::_setup_animation()
{
    _animation = new QPropertyAnimation(this, "pulse_opacity", this);
    _animation->setStartValue(1.0);
    _animation->setEndValue(PULSE_LOW_OPACITY);
    _animation->setDuration(PULSE_DURATION_MS);
    _animation->setEasingCurve(QEasingCurve::InOutSine);
    _animation->setLoopCount(-1);
}

void StatusBadge::start_pulse()
{
    if (_animation->state() == QAbstractAnimation::Running)
        return;
    _animation->start();
}

void StatusBadge::stop_pulse()
{
    // Stopping leaves the property at the value it had reached, so full opacity has to be set
    // explicitly.
    _animation->stop();
    set_pulse_opacity(1.0);
}

bool StatusBadge::is_pulsing() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

void StatusBadge::set_pulse_opacity(double opacity)
{
    _pulse_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void StatusBadge::paintEvent(QPaintEvent *event)
{
    // The base painting is skipped below 1.0, because its opaque text would hide the faded text.
    if (_pulse_opacity >= 1.0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QColor color = palette().color(foregroundRole());
    color.setAlphaF(float(_pulse_opacity));
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

#include "moc_status_badge.cpp"
