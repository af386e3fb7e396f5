/*
 * Checks the loading overlay, its spinner and the manager that puts an overlay over a window.
 * Visibility, placement and lifetime are tested through the shared manager, whose state carries
 * over between tests. Progress limits and the remaining time are tested on overlays built
 * directly, with their clock replaced by a function that reads fake_now_. Those tests move time by
 * adding milliseconds to it, then trigger a new estimate by setting progress, by asking for one or
 * by letting the overlay's timer tick.
 */
#include "foundation/loading_overlay.h"
#include "support/test_registry.h"
#include "support/test_windows.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

class TestLoadingOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void one_manager_per_process();
    void show_without_parent_shows_nothing();
    void overlay_covers_and_dims_the_window();
    void progress_display_needs_a_maximum_data();
    void progress_display_needs_a_maximum();
    void estimate_of_remaining_time_data();
    void estimate_of_remaining_time();
    void estimate_keeps_its_text_when_nothing_is_left();
    void estimate_timer_refreshes_the_text();
    void showing_again_resets_progress_and_estimate();
    void messages_are_plain_text();
    void empty_message_keeps_the_former_one();
    void hide_leaves_the_overlay_for_later();
    void another_window_gets_its_own_overlay();
    void destroyed_window_is_never_touched();
    void spinner_rotation_stays_within_a_turn_data();
    void spinner_rotation_stays_within_a_turn();

private:
    LoadingOverlayManager &manager = LoadingOverlayManager::get_instance();
    // Milliseconds returned by the replaced clock. The lambdas capture this object and read the
    // field at each call, so a change takes effect at once.
    qint64 fake_now_ = 0;
    TestWindows windows_ { QSize(640, 480) };
};

void TestLoadingOverlay::init()
{
    // Starting away from zero makes a mistake visible: an estimate based on the absolute time
    // instead of the elapsed time would be 50 seconds off.
    fake_now_ = 50000;
}

void TestLoadingOverlay::cleanup()
{
    // QtTest calls this after a failed test too, so windows do not pile up.
    windows_.clear();
}

void TestLoadingOverlay::one_manager_per_process()
{
    QCOMPARE(&LoadingOverlayManager::get_instance(), &manager);
}

void TestLoadingOverlay::show_without_parent_shows_nothing()
{
    QWidget *window = windows_.make();
    // Shown and hidden once first, so that there is an overlay and a message to compare with after
    // the call without a parent.
    manager.show(window, "Export de l'image en cours...");
    LoadingOverlay *overlay = manager.overlay();
    manager.hide();

    // The refused call must leave the earlier overlay in place, hidden and with its old message.
    manager.show(nullptr, "Chargement...", true, 100);
    QCOMPARE(manager.overlay(), overlay);
    QVERIFY(!overlay->isVisible());
    QCOMPARE(overlay->message(), QString("Export de l'image en cours..."));
}

void TestLoadingOverlay::overlay_covers_and_dims_the_window()
{
    QWidget *window = windows_.make(QSize(500, 300));
    // Gives the window a known white background, from which the dimmed colour can be worked out.
    window->setAutoFillBackground(true);
    QPalette white = window->palette();
    white.setColor(QPalette::Window, Qt::white);
    window->setPalette(white);
    auto *sibling = new QLabel("Dessous", window);
    // The label covers the point (20, 20) that is probed below.
    sibling->setGeometry(10, 10, 100, 30);
    sibling->show();

    manager.show(window, "Export de l'image en cours...", true, 100);
    LoadingOverlay *overlay = manager.overlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), window);
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->geometry(), window->rect());
    // Above every sibling: a press on the label lands on the overlay.
    QWidget *top = window->childAt(20, 20);
    // childAt() returns the innermost widget, which may be a child of the overlay rather than the
    // overlay itself.
    QVERIFY(top == overlay || overlay->isAncestorOf(top));

    // Black at alpha 180 over white leaves 75 on each channel.
    const QImage shot = window->grab().toImage();
    // Counted in the image's own pixels, which may outnumber the window's on a scaled screen. A
    // point near the corner keeps clear of content in the middle.
    const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
    // 255 × (255 − 180) / 255 = 75; the margin of 3 absorbs rounding in the blending.
    QVERIFY2(qAbs(corner.red() - 75) <= 3 && qAbs(corner.blue() - 75) <= 3, qPrintable(corner.name()));

    // A later resize is not followed.
    window->resize(700, 400);
    // The window system may apply a resize late, so the size is polled.
    QTRY_COMPARE(window->size(), QSize(700, 400));
    QCOMPARE(overlay->size(), QSize(500, 300));
    // Showing again for the same window is what fits the overlay to its new size.
    manager.show(window, "Rendu haute résolution...");
    QCOMPARE(overlay->geometry(), window->rect());
}

