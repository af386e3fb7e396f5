/*
 * Checks the fade that brings a newly entered page of a QStackedWidget into view: the page index
 * changes at once, an opacity effect on the entered page runs from 0 to 1, and the effect is taken
 * off at the end. The stack cases call animate_fade on a small fixture and compare the state
 * before the event loop has run; waiting macros then spin the loop, which lets the animation
 * advance. Deleting the stack or the animator mid-fade is tried in both orders, and the last case
 * goes through the main window's tab bar.
 */
#include "shell/tab_transition_animation.h"
#include "shell/ui_main_window.h"
#include "support/main_window_fixture.h"
#include "support/test_registry.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// A shown stack of two pages.
struct StackFixture
{
    StackFixture()
    {
        stack = std::make_unique<QStackedWidget>();
        plan = new QWidget;
        canvas = new QWidget;
        stack->addWidget(plan);
        stack->addWidget(canvas);
        stack->resize(300, 200);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()))
            qWarning("stack not exposed");
        animator = std::make_unique<TabTransitionAnimation>(stack.get());
    }
    bool no_effect_left() const { return !plan->graphicsEffect() && !canvas->graphicsEffect(); }

    // Members are destroyed in reverse order, so the animator goes before the stack it works on.
    // Both pages are children of the stack: after stack.reset() the two raw pointers dangle and
    // no_effect_left() must not be called.
    std::unique_ptr<QStackedWidget> stack;
    QWidget *plan = nullptr;
    QWidget *canvas = nullptr;
    std::unique_ptr<TabTransitionAnimation> animator;
};

} // namespace

class TestTabTransitionAnimation : public QObject
{
    Q_OBJECT

private slots:
    void fade_in_of_the_entered_page();
    void switching_back_mid_fade();
    void indices_that_change_nothing_data();
    void indices_that_change_nothing();
    void dropping_the_animator_mid_fade();
    void stack_gone_before_the_animator();
    void window_tab_switch_fades_the_page_in();
};

void TestTabTransitionAnimation::fade_in_of_the_entered_page()
{
    StackFixture s;
    s.animator->animate_fade(0, 1);
    QCOMPARE(s.stack->currentIndex(), 1);
    QCOMPARE(TabTransitionAnimation::page_opacity(s.canvas), 0.0);
    QVERIFY(s.canvas->isVisible());
    QVERIFY(s.plan->isHidden());
    QCOMPARE(TabTransitionAnimation::page_opacity(s.plan), 1.0);
    QVERIFY(s.animator->is_fading());
    QCOMPARE(s.animator->current_animation->duration(), TabTransitionAnimation::FADE_DURATION);
    QCOMPARE(s.animator->current_animation->easingCurve().type(), QEasingCurve::InOutQuad);

    QTRY_VERIFY(!s.animator->is_fading());
    // Once faded in, the page is drawn directly again: no effect is left on it.
    QVERIFY(s.no_effect_left());
    // With the effect gone there is no opacity to read: page_opacity() gives 1.0 for such a page.
    QCOMPARE(TabTransitionAnimation::page_opacity(s.canvas), 1.0);
}

void TestTabTransitionAnimation::switching_back_mid_fade()
{
    StackFixture s;
    s.animator->animate_fade(0, 1);
    // A third of the way in, whatever the machine's pace.
    s.animator->current_animation->setCurrentTime(TabTransitionAnimation::FADE_DURATION / 3);
    QVERIFY(s.animator->is_fading());
    // InOutQuad gives 2 · (1/3)² ≈ 0.22 at a third of the way, so the page is partly drawn when
    // the switch back comes.
    QVERIFY(TabTransitionAnimation::page_opacity(s.canvas) > 0.0);
    s.animator->animate_fade(1, 0);
    QCOMPARE(s.stack->currentIndex(), 0);
    QVERIFY(s.canvas->isHidden());
    QVERIFY(!s.canvas->graphicsEffect());
    QCOMPARE(TabTransitionAnimation::page_opacity(s.plan), 0.0);
    QTRY_VERIFY(!s.animator->is_fading());
    QVERIFY(s.no_effect_left());
}

void TestTabTransitionAnimation::indices_that_change_nothing_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The stack starts on page 0, so 1 to 1 also shows that an equal pair is dropped before the
    // stack is moved: the index checked afterwards is still 0.
    QTest::newRow("equal") << 1 << 1;
    QTest::newRow("negative from") << -1 << 1;
    QTest::newRow("negative to") << 0 << -1;
    QTest::newRow("to beyond the pages") << 0 << 2;
    QTest::newRow("from beyond the pages") << 5 << 1;
}

void TestTabTransitionAnimation::indices_that_change_nothing()
{
    QFETCH(int, from);
    QFETCH(int, to);
    StackFixture s;
    s.animator->animate_fade(from, to);
    QCOMPARE(s.stack->currentIndex(), 0);
    QVERIFY(!s.animator->current_animation);
    QVERIFY(s.no_effect_left());
}

void TestTabTransitionAnimation::dropping_the_animator_mid_fade()
{
    StackFixture s;
    s.animator->animate_fade(0, 1);
    QVERIFY(s.canvas->graphicsEffect());
    s.animator.reset();
    QVERIFY(s.no_effect_left());
    QCOMPARE(s.stack->currentIndex(), 1);
    // Waits 50 ms past the full length of the fade, so that a tick of an animation outliving its
    // animator would have shown up.
    QTest::qWait(TabTransitionAnimation::FADE_DURATION + 50);
    QVERIFY(s.no_effect_left());
}

void TestTabTransitionAnimation::stack_gone_before_the_animator()
{
    StackFixture s;
    s.animator->animate_fade(0, 1);
    s.stack.reset();
    // Runs the event loop while the animator is alive and its page is not, which gives a pending
    // tick the chance to touch the deleted page.
    QTest::qWait(20);
    s.animator.reset();
    // And a fade asked of a stack that is gone does nothing.
    StackFixture t;
    TabTransitionAnimation orphan(t.stack.get());
    t.stack.reset();
    orphan.animate_fade(0, 1);
    QVERIFY(!orphan.current_animation);
}

void TestTabTransitionAnimation::window_tab_switch_fades_the_page_in()
{
    MainWindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QWidget *canvas = f.window->canvas_view;
    f.window->tab_bar->setCurrentIndex(1);
    QCOMPARE(f.window->view_stack->currentWidget(), canvas);
    QCOMPARE(TabTransitionAnimation::page_opacity(canvas), 0.0);
    QTRY_VERIFY(!canvas->graphicsEffect());
    f.window->tab_bar->setCurrentIndex(0);
    QWidget *plan = f.window->view_stack->currentWidget();
    QVERIFY(plan != canvas);
    QCOMPARE(TabTransitionAnimation::page_opacity(plan), 0.0);
    // Closing mid-fade leaves nothing behind.
    f.window.reset();
}

QUORVIN_TEST_MAIN(TestTabTransitionAnimation)
#include "test_tab_transition_animation.moc"
