/*
 * Holds back a spin box's value changes while the left mouse button is down, then announces the
 * final value once. An event filter on the box tracks the button; announce_value_changes asks it
 * at each change whether to announce or keep back. Stepping from 5 to 9 in one hold thus gives a
 * single announcement, of 9.
 */
#include "annotator/spin_gesture.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QMouseEvent>
#include <QSpinBox>

#include <utility>

SpinGestureGate *SpinGestureGate::of(QAbstractSpinBox *box)
{
    // One gate per box, shared by all its listeners; the box owns it as its child.
    if (auto *gate = box->findChild<SpinGestureGate *>(QString(), Qt::FindDirectChildrenOnly))
        return gate;
    return new SpinGestureGate(box);
}

SpinGestureGate::SpinGestureGate(QAbstractSpinBox *box)
    : QObject(box)
{
    // Typed digits then report a value only on Return, on leaving the field or on a step, not at
    // each key.
    box->setKeyboardTracking(false);
    box->installEventFilter(this);
}

bool SpinGestureGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a quick pair, so it must begin a hold as well.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            held_ = true;
            changed_during_hold_ = false;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            end_hold();
        break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
        // A box disabled or hidden under the pointer never sees the release.
        end_hold();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SpinGestureGate::end_hold(bool announce)
{
    if (!held_)
        return;
    // Both flags are reset before the signal, so a listener that sets the box's value is not taken
    // for part of the hold.
    held_ = false;
    const bool changed = std::exchange(changed_during_hold_, false);
    if (changed && announce)
        emit hold_finished();
}

namespace {

template <class Box, class Value>
void announce_through_gate(Box *box, QObject *context, std::function<void(Value)> announce)
{
    if (!box || !announce)
        return;
    SpinGestureGate *gate = SpinGestureGate::of(box);
    QObject::connect(box, &Box::valueChanged, context, [gate, announce](Value value) {
        if (gate->mouse_held())
            gate->keep_back();
        else
            announce(value);
    });
    // Reads the value when the hold ends, since the ones kept back were not stored.
    QObject::connect(gate, &SpinGestureGate::hold_finished, context, [box, announce] { announce(box->value()); });
}

} // namespace

void announce_value_changes(QSpinBox *box, QObject *context, std::function<void(int)> announce)
{
    announce_through_gate<QSpinBox, int>(box, context, std::move(announce));
}

void announce_value_changes(QDoubleSpinBox *box, QObject *context, std::function<void(double)> announce)
{
    announce_through_gate<QDoubleSpinBox, double>(box, context, std::move(announce));
}
