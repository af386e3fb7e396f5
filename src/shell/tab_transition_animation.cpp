/*
 * Switches the stack at once, then animates only the opacity of the new page through an effect
 * made for that fade. One fade is tracked at a time, by guarded pointers to its page and effect.
 * _settle_current ends it from three places: the next fade, the finished signal and the
 * destructor.
 */
#include "shell/tab_transition_animation.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedWidget>

TabTransitionAnimation::TabTransitionAnimation(QStackedWidget *stacked)
    : stacked_widget(stacked)
{ }

TabTransitionAnimation::~TabTransitionAnimation()
{
    _settle_current();
}

double TabTransitionAnimation::page_opacity(const QWidget *page)
{
    // A null page, another kind of effect or a disabled one counts as fully opaque.
    const auto *effect = page ? qobject_cast<const QGraphicsOpacityEffect *>(page->graphicsEffect()) : nullptr;
    return effect && effect->isEnabled() ? effect->opacity() : 1.0;
}

bool TabTransitionAnimation::is_fading() const
{
    return current_animation && current_animation->state() == QAbstractAnimation::Running;
}

void TabTransitionAnimation::animate_fade(int from_index, int to_index)
{
    if (from_index == to_index || from_index < 0 || to_index < 0 || !stacked_widget)
        return;
    QWidget *from_page = stacked_widget->widget(from_index);
    QWidget *to_page = stacked_widget->widget(to_index);
    if (!from_page || !to_page)
        return;

    // Must run before `_faded_page` and `_effect` are overwritten, or the earlier page would keep
    // its effect with nothing left to take it off.
    _settle_current();
    stacked_widget->setCurrentIndex(to_index);

    auto *effect = new QGraphicsOpacityEffect(to_page);
    effect->setOpacity(0.0);
    to_page->setGraphicsEffect(effect);
    to_page->show();
    to_page->raise();
    _faded_page = to_page;
    _effect = effect;

    auto animation = std::make_unique<QPropertyAnimation>(effect, "opacity");
    animation->setDuration(FADE_DURATION);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Slow at both ends: the opacity is 0.125 after a quarter of the time and 0.5 at half.
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation.get(), &QAbstractAnimation::finished, animation.get(), [this] { _settle_current(); });
    current_animation = std::move(animation);
    current_animation->start();
}

void TabTransitionAnimation::_settle_current()
{
    // Called from the animation's own finished signal too: the animation object stays alive
    // (stopped) until the next fade replaces it.
    if (current_animation && current_animation->state() != QAbstractAnimation::Stopped)
        current_animation->stop();
    if (_effect) {
        _effect->setOpacity(1.0);
        // Clearing the page's effect also deletes it, so this is done only while the page still
        // carries this very one.
        if (_faded_page && _faded_page->graphicsEffect() == _effect.data())
            _faded_page->setGraphicsEffect(nullptr);
    }
    _effect.clear();
    _faded_page.clear();
}
