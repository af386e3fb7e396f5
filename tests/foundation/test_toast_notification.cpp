/*
 * Checks toast pop-ups and the process-wide manager that lists, stacks and sweeps them. Time
 * reaches a toast by two routes: the manager's sweep measures age on a clock that the tests
 * replace with fake_now_, while the slide and the toast's own end run on real timers shortened by
 * set_time_scale(). Since the manager is shared by the whole run, init() puts clock and scale into
 * a known state, and cleanup() clears the windows, sweeps and requires an empty list. Tests in
 * which a toast may be deleted hold it in a QPointer, which turns null at that moment.
 */
#include "foundation/toast_notification.h"
#include "support/test_registry.h"
#include "support/test_windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Whole lives of toasts shrink to a few tens of milliseconds.
constexpr double FAST = 0.02;
// Slow enough for a test to look at a toast once it has come to rest.
constexpr double QUICK = 0.25;

// Finds the glyph by elimination: the first child label whose text is not the message. The message
// under test must therefore differ from the glyph, or the search ends in nullptr.
QLabel *glyph_label(const ToastNotification *toast)
{
    for (QLabel *label : toast->findChildren<QLabel *>())
        if (label->text() != toast->message())
            return label;
    return nullptr;
}

} // namespace

class TestToastNotification : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void one_manager_per_process();
    void kinds_have_their_look_data();
    void kinds_have_their_look();
    void duration_is_clamped_data();
    void duration_is_clamped();
    void message_is_plain_text();
    void long_message_wraps_within_the_widest_toast();
    void toast_rests_in_the_corner_of_the_current_window_data();
    void toast_rests_in_the_corner_of_the_current_window();
    void older_toasts_stack_above_the_newest();
    void only_the_newest_toasts_are_restacked();
    void sweep_removes_toasts_at_their_time_data();
    void sweep_removes_toasts_at_their_time();
    void sweep_drops_hidden_toasts_without_deleting_them();
    void toast_ends_by_itself();
    void toast_on_a_hidden_window_does_not_linger();
    void toast_takes_no_focus();
    void cleanup_timer_is_made_stopped_and_unowned();
    void cleanup_timer_is_replaced_when_destroyed();

private:
    // The manager outlives each test, so whatever a test changes in it has to be undone in
    // cleanup().
    ToastManager &toasts = ToastManager::get_instance();
    // Milliseconds read by the manager through the lambda set in init(). It moves only when a test
    // adds to it, so a sweep's outcome does not depend on how fast the machine is.
    qint64 fake_now_ = 0;
    TestWindows windows_ { QSize(800, 600) };
};

// Qt Test calls this before each test function and again before each data row, so rows do not
// inherit the time that an earlier row added to the clock.
void TestToastNotification::init()
{
    fake_now_ = 100000;
    toasts.set_time_scale(1.0);
    toasts.set_clock([this] { return fake_now_; });
}

// Runs after failed tests too, so one failure does not leave its toasts to the next test.
void TestToastNotification::cleanup()
{
    windows_.clear();
    // Toasts that went away with their windows are forgotten by a sweep, so the sweep comes
    // between clearing the windows and checking the list.
    toasts._cleanup_expired_toasts();
    QVERIFY(toasts.toasts().isEmpty());
    // The lambda captures this; dropping it keeps the longer-lived manager from calling into a
    // test object that no longer exists.
    toasts.set_clock({});
    toasts.set_time_scale(1.0);
}

void TestToastNotification::one_manager_per_process()
{
    QCOMPARE(&ToastManager::get_instance(), &toasts);
}

void TestToastNotification::kinds_have_their_look_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<int>("border_alpha");
    QTest::newRow("success") << "success" << QColor(22, 163, 74) << "✓" << 80;
    QTest::newRow("error") << "error" << QColor(220, 38, 38) << "✕" << 90;
    QTest::newRow("warning") << "warning" << QColor(217, 119, 6) << "⚠" << 85;
    QTest::newRow("info") << "info" << QColor(37, 99, 235) << "ℹ" << 80;
    QTest::newRow("unknown looks like info") << "critical" << QColor(37, 99, 235) << "ℹ" << 80;
    QTest::newRow("empty looks like info") << "" << QColor(37, 99, 235) << "ℹ" << 80;
}

