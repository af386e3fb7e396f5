/*
 * Sets up the logger under different environment variables and reads back the files and standard
 * output it leaves. Before each test, init() points APPDATA at a new temporary folder, clears the
 * logging variables and moves to a scratch working directory; cleanup() puts the logger in quiet
 * mode before those folders are removed. A test therefore sets its variables first, calls
 * setup_logger(), logs, and then inspects the result. What reaches standard output is caught by
 * redirecting the process's descriptor. The custom main adds an argument to the application that
 * one of the tests depends on.
 */
#include "foundation/logger.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// One line of a log file. The groups are, in order: time, level, source file, line number,
// function and message. The file name needs at least one character, while the function and the
// message may be empty.
const QString FILE_LINE_PATTERN = QStringLiteral(
    R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) - (DEBUG|INFO|WARNING|ERROR|CRITICAL) - \[([^\]:]+):(\d+):([^\]]*)\] - (.*)$)");

// Returns the lines of a UTF-8 file. An empty file and one that cannot be opened both give an
// empty list, so tests that need the file itself check for it separately.
QStringList read_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one extra empty string. Only that one is dropped, so
    // blank lines inside the log would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns the position of the first line holding the text, or -1. Starting at a given position
// lets a caller look for a later occurrence.
qsizetype index_of_containing(const QStringList &lines, const QString &text, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines[i].contains(text))
            return i;
    }
    return -1;
}

// Counts lines, not occurrences, which suits a log with one entry per line.
qsizetype count_containing(const QStringList &lines, const QString &text)
{
    return std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
}

// Redirects the process's standard output into a file for the lifetime of the
// object; finish() restores it and returns what was printed.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &path)
        : path_(path)
    {
#ifdef Q_OS_UNIX
        // Sends out what was printed earlier while the descriptor still leads to the real output;
        // otherwise it would end up in the captured file.
        std::fflush(stdout);
        // Keeps a second descriptor on the real output, the only way back to it once descriptor 1
        // has been replaced.
        saved_ = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
#endif
    }
    // A failing check returns from the test early, without reaching finish(); the destructor then
    // gives standard output back.
    ~StdoutCapture()
    {
        restore();
    }

    QString finish()
    {
        // Restoring comes first because it flushes the remaining text into the file about to be
        // read.
        restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Redirection is written for POSIX descriptors only, so tests that rely on it ask here and
    // skip themselves elsewhere.
    static bool supported()
    {
#ifdef Q_OS_UNIX
        return true;
#else
        return false;
#endif
    }

private:
    void restore()
    {
#ifdef Q_OS_UNIX
        // Makes a second call harmless, as when the destructor runs after finish().
        if (saved_ < 0)
            return;
        // Flushed while descriptor 1 still leads to the file. After the switch, buffered text
        // would appear on the real output and be missing from the capture.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
#endif
    }

    QString path_;
    // Holds -1 when there is nothing to restore.
    int saved_ = -1;
};

// Goes from the lowest level to the highest. levels_found() reports in this order, whatever the
// order in the file, so its results can be compared with plain lists.
const char *const LEVEL_NAMES[] = { "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" };

// Writes one message per level with the level's name in its text, in the form that levels_found()
// looks for.
void log_one_entry_per_level()
{
    logger().debug(QStringLiteral("entrée DEBUG"));
    logger().info(QStringLiteral("entrée INFO"));
    logger().warning(QStringLiteral("entrée WARNING"));
    logger().error(QStringLiteral("entrée ERROR"));
    logger().critical(QStringLiteral("entrée CRITICAL"));
}

