/*
 * Checks how the program starts, from looking up resources and choosing the font to the splash,
 * the main window, the message boxes and the exit code. The smaller helpers are called directly;
 * the later tests fill a StartupOptions and pass it to StartupSequence or run_startup, with a
 * scripted provider collecting the boxes so that no one has to click. Much of what is touched is
 * shared by the whole process: resource root, application font, environment variables, message
 * handler and logger. A test that changes the root, the environment or the handler therefore puts
 * it back before the next one runs.
 */
#include "foundation/app_errors.h"
#include "foundation/app_paths.h"
#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "shell/quorvin_application.h"
#include "shell/resource_path.h"
#include "shell/splash_screen.h"
#include "shell/startup.h"
#include "shell/ui_main_window.h"
#include "support/modal_helpers.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QPointer>
#include <QRawFont>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

namespace {

// Returns the target path, or an empty string when the copy fails, which callers test with
// isEmpty(). The old target is removed first because QFile::copy refuses to overwrite an existing
// file.
QString copy_resource(const QString &resource, const QString &target)
{
    QFile::remove(target);
    if (!QFile::copy(resource, target))
        return QString();
    // A copy of a compiled-in resource comes out read-only. Write permission for the owner lets a
    // later call, or the clean-up of the temporary folder, replace or delete it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Holds a resource root for the length of a scope. The destructor sets an empty root rather than
// the one found at construction, so guards must not be nested: the inner one would also end the
// outer one's root.
struct ResourceRootGuard
{
    explicit ResourceRootGuard(const QString &root) { set_resource_root(root); }
    ~ResourceRootGuard() { set_resource_root(QString()); }
};

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per row. Since the class
// with its Q_OBJECT lives in a .cpp, the .moc file has to be included at the end of that same
// .cpp.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void resource_path_joins_the_resource_folder_data();
    void resource_path_joins_the_resource_folder();
    void fonts_choose_the_first_family_that_loads_data();
    void fonts_choose_the_first_family_that_loads();
    void emoji_of_the_error_box_has_a_glyph();
    void command_line_takes_the_first_non_option_data();
    void command_line_takes_the_first_non_option();
    void splash_logo_and_icon_come_from_the_resources();
    void failing_step_closes_splash_reports_and_exits_with_one();
    void unusable_user_folder_is_told_and_the_start_goes_on();
    void start_builds_the_window_with_the_font_and_fades_the_splash();
    void command_line_project_opens_after_the_last_step();
    void start_up_boxes_open_over_the_splash();
    void exit_code_is_the_loop_result();
    void clean_start_leaves_the_error_log_empty();
};

// Qt Test runs this after every test function and after every data row, even when a check has
// failed, so a root set in one row cannot reach the next.
void TestStartup::cleanup()
{
    set_resource_root(QString());
}

void TestStartup::resource_path_joins_the_resource_folder_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("compiled in") << QString() << QStringLiteral("resources/icon.ico")
                                 << QStringLiteral(":/resources/icon.ico");
    // A leading slash in the relative path must not be doubled: "/resources/fonts/..." gives
    // ":/resources/fonts/...", just as the form without the slash would.
    QTest::newRow("compiled in, leading slash") << QString() << QStringLiteral("/resources/fonts/Lexend-Regular.ttf")
                                                << QStringLiteral(":/resources/fonts/Lexend-Regular.ttf");
    QTest::newRow("folder") << QStringLiteral("/opt/quorvin") << QStringLiteral("splash.png")
                            << QStringLiteral("/opt/quorvin/splash.png");
}

void TestStartup::resource_path_joins_the_resource_folder()
{
    QFETCH(QString, root);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    ResourceRootGuard guard(root);
    QCOMPARE(resource_path(relative), expected);
}

// The columns regular and broken_regular write to the same path, so no row sets both; the junk
// would replace the real font. The second and third rows show that a missing or unreadable first
// file does not stop the second from being tried.
void TestStartup::fonts_choose_the_first_family_that_loads_data()
{
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("broken_regular");
    QTest::addColumn<QString>("family");
    QTest::newRow("both present") << true << true << false << QStringLiteral("Lexend");
    QTest::newRow("only the bold file") << false << true << false << QStringLiteral("Lexend");
    QTest::newRow("broken regular, bold loads") << false << true << true << QStringLiteral("Lexend");
    QTest::newRow("none") << false << false << false << QStringLiteral("Segoe UI");
    QTest::newRow("only a broken file") << false << false << true << QStringLiteral("Segoe UI");
}