// The kind is compared as given even when its look falls back: "critical" keeps that name in
// notification_type() while its colour and glyph are those of info.
void TestToastNotification::kinds_have_their_look()
{
    QFETCH(QString, kind);
    QFETCH(QColor, color);
    QFETCH(QString, glyph);
    QFETCH(int, border_alpha);
    const ToastKindStyle style = toast_kind_style(kind);
    QCOMPARE(style.color, color);
    QCOMPARE(style.glyph, glyph);
    QCOMPARE(style.border_alpha, border_alpha);

    // The painted body carries the kind's colour at its middle. Not shown, so no fade-in
    // dims it.
    QWidget *window = windows_.make();
    // Built directly rather than through the manager, so it is not in the manager's list. As a
    // local it is destroyed on return, before cleanup() clears the parent window, and so leaves
    // its parent in time.
    ToastNotification toast("Projet sauvegardé\u00a0: essai.qvproj", kind, 2000, window);
    QCOMPARE(toast.notification_type(), kind);
    QCOMPARE(glyph_label(&toast)->text(), glyph);
    const QImage body = toast.grab().toImage();
    // A point 20 pixels from the right edge at half height should hit the body rather than the
    // text. The tolerance of 8 per channel allows for blending: for success, red may lie between
    // 14 and 30.
    const QColor middle = body.pixelColor(toast.width() - 20, toast.height() / 2);
    QVERIFY2(qAbs(middle.red() - color.red()) <= 8 && qAbs(middle.green() - color.green()) <= 8
            && qAbs(middle.blue() - color.blue()) <= 8,
        qPrintable(middle.name()));
}

// Requests are held between 1000 and 2000 ms, both bounds included: 500, 0 and -300 become 1000,
// while 3000 and 4000 become 2000.
void TestToastNotification::duration_is_clamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kept");
    QTest::newRow("default") << 2000 << 2000;
    QTest::newRow("in range") << 1500 << 1500;
    QTest::newRow("lower bound") << 1000 << 1000;
    QTest::newRow("too short") << 500 << 1000;
    QTest::newRow("zero") << 0 << 1000;
    QTest::newRow("negative") << -300 << 1000;
    QTest::newRow("too long") << 3000 << 2000;
    QTest::newRow("much too long") << 4000 << 2000;
}

void TestToastNotification::duration_is_clamped()
{
    QFETCH(int, requested);
    QFETCH(int, kept);
    QWidget *window = windows_.make();
    QCOMPARE(toasts.show_warning("Attention", window, requested)->duration(), kept);
}