// Lists the levels whose test entry is present. It looks for the word before the name as well,
// because a bare "DEBUG" also occurs in the level column and in the banner.
QStringList levels_found(const QStringList &lines)
{
    QStringList found;
    for (const char *name : LEVEL_NAMES) {
        if (index_of_containing(lines, QStringLiteral("entrée ") + name) >= 0)
            found << name;
    }
    return found;
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void file_line_format_and_trace();
    void level_from_environment_data();
    void level_from_environment();
    void debug_banner();
    void console_output_data();
    void console_output();
    void second_setup_appends_without_doubling();
    void quiet_mode_writes_nothing_data();
    void quiet_mode_writes_nothing();
    void quiet_setup_after_logging_stops_writing();
    void user_folder_outside_latin1_gets_its_log();
    void unusable_folder_falls_back_to_working_directory();
    void unopenable_error_file_is_reported();
    void qt_messages_reach_the_log();
    void test_word_on_command_line_keeps_logging();
    void entries_from_threads_stay_whole();

private:
    // The paths are worked out at each call because the temporary folders change with every test.
    // They are usable only between init() and cleanup(), while the pointers are set.
    QString logs_dir() const { return QDir(appdata_->path()).filePath(QStringLiteral("Quorvin_V2/logs")); }
    QString error_file() const { return QDir(logs_dir()).filePath(QStringLiteral("error_log.txt")); }
    QString debug_file() const { return QDir(logs_dir()).filePath(QStringLiteral("debug_log.txt")); }
    QString capture_file() const { return QDir(scratch_->path()).filePath(QStringLiteral("stdout.txt")); }

    QByteArray original_appdata_;
    QString original_cwd_;
    // Held by pointer so that init() can replace the folders and cleanup() can delete them at a
    // chosen moment, after the log files are closed.
    std::unique_ptr<QTemporaryDir> appdata_;
    std::unique_ptr<QTemporaryDir> scratch_;
};

void TestLogger::initTestCase()
{
    // Saved once, before any test changes them; cleanup() puts them back after each test.
    original_appdata_ = qgetenv("APPDATA");
    original_cwd_ = QDir::currentPath();
}

void TestLogger::init()
{
    appdata_ = std::make_unique<QTemporaryDir>();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(appdata_->isValid() && scratch_->isValid());
    // The environment holds bytes, so the path goes through the encoding Qt uses for file names.
    qputenv("APPDATA", QFile::encodeName(appdata_->path()));
    // Clears what the shell or an earlier test may have set, so a test starts from the defaults.
    qunsetenv("QUORVIN_TESTING");
    qunsetenv("QUORVIN_LOG_LEVEL");
    qunsetenv("QUORVIN_CONSOLE_LOG");
    // Fallback files land in the working directory; keep them in the scratch folder.
    QDir(scratch_->path()).mkdir(QStringLiteral("work"));
    QVERIFY(QDir::setCurrent(QDir(scratch_->path()).filePath(QStringLiteral("work"))));
}

void TestLogger::cleanup()
{
    // Back to quiet mode, which also closes the files before their folder goes.
    qputenv("QUORVIN_TESTING", "true");
    qunsetenv("QUORVIN_LOG_LEVEL");
    qunsetenv("QUORVIN_CONSOLE_LOG");
    setup_logger();
    // Leaves the scratch folder before it is deleted, since some systems refuse to remove a
    // directory in use as the current one.
    QDir::setCurrent(original_cwd_);
    qputenv("APPDATA", original_appdata_);
    appdata_.reset();
    scratch_.reset();
}

void TestLogger::cleanupTestCase()
{
    // The last cleanup() left quiet mode on, in which even the highest level is off.
    QVERIFY(!logger().is_enabled_for(LogLevel::Critical));
}

