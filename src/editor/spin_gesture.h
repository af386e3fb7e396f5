#pragma once

#include <QObject>

#include <functional>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QSpinBox;
class QWidget;

// One gesture on a spin box is one edit: the steps taken while the mouse button is held on its
// own arrows, or while a step key (Up, Down, Page Up, Page Down) is held down and repeats, stay
// silent and the value is announced once, at the release (or when the box loses the focus, is
// hidden or disabled; nothing is announced when the hold ends because its window closes or is
// destroyed). The wheel still announces every step; typed text is announced when
// editing finishes (keyboard tracking goes off), so that "150" typed never passes through 1 and 15.
class SpinGestureGate : public QObject
{
    Q_OBJECT

public:
    // The gate of the box, made (as the box's child) and installed on first use.
    static SpinGestureGate *of(QAbstractSpinBox *box);

    // Whether a hold of the mouse or of a step key is in progress: changes are kept back.
    bool held() const { return hold_ != Hold::None; }
    // Whether a left button press on the box is still held.
    bool mouse_held() const { return hold_ == Hold::Mouse; }
    // The step key held down, or 0.
    int held_key() const { return hold_ == Hold::Key ? key_ : 0; }
    // Called by the announcing side for a value change it kept back during the hold.
    void keep_back() { changed_during_hold_ = true; }
    // Ends a hold in progress as its release would, hold_finished included only when
    // `announce`: for a box whose object is gone before the release.
    void end_hold(bool announce = true);
    // Ends a hold in progress as above and gives the box the release it will never see, so that
    // its own repeats stop: for a hold cut short by its owner.
    void release(bool announce);

signals:
    // The hold was released (or the box lost it) after at least one kept-back change.
    void hold_finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Hold { None, Mouse, Key };

    explicit SpinGestureGate(QAbstractSpinBox *box);
    void _begin(Hold hold, int key = 0);
    // Whether the box's window is still shown, so that a hold it ends may be announced.
    bool _window_stays() const;

    QAbstractSpinBox *box_;
    Hold hold_ = Hold::None;
    int key_ = 0;
    bool changed_during_hold_ = false;
};

// Ends every hold of a spin box (plain or CustomSpinBox) under `root` without announcing it: a
// window that closes or is destroyed under a hold takes its history and project with it, and the
// step the box shows was never applied.
void drop_held_gestures(QWidget *root);

// Calls announce with the box's value by the rule above; the connections live as long as
// both the box and the context.
void announce_value_changes(QSpinBox *box, QObject *context, std::function<void(int)> announce);
void announce_value_changes(QDoubleSpinBox *box, QObject *context, std::function<void(double)> announce);
