#pragma once

#include <QObject>

#include <functional>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QSpinBox;

// One mouse gesture on a spin box's own arrows is one edit: the steps taken while the mouse
// button is held stay silent and the value is announced once, at the release. Keys and the
// wheel still announce every step; typed text is announced when editing finishes (keyboard
// tracking goes off), so that "150" typed never passes through 1 and 15.
class SpinGestureGate : public QObject
{
    Q_OBJECT

public:
    // The gate of the box, made (as the box's child) and installed on first use.
    static SpinGestureGate *of(QAbstractSpinBox *box);

    // Whether a left button press on the box is still held.
    bool mouse_held() const { return held_; }
    // Called by the announcing side for a value change it kept back during the hold.
    void keep_back() { changed_during_hold_ = true; }
    // Ends a hold in progress as its release would, hold_finished included only when
    // `announce`: for a box whose object is gone before the release.
    void end_hold(bool announce = true);

signals:
    // The held button was released (or the box lost it) after at least one kept-back change.
    void hold_finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SpinGestureGate(QAbstractSpinBox *box);

    bool held_ = false;
    bool changed_during_hold_ = false;
};

// Calls announce with the box's value by the rule above; the connections live as long as
// both the box and the context.
void announce_value_changes(QSpinBox *box, QObject *context, std::function<void(int)> announce);
void announce_value_changes(QDoubleSpinBox *box, QObject *context, std::function<void(double)> announce);