void TestStartup::fonts_choose_the_first_family_that_loads()
{
    QFETCH(bool, regular);
    QFETCH(bool, bold);
    QFETCH(bool, broken_regular);
    QFETCH(QString, family);
    // A new folder for each row, so a file left by one row cannot make a font seem present in the
    // next.
    QTemporaryDir dir;
    const QString regular_path = dir.filePath(QStringLiteral("Lexend-Regular.ttf"));
    const QString bold_path = dir.filePath(QStringLiteral("Lexend-Bold.ttf"));
    if (regular)
        QVERIFY(!copy_resource(QStringLiteral(":/resources/fonts/Lexend-Regular.ttf"), regular_path).isEmpty());
    if (broken_regular) {
        // The file object lives only in this block: its destructor writes out the buffer and
        // closes the file, so the junk is on disk before the fonts are loaded.
        QFile file(regular_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a font");
    }
    if (bold)
        QVERIFY(!copy_resource(QStringLiteral(":/resources/fonts/Lexend-Bold.ttf"), bold_path).isEmpty());

    // Starts from another family and another size, so the checks below pass only if the call
    // really sets both, to the chosen family and to 10 points.
    QApplication::setFont(QFont(QStringLiteral("Sans"), 7));
    QCOMPARE(load_application_fonts({ regular_path, bold_path }), family);
    // QFont::family() gives the family that was asked for, not the one the system found to draw
    // with, so "Segoe UI" compares equal even on a machine that does not have it.
    QCOMPARE(QApplication::font().family(), family);
    QCOMPARE(QApplication::font().pointSize(), 10);
}

void TestStartup::emoji_of_the_error_box_has_a_glyph()
{
    // The error box's "💡" must not come out as an empty square in the application font.
    const QString family = load_application_fonts(default_font_files());
    QCOMPARE(family, QStringLiteral("Lexend"));
    // This character lies outside the 16-bit range and takes two QChars in the string, yet it must
    // come out as one run with one glyph.
    const QString bulb = QString::fromUtf8("\U0001F4A1");
    // The text goes through a real layout because that is where Qt falls back to another font when
    // the requested one lacks a character. The run's raw font is then the font actually used,
    // which need not be Lexend.
    QTextLayout layout(bulb, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QCOMPARE(runs.size(), 1);
    const QRawFont font = runs.front().rawFont();
    QVERIFY2(font.supportsCharacter(0x1F4A1u), qPrintable(font.familyName()));
    QCOMPARE(runs.front().glyphIndexes().size(), 1);
    // Glyph index 0 is the font's "missing glyph", the empty square.
    QVERIFY(runs.front().glyphIndexes().front() != 0);
}

void TestStartup::command_line_takes_the_first_non_option_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // Stands for "no path" in the table, since the column holds a plain string while the function
    // returns an optional.
    const QString none = QStringLiteral("<none>");
    QTest::newRow("program only") << QStringList { QStringLiteral("quorvin") } << none;
    QTest::newRow("options only") << QStringList { QStringLiteral("quorvin"), QStringLiteral("--debug") } << none;
    // "--x" is skipped, "a.qvproj" is taken and "b.qvproj" is ignored.
    QTest::newRow("option, path, second path") << QStringList { QStringLiteral("quorvin"), QStringLiteral("--x"),
        QStringLiteral("a.qvproj"), QStringLiteral("b.qvproj") }
                                               << QStringLiteral("a.qvproj");
    // Only two dashes mark an option; a file name that begins with one dash can still be opened.
    QTest::newRow("single dash is a path")
        << QStringList { QStringLiteral("quorvin"), QStringLiteral("-p.qvproj") } << QStringLiteral("-p.qvproj");
    // The first argument is skipped whatever it looks like, even with a project's extension.
    QTest::newRow("program name is never the path") << QStringList { QStringLiteral("plan.qvproj") } << none;
}

void TestStartup::command_line_takes_the_first_non_option()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto path = command_line_project_path(arguments);
    QCOMPARE(path.value_or(QStringLiteral("<none>")), expected);
}

