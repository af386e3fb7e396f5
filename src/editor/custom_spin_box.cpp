#include "editor/custom_spin_box.h"

#include "editor/panel_theme.h"
#include "editor/spin_gesture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {
const QString MINUS_SIGN = QStringLiteral("\u2212");
}

CustomSpinBox::CustomSpinBox(QWidget *parent)
    : QWidget(parent)
{
    spin_box = new QSpinBox(this);
    spin_box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The application sheet keeps room on the right for native arrows, which this box hides;
    // in a narrow dock that room would cut the value ("24 p").
    spin_box->setStyleSheet(QStringLiteral("QSpinBox { padding-left: 4px; padding-right: 4px; }"));
    spin_box->setAccelerated(true);
    spin_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(spin_box);

    minus_button = new QPushButton(MINUS_SIGN, this);
    plus_button = new QPushButton(QStringLiteral("+"), this);
    minus_button->setToolTip(QStringLiteral("Diminuer la valeur"));
    minus_button->setAccessibleName(QStringLiteral("Diminuer la valeur"));
    plus_button->setToolTip(QStringLiteral("Augmenter la valeur"));
    plus_button->setAccessibleName(QStringLiteral("Augmenter la valeur"));
    const QString style = _button_style();
    for (QPushButton *button : { minus_button, plus_button }) {
        button->setFixedSize(42, 28);
        button->setStyleSheet(style);
        button->setAutoDefault(false);
        // The field keeps the keyboard focus while the buttons are clicked.
        button->setFocusPolicy(Qt::NoFocus);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(spin_box);
    layout->addWidget(minus_button);
    layout->addWidget(plus_button);

    repeat_timer_ = new QTimer(this);
    connect(repeat_timer_, &QTimer::timeout, this, &CustomSpinBox::_on_repeat_tick);

    connect(minus_button, &QPushButton::pressed, this, [this] { _on_button_pressed(Direction::Decrement); });
    connect(plus_button, &QPushButton::pressed, this, [this] { _on_button_pressed(Direction::Increment); });
    connect(minus_button, &QPushButton::released, this, &CustomSpinBox::_on_button_released);
    connect(plus_button, &QPushButton::released, this, &CustomSpinBox::_on_button_released);

    // Native arrows (given inside the properties dock) follow the same one-gesture rule.
    gate_ = SpinGestureGate::of(spin_box);
    connect(spin_box, &QSpinBox::valueChanged, this, &CustomSpinBox::_on_inner_value_changed);
    connect(gate_, &SpinGestureGate::hold_finished, this, &CustomSpinBox::_announce_pending);
    connect(spin_box, &QSpinBox::editingFinished, this, &CustomSpinBox::editingFinished);

    _update_buttons();
}

CustomSpinBox::~CustomSpinBox()
{
    // The children die after this object's members: the inner box losing its focus then, or a
    // button released by its destruction, must not reach the slots any more.
    spin_box->disconnect(this);
    gate_->disconnect(this);
    minus_button->disconnect(this);
    plus_button->disconnect(this);
}

QString CustomSpinBox::_button_style() const
{
    const QString theme = panel_theme_name();
    const ThemePalette palette = enrich_palette(theme, THEMES.value(theme));
    const QString accent = palette.value(QStringLiteral("accent"), QStringLiteral("#0A84FF"));
    QString text = palette.value(QStringLiteral("text_main"), QStringLiteral("#FFFFFF"));
    // The buttons are dark grey in every theme; the light theme's dark text would vanish on them.
    if (theme == QLatin1String("light"))
        text = QStringLiteral("#FFFFFF");
    return QStringLiteral(
        "QPushButton { background-color: #5F5F65; color: %2; border: 2px solid #7F7F85; border-radius: 4px;"
        " font-weight: bold; font-size: 22px; font-family: Arial, sans-serif; min-width: 40px; padding: 0px; }"
        "QPushButton:hover { background-color: #6F6F75; color: %2; border-color: %1; }"
        "QPushButton:pressed { background-color: %1; color: %2; border-color: %1; }"
        // Disabled, they fade into the page as the theme's other controls do.
        "QPushButton:disabled { background-color: transparent; color: %3; border-color: %4; }")
        .arg(accent, text, palette.value(QStringLiteral("text_disabled")), palette.value(QStringLiteral("border")));
}

void CustomSpinBox::setRange(int minimum, int maximum)
{
    spin_box->setRange(minimum, maximum);
    _take_range_as_normal();
}

void CustomSpinBox::setMinimum(int minimum)
{
    spin_box->setMinimum(minimum);
    _take_range_as_normal();
}

void CustomSpinBox::setMaximum(int maximum)
{
    spin_box->setMaximum(maximum);
    _take_range_as_normal();
}

void CustomSpinBox::_take_range_as_normal()
{
    normal_minimum_ = spin_box->minimum();
    normal_maximum_ = spin_box->maximum();
    _update_buttons();
}

void CustomSpinBox::show_value(int value)
{
    // Clamping a stored value to the field's range would show, and later write back, a value
    // the record does not hold.
    spin_box->setRange(std::min(normal_minimum_, value), std::max(normal_maximum_, value));
    spin_box->setValue(value);
    _update_buttons();
}

void CustomSpinBox::setValue(int value)
{
    spin_box->setValue(value);
    _update_buttons();
}

int CustomSpinBox::value() const
{
    return spin_box->value();
}

int CustomSpinBox::minimum() const
{
    return spin_box->minimum();
}

int CustomSpinBox::maximum() const
{
    return spin_box->maximum();
}

void CustomSpinBox::setSuffix(const QString &suffix)
{
    spin_box->setSuffix(suffix);
}

QString CustomSpinBox::suffix() const
{
    return spin_box->suffix();
}

void CustomSpinBox::setPrefix(const QString &prefix)
{
    spin_box->setPrefix(prefix);
}

QString CustomSpinBox::prefix() const
{
    return spin_box->prefix();
}

void CustomSpinBox::setSpecialValueText(const QString &text)
{
    spin_box->setSpecialValueText(text);
}

QString CustomSpinBox::specialValueText() const
{
    return spin_box->specialValueText();
}

void CustomSpinBox::setSingleStep(int step)
{
    spin_box->setSingleStep(step);
}

int CustomSpinBox::singleStep() const
{
    return spin_box->singleStep();
}

void CustomSpinBox::setAccelerated(bool on)
{
    spin_box->setAccelerated(on);
}

bool CustomSpinBox::isAccelerated() const
{
    return spin_box->isAccelerated();
}

void CustomSpinBox::setReadOnly(bool on)
{
    spin_box->setReadOnly(on);
}

bool CustomSpinBox::isReadOnly() const
{
    return spin_box->isReadOnly();
}

void CustomSpinBox::setToolTipInner(const QString &text)
{
    setToolTip(text); // the ToolTipChange event copies it to the inner box
}

void CustomSpinBox::setAccessibleNameInner(const QString &name)
{
    setAccessibleName(name);
    spin_box->setAccessibleName(name);
}

void CustomSpinBox::setSizePolicyInner(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    setSizePolicy(horizontal, vertical);
    spin_box->setSizePolicy(horizontal, vertical);
}

void CustomSpinBox::setEnabledInner(bool enabled)
{
    setEnabled(enabled); // the EnabledChange event re-evaluates the buttons
    spin_box->setEnabled(enabled);
    _update_buttons();
}

void CustomSpinBox::setFocusInner(Qt::FocusReason reason)
{
    spin_box->setFocus(reason);
}

void CustomSpinBox::clearFocusInner()
{
    spin_box->clearFocus();
}

bool CustomSpinBox::hasFocusInner() const
{
    return spin_box->hasFocus();
}

void CustomSpinBox::setMinimumWidthInner(int width)
{
    spin_box->setMinimumWidth(width);
}

void CustomSpinBox::setMaximumWidthInner(int width)
{
    spin_box->setMaximumWidth(width);
}

bool CustomSpinBox::blockSignalsInner(bool block)
{
    return spin_box->blockSignals(block);
}

void CustomSpinBox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        // The window's theme changed: the buttons, styled apart, follow it.
        const QString style = _button_style();
        for (QPushButton *button : { minus_button, plus_button }) {
            if (button->styleSheet() != style)
                button->setStyleSheet(style);
        }
        return;
    }
    if (event->type() != QEvent::EnabledChange)
        return;
    if (!isEnabled())
        end_gesture(true);
    _update_buttons();
}

void CustomSpinBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden button never sees its release: without this the hold would step on unseen. A
    // window closing or being destroyed hides it too; what it kept back then is not announced.
    end_gesture(window()->isVisible());
}

bool CustomSpinBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTipChange && spin_box)
        spin_box->setToolTip(toolTip());
    return QWidget::event(event);
}

void CustomSpinBox::_update_buttons()
{
    // Disabling a held button makes Qt release it right here; the release then announces the
    // value already kept in pending_value_.
    const bool on = isEnabled();
    minus_button->setEnabled(on && spin_box->value() > spin_box->minimum());
    plus_button->setEnabled(on && spin_box->value() < spin_box->maximum());
}

void CustomSpinBox::_on_inner_value_changed(int value)
{
    if (button_gesture_) {
        pending_value_ = value;
    } else if (gate_->held()) {
        pending_value_ = value;
        gate_->keep_back();
    } else {
        pending_value_.reset();
        emit valueChanged(value);
    }
    _update_buttons();
}

void CustomSpinBox::_on_button_pressed(Direction direction)
{
    direction_ = direction;
    repeating_ = false;
    button_gesture_ = true;
    pending_value_.reset();
    _step(direction);
    // The step may have reached the limit, disabled the button and so ended the gesture.
    if (direction_ == Direction::None)
        return;
    repeat_timer_->start(INITIAL_DELAY_MS);
}