void TestLoadingOverlay::progress_display_needs_a_maximum_data()
{
    QTest::addColumn<bool>("show_progress");
    QTest::addColumn<int>("max_value");
    QTest::addColumn<bool>("bar_shown");
    // The bar needs both the request and a maximum above zero; the other rows each break one of
    // these conditions.
    QTest::newRow("counted") << true << 100 << true;
    QTest::newRow("no maximum") << true << 0 << false;
    QTest::newRow("negative maximum") << true << -5 << false;
    QTest::newRow("not asked") << false << 100 << false;
}

void TestLoadingOverlay::progress_display_needs_a_maximum()
{
    QFETCH(bool, show_progress);
    QFETCH(int, max_value);
    QFETCH(bool, bar_shown);
    QWidget *window = windows_.make();
    // Lives on the stack although it has a parent: it is destroyed at the end of the function and
    // leaves the window's child list, so the window does not delete it a second time.
    LoadingOverlay overlay(window);
    overlay.set_clock([this] { return fake_now_; });
    overlay.show_overlay("Export de l'image en cours...", show_progress, max_value);
    QCOMPARE(overlay.is_progress_shown(), bar_shown);
    // A refused maximum reads back as 0, so -5 is not kept.
    QCOMPARE(overlay.progress_max(), bar_shown ? max_value : 0);

    // Five seconds at 40 of 100 would be enough for an estimate, so a hidden time can only come
    // from the missing bar.
    fake_now_ += 5000;
    overlay.set_progress(40);
    overlay.update_time_estimate();
    // The value is stored even when no bar is shown.
    QCOMPARE(overlay.progress_value(), 40);
    QCOMPARE(overlay.is_time_shown(), bar_shown);
}

void TestLoadingOverlay::estimate_of_remaining_time_data()
{
    QTest::addColumn<int>("max_value");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("elapsed_ms");
    QTest::addColumn<QString>("expected");
    // The expected texts follow elapsed × (maximum − value) / value. Here 2000 × 50 / 50 gives
    // 2000 ms, so 2 seconds.
    QTest::newRow("two seconds left") << 100 << 50 << 2000 << "Environ 2 secondes";
    // 1500 ms are cut down to 1 second, not rounded up, and the word becomes singular.
    QTest::newRow("one and a half") << 100 << 50 << 1500 << "Environ 1 seconde";
    // 1600 × 20 / 80 gives 400 ms, which is shown as 0 seconds.
    QTest::newRow("under a second") << 100 << 80 << 1600 << "Environ 0 seconde";
    // 10000 × 90 / 10 gives 90 seconds, cut down to 1 minute.
    QTest::newRow("ninety seconds") << 100 << 10 << 10000 << "Environ 1 minute";
    // The change from seconds to minutes happens at 60 seconds exactly, not above it.
    QTest::newRow("exactly a minute") << 100 << 50 << 60000 << "Environ 1 minute";
    // 10000 × 150 / 10 gives 150 seconds; two and a half minutes are cut down to 2.
    QTest::newRow("hundred fifty seconds") << 160 << 10 << 10000 << "Environ 2 minutes";
    // One millisecond short of the full second that has to pass before an estimate appears.
    QTest::newRow("first second") << 100 << 50 << 999 << "";
    // A value of zero would be the divisor in the estimate, so it has to be ruled out beforehand.
    QTest::newRow("nothing done yet") << 100 << 0 << 5000 << "";
    QTest::newRow("finished") << 100 << 100 << 5000 << "";
    // The remaining part would be negative: 5000 × −50 / 150.
    QTest::newRow("beyond the maximum") << 100 << 150 << 5000 << "";
    QTest::newRow("negative value") << 100 << -10 << 5000 << "";
}

