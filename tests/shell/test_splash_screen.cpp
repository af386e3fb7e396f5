/*
 * Checks the splash screen and its progress bar: texts, clamping, logo, painting, animations,
 * dragging and placement. Each test builds its own AnimatedSplash or PremiumProgressBar and reads
 * it back through accessors, so no splash is shared between tests. Some results are there at once,
 * while those that need an animation to move on are waited for with the QTRY macros, which keep
 * the event loop going. Mouse input is sent as hand-made events through send_mouse, and painting
 * is judged by sampling pixels with is_accent_blue.
 */
#include "shell/splash_screen.h"
#include "support/test_registry.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// The event goes straight to the target, wherever the global point lies, and has been handled when
// the function returns. button is the one that changed, buttons are those still held, so a move
// passes NoButton for the first.
void send_mouse(
    QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = target->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

bool is_accent_blue(QRgb pixel)
{
    // A range rather than one colour, so slightly blended pixels still count. (40, 120, 220)
    // passes, while white fails on its red of 255.
    return qBlue(pixel) > 180 && qRed(pixel) < 80 && qGreen(pixel) > 80 && qGreen(pixel) < 180;
}

} // namespace

class TestSplashScreen : public QObject
{
    Q_OBJECT

private slots:
    void progress_is_clamped_and_shown_data();
    void progress_is_clamped_and_shown();
    void empty_message_keeps_the_step_text();
    void shows_initials_without_logo_and_fits_a_logo();
    void shows_the_version_in_upper_case();
    void progress_bar_paints_track_fill_and_glow();
    void progress_bar_maximum_is_at_least_one();
    void background_animation_starts_after_show_with_fade();
    void fade_and_close_destroys_the_splash();
    void force_close_hides_without_fade();
    void drags_by_content_but_not_by_buttons();
    void maximise_button_toggles();
    void is_centred_on_the_primary_screen();
};

void TestSplashScreen::progress_is_clamped_and_shown_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("label");
    for (int step : { 5, 15, 50, 70, 90, 100 })
        QTest::addRow("step %d", step) << step << step << QStringLiteral("%1%").arg(step);
    // Values outside 0 to 100 are clamped before they are shown: 150 reads as 100% and -3 as 0%.
    QTest::newRow("above 100") << 150 << 100 << QStringLiteral("100%");
    QTest::newRow("below 0") << -3 << 0 << QStringLiteral("0%");
}

void TestSplashScreen::progress_is_clamped_and_shown()
{
    QFETCH(int, value);
    QFETCH(int, shown);
    QFETCH(QString, label);
    AnimatedSplash splash;
    splash.set_progress(value, QStringLiteral("Étape"));
    QCOMPARE(splash.progress_value(), shown);
    QCOMPARE(splash.progress_bar()->value(), shown);
    QCOMPARE(splash.progress_label()->text(), label);
    QCOMPARE(splash.message_label()->text(), QStringLiteral("Étape"));
}

void TestSplashScreen::empty_message_keeps_the_step_text()
{
    AnimatedSplash splash;
    QCOMPARE(splash.message_label()->text(), QStringLiteral("Initialisation…"));
    QCOMPARE(splash.progress_label()->text(), QStringLiteral("0%"));
    splash.set_progress(50, QStringLiteral("Création de la fenêtre principale…"));
    splash.set_progress(60);
    QCOMPARE(splash.message_label()->text(), QStringLiteral("Création de la fenêtre principale…"));
    // update_message takes the text first and the value second, the reverse of set_progress.
    splash.update_message(QStringLiteral("Prêt\u00a0!"), 100);
    QCOMPARE(splash.message_label()->text(), QStringLiteral("Prêt\u00a0!"));
    QCOMPARE(splash.progress_label()->text(), QStringLiteral("100%"));
}

void TestSplashScreen::shows_initials_without_logo_and_fits_a_logo()
{
    AnimatedSplash splash;
    QCOMPARE(splash.logo_label()->text(), QStringLiteral("Q"));
    QCOMPARE(splash.logo_label()->size(), QSize(220, 220));

    QVERIFY(!splash.set_logo(QPixmap()));
    QCOMPARE(splash.logo_label()->text(), QStringLiteral("Q"));

    QPixmap wide(520, 260);
    wide.fill(Qt::red);
    QVERIFY(splash.set_logo(wide));
    QVERIFY(splash.logo_label()->text().isEmpty());
    // 520 x 260 is halved to 260 x 130, keeping its proportions, and the label gives up its 220 x
    // 220 square to take the picture's size.
    QCOMPARE(splash.logo_label()->size(), QSize(260, 130));
    QCOMPARE(splash.logo_label()->pixmap().size(), QSize(260, 130));
}

void TestSplashScreen::shows_the_version_in_upper_case()
{
    AnimatedSplash splash;
    QCOMPARE(splash.version_label()->text(), QStringLiteral("VERSION 2.3.3"));
    QCOMPARE(splash.size(), QSize(450, 580));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
}

