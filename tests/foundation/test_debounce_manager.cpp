/*
 * Schedules delayed callbacks under string keys and checks which of them run once the Qt event
 * loop turns. The callbacks record their runs in local variables, which the tests poll with QTRY
 * macros or check again after a fixed wait. The scheduling tests build their own DebounceManager,
 * so pending keys and timers do not pass from one test to the next. Several also read the log
 * text, which needs the capture that initTestCase() enables first.
 */
#include "foundation/debounce_manager.h"
#include "foundation/stale_object_error.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// Long enough never to expire during a test: what is scheduled with it must be dropped.
constexpr int NEVER_MS = 60000;
// The fixed waits of 30 ms used below are three times this delay, so a callback that wrongly
// survived has time to show itself.
constexpr int SHORT_MS = 10;

// Counts timers by QObject parentage. A timer given to deleteLater() stays a child until the event
// loop deletes it, so callers poll this count instead of reading it once.
int live_timers(const DebounceManager &debouncer)
{
    return int(debouncer.findChildren<QTimer *>().size());
}

} // namespace

class TestDebounceManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void one_instance_per_process();
    void burst_runs_only_the_last_request();
    void keys_run_independently();
    void cancel_drops_only_its_key();
    void failing_callback_is_contained_data();
    void failing_callback_is_contained();
    void cleanup_drops_everything_and_releases_timers();
    void callback_may_schedule_its_own_key_again();
    void negative_delay_runs_at_once();

private:
    QTemporaryDir log_dir_;
};

void TestDebounceManager::initTestCase()
{
    // A failure here makes QtTest skip the test functions, since the log checks would have nowhere
    // to write.
    QVERIFY(log_dir_.isValid());
    LogCapture::enable(log_dir_.path());
}

void TestDebounceManager::one_instance_per_process()
{
    DebounceManager &first = DebounceManager::get_instance();
    QCOMPARE(&DebounceManager::get_instance(), &first);
    // A QObject deletes its children, so this parent ties the end of the shared instance to that
    // of the application.
    QCOMPARE(first.parent(), QCoreApplication::instance());
}

void TestDebounceManager::burst_runs_only_the_last_request()
{
    DebounceManager debouncer;
    QStringList ran;
    const LogCapture log;
    debouncer.debounce(
        "image_adjustment", [&] { ran << "first"; }, NEVER_MS);
    debouncer.debounce(
        "image_adjustment", [&] { ran << "second"; }, NEVER_MS);
    // Only this request has a delay that can expire within the test.
    debouncer.debounce(
        "image_adjustment", [&] { ran << "third"; }, 150);
    // Read before the event loop turns, so the replacement must have happened inside debounce()
    // itself.
    QCOMPARE(debouncer.pending_count(), 1);

    QTRY_COMPARE(ran, QStringList { "third" });
    // A timer that repeated, or a replaced request that still fired, would add to the list during
    // this wait.
    QTest::qWait(50);
    QCOMPARE(ran, QStringList { "third" });
    QVERIFY(!debouncer.is_pending("image_adjustment"));
    // Every timer, the replaced ones included, is released once the loop has run.
    QTRY_COMPARE(live_timers(debouncer), 0);
    const QString text = log.text();
    QVERIFY(text.contains("Debounce 'image_adjustment' programmé pour 150ms"));
    QVERIFY(text.contains("Debounce 'image_adjustment' exécuté"));
}

void TestDebounceManager::keys_run_independently()
{
    DebounceManager debouncer;
    int a = 0;
    int b = 0;
    debouncer.debounce(
        "a", [&] { ++a; }, SHORT_MS);
    debouncer.debounce(
        "b", [&] { ++b; }, 3 * SHORT_MS);
    QTRY_COMPARE(a, 1);
    QTRY_COMPARE(b, 1);
    // Both counters are already at 1; the extra wait would let a repeating 10 ms timer raise them
    // again.
    QTest::qWait(30);
    QCOMPARE(a, 1);
    QCOMPARE(b, 1);
}

void TestDebounceManager::cancel_drops_only_its_key()
{
    DebounceManager debouncer;
    int dropped = 0;
    int kept = 0;
    const LogCapture log;
    debouncer.debounce(
        "dropped", [&] { ++dropped; }, SHORT_MS);
    debouncer.debounce(
        "kept", [&] { ++kept; }, SHORT_MS);
    debouncer.cancel("dropped");
    // This key was never scheduled: cancelling it must do no harm, and it is still logged as
    // cancelled.
    debouncer.cancel("nothing");
    QVERIFY(!debouncer.is_pending("dropped"));

    QTRY_COMPARE(kept, 1);
    // Both keys had the same delay, so once "kept" has run, a surviving "dropped" would be due as
    // well.
    QTest::qWait(30);
    QCOMPARE(dropped, 0);
    const QString text = log.text();
    QVERIFY(text.contains("Debounce 'dropped' annulé"));
    QVERIFY(text.contains("Debounce 'nothing' annulé"));
}