void TestStartup::splash_logo_and_icon_come_from_the_resources()
{
    QVERIFY(!load_splash_logo().isNull());
    QVERIFY(apply_window_icon());
    QVERIFY(!QApplication::windowIcon().isNull());

    QTemporaryDir dir;
    // From here the root is an empty folder, so both calls must report failure instead of falling
    // back to the compiled-in images. The guard is declared after the folder and so lets go of the
    // root before the folder is deleted.
    ResourceRootGuard guard(dir.path());
    QVERIFY(load_splash_logo().isNull());
    QVERIFY(!apply_window_icon());

    // The logo beside the resources folder is taken before the one inside it.
    QDir(dir.path()).mkpath(QStringLiteral("resources"));
    // The two images differ in size so that the size alone tells which was loaded: 30x10 for the
    // one inside the resources folder, 12x12 for the one beside it. The inner one is checked while
    // it is alone, then the outer one is added and must win.
    QImage inner(30, 10, QImage::Format_RGB32);
    inner.fill(Qt::blue);
    QVERIFY(inner.save(dir.filePath(QStringLiteral("resources/splash.png"))));
    QCOMPARE(load_splash_logo().size(), QSize(30, 10));
    QImage outer(12, 12, QImage::Format_RGB32);
    outer.fill(Qt::red);
    QVERIFY(outer.save(dir.filePath(QStringLiteral("splash.png"))));
    QCOMPARE(load_splash_logo().size(), QSize(12, 12));
}

void TestStartup::failing_step_closes_splash_reports_and_exits_with_one()
{
    // The provider is declared before the scope that installs it, so it is destroyed after it and
    // outlives every box asked for in this test.
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    QPointer<AnimatedSplash> splash;
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    // Stands in for building the main window. It first looks for the splash among the top-level
    // widgets, as the sequence is still inside start() at that moment, then throws to play the
    // failing step.
    options.create_main_window = [&splash](const QString &) -> std::unique_ptr<MainWindow> {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<AnimatedSplash *>(widget))
                splash = found;
        }
        throw ValueError(QStringLiteral("construction impossible"));
    };
    options.run_event_loop = false;

    StartupSequence sequence(options);
    QVERIFY(!sequence.start());
    // A non-null pointer proves two things: the splash existed when the window was being built,
    // and after the failure it is hidden but not yet deleted.
    QVERIFY(splash);
    QVERIFY(!splash->isVisible());
    QVERIFY(!sequence.main_window());
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(boxes.requests().front().title, QStringLiteral("Erreur Critique"));

    // Runs the same failing options again through the outer function, which must turn the failure
    // into exit code 1. The provider keeps counting, so two boxes in all means one per run.
    QCOMPARE(run_startup(options), 1);
    QCOMPARE(boxes.requests().size(), 2);
}

void TestStartup::unusable_user_folder_is_told_and_the_start_goes_on()
{
    // The project manager cannot make its folders under a plain file.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not_a_folder"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The environment belongs to the whole process. The old value is kept here and put back only
    // after the block below, so the sequence is also torn down while APPDATA still points at the
    // plain file.
    const QByteArray previous = qgetenv("APPDATA");
    qputenv("APPDATA", blocker.toLocal8Bit());

    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    options.run_event_loop = false;
    {
        // The window comes, and says once what it cannot do and why, naming the folder.
        StartupSequence sequence(options);
        QVERIFY(sequence.start());
        QVERIFY(sequence.main_window() && sequence.main_window()->isVisible());
        // One box only, although the folder is unusable for everything the window would keep
        // there.
        QCOMPARE(titles(boxes), QStringList { "Sauvegarde automatique désactivée" });
        QVERIFY2(boxes.requests().front().text.contains(blocker), qPrintable(boxes.requests().front().text));
    }
    qputenv("APPDATA", previous);
    // The start must not have deleted the file or turned it into a folder to make room.
    QVERIFY(QFileInfo(blocker).isFile());
}