void TestLogger::file_line_format_and_trace()
{
    setup_logger();
    // The number of the very next line, where the message is logged. Nothing may be inserted
    // between the two, or the comparison below fails.
    const int warning_line = __LINE__ + 1;
    logger().warning(QStringLiteral("Message de format : été"));
    // The second argument is a trace; it follows the entry on lines of its own, without time or
    // level.
    logger().error(QStringLiteral("Échec de lecture"), QStringLiteral("Traceback:\n  frame un\n  frame deux"));

    const QStringList lines = read_lines(error_file());
    QCOMPARE(logger().error_log_path(), QFileInfo(error_file()).absoluteFilePath());
    // At INFO the banner passes only the debug file and the console, so the entries come first.
    QCOMPARE(lines.size(), 5);

    const QRegularExpressionMatch match = QRegularExpression(FILE_LINE_PATTERN).match(lines[0]);
    QVERIFY2(match.hasMatch(), qPrintable(lines[0]));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(stamp.isValid());
    // Allows a minute between writing and checking, so a slow machine does not fail the test.
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(match.captured(2), QStringLiteral("WARNING"));
    QCOMPARE(match.captured(3), QStringLiteral("test_logger.cpp"));
    QCOMPARE(match.captured(4).toInt(), warning_line);
    // The function is logged by its bare name, without class or parameters.
    QCOMPARE(match.captured(5), QStringLiteral("file_line_format_and_trace"));
    QCOMPARE(match.captured(6), QStringLiteral("Message de format : été"));

    QVERIFY2(lines[1].contains(QStringLiteral(" - ERROR - [test_logger.cpp:")), qPrintable(lines[1]));
    QVERIFY(lines[1].endsWith(QStringLiteral(":file_line_format_and_trace] - Échec de lecture")));
    // The trace keeps its line breaks and its indentation.
    QCOMPARE(lines.mid(2), QStringList({ "Traceback:", "  frame un", "  frame deux" }));
}

void TestLogger::level_from_environment_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("error_file_levels");
    QTest::addColumn<bool>("has_debug_file");

    // The error file starts at WARNING even when the logger lets lower levels through.
    const QStringList from_warning = { "WARNING", "ERROR", "CRITICAL" };
    QTest::newRow("unset") << false << QByteArray() << int(LogLevel::Info) << from_warning << false;
    QTest::newRow("empty") << true << QByteArray("") << int(LogLevel::Info) << from_warning << false;
    // A word that is not a level counts as if the variable were unset.
    QTest::newRow("unknown word") << true << QByteArray("verbose") << int(LogLevel::Info) << from_warning << false;
    QTest::newRow("info") << true << QByteArray("INFO") << int(LogLevel::Info) << from_warning << false;
    QTest::newRow("debug lower case") << true << QByteArray("debug") << int(LogLevel::Debug) << from_warning << true;
    QTest::newRow("debug") << true << QByteArray("DEBUG") << int(LogLevel::Debug) << from_warning << true;
    QTest::newRow("warning mixed case") << true << QByteArray("Warning") << int(LogLevel::Warning) << from_warning
                                        << false;
    // A level above WARNING narrows the error file too: the warning no longer appears there.
    QTest::newRow("error") << true << QByteArray("error") << int(LogLevel::Error)
                           << QStringList({ "ERROR", "CRITICAL" }) << false;
    QTest::newRow("critical") << true << QByteArray("CRITICAL") << int(LogLevel::Critical)
                              << QStringList({ "CRITICAL" }) << false;
}

void TestLogger::level_from_environment()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(int, level);
    QFETCH(QStringList, error_file_levels);
    QFETCH(bool, has_debug_file);

    // Otherwise the variable stays removed, as init() left it, which keeps "unset" distinct from
    // "empty".
    if (set)
        qputenv("QUORVIN_LOG_LEVEL", value);
    setup_logger();
    QCOMPARE(int(logger().level()), level);
    log_one_entry_per_level();

    QCOMPARE(levels_found(read_lines(error_file())), error_file_levels);
    QCOMPARE(QFile::exists(debug_file()), has_debug_file);
    QStringList expected_files = { "error_log.txt" };
    if (has_debug_file) {
        // Everything at DEBUG, warnings and above in both files.
        QCOMPARE(
            levels_found(read_lines(debug_file())), QStringList({ "DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL" }));
        QCOMPARE(logger().debug_log_path(), QFileInfo(debug_file()).absoluteFilePath());
        expected_files.prepend("debug_log.txt");
    } else {
        // Without a debug file the path is empty, not the place where the file would have been.
        QCOMPARE(logger().debug_log_path(), QString());
    }
    // Comparing the whole folder also catches stray files. The listing is sorted by name, so the
    // debug file comes before the error file.
    QCOMPARE(QDir(logs_dir()).entryList(QDir::Files, QDir::Name), expected_files);
}