void TestDebounceManager::failing_callback_is_contained_data()
{
    QTest::addColumn<std::function<void()>>("failing");
    QTest::addColumn<QString>("logged");
    QTest::newRow("ordinary error") << std::function<void()>([] { throw std::runtime_error("boom"); })
                                    << "Erreur lors de l'exécution du debounce 'k': boom";
    QTest::newRow("destroyed widget") << std::function<void()>([] { throw StaleObjectError("widget détruit"); })
                                      << "Widget détruit pour debounce 'k', callback ignoré";
    // An int does not derive from std::exception, so only a catch-all handler can stop it.
    QTest::newRow("not a std exception") << std::function<void()>([] { throw 42; })
                                         << "Erreur lors de l'exécution du debounce 'k': erreur inconnue";
}

void TestDebounceManager::failing_callback_is_contained()
{
    QFETCH(std::function<void()>, failing);
    QFETCH(QString, logged);

    DebounceManager debouncer;
    bool failed = false;
    const LogCapture log;
    debouncer.debounce(
        "k",
        [&] {
            // Set before the throw, so that the polling below sees that the callback was entered.
            failed = true;
            failing();
        },
        SHORT_MS);
    // Qt does not support exceptions passing through its event loop, so the manager has to catch
    // them around the callback.
    QTRY_VERIFY(failed);
    QVERIFY(!debouncer.is_pending("k"));
    QVERIFY2(log.text().contains(logged), qPrintable(log.text()));
    QVERIFY(!log.text().contains("Debounce 'k' exécuté"));

    // The same key is used again to show that the failure left no stale entry behind.
    bool next_ran = false;
    debouncer.debounce(
        "k", [&] { next_ran = true; }, SHORT_MS);
    QTRY_VERIFY(next_ran);
}

void TestDebounceManager::cleanup_drops_everything_and_releases_timers()
{
    DebounceManager debouncer;
    int ran = 0;
    const LogCapture log;
    debouncer.debounce(
        "a", [&] { ++ran; }, SHORT_MS);
    debouncer.debounce(
        "b", [&] { ++ran; }, SHORT_MS);
    // Called before the event loop turns, so neither timer has had a chance to fire.
    debouncer.cleanup();
    QCOMPARE(debouncer.pending_count(), 0);
    QTRY_COMPARE(live_timers(debouncer), 0);
    QTest::qWait(30);
    QCOMPARE(ran, 0);
    const QString text = log.text();
    QVERIFY(text.contains("Tous les debounces annulés"));
    QVERIFY(text.contains("DebounceManager nettoyé"));

    // Still serves requests afterwards.
    debouncer.debounce(
        "a", [&] { ++ran; }, SHORT_MS);
    QTRY_COMPARE(ran, 1);
}

void TestDebounceManager::callback_may_schedule_its_own_key_again()
{
    DebounceManager debouncer;
    QList<bool> pending_inside;
    std::function<void()> again;
    // The lambda refers to itself through the variable it is stored in. The first run brings the
    // list to size 1 and schedules a second; that one brings it to 2 and stops.
    again = [&] {
        pending_inside << debouncer.is_pending("k");
        if (pending_inside.size() == 1)
            debouncer.debounce("k", again, SHORT_MS);
    };
    debouncer.debounce("k", again, SHORT_MS);
    QTRY_COMPARE(pending_inside.size(), 2);
    // The key is already free while its callback runs. If it were removed only afterwards, the
    // removal would also wipe out the request made from inside.
    QCOMPARE(pending_inside, QList<bool>({ false, false }));
    QVERIFY(!debouncer.is_pending("k"));
    QTRY_COMPARE(live_timers(debouncer), 0);
}

void TestDebounceManager::negative_delay_runs_at_once()
{
    DebounceManager debouncer;
    bool ran = false;
    debouncer.debounce(
        "k", [&] { ran = true; }, -5);
    // Checks that the callback runs within the polling time, not that it runs inside debounce().
    QTRY_VERIFY(ran);
}

QUORVIN_TEST_GUILESS_MAIN(TestDebounceManager)
#include "test_debounce_manager.moc"