void TestSplashScreen::progress_bar_paints_track_fill_and_glow()
{
    PremiumProgressBar bar;
    // The glow is stopped and set by hand, or its position could differ from one grab to the next.
    bar.glow_animation()->stop();
    bar.resize(200, 6);
    bar.set_glow_offset(0.5);

    bar.setValue(0);
    QImage empty = bar.grab().toImage();
    for (int x : { 2, 100, 197 })
        QVERIFY2(!is_accent_blue(empty.pixel(x, 3)), qPrintable(QStringLiteral("x=%1").arg(x)));

    bar.setValue(100);
    QImage full = bar.grab().toImage();
    for (int x : { 4, 100, 195 })
        QVERIFY2(is_accent_blue(full.pixel(x, 3)), qPrintable(QStringLiteral("x=%1").arg(x)));

    bar.setValue(50);
    QImage half = bar.grab().toImage();
    // At half of 200 px the fill ends at x = 100, so 50 lies in the fill and 150 on the bare
    // track.
    QVERIFY(is_accent_blue(half.pixel(50, 3)));
    QVERIFY(!is_accent_blue(half.pixel(150, 3)));
    // The glow's centre lies 10 px inside the fill's end, where it is brighter than the fill.
    QVERIFY(qBlue(half.pixel(90, 3)) >= qBlue(half.pixel(40, 3)));
}

void TestSplashScreen::progress_bar_maximum_is_at_least_one()
{
    PremiumProgressBar bar;
    // A maximum of 0 is raised to 1, which keeps any ratio of value to maximum from dividing by
    // zero. The value 5 is then cut to 1, and later 250 to 100.
    bar.setMaximum(0);
    QCOMPARE(bar.maximum(), 1);
    bar.setValue(5);
    QCOMPARE(bar.value(), 1);
    bar.setMaximum(100);
    bar.setValue(250);
    QCOMPARE(bar.value(), 100);
}

void TestSplashScreen::background_animation_starts_after_show_with_fade()
{
    AnimatedSplash splash;
    splash.show();
    QCOMPARE(splash.progress_bar()->glow_animation()->state(), QAbstractAnimation::Running);
    splash.show_with_fade(QStringLiteral("Initialisation…"));
    QVERIFY(splash.background_animation()->state() != QAbstractAnimation::Running);
    // The background is still idle just after the call and starts only once the event loop has
    // run, hence the retrying check.
    QTRY_COMPARE(splash.background_animation()->state(), QAbstractAnimation::Running);
}

void TestSplashScreen::fade_and_close_destroys_the_splash()
{
    // Made on the heap because the splash destroys itself after the fade. QPointer turns null at
    // that moment, which is what the last check waits for.
    QPointer<AnimatedSplash> splash = new AnimatedSplash();
    splash->show();
    splash->fade_and_close();
    QVERIFY(splash->current_animation());
    QCOMPARE(splash->background_animation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(splash->progress_bar()->glow_animation()->state(), QAbstractAnimation::Stopped);
    QTRY_VERIFY(splash.isNull());
}

void TestSplashScreen::force_close_hides_without_fade()
{
    AnimatedSplash splash;
    splash.show();
    // force_close has to end a fade already under way: the splash stands on the stack here, and a
    // finished fade would destroy it.
    splash.fade_and_close(10000);
    splash.force_close();
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.current_animation());
    QCOMPARE(splash.progress_bar()->glow_animation()->state(), QAbstractAnimation::Stopped);
}

void TestSplashScreen::drags_by_content_but_not_by_buttons()
{
    AnimatedSplash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    const QPoint start = splash.pos();
    const QPoint grab_at = splash.frameGeometry().topLeft() + QPoint(200, 300);

    send_mouse(splash.min_button(), QEvent::MouseButtonPress, splash.min_button()->mapToGlobal(QPoint(3, 3)),
        Qt::LeftButton, Qt::LeftButton);
    // The press went to the button, so no drag has begun and this move must leave the window in
    // place.
    send_mouse(&splash, QEvent::MouseMove, grab_at + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(splash.pos(), start);
    send_mouse(splash.min_button(), QEvent::MouseButtonRelease, splash.min_button()->mapToGlobal(QPoint(3, 3)),
        Qt::LeftButton, Qt::NoButton);
    // Press and release inside the button make a click; this restores the window if the click
    // minimised it.
    splash.showNormal();

    QWidget *content = splash.message_label();
    send_mouse(content, QEvent::MouseButtonPress, grab_at, Qt::LeftButton, Qt::LeftButton);
    send_mouse(&splash, QEvent::MouseMove, grab_at + QPoint(50, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(splash.pos(), start + QPoint(50, 30));

    // A move with another button held does not drag.
    send_mouse(&splash, QEvent::MouseMove, grab_at + QPoint(90, 90), Qt::NoButton, Qt::RightButton);
    QCOMPARE(splash.pos(), start + QPoint(50, 30));
}

void TestSplashScreen::maximise_button_toggles()
{
    AnimatedSplash splash;
    splash.show();
    splash.max_button()->click();
    QCOMPARE(splash.max_button()->text(), QStringLiteral("❐"));
    splash.max_button()->click();
    QCOMPARE(splash.max_button()->text(), QStringLiteral("□"));
}

void TestSplashScreen::is_centred_on_the_primary_screen()
{
    AnimatedSplash splash;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred in the available area, whose corner need not be (0, 0). For 1920 x 1080 at the
    // origin this gives x = 735 and y = 250, with 450 x 580 the splash's size.
    QCOMPARE(splash.pos().x(), area.left() + (area.width() - 450) / 2);
    QCOMPARE(splash.pos().y(), area.top() + (area.height() - 580) / 2);
}

QUORVIN_TEST_MAIN(TestSplashScreen)
#include "test_splash_screen.moc"