void TestStartup::start_builds_the_window_with_the_font_and_fades_the_splash()
{
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    // A path that does not exist makes the font choice fall back to "Segoe UI", which must then
    // reach both the sequence and the window built with it.
    options.font_files = QStringList { QStringLiteral("/nowhere/Lexend-Regular.ttf") };
    options.run_event_loop = false;

    StartupSequence sequence(options);
    QVERIFY(sequence.start());
    QCOMPARE(sequence.font_family(), QStringLiteral("Segoe UI"));
    QVERIFY(sequence.main_window());
    QCOMPARE(sequence.main_window()->default_font_family, QStringLiteral("Segoe UI"));
    QVERIFY(sequence.main_window()->isVisible());
    QVERIFY(!sequence.project_path());

    // The splash deletes itself when its fade ends. The QPointer becomes null at that moment,
    // which is how the end is detected without touching a dead object.
    QPointer<AnimatedSplash> splash = sequence.splash();
    QVERIFY(splash);
    QCOMPARE(splash->progress_label()->text(), QStringLiteral("100%"));
    QCOMPARE(splash->message_label()->text(), QStringLiteral("Prêt\u00a0!"));
    // Still there just after the last step, gone once the delay and the fade have passed.
    QTest::qWait(200);
    QVERIFY(splash && splash->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 3000);
    QVERIFY(boxes.requests().isEmpty());
}

void TestStartup::command_line_project_opens_after_the_last_step()
{
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    // "--verbose" is skipped and "second.qvproj" ignored, which leaves "absent.qvproj", a file
    // that does not exist, so opening it must end in a box.
    options.arguments = { QStringLiteral("quorvin"), QStringLiteral("--verbose"), QStringLiteral("absent.qvproj"),
        QStringLiteral("second.qvproj") };
    options.font_files = QStringList();
    options.run_event_loop = false;

    StartupSequence sequence(options);
    QVERIFY(sequence.start());
    QCOMPARE(sequence.project_path().value_or(QString()), QStringLiteral("absent.qvproj"));
    // No box yet: start() only leaves the opening for the event loop. The next check runs that
    // loop until the box comes, so the two together show that the project is opened after start()
    // has returned.
    QVERIFY(boxes.requests().isEmpty());
    QTRY_COMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &box = boxes.requests().front();
    QCOMPARE(box.title, QStringLiteral("Fichier introuvable"));
    // Only the active tool's text: nothing reports an opened project.
    QCOMPARE(sequence.main_window()->statusBar()->currentMessage(),
        QString::fromUtf8(TOOL_CONFIG_MAP.value("tool_edit").tooltip));
    // The splash still shows when the project is asked for.
    QVERIFY(sequence.splash());
}

void TestStartup::start_up_boxes_open_over_the_splash()
{
    // A recovery file that cannot be read: its question and then its error box come while the
    // splash, which stays on top of every window, still shows.
    const QString autosave = QDir(app_data_dir()).filePath(QStringLiteral("session_recovery.autosave"));
    QVERIFY(QDir().mkpath(QFileInfo(autosave).absolutePath()));
    QFile broken(autosave);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // An object cut off before its first value, so it cannot be parsed as JSON.
    broken.write("{ \"version\": ");
    broken.close();

    ScriptedMessageBoxProvider boxes;
    // The answer has to be queued before the start, which asks its question from inside start().
    // "Oui" makes it read the broken file and so brings the second box.
    boxes.answer(QStringLiteral("Oui"));
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    options.run_event_loop = false;
    StartupSequence sequence(options);
    QVERIFY(sequence.start());
    QStringList seen;
    for (const MessageBoxRequest &box : boxes.requests()) {
        seen << box.title;
        // The title is passed as the failure message, so a wrong parent is reported with the box
        // it belongs to.
        QVERIFY2(box.parent && box.parent.data() == static_cast<QWidget *>(sequence.splash()), qPrintable(box.title));
    }
    QCOMPARE(
        seen, (QStringList { QStringLiteral("Récupération de session"), QStringLiteral("Erreur de Récupération") }));
    // Once the splash is gone, a box opens over the window it is meant for.
    QPointer<AnimatedSplash> splash = sequence.splash();
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 3000);
    QCOMPARE(box_parent(sequence.main_window()), static_cast<QWidget *>(sequence.main_window()));
}