void TestLogger::debug_banner()
{
    qputenv("QUORVIN_LOG_LEVEL", "debug");
    setup_logger();

    const QStringList lines = read_lines(debug_file());
    // Two rules enclose four messages: the level, the error file, the debug file and the start of
    // the session.
    QCOMPARE(lines.size(), 6);
    QStringList messages;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = QRegularExpression(FILE_LINE_PATTERN).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        messages << match.captured(6);
    }
    const QString rule(70, QLatin1Char('='));
    QCOMPARE(messages[0], rule);
    QCOMPARE(messages[1], QStringLiteral("Logger initialisé - Niveau: DEBUG"));
    QCOMPARE(messages[2], QStringLiteral("Fichiers de log: ") + logger().error_log_path());
    QCOMPARE(messages[3], QStringLiteral("Fichier debug: ") + logger().debug_log_path());
    // This banner line is itself at DEBUG, so a logger set to INFO leaves it out.
    QVERIFY(lines[3].contains(QStringLiteral(" - DEBUG - ")));
    QVERIFY(QRegularExpression(QStringLiteral(R"(^Démarrage de la session - \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)"))
                .match(messages[4])
                .hasMatch());
    QCOMPARE(messages[5], rule);
    // The banner stays below WARNING, so the error file is still empty after setup.
    QVERIFY(read_lines(error_file()).isEmpty());
}

void TestLogger::console_output_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("printed");

    QTest::newRow("true") << true << QByteArray("true") << true;
    QTest::newRow("upper case") << true << QByteArray("TRUE") << true;
    QTest::newRow("unset") << false << QByteArray() << false;
    // Only the word "true" turns the console on, in upper or lower case; other common ways of
    // saying yes do not.
    QTest::newRow("one is not true") << true << QByteArray("1") << false;
}

void TestLogger::console_output()
{
    if (!StdoutCapture::supported())
        QSKIP("Standard output capture needs POSIX descriptors.");
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(bool, printed);

    if (set)
        qputenv("QUORVIN_CONSOLE_LOG", value);
    // Has to start before setup_logger(), which already prints the banner.
    StdoutCapture capture(capture_file());
    setup_logger();
    // As above, this gives the number of the next line, so the two must stay together.
    const int info_line = __LINE__ + 1;
    logger().info(QStringLiteral("Message console"));
    logger().debug(QStringLiteral("Message de debug caché"));
    const QString output = capture.finish();

    if (!printed) {
        // With the console off, not even the banner is printed.
        QCOMPARE(output, QString());
    } else {
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Five banner lines and one message. The banner has six lines at DEBUG, but the one naming
        // the debug file is missing at INFO, and so is the debug message logged above.
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[1].startsWith(QStringLiteral("INFO - [logger.cpp:")), qPrintable(lines[1]));
        QVERIFY(lines[1].endsWith(QStringLiteral("] - Logger initialisé - Niveau: INFO")));
        // Console lines are shorter than those in the files: they carry neither the time nor the
        // function name.
        QCOMPARE(lines[5], QStringLiteral("INFO - [test_logger.cpp:%1] - Message console").arg(info_line));
    }
    // An INFO entry never reaches the error file.
    QCOMPARE(index_of_containing(read_lines(error_file()), QStringLiteral("Message console")), qsizetype(-1));
}

void TestLogger::second_setup_appends_without_doubling()
{
    qputenv("QUORVIN_LOG_LEVEL", "DEBUG");
    setup_logger();
    logger().warning(QStringLiteral("première exécution"));
    // A second setup in the same process must close the first one's outputs; if both stayed
    // active, later entries would be written twice.
    setup_logger();
    logger().warning(QStringLiteral("seconde exécution"));

    const QStringList debug_lines = read_lines(debug_file());
    const qsizetype first_banner = index_of_containing(debug_lines, QStringLiteral("Logger initialisé"));
    const qsizetype first_entry = index_of_containing(debug_lines, QStringLiteral("première exécution"));
    // Searching from the first entry onwards skips the first banner.
    const qsizetype second_banner = index_of_containing(debug_lines, QStringLiteral("Logger initialisé"), first_entry);
    const qsizetype second_entry = index_of_containing(debug_lines, QStringLiteral("seconde exécution"));
    QVERIFY(first_banner >= 0);
    // The order banner, entry, banner, entry shows that the second setup appended to the file
    // instead of emptying it.
    QVERIFY(first_entry > first_banner);
    QVERIFY(second_banner > first_entry);
    QVERIFY(second_entry > second_banner);
    QCOMPARE(count_containing(debug_lines, QStringLiteral("Logger initialisé")), qsizetype(2));

    // Both files receive warnings at DEBUG, so doubling is looked for in each.
    for (const QString &path : { error_file(), debug_file() }) {
        const QStringList lines = read_lines(path);
        QCOMPARE(count_containing(lines, QStringLiteral("première exécution")), qsizetype(1));
        QCOMPARE(count_containing(lines, QStringLiteral("seconde exécution")), qsizetype(1));
    }
}

