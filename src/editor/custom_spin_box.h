#pragma once

#include <QSizePolicy>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QSpinBox;
class QTimer;
class SpinGestureGate;

// The whole-number field of the annotation panels and the arrow-count dialogs: a spin box
// without native buttons followed by large "−" and "+" buttons that repeat while held.
// Every gesture is one announcement: a click or a hold of a button, of a native arrow or of a
// step key (Up, Down, Page Up, Page Down, repeats included) announces its value once, at the
// release (a button hold after buttonReleased), so a panel makes one edit command of it.
// Forwarders whose names Qt's QWidget/QObject already use carry the suffix "Inner": they act on
// the inner spin box as well (or only). Plain QWidget::setEnabled, setToolTip and setFocus also
// behave: the buttons follow the enabled state and the inner box takes the tooltip and focus.
class CustomSpinBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int INITIAL_DELAY_MS = 300;
    static constexpr int REPEAT_INTERVAL_MS = 50;

    explicit CustomSpinBox(QWidget *parent = nullptr);
    ~CustomSpinBox() override;

    void setRange(int minimum, int maximum);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    // Announced like any change unless the inner box's signals are blocked.
    void setValue(int value);
    int value() const;
    int minimum() const;
    int maximum() const;

    void setSuffix(const QString &suffix);
    QString suffix() const;
    void setPrefix(const QString &prefix);
    QString prefix() const;
    void setSpecialValueText(const QString &text);
    QString specialValueText() const;
    void setSingleStep(int step);
    int singleStep() const;
    void setAccelerated(bool on);
    bool isAccelerated() const;
    void setReadOnly(bool on);
    bool isReadOnly() const;

    void setToolTipInner(const QString &text);
    void setAccessibleNameInner(const QString &name);
    void setSizePolicyInner(QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical);
    void setEnabledInner(bool enabled);
    void setFocusInner(Qt::FocusReason reason = Qt::OtherFocusReason);
    void clearFocusInner();
    bool hasFocusInner() const;
    void setMinimumWidthInner(int width);
    void setMaximumWidthInner(int width);
    // Blocks the inner box only, so a programmatic setValue announces nothing; the wrapper's
    // own signals still flow. Returns the previous state.
    bool blockSignalsInner(bool block);

    // Shows a stored value as it is: a value outside the range set with setRange widens the
    // range to hold it (announcing nothing while the inner box's signals are blocked); the next
    // value shown inside the range puts the range back.
    void show_value(int value);

    // Ends a press or hold of "−"/"+" (or of the native arrows or a step key) still in progress:
    // the repeat stops, a hold sends buttonReleased, and the value stepped to is announced when
    // `announce` is true, dropped otherwise. A gesture also ends, announcing, when the box is
    // hidden or disabled: the release would never reach it. Nothing happens without a gesture.
    void end_gesture(bool announce);
    // Whether a press or hold of the buttons, arrows or step keys is in progress.
    bool in_gesture() const;

    QSpinBox *spin_box = nullptr;
    QPushButton *minus_button = nullptr;
    QPushButton *plus_button = nullptr;

signals:
    void valueChanged(int value);
    void editingFinished();
    // A hold has begun: the first repeat step, INITIAL_DELAY_MS after the press.
    void buttonPressed();
    // A hold has ended; it comes before the hold's one valueChanged.
    void buttonReleased();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Direction { None, Increment, Decrement };

    void _on_inner_value_changed(int value);
    void _on_button_pressed(Direction direction);
    void _on_button_released();
    // Ends the press or hold of "−"/"+": buttonReleased after a hold, then the pending value.
    void _finish_button_gesture();
    void _on_repeat_tick();
    void _step(Direction direction);
    void _update_buttons();
    // The inner box's range becomes the one show_value widens from.
    void _take_range_as_normal();
    void _announce_pending();
    QString _button_style() const;

    QTimer *repeat_timer_ = nullptr;
    SpinGestureGate *gate_ = nullptr;
    Direction direction_ = Direction::None;
    bool repeating_ = false;
    // True from a button press to its release: inner changes then wait for the release.
    bool button_gesture_ = false;
    std::optional<int> pending_value_;
    // The range given by setRange; show_value may widen the inner box's beyond it.
    int normal_minimum_ = 0;
    int normal_maximum_ = 99;
};