void TestLoadingOverlay::estimate_of_remaining_time()
{
    QFETCH(int, max_value);
    QFETCH(int, value);
    QFETCH(int, elapsed_ms);
    QFETCH(QString, expected);
    QWidget *window = windows_.make();
    LoadingOverlay overlay(window);
    overlay.set_clock([this] { return fake_now_; });
    overlay.show_overlay("Export de l'image en cours...", true, max_value);
    // The time has to move before set_progress(), which works out the estimate during the call.
    fake_now_ += elapsed_ms;
    overlay.set_progress(value, "Rendu haute résolution...");
    // An empty expected text stands for an estimate that is neither shown nor filled in.
    QCOMPARE(overlay.is_time_shown(), !expected.isEmpty());
    QCOMPARE(overlay.time_text(), expected);
}

void TestLoadingOverlay::estimate_keeps_its_text_when_nothing_is_left()
{
    QWidget *window = windows_.make();
    LoadingOverlay overlay(window);
    overlay.set_clock([this] { return fake_now_; });
    overlay.show_overlay("Export de l'image en cours...", true, 100);
    fake_now_ += 2000;
    overlay.set_progress(50);
    QCOMPARE(overlay.time_text(), QString("Environ 2 secondes"));
    fake_now_ += 1000;
    // With nothing left to estimate, the last text stays on display instead of being cleared or
    // turned into zero seconds.
    overlay.set_progress(100);
    QVERIFY(overlay.is_time_shown());
    QCOMPARE(overlay.time_text(), QString("Environ 2 secondes"));
}

void TestLoadingOverlay::estimate_timer_refreshes_the_text()
{
    QWidget *window = windows_.make();
    LoadingOverlay overlay(window);
    overlay.set_clock([this] { return fake_now_; });
    overlay.show_overlay("Export de l'image en cours...", true, 100);
    // Half a second is below the minimum of one, so this progress alone brings no text.
    fake_now_ += 500;
    overlay.set_progress(25);
    QVERIFY(!overlay.is_time_shown());
    // No further progress arrives; the next tick of the timer brings the estimate.
    fake_now_ += 1500;
    // 2000 ms at 25 of 100 leave 2000 × 75 / 25 = 6000 ms. The fake clock stands still meanwhile,
    // so the result does not depend on when the tick comes.
    QTRY_COMPARE_WITH_TIMEOUT(overlay.time_text(), QString("Environ 6 secondes"), 3000);
    overlay.hide_overlay();
    // If the timer still ran after hiding, 12000 ms at 25 of 100 would turn the text into 36
    // seconds.
    fake_now_ += 10000;
    // Waits in real time for one full interval and a margin, long enough for a tick to occur.
    QTest::qWait(LoadingOverlay::ESTIMATE_INTERVAL_MS + 200);
    QCOMPARE(overlay.time_text(), QString("Environ 6 secondes"));
}

void TestLoadingOverlay::showing_again_resets_progress_and_estimate()
{
    QWidget *window = windows_.make();
    LoadingOverlay overlay(window);
    overlay.set_clock([this] { return fake_now_; });
    overlay.show_overlay("Export de l'image en cours...", true, 100);
    fake_now_ += 2000;
    overlay.set_progress(50);
    QVERIFY(overlay.is_time_shown());

    overlay.show_overlay("Export de l'image en cours...", true, 200);
    QCOMPARE(overlay.progress_value(), 0);
    QCOMPARE(overlay.progress_max(), 200);
    QVERIFY(!overlay.is_time_shown());
    // The clock starts again: the first second gives no estimate.
    fake_now_ += 900;
    // Had the old start time been kept, 2900 ms would have passed and half of 200 would give an
    // estimate of 2 seconds.
    overlay.set_progress(100);
    QVERIFY(!overlay.is_time_shown());
}