// Markup in a message must appear literally. Qt labels guess the format by default and would
// render "<b>x</b>" as a bold x, hence the check on textFormat() as well as on the text.
void TestToastNotification::message_is_plain_text()
{
    QWidget *window = windows_.make();
    ToastNotification *toast = toasts.show_error("<b>x</b>", window);
    QLabel *label = label_with_text(toast, toast->message());
    QVERIFY(label);
    QCOMPARE(label->text(), QString("<b>x</b>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(glyph_label(toast)->textFormat(), Qt::PlainText);
}

// Four copies of the sentence cannot fit on one line of the widest toast, so the text has to grow
// downwards. The one-word toast tests the opposite end, where the minimum size takes over.
void TestToastNotification::long_message_wraps_within_the_widest_toast()
{
    QWidget *window = windows_.make();
    const QString long_text = QString("Le fichier d'image de fond est illisible ou corrompu ; ").repeated(4);
    ToastNotification *toast = toasts.show_error(long_text, window);
    ToastNotification *short_toast = toasts.show_info("OK", window);
    QVERIFY(toast->width() <= ToastNotification::MAX_WIDTH);
    QVERIFY(short_toast->width() >= ToastNotification::MIN_WIDTH);
    QVERIFY(short_toast->height() >= ToastNotification::MIN_HEIGHT);
    QLabel *label = label_with_text(toast, toast->message());
    QVERIFY(label->wordWrap());
    // The height is measured in line spacings of the label's own font, so the check holds for
    // whatever font the platform supplies.
    QVERIFY2(label->height() >= 3 * label->fontMetrics().lineSpacing(), qPrintable(QString::number(label->height())));
    QVERIFY(toast->height() > short_toast->height());
}

void TestToastNotification::toast_rests_in_the_corner_of_the_current_window_data()
{
    QTest::addColumn<QSize>("first_size");
    QTest::addColumn<QSize>("current_size");
    QTest::newRow("as made") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("after a resize") << QSize(800, 600) << QSize(1000, 450);
}

void TestToastNotification::toast_rests_in_the_corner_of_the_current_window()
{
    QFETCH(QSize, first_size);
    QFETCH(QSize, current_size);
    // The slide must finish within the 400 ms wait below, yet the toast must still exist at rest
    // when its geometry is compared; QUICK leaves room for both.
    toasts.set_time_scale(QUICK);
    QWidget *window = windows_.make(first_size);
    window->resize(current_size);
    // A window system may apply a resize later, and the corner is computed from the window's size,
    // so the toast is shown only once the new size is in force.
    QTRY_COMPARE(window->size(), current_size);
    QPointer<ToastNotification> toast = toasts.show_success("Projet sauvegardé\u00a0: plan.qvproj", window);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->parentWidget(), window);
    // It starts below the window's bottom edge and slides up into place.
    QVERIFY(toast->y() > current_size.height() - toast->height());
    const QSize full = toast->size();
    // The resting place lies 24 pixels from the right and bottom edges. In an 800 x 600 window a
    // toast of 300 x 50 would rest at (476, 526).
    const QRect rest(
        QPoint(current_size.width() - full.width() - 24, current_size.height() - full.height() - 24), full);
    QTRY_COMPARE_WITH_TIMEOUT(toast->geometry(), rest, 400);
}

// The newest toast takes the corner, and the older ones are stacked upwards from it in list order,
// so the oldest sits directly above the newest and the second above the oldest.
void TestToastNotification::older_toasts_stack_above_the_newest()
{
    QWidget *window = windows_.make();
    ToastNotification *first = toasts.show_info("Premier", window);
    ToastNotification *second = toasts.show_warning("Deuxième message,\nsur deux lignes", window);
    ToastNotification *third = toasts.show_error("Troisième", window);
    QCOMPARE(toasts.toasts(), (QList<ToastNotification *> { first, second, third }));

    // The entrance of the newest is left to run to its end; the older ones are in place.
    const int bottom = window->height();
    const int right = window->width();
    QCOMPARE(third->resting_position(), QPoint(right - third->width() - 24, bottom - third->height() - 24));
    // Space kept free below the first older toast: the corner margin, the newest toast and a gap
    // of 10. With a newest toast 50 high this is 84, so in a window 600 high the older one ends at
    // 516 and the newest begins at 526.
    const int above_newest = 24 + third->height() + 10;
    // Older toasts keep 20 pixels from the right edge, not the 24 of the newest.
    QCOMPARE(first->pos(), QPoint(right - first->width() - 20, bottom - first->height() - above_newest));
    QCOMPARE(second->pos(), QPoint(right - second->width() - 20, first->y() - 10 - second->height()));
    QCOMPARE(first->size(), first->sizeHint().expandedTo(first->minimumSize()).boundedTo(first->maximumSize()));

    const QRect newest_rest(third->resting_position(), third->size());
    QVERIFY(!first->geometry().intersects(newest_rest));
    QVERIFY(!second->geometry().intersects(first->geometry()));
    QVERIFY(second->geometry().top() >= 0);
}

// Restacking covers the last five entries of the list. With seven toasts these are indexes 2 to 6,
// so indexes 0 and 1 must keep the positions they had before the seventh came.
void TestToastNotification::only_the_newest_toasts_are_restacked()
{
    QWidget *window = windows_.make(QSize(900, 800));
    QList<ToastNotification *> shown;
    for (int i = 0; i < 6; ++i)
        shown << toasts.show_info(QString("Message %1").arg(i), window);
    const QPoint oldest_before = shown.at(0)->pos();
    const QPoint second_before = shown.at(1)->pos();
    shown << toasts.show_info("Dernier", window);
    // The last five of the list, the new one among them, are restacked: the two oldest stay.
    QCOMPARE(shown.at(0)->pos(), oldest_before);
    QCOMPARE(shown.at(1)->pos(), second_before);
    // One step serves for all of them because these short messages give toasts of equal height.
    // Index 2 takes the lowest place above the newest and index 5 stands three steps higher.
    const int step = shown.last()->height() + 10;
    const int above_newest = 24 + shown.last()->height() + 10;
    for (int i = 2; i < 6; ++i)
        QCOMPARE(shown.at(i)->y(), window->height() - shown.at(i)->height() - above_newest - (i - 2) * step);
}

// The lifetime is the clamped duration plus 400 ms: 4000 is first cut to 2000 and gives 2400, and
// 500 is raised to 1000 and gives 1400.
void TestToastNotification::sweep_removes_toasts_at_their_time_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("lifetime");
    QTest::newRow("default") << 2000 << 2400;
    QTest::newRow("in range") << 1500 << 1900;
    QTest::newRow("too long") << 4000 << 2400;
    QTest::newRow("too short") << 500 << 1400;
}

void TestToastNotification::sweep_removes_toasts_at_their_time()
{
    QFETCH(int, requested);
    QFETCH(int, lifetime);
    QWidget *window = windows_.make();
    QPointer<ToastNotification> toast = toasts.show_warning("Aucun contenu à sauvegarder.", window, requested);
    QCOMPARE(toast->show_time(), fake_now_);

    // One millisecond short of the lifetime the toast must survive a sweep; at exactly the
    // lifetime it must go.
    fake_now_ += lifetime - 1;
    toasts._cleanup_expired_toasts();
    QVERIFY(toast);
    QCOMPARE(toasts.toasts().size(), 1);

    fake_now_ += 1;
    toasts._cleanup_expired_toasts();
    // No event loop runs between the sweep and this check, so the sweep has to delete the toast at
    // once and not through deleteLater().
    QVERIFY(!toast);
    QVERIFY(toasts.toasts().isEmpty());
}

