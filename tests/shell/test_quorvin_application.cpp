/*
 * Checks what becomes of an exception that escapes a slot or an event handler: one message box
 * reports it and the event loop goes on. When the box itself fails, or one is already open, the
 * report goes to the critical log instead. The tests of this path install a provider through
 * ScopedMessageBoxProvider, raise the failure from a timer or a posted event, and let the QTRY
 * macros run the loop. The log file is shared by the tests, so it is removed before each one.
 */
#include "foundation/app_errors.h"
#include "foundation/message_box_provider.h"
#include "shell/quorvin_application.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// A provider whose boxes cannot be shown.
class FailingProvider : public MessageBoxProvider
{
public:
    int run_message_box(const MessageBoxRequest &) override
    {
        ++attempts;
        throw std::runtime_error("affichage impossible");
    }
    int run_dialog(QDialog &) override { return 0; }
    int attempts = 0;
};

// Answers "OK" and, while its box is open, lets another failure reach the handler, as a
// repaint that throws would.
class ReentrantProvider : public ScriptedMessageBoxProvider
{
public:
    int run_message_box(const MessageBoxRequest &request) override
    {
        if (!nested_done) {
            // Set before the wait: a box opened during it would otherwise start another round.
            nested_done = true;
            QObject target;
            QObject::connect(&target, &QObject::objectNameChanged, [] { throw std::logic_error("pendant la boîte"); });
            // Changing the name emits the signal, whose slot throws inside this timer call. The 20
            // ms wait runs the event loop, so the zero timer can fire while target, a local
            // object, still exists.
            QTimer::singleShot(0, &target, [&target] { target.setObjectName(QStringLiteral("x")); });
            QTest::qWait(20);
        }
        return ScriptedMessageBoxProvider::run_message_box(request);
    }
    bool nested_done = false;
};

// A missing or unreadable file reads as empty text, so an empty result stands for "nothing was
// logged".
QString read_critical_log()
{
    QFile file(critical_errors_log_path());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestQuorvinApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exception_in_slot_shows_box_and_loop_goes_on_data();
    void exception_in_slot_shows_box_and_loop_goes_on();
    void exception_in_event_handler_is_caught();
    void box_failure_writes_critical_log();
    void failure_while_box_is_open_goes_to_the_log();
    void describes_exception_types_data();
    void describes_exception_types();
    void critical_log_lies_in_home();
};

void TestQuorvinApplication::init()
{
    // Runs before every test function and every data row. Entries are appended, so leftovers of an
    // earlier test could otherwise satisfy or spoil the checks; a missing file is no error here.
    QFile::remove(critical_errors_log_path());
}

void TestQuorvinApplication::exception_in_slot_shows_box_and_loop_goes_on_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("std::runtime_error") << 0;
    QTest::newRow("our own error class") << 1;
    QTest::newRow("not an exception class") << 2;
}

void TestQuorvinApplication::exception_in_slot_shows_box_and_loop_goes_on()
{
    QFETCH(int, kind);
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);

    bool later_timer_ran = false;
    QTimer::singleShot(0, this, [kind] {
        if (kind == 0)
            throw std::runtime_error("boom");
        if (kind == 1)
            throw FileNotFoundError(QStringLiteral("absent.qvproj"));
        throw 42;
    });
    // Due after the throwing timer, so it can run only if the loop outlived the exception.
    QTimer::singleShot(10, this, [&later_timer_ran] { later_timer_ran = true; });
    QTRY_VERIFY(later_timer_ran);

    QCOMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &box = boxes.requests().front();
    QCOMPARE(box.title, QStringLiteral("Erreur Critique"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons.size(), 2);
    QCOMPARE(box.buttons.at(1).text, QStringLiteral("Plus d'aide"));
    // The log is a fallback: a box that could be shown leaves it empty.
    QVERIFY(read_critical_log().isEmpty());
}

void TestQuorvinApplication::exception_in_event_handler_is_caught()
{
    class ThrowingObject : public QObject
    {
    public:
        bool event(QEvent *event) override
        {
            if (event->type() == QEvent::User)
                throw std::out_of_range("index");
            return QObject::event(event);
        }
    };
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    ThrowingObject target;
    // The event queue takes ownership of the event. Posting it, rather than sending it, leaves the
    // delivery to the event loop.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTRY_COMPARE(boxes.requests().size(), 1);
    // A second failure is reported again: the handler keeps working after the first.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTRY_COMPARE(boxes.requests().size(), 2);
}