void TestLoadingOverlay::messages_are_plain_text()
{
    QWidget *window = windows_.make();
    manager.show(window, "<b>x</b>", true, 100);
    LoadingOverlay *overlay = manager.overlay();
    // Finds the label by its present text and keeps the pointer, so the later checks follow the
    // same label after the message has changed.
    QLabel *label = label_with_text(overlay, overlay->message());
    QVERIFY(label);
    QCOMPARE(label->text(), QString("<b>x</b>"));
    // text() returns the raw string in any format, so the format needs its own check. QLabel's
    // default mode guesses from the content and would render these tags.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    manager.set_progress(30, "<i>plan.qvproj</i>");
    QCOMPARE(label->text(), QString("<i>plan.qvproj</i>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    for (QLabel *other : overlay->findChildren<QLabel *>())
        QCOMPARE(other->textFormat(), Qt::PlainText);
}

void TestLoadingOverlay::empty_message_keeps_the_former_one()
{
    QWidget *window = windows_.make();
    manager.show(window, "Export de l'image en cours...", true, 100);
    manager.set_progress(10, "Préparation de l'image...");
    // The message argument is left out here, and that must not blank the label.
    manager.set_progress(20);
    QCOMPARE(manager.overlay()->message(), QString("Préparation de l'image..."));
    QCOMPARE(manager.overlay()->progress_value(), 20);
}

void TestLoadingOverlay::hide_leaves_the_overlay_for_later()
{
    QWidget *window = windows_.make();
    manager.show(window, "Export de l'image en cours...");
    // A QPointer turns null when its object is deleted, which lets the check below tell a hidden
    // overlay from a destroyed one.
    QPointer<LoadingOverlay> overlay = manager.overlay();
    manager.hide();
    QVERIFY(overlay);
    QVERIFY(!overlay->isVisible());
    manager.show(window, "Chargement...");
    // The same window gets the same object back, not a new overlay stacked on the old one.
    QCOMPARE(manager.overlay(), overlay.data());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->message(), QString("Chargement..."));
}

void TestLoadingOverlay::another_window_gets_its_own_overlay()
{
    QWidget *first = windows_.make();
    QWidget *second = windows_.make(QSize(300, 200));
    manager.show(first, "Export de l'image en cours...", true, 100);
    QPointer<LoadingOverlay> former = manager.overlay();
    manager.show(second, "Chargement...");
    LoadingOverlay *current = manager.overlay();
    QVERIFY(current != former);
    QCOMPARE(current->parentWidget(), second);
    QCOMPARE(current->geometry(), second->rect());
    // The former stays with its window, hidden: nothing would ever hide it otherwise.
    QVERIFY(former);
    QCOMPARE(former->parentWidget(), first);
    QVERIFY(!former->isVisible());
    // Progress reaches the current overlay alone; the former one keeps the message it was left
    // with.
    manager.set_progress(50, "Rendu haute résolution...");
    QCOMPARE(former->message(), QString("Export de l'image en cours..."));
}

void TestLoadingOverlay::destroyed_window_is_never_touched()
{
    QWidget *window = windows_.make();
    manager.show(window, "Export de l'image en cours...", true, 100);
    QVERIFY(manager.overlay());
    // Deleting the window also deletes the overlay, its child. The manager must then report none
    // rather than keep a dangling pointer.
    delete window;
    QVERIFY(!manager.overlay());
    // With no overlay left, both calls have to do nothing.
    manager.set_progress(50, "Rendu haute résolution...");
    manager.hide();
    QVERIFY(!manager.overlay());

    QWidget *next = windows_.make();
    manager.show(next, "Chargement...");
    QVERIFY(manager.overlay());
    QCOMPARE(manager.overlay()->parentWidget(), next);
}

void TestLoadingOverlay::spinner_rotation_stays_within_a_turn_data()
{
    QTest::addColumn<qreal>("set");
    QTest::addColumn<qreal>("kept");
    QTest::newRow("inside") << 90.0 << 90.0;
    // Angles are kept from 0 up to but not including 360.
    QTest::newRow("full turn") << 360.0 << 0.0;
    QTest::newRow("past a turn") << 370.0 << 10.0;
    // A plain floating-point remainder would leave −30, so a full turn has to be added.
    QTest::newRow("negative") << -30.0 << 330.0;
}

void TestLoadingOverlay::spinner_rotation_stays_within_a_turn()
{
    QFETCH(qreal, set);
    QFETCH(qreal, kept);
    LoadingSpinner spinner;
    QCOMPARE(spinner.size(), QSize(48, 48));
    spinner.set_rotation(set);
    QCOMPARE(spinner.rotation(), kept);
    // Read by name through the Qt property system, the way a property animation reaches it.
    QCOMPARE(spinner.property("rotation").toReal(), kept);
}

QUORVIN_TEST_MAIN(TestLoadingOverlay)
#include "test_loading_overlay.moc"