void CustomSpinBox::_on_repeat_tick()
{
    if (direction_ == Direction::None) {
        repeat_timer_->stop();
        return;
    }
    if (!repeating_) {
        repeating_ = true;
        emit buttonPressed();
    }
    if (repeat_timer_->interval() == INITIAL_DELAY_MS)
        repeat_timer_->setInterval(REPEAT_INTERVAL_MS);
    _step(direction_);
}

void CustomSpinBox::_step(Direction direction)
{
    if (spin_box->isReadOnly())
        return;
    spin_box->stepBy(direction == Direction::Increment ? 1 : -1);
    _update_buttons();
}

void CustomSpinBox::_on_button_released()
{
    _finish_button_gesture();
}

void CustomSpinBox::_finish_button_gesture()
{
    if (!button_gesture_)
        return;
    repeat_timer_->stop();
    const bool was_repeating = repeating_;
    direction_ = Direction::None;
    repeating_ = false;
    button_gesture_ = false;
    if (was_repeating)
        emit buttonReleased();
    _announce_pending();
}

bool CustomSpinBox::in_gesture() const
{
    return button_gesture_ || gate_->held();
}

void CustomSpinBox::end_gesture(bool announce)
{
    if (!in_gesture())
        return;
    // Dropped first, so that nothing below can announce it.
    if (!announce)
        pending_value_.reset();
    // The inner box repeats its own arrow or key until it sees a release: it is given one.
    gate_->release(announce);
    if (!button_gesture_)
        return;
    // The button may never see its release now; it is let up without a signal.
    minus_button->setDown(false);
    plus_button->setDown(false);
    _finish_button_gesture();
}

void CustomSpinBox::_announce_pending()
{
    if (!pending_value_)
        return;
    const int value = *pending_value_;
    pending_value_.reset();
    emit valueChanged(value);
}

#include "moc_custom_spin_box.cpp"