void TestQuorvinApplication::box_failure_writes_critical_log()
{
    FailingProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    bool later_timer_ran = false;
    QTimer::singleShot(0, this, [] { throw std::runtime_error("boom"); });
    QTimer::singleShot(10, this, [&later_timer_ran] { later_timer_ran = true; });
    QTRY_VERIFY(later_timer_ran);
    QCOMPARE(boxes.attempts, 1);

    const QString log = read_critical_log();
    // init() removed the file, so the log begins with this entry: an empty line, then a rule of 80
    // equals signs.
    QVERIFY(log.startsWith(QStringLiteral("\n") + QString(80, QLatin1Char('=')) + QStringLiteral("\n")));
    QVERIFY(log.contains(QStringLiteral("ERREUR CRITIQUE - std::runtime_error: boom\n")));
    QVERIFY(log.contains(QStringLiteral("Erreur lors de l'affichage: affichage impossible\n")));
    QVERIFY(log.contains(QStringLiteral("Type: std::runtime_error")));

    // Appended, never overwritten.
    QTimer::singleShot(0, this, [] { throw std::runtime_error("second"); });
    QTRY_VERIFY(read_critical_log().contains(QStringLiteral("ERREUR CRITIQUE - std::runtime_error: second")));
    QVERIFY(read_critical_log().contains(QStringLiteral("boom")));
}

void TestQuorvinApplication::failure_while_box_is_open_goes_to_the_log()
{
    ReentrantProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    bool done = false;
    QTimer::singleShot(0, this, [] { throw std::runtime_error("premier"); });
    QTimer::singleShot(50, this, [&done] { done = true; });
    QTRY_VERIFY(done);
    // Had the second failure opened a box too, the provider would have recorded two requests.
    QCOMPARE(boxes.requests().size(), 1);
    const QString log = read_critical_log();
    QVERIFY(log.contains(QStringLiteral("ERREUR CRITIQUE - std::logic_error: pendant la boîte")));
    QVERIFY(log.contains(QStringLiteral("une autre erreur critique est déjà affichée")));
}

void TestQuorvinApplication::describes_exception_types_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message");
    QTest::newRow("std") << 0 << QStringLiteral("std::invalid_argument") << QStringLiteral("mauvais");
    QTest::newRow("ours") << 1 << QStringLiteral("ZipError") << QStringLiteral("archive abîmée");
    QTest::newRow("int") << 2 << QStringLiteral("int") << QStringLiteral("(aucun message)");
}

void TestQuorvinApplication::describes_exception_types()
{
    QFETCH(int, kind);
    QFETCH(QString, type);
    QFETCH(QString, message);
    UncaughtError error;
    try {
        if (kind == 0)
            throw std::invalid_argument("mauvais");
        if (kind == 1)
            throw ZipError(QStringLiteral("archive abîmée"));
        throw 7;
    } catch (...) {
        // Must be called inside the catch block, where there is a current exception; the result is
        // kept in a variable that outlives the block.
        error = describe_current_exception(QStringLiteral("ici"));
    }
    QCOMPARE(error.type, type);
    QCOMPARE(error.message, message);
    QVERIFY(error.exception);
    // For the row "ours" this gives three lines: "Type: ZipError", "Message: archive abîmée" and
    // "ici". Passing both values to one arg() call keeps a place marker inside the first from
    // being replaced by the second.
    QCOMPARE(error.trace, QStringLiteral("Type: %1\nMessage: %2\nici").arg(type, message));
}

void TestQuorvinApplication::critical_log_lies_in_home()
{
    QCOMPARE(critical_errors_log_path(), QDir::home().filePath(QStringLiteral(".quorvin/logs/critical_errors.log")));
}

// The tests need the application class that catches the failures, so it is built here, before
// qExec(). Declared first, it outlives the test object.
static int run_application_tests(int argc, char **argv)
{
    QuorvinApplication app(argc, argv);
    TestQuorvinApplication test;
    return QTest::qExec(&test, argc, argv);
}

QUORVIN_TEST_CUSTOM_MAIN(run_application_tests)

#include "test_quorvin_application.moc"