void TestLogger::quiet_mode_writes_nothing_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("capitals") << QByteArray("TRUE");
    QTest::newRow("lower case") << QByteArray("true");
    QTest::newRow("mixed case") << QByteArray("True");
}

void TestLogger::quiet_mode_writes_nothing()
{
    if (!StdoutCapture::supported())
        QSKIP("Standard output capture needs POSIX descriptors.");
    QFETCH(QByteArray, value);

    qputenv("QUORVIN_TESTING", value);
    // The other two variables ask for as much output as possible, so quiet mode has to win over
    // them.
    qputenv("QUORVIN_LOG_LEVEL", "DEBUG");
    qputenv("QUORVIN_CONSOLE_LOG", "true");
    StdoutCapture capture(capture_file());
    setup_logger();
    log_one_entry_per_level();
    const QString output = capture.finish();

    QCOMPARE(output, QString());
    // Not even the folder for the logs may be created.
    QVERIFY(!QDir(appdata_->path()).exists(QStringLiteral("Quorvin_V2")));
    // The working directory is where the fallback file would go, so it has to stay empty too.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(logger().error_log_path(), QString());
    QCOMPARE(logger().debug_log_path(), QString());
    QVERIFY(!logger().is_enabled_for(LogLevel::Critical));
}

void TestLogger::quiet_setup_after_logging_stops_writing()
{
    qputenv("QUORVIN_LOG_LEVEL", "DEBUG");
    setup_logger();
    logger().warning(QStringLiteral("avant le mode silencieux"));
    qputenv("QUORVIN_TESTING", "true");
    setup_logger();
    // Uses the highest level: if this entry is held back, no level gets through.
    logger().critical(QStringLiteral("après le mode silencieux"));

    for (const QString &path : { error_file(), debug_file() }) {
        const QStringList lines = read_lines(path);
        // Quiet mode stops the writing but keeps what the files already held.
        QVERIFY(index_of_containing(lines, QStringLiteral("avant le mode silencieux")) >= 0);
        QCOMPARE(index_of_containing(lines, QStringLiteral("après le mode silencieux")), qsizetype(-1));
    }
}

