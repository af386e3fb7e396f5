#pragma once

#include <QPointer>

#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QStackedWidget;
class QWidget;

// Fades in the page a tab switch brings to the front of the central stack. The fade draws the
// page through an opacity effect, which is taken off again as soon as the fade ends or stops:
// left on, it would render the whole page off screen at every paint.
class TabTransitionAnimation
{
public:
    static constexpr int FADE_DURATION = 250;

    // The stack is not owned and may die first.
    explicit TabTransitionAnimation(QStackedWidget *stacked_widget);
    // A fade still running stops, its page left fully opaque.
    ~TabTransitionAnimation();
    TabTransitionAnimation(const TabTransitionAnimation &) = delete;
    TabTransitionAnimation &operator=(const TabTransitionAnimation &) = delete;

    // Makes the page at `to_index` current at once and fades it in from transparent. Equal or
    // negative indices, or an index the stack has no page for, change nothing. A fade still
    // running is stopped first (its page fully opaque).
    void animate_fade(int from_index, int to_index);

    // The opacity a page is drawn with: that of its fade while one runs, else 1.
    static double page_opacity(const QWidget *page);
    bool is_fading() const;

    QPointer<QStackedWidget> stacked_widget;
    // The fade now running, or the last one (stopped).
    std::unique_ptr<QPropertyAnimation> current_animation;

private:
    // Stops the current fade and takes its effect off its page.
    void _settle_current();

    QPointer<QWidget> _faded_page;
    QPointer<QGraphicsOpacityEffect> _effect;
};