void TestStartup::exit_code_is_the_loop_result()
{
    ScriptedMessageBoxProvider boxes;
    ScopedMessageBoxProvider scope(boxes);
    StartupOptions options;
    options.arguments = { QStringLiteral("quorvin") };
    options.font_files = QStringList();
    // Closed as soon as it shows, while the splash still does: the program ends when the splash
    // goes, not never.
    bool splash_shown_at_close = false;
    // Builds a real window and adds a timer that closes it once it shows. The timer is a child of
    // the window and the window is the connection's context, so neither can fire after the window
    // is gone.
    options.create_main_window = [&splash_shown_at_close](const QString &family) {
        auto window = std::make_unique<MainWindow>(family);
        auto *watch = new QTimer(window.get());
        QObject::connect(watch, &QTimer::timeout, window.get(), [w = window.get(), watch, &splash_shown_at_close] {
            // The first ticks may come before the window is shown; the timer simply tries again 20
            // ms later.
            if (!w->isVisible())
                return;
            // Stopped before the close, so the window is closed once and the flag is not taken
            // again.
            watch->stop();
            // The list of top-level widgets also holds hidden ones, so the type alone would not
            // prove that the splash still shows.
            for (const QWidget *top : QApplication::topLevelWidgets())
                splash_shown_at_close |= qobject_cast<const AnimatedSplash *>(top) && top->isVisible();
            w->close();
        });
        watch->start(20);
        return window;
    };
    QCOMPARE(run_startup(options), 0);
    QVERIFY(splash_shown_at_close);
    QVERIFY(boxes.requests().isEmpty());
}

void TestStartup::clean_start_leaves_the_error_log_empty()
{
    // The start as main() makes it: real logger files, Qt's messages routed into them.
    QTemporaryDir user_folder;
    QVERIFY(user_folder.isValid());
    const QByteArray previous_appdata = qgetenv("APPDATA");
    const QByteArray previous_testing = qgetenv("QUORVIN_TESTING");
    qputenv("APPDATA", QFile::encodeName(user_folder.path()));
    // Both variables are set before setup_logger(), which has to see them when it chooses where
    // the files go.
    qputenv("QUORVIN_TESTING", "false");
    setup_logger();
    // Qt has no call that only reads the current message handler. Installing nullptr returns the
    // one in place, Qt Test's own, and the next line puts it straight back; it is kept for the end
    // of the test.
    const QtMessageHandler framework_handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(framework_handler);
    install_qt_message_handler();
    // Read now, because the logger is set up again below and may then answer with another path.
    const QString error_log = logger().error_log_path();

    {
        ScriptedMessageBoxProvider boxes;
        ScopedMessageBoxProvider scope(boxes);
        StartupOptions options;
        // The only test here that leaves font_files at its default, so messages from loading the
        // program's own fonts count too.
        options.arguments = { QStringLiteral("quorvin") };
        options.run_event_loop = false;
        StartupSequence sequence(options);
        QVERIFY(sequence.start());
        QPointer<AnimatedSplash> splash = sequence.splash();
        // Past the late initialisation and the splash's fade.
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 3000);
        QVERIFY(boxes.requests().isEmpty());
    }

    // The handler goes back only after the block has destroyed the sequence and the window, so
    // messages given while they are torn down also land in the log that is checked.
    // QUORVIN_TESTING is restored before setup_logger(), so the logger returns to its test
    // setting.
    qInstallMessageHandler(framework_handler);
    qputenv("QUORVIN_TESTING", previous_testing);
    setup_logger();
    qputenv("APPDATA", previous_appdata);

    QVERIFY(!error_log.isEmpty());
    QFile file(error_log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The offscreen platform of the tests says what it cannot do (raise, opacity); a desktop
    // platform does not, so those lines are no fault of the start-up.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.contains(QStringLiteral("This plugin does not support")); });
    // Whatever is left becomes the failure message, so a failing run shows the lines themselves.
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

// A main of its own, because these tests need the program's application class. The organisation
// and application names are set before it is built, so that they are already in place when it
// looks for them. The result of qExec is non-zero when a test fails.
static int run_startup_tests(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrevik"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvin"));
    QuorvinApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

QUORVIN_TEST_CUSTOM_MAIN(run_startup_tests)

#include "test_startup.moc"