void TestLogger::user_folder_outside_latin1_gets_its_log()
{
    // A user name no single-byte code page holds (Polish, Greek, Japanese together).
    const QString user_folder = QDir(appdata_->path()).filePath(QStringLiteral("Łukasz Ωμέγα 日本"));
    // The test does not create this folder, so the logger has to make the whole path, the user's
    // folder included.
    qputenv("APPDATA", QFile::encodeName(user_folder));
    qputenv("QUORVIN_LOG_LEVEL", "DEBUG");
    setup_logger();
    logger().warning(QStringLiteral("journal dans un dossier non latin"));

    const QString logs = QDir(user_folder).filePath(QStringLiteral("Quorvin_V2/logs"));
    const QString error_path = QDir(logs).filePath(QStringLiteral("error_log.txt"));
    QCOMPARE(logger().error_log_path(), QFileInfo(error_path).absoluteFilePath());
    QCOMPARE(
        logger().debug_log_path(), QFileInfo(QDir(logs).filePath(QStringLiteral("debug_log.txt"))).absoluteFilePath());
    QVERIFY(index_of_containing(read_lines(error_path), QStringLiteral("journal dans un dossier non latin")) >= 0);
    QVERIFY(
        index_of_containing(read_lines(logger().debug_log_path()), QStringLiteral("journal dans un dossier non latin"))
        >= 0);
    // Nothing fell back to the working directory.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestLogger::unusable_folder_falls_back_to_working_directory()
{
    if (!StdoutCapture::supported())
        QSKIP("Standard output capture needs POSIX descriptors.");
    // A plain file where the per-user folder should be: no folder can be made under it.
    const QString blocker = QDir(appdata_->path()).filePath(QStringLiteral("not_a_folder"));
    {
        QFile file(blocker);
        // The enclosing block closes the file before the logger tries to use its path as a folder.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    qputenv("APPDATA", QFile::encodeName(blocker));

    // The notice about the fallback is expected on standard output although the console variable
    // is not set.
    StdoutCapture capture(capture_file());
    setup_logger();
    logger().warning(QStringLiteral("écrit dans le dossier courant"));
    // Trimming removes the final newline, so that the ending can be compared below.
    const QString output = capture.finish().trimmed();

    const QString prefix = QStringLiteral("AVERTISSEMENT : Impossible de créer le log dans APPDATA (");
    QVERIFY2(output.startsWith(prefix) && output.endsWith(QStringLiteral(").")), qPrintable(output));
    // With an empty reason, the text would be exactly the prefix followed by the two closing
    // characters; anything longer means a reason was given.
    QVERIFY2(output.size() > prefix.size() + 2, "the system's reason is missing");
    const QString fallback = QDir::current().absoluteFilePath(QStringLiteral("error_log.txt"));
    // The logger reports the file it really writes to, not the one it tried first.
    QCOMPARE(logger().error_log_path(), fallback);
    QVERIFY(index_of_containing(read_lines(fallback), QStringLiteral("écrit dans le dossier courant")) >= 0);
}

void TestLogger::unopenable_error_file_is_reported()
{
    if (!StdoutCapture::supported())
        QSKIP("Standard output capture needs POSIX descriptors.");
    // A folder where the error file should be: it cannot be opened for appending.
    QVERIFY(QDir().mkpath(error_file()));
    // This level would normally create a debug file as well. Its absence at the end shows that the
    // failure of the error file gives up the whole setup.
    qputenv("QUORVIN_LOG_LEVEL", "DEBUG");

    StdoutCapture capture(capture_file());
    setup_logger();
    // Logging after a failed setup has to return normally, even though the entry goes nowhere.
    logger().critical(QStringLiteral("perdu"));
    const QString output = capture.finish();

    QVERIFY2(output.startsWith(QStringLiteral("ERREUR CRITIQUE : Impossible de configurer le logger. Erreur : ")),
        qPrintable(output));
    // No path of a file that was never opened is offered to the bug report.
    QCOMPARE(logger().error_log_path(), QString());
    QCOMPARE(logger().debug_log_path(), QString());
    QVERIFY(!QFile::exists(debug_file()));
}

void TestLogger::qt_messages_reach_the_log()
{
    setup_logger();
    // Keep the test framework's own handler to put it back afterwards.
    const QtMessageHandler framework_handler = qInstallMessageHandler(nullptr);
    // Installing a handler returns the previous one, so setting the default for a moment is how
    // the current one is read; it goes straight back here.
    qInstallMessageHandler(framework_handler);
    install_qt_message_handler();
    qWarning("Avertissement Qt %d", 7);
    qCritical("Erreur Qt");
    qDebug("Debug Qt");
    // Put back before the first check, because a failing check leaves the function at once and the
    // logger's handler would stay installed.
    qInstallMessageHandler(framework_handler);

    const QStringList lines = read_lines(error_file());
    const qsizetype warning = index_of_containing(lines, QStringLiteral("Avertissement Qt 7"));
    const qsizetype critical = index_of_containing(lines, QStringLiteral("Erreur Qt"));
    QVERIFY(warning >= 0 && critical >= 0);
    // Qt may pass no source file with a message, as release builds do by default. The line must
    // fit the pattern even then, so the file part cannot be left empty.
    QVERIFY(QRegularExpression(FILE_LINE_PATTERN).match(lines[warning]).hasMatch());
    QVERIFY(lines[warning].contains(QStringLiteral(" - WARNING - [")));
    // A critical message from Qt is logged as ERROR, one step below the logger's own highest
    // level.
    QVERIFY(lines[critical].contains(QStringLiteral(" - ERROR - [")));
    QCOMPARE(index_of_containing(lines, QStringLiteral("Debug Qt")), qsizetype(-1));
}

void TestLogger::test_word_on_command_line_keeps_logging()
{
    // main() hands the application a project path holding "test", as the French word
    // "attestation" does; the program's own path holds it too.
    const QStringList arguments = QCoreApplication::arguments();
    // These two checks confirm the starting conditions; without "test" in both places the rest
    // would prove nothing.
    QVERIFY(arguments.last().endsWith(QStringLiteral("attestation.qvproj")));
    QVERIFY(QCoreApplication::applicationFilePath().contains(QStringLiteral("test"), Qt::CaseInsensitive));

    setup_logger();
    // Quiet mode must come from its environment variable, not from a word found in the arguments
    // or in the program's path.
    QVERIFY(logger().is_enabled_for(LogLevel::Warning));
    logger().warning(QStringLiteral("toujours journalisé"));
    QVERIFY(index_of_containing(read_lines(error_file()), QStringLiteral("toujours journalisé")) >= 0);
}

void TestLogger::entries_from_threads_stay_whole()
{
    setup_logger();
    constexpr int thread_count = 4;
    constexpr int entries_per_thread = 250;
    // Long entries make it more likely that writes cut into one another would show up as broken
    // lines.
    const QString padding(300, QLatin1Char('x'));

    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The thread number is copied because the loop changes it while threads start. The padding
        // can be shared by reference, as it is only read and outlives the joins below.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < entries_per_thread; ++i)
                logger().warning(QStringLiteral("fil %1 entrée %2 %3 fin").arg(t).arg(i).arg(padding));
        });
    }
    // The file is read only after every thread has ended; a std::thread destroyed without being
    // joined would also terminate the program.
    for (std::thread &thread : threads)
        thread.join();

    const QStringList lines = read_lines(error_file());
    // 4 × 250 = 1000 lines. The count can be exact because the banner does not reach the error
    // file at this level.
    QCOMPARE(lines.size(), thread_count * entries_per_thread);
    const QRegularExpression pattern(FILE_LINE_PATTERN);
    // Requires the full run of 300 letters and the closing word, so a cut or mixed entry does not
    // match.
    const QRegularExpression message(QStringLiteral(R"(^fil (\d) entrée (\d+) x{300} fin$)"));
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch entry = pattern.match(line);
        QVERIFY2(entry.hasMatch(), qPrintable(line.left(120)));
        const QRegularExpressionMatch body = message.match(entry.captured(6));
        QVERIFY2(body.hasMatch(), qPrintable(line.left(120)));
        // Records the pair of thread and entry, such as "2/17".
        seen.insert(body.captured(1) + QLatin1Char('/') + body.captured(2));
    }
    // The line count alone could hide a lost entry behind a doubled one; 1000 different pairs rule
    // that out.
    QCOMPARE(seen.size(), thread_count * entries_per_thread);
}

// Builds the application with a longer argument list than the one given to QtTest, which would
// reject an argument it does not know as a test function.
static int run_logger_tests(int argc, char **argv)
{
    // The application sees one extra argument, a project path; the test framework
    // parses only the real command line.
    static char project_path[] = "/home/inspecteur/Documents/attestation.qvproj";
    std::vector<char *> app_argv(argv, argv + argc);
    app_argv.push_back(project_path);
    // By convention an argument list ends with a null pointer, which is not part of the count.
    app_argv.push_back(nullptr);
    // QCoreApplication keeps a reference to this count and uses the array behind it, so both are
    // declared before the application and outlive it.
    int app_argc = argc + 1;
    QCoreApplication app(app_argc, app_argv.data());
    TestLogger test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

QUORVIN_TEST_CUSTOM_MAIN(run_logger_tests)

#include "test_logger.moc"