// Hiding a toast ends the manager's interest in it but not its life: the sweep takes it off the
// list and leaves deletion to others, here to the test itself.
void TestToastNotification::sweep_drops_hidden_toasts_without_deleting_them()
{
    QWidget *window = windows_.make();
    QPointer<ToastNotification> kept = toasts.show_info("Visible", window);
    QPointer<ToastNotification> hidden = toasts.show_info("Caché", window);
    hidden->hide();
    toasts._cleanup_expired_toasts();
    QCOMPARE(toasts.toasts(), (QList<ToastNotification *> { kept }));
    QVERIFY(hidden);
    delete hidden.data();
    // A toast deleted by its owner is forgotten too.
    delete kept.data();
    toasts._cleanup_expired_toasts();
    QVERIFY(toasts.toasts().isEmpty());
}

// The fake clock stands still here, so by the manager's measure the toast has no age; only real
// timers, run by the waiting macro's event loop, can end it.
void TestToastNotification::toast_ends_by_itself()
{
    // No sweep runs: the toast's own timers end it.
    toasts.set_time_scale(FAST);
    QWidget *window = windows_.make();
    QPointer<ToastNotification> toast = toasts.show_success("Export terminé", window, 1000);
    QVERIFY(toast->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!toast, 2000);
    toasts._cleanup_expired_toasts();
    QVERIFY(toasts.toasts().isEmpty());
}

// A child of a window that was never shown is not visible, yet its end must still come. Showing
// the window afterwards would reveal any toast left among its children.
void TestToastNotification::toast_on_a_hidden_window_does_not_linger()
{
    toasts.set_time_scale(FAST);
    auto *window = new QWidget;
    window->resize(640, 480);
    windows_.keep(window);
    QPointer<ToastNotification> toast = toasts.show_info("Session précédente récupérée.", window);
    QVERIFY(!toast->isVisible());
    // Still tracked while its window is not on screen.
    QCOMPARE(toasts.toasts().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!toast, 2000);
    window->show();
    QVERIFY(window->findChildren<ToastNotification *>().isEmpty());
}

void TestToastNotification::toast_takes_no_focus()
{
    QWidget *window = windows_.make();
    auto *layout = new QVBoxLayout(window);
    auto *edit = new QLineEdit;
    layout->addWidget(edit);
    window->activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    ToastNotification *toast = toasts.show_info("Info", window);
    QCOMPARE(toast->focusPolicy(), Qt::NoFocus);
    QVERIFY(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    // Lets pending activation and focus events arrive first; without this the focus check could
    // pass before a theft took effect.
    QCoreApplication::processEvents();
    QVERIFY(edit->hasFocus());
}

// The manager hands out one repeating timer, stopped and without a parent, and whoever adopts it
// must give it a parent and start it. Repeated calls return the same timer while it lives.
void TestToastNotification::cleanup_timer_is_made_stopped_and_unowned()
{
    QTimer *timer = toasts.cleanup_timer();
    QVERIFY(timer);
    QCOMPARE(toasts.cleanup_timer(), timer);
    QVERIFY(!timer->isActive());
    QVERIFY(!timer->parent());
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->interval(), 100);

    // Started by the window that adopts it, it sweeps.
    QWidget *window = windows_.make();
    timer->setParent(window);
    QPointer<ToastNotification> toast = toasts.show_info("Balayé", window);
    // 2400 ms is the full lifetime of a toast with the default duration, so the next tick, at most
    // about 100 ms away, finds it expired.
    fake_now_ += 2400;
    timer->start();
    QTRY_VERIFY_WITH_TIMEOUT(!toast, 1000);
}

// The timer belongs to its adopter and dies with it, so the manager must notice the loss and make
// a new one instead of returning a dangling pointer. The second half shows that the replacement
// really sweeps.
void TestToastNotification::cleanup_timer_is_replaced_when_destroyed()
{
    // The former test's window owned the timer and is gone with it.
    auto *owner = new QObject;
    toasts.cleanup_timer()->setParent(owner);
    QPointer<QTimer> former = toasts.cleanup_timer();
    delete owner;
    QVERIFY(!former);

    QTimer *fresh = toasts.cleanup_timer();
    QVERIFY(fresh);
    QVERIFY(!fresh->parent());
    QVERIFY(!fresh->isActive());
    QWidget *window = windows_.make();
    fresh->setParent(window);
    QPointer<ToastNotification> toast = toasts.show_info("Balayé", window);
    fake_now_ += 2400;
    fresh->start();
    QTRY_VERIFY_WITH_TIMEOUT(!toast, 1000);
}

QUORVIN_TEST_MAIN(TestToastNotification)
#include "test_toast_notification.moc"
