#include "editor/spin_gesture.h"

#include "editor/custom_spin_box.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSpinBox>

#include <utility>

SpinGestureGate *SpinGestureGate::of(QAbstractSpinBox *box)
{
    if (auto *gate = box->findChild<SpinGestureGate *>(QString(), Qt::FindDirectChildrenOnly))
        return gate;
    return new SpinGestureGate(box);
}

namespace {

bool is_step_key(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

} // namespace

SpinGestureGate::SpinGestureGate(QAbstractSpinBox *box)
    : QObject(box)
    , box_(box)
{
    box->setKeyboardTracking(false);
    box->installEventFilter(this);
}

void SpinGestureGate::_begin(Hold hold, int key)
{
    hold_ = hold;
    key_ = key;
    changed_during_hold_ = false;
}

bool SpinGestureGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (hold_ == Hold::Key)
                end_hold();
            _begin(Hold::Mouse);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (hold_ == Hold::Mouse && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            end_hold();
        break;
    case QEvent::KeyPress: {
        // The press and every repeat until the release are one hold; a short press is one too,
        // announced at its release.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (hold_ == Hold::None && is_step_key(key->key()) && !box_->isReadOnly())
            _begin(Hold::Key, key->key());
        break;
    }
    case QEvent::KeyRelease: {
        // Some systems send a release before each repeat: only the last one ends the hold.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (hold_ == Hold::Key && key->key() == key_ && !key->isAutoRepeat())
            end_hold();
        break;
    }
    case QEvent::FocusOut:
        // The key's release goes to the field that takes the focus.
        if (hold_ == Hold::Key)
            end_hold();
        break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
        // A box disabled or hidden under the pointer never sees the release.
        end_hold(_window_stays());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool SpinGestureGate::_window_stays() const
{
    // A window hides its widgets as it closes and as it is destroyed, the latter after its own
    // members (what the announcement reaches) are gone: a step kept back then has nowhere to go.
    return box_->window()->isVisible();
}

void SpinGestureGate::release(bool announce)
{
    const Hold hold = hold_;
    const int key = key_;
    end_hold(announce);
    if (hold == Hold::Mouse) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box_, &up);
    } else if (hold == Hold::Key) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(box_, &up);
    }
}

void drop_held_gestures(QWidget *root)
{
    if (!root)
        return;
    // The boxes' own buttons first: ending one ends the hold of its inner box too.
    for (CustomSpinBox *spin : root->findChildren<CustomSpinBox *>())
        spin->end_gesture(false);
    for (SpinGestureGate *gate : root->findChildren<SpinGestureGate *>())
        gate->release(false);
}

void SpinGestureGate::end_hold(bool announce)
{
    if (hold_ == Hold::None)
        return;
    hold_ = Hold::None;
    key_ = 0;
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
        if (gate->held())
            gate->keep_back();
        else
            announce(value);
    });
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

#include "moc_spin_gesture.cpp"
