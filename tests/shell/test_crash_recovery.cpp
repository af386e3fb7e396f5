// The promise of the autosave, checked on the real program: unsaved work survives a kill of
// the process, background included, comes back when the user accepts the recovery, and comes
// back again when the program is killed right after that recovery, before it wrote anything.
// With two windows, each has its own autosave: both are written, both survive a kill, and the
// next start offers both, the second in a window of its own.
// Drives the `quorvin` binary on a virtual X display of its own (Xvfb) with real key events
// (xdotool), waits for a real autosave tick (one minute) and kills with SIGKILL.
// A project file one program has open is asked about when another program opens it, and the
// first one answers the call to come forward.

#include "foundation/json.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "support/archive_fixture.h"
#include "support/project_files.h"
#include "support/test_registry.h"
#include "support/x_display_session.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <csignal>

namespace {

constexpr int AUTOSAVE_WAIT_MS = 120000;
// A start on a loaded machine (fonts, the window, the recovery's load) may take a while.
constexpr int START_WAIT_MS = 90000;

QImage background_image()
{
    QImage image(64, 48, QImage::Format_RGBA8888);
    image.fill(QColor(200, 30, 40));
    for (int x = 0; x < 64; ++x)
        image.setPixelColor(x, x % 48, Qt::white);
    return image;
}

std::optional<Json> read_json(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return Json::parse(file.readAll().toStdString());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

class TestCrashRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unsaved_work_survives_a_kill();
    void a_project_open_in_one_program_is_asked_about_in_another();

private:
    QString wait_for_window(const QString &pattern, int timeout_ms, const QProcess *program = nullptr)
    {
        return m_x.wait_for_window(pattern, timeout_ms, program);
    }
    // Started in the test's per-user folders, or in those given.
    void start_application(QProcess &process, const QStringList &arguments = {}, const QString &appdata = {},
        const QString &home = {});
    bool answer_box(const QString &title, const QString &key, int timeout_ms = 30000, const QProcess *program = nullptr)
    {
        return m_x.answer_box(title, key, timeout_ms, program);
    }
    // Waits for the recovery question and accepts it with the Return key (its default "Oui").
    void accept_recovery(QProcess &process);
    // Waits until the running program wrote the autosave file, later than since.
    std::optional<Json> wait_for_autosave(QProcess &process, const QDateTime &since);
    // The crashed session's work, as an autosave file holds it.
    void verify_session(const Json &document, const char *text = "Cuisine");
    void kill_application(QProcess &process);
    // Accepts the recovery question and then the offer of the other window's session, and
    // waits for the two restored windows.
    void accept_both_sessions(QProcess &process);
    // The visible windows whose name matches.
    QStringList windows(const QString &pattern) const { return m_x.windows(pattern); }
    // Kills, with SIGKILL, the programs of the restored windows that are not process's (the
    // windows it opened, detached from it).
    void kill_other_windows(const QProcess &process);
    // Waits until the file at path is rewritten later than since.
    std::optional<Json> wait_for_file(QProcess &process, const QString &path, const QDateTime &since);
    QString appdata_file(const QString &name) const
    {
        return QDir(m_appdata).filePath(QStringLiteral("Quorvin_V2/") + name);
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_appdata;
    QString m_home;
    XDisplaySession m_x;
};

void TestCrashRecovery::initTestCase()
{
    const QString missing = XDisplaySession::missing_tool();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing + QStringLiteral(" is needed (tools/install-deps.sh installs it)")));
    QVERIFY2(!quorvin_binary_path().isEmpty(), "the quorvin binary was not found");
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_appdata = m_root->filePath(QStringLiteral("appdata"));
    m_home = m_root->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_appdata) && QDir().mkpath(m_home));
    QVERIFY2(m_x.start(), "Xvfb did not report its display");
}

void TestCrashRecovery::cleanupTestCase()
{
    m_x.stop();
}

void TestCrashRecovery::start_application(
    QProcess &process, const QStringList &arguments, const QString &appdata, const QString &home)
{
    QVERIFY2(m_x.start_program(process, arguments, appdata.isEmpty() ? m_appdata : appdata, home.isEmpty() ? m_home : home),
        qPrintable(XDisplaySession::program_report(process)));
}

void TestCrashRecovery::accept_recovery(QProcess &process)
{
    QVERIFY2(answer_box(QStringLiteral("Récupération de session"), QStringLiteral("Return"), START_WAIT_MS, &process),
        qPrintable(QStringLiteral("the recovery question did not show or did not take the key; ")
            + XDisplaySession::program_report(process)));
    // The restored work has no file and asks to be saved: the star in the title.
    QVERIFY2(!wait_for_window(QStringLiteral("Nouveau Projet\\*$"), START_WAIT_MS, &process).isEmpty(),
        qPrintable(QStringLiteral("no restored window; ") + XDisplaySession::program_report(process)));
}

std::optional<Json> TestCrashRecovery::wait_for_autosave(QProcess &process, const QDateTime &since)
{
    return wait_for_file(process, appdata_file(QStringLiteral("session_recovery.autosave")), since);
}

std::optional<Json> TestCrashRecovery::wait_for_file(QProcess &process, const QString &path, const QDateTime &since)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AUTOSAVE_WAIT_MS && process.state() == QProcess::Running) {
        // The file appears whole (it replaces its place in one step) after its copy.
        if (QFileInfo(path).lastModified() > since) {
            if (auto document = read_json(path))
                return document;
        }
        QTest::qWait(250);
    }
    return std::nullopt;
}

void TestCrashRecovery::verify_session(const Json &document, const char *text)
{
    QCOMPARE(document["version"], "5.0_autosave");
    QCOMPARE(document["plan_objects"].size(), std::size_t(1));
    QCOMPARE(document["plan_objects"][0]["id"], "w1");
    QCOMPARE(document["annotations"].size(), std::size_t(1));
    QCOMPARE(document["annotations"][0]["text"], text);
    const QString copy = appdata_file(QString::fromStdString(document["background_copy"].get<std::string>()));
    QCOMPARE(QImage(copy).convertToFormat(QImage::Format_RGBA8888), background_image());
}

void TestCrashRecovery::accept_both_sessions(QProcess &process)
{
    QVERIFY2(answer_box(QStringLiteral("Récupération de session"), QStringLiteral("Return"), START_WAIT_MS, &process),
        qPrintable(QStringLiteral("the recovery question did not show or did not take the key; ")
            + XDisplaySession::program_report(process)));
    // Its default is "Oui": the other session opens in a new window of its own.
    QVERIFY2(
        answer_box(QStringLiteral("Autre session non enregistrée"), QStringLiteral("Return"), START_WAIT_MS, &process),
        qPrintable(QStringLiteral("the other session was not offered; ") + XDisplaySession::program_report(process)));
    QVERIFY2(m_x.wait_for_windows(QStringLiteral("Nouveau Projet\\*$"), 2, START_WAIT_MS, &process),
        qPrintable(
            QStringLiteral("the two restored windows did not show; ") + XDisplaySession::program_report(process)));
    QCOMPARE(windows(QStringLiteral("Nouveau Projet\\*$")).size(), qsizetype(2));
}

void TestCrashRecovery::kill_other_windows(const QProcess &process)
{
    for (const QString &window : windows(QStringLiteral("Nouveau Projet\\*$"))) {
        const qint64 pid = m_x.xdotool({ QStringLiteral("getwindowpid"), window }).toLongLong();
        if (pid > 0 && pid != process.processId())
            ::kill(pid_t(pid), SIGKILL);
    }
}

void TestCrashRecovery::kill_application(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGKILL: nothing of the program's own clean-up runs.
    process.kill();
    process.waitForFinished(10000);
}

void TestCrashRecovery::unsaved_work_survives_a_kill()
{
    // A project file made here, and the work done on it since, unsaved: what a crashed
    // session leaves behind, written by the program's own autosave code in this folder.
    const QString project = m_root->filePath(QStringLiteral("maison.qvproj"));
    QVERIFY(write_archive(project,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [{"type": "wall", "id": "w1", "p1": [0, 0], "p2": [50, 0]}], "annotations": []})" },
            { QStringLiteral("background_image.png"), png(background_image()) } }));
    qputenv("APPDATA", m_appdata.toLocal8Bit());
    qputenv("HOME", m_home.toLocal8Bit());
    {
        ProjectManager crashed;
        QVERIFY(crashed.validate_and_open_project(project));
        QVERIFY(crashed.current_image_path().startsWith(crashed.temp_project_dir()));
        Json text = Json::object();
        text["id"] = "a1b2c3d4-0000-4000-8000-000000000001";
        text["position"] = Json::array({ 10.0, 12.0 });
        text["text"] = "Cuisine";
        crashed.add_annotation(TextModel::from_json(text));
        crashed.set_work_is_saved(false);
        QVERIFY(crashed.perform_autosave());
    }
    const QString autosave = appdata_file(QStringLiteral("session_recovery.autosave"));
    const auto left = read_json(autosave);
    QVERIFY(left);
    verify_session(*left);
    if (QTest::currentTestFailed())
        return;

    // Start, with the project file on the command line as a double click gives it: the
    // temporary folder, where the crashed session's background lay, is emptied; the recovery
    // brings the work back with the autosave's own copy of the background. The file named on
    // the command line then asks before replacing the restored work: "Annuler" (Escape).
    QProcess first;
    start_application(first, { project });
    accept_recovery(first);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(
        answer_box(QStringLiteral("Modifications non enregistrées"), QStringLiteral("Escape"), START_WAIT_MS, &first),
        qPrintable(QStringLiteral("the save question before opening the file did not show or did not take the key; ")
            + XDisplaySession::program_report(first)));
    QVERIFY2(!wait_for_window(QStringLiteral("Nouveau Projet\\*$"), START_WAIT_MS, &first).isEmpty(),
        qPrintable(XDisplaySession::program_report(first)));
    // Nothing has written the restored session again yet: its recovery file is still there,
    // with the background copy it names.
    const auto kept = read_json(autosave);
    QVERIFY2(kept, "the recovery file was gone right after the recovery");
    verify_session(*kept);
    if (QTest::currentTestFailed())
        return;
    // A crash right after the recovery (the restored content may be what makes it crash).
    kill_application(first);

    // A second window on the same project, with work of its own, crashed too (written here by
    // the program's own code): its session lies in the second autosave file. The first file's
    // slot is held meanwhile, as the first window held it.
    {
        ProjectManager holder;
        ProjectManager other_window;
        QVERIFY(other_window.validate_and_open_project(project));
        Json text = Json::object();
        text["id"] = "a1b2c3d4-0000-4000-8000-000000000002";
        text["position"] = Json::array({ 30.0, 12.0 });
        text["text"] = "Salon";
        other_window.add_annotation(TextModel::from_json(text));
        other_window.set_work_is_saved(false);
        QVERIFY(other_window.perform_autosave());
        QCOMPARE(other_window.autosave_file_path(), appdata_file(QStringLiteral("session_recovery_2.autosave")));
    }
    const QString other_autosave = appdata_file(QStringLiteral("session_recovery_2.autosave"));
    const auto other_left = read_json(other_autosave);
    QVERIFY(other_left);
    verify_session(*other_left, "Salon");
    if (QTest::currentTestFailed())
        return;

    // The next start offers the first session again, then the other one in a new window: the
    // work of both is there once more, and each window's next tick writes its own file.
    const QDateTime second_start = QDateTime::currentDateTime();
    QProcess second;
    start_application(second);
    accept_both_sessions(second);
    if (QTest::currentTestFailed())
        return;
    const auto again = wait_for_autosave(second, second_start);
    QVERIFY2(again,
        qPrintable(QStringLiteral("the session restored after the second kill was not autosaved within two minutes; ")
            + XDisplaySession::program_report(second)));
    // The restored background lies in the new session's own folder, and the copy is the same.
    const QString image_path = QString::fromStdString((*again)["image_path"].get<std::string>());
    QVERIFY2(image_path.startsWith(appdata_file(QStringLiteral("temp_project_files"))), qPrintable(image_path));
    verify_session(*again);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE((*again)["background_copy"], (*left)["background_copy"]);
    const auto other_again = wait_for_file(second, other_autosave, second_start);
    QVERIFY2(other_again,
        qPrintable(QStringLiteral("the other window's session was not autosaved within two minutes; ")
            + XDisplaySession::program_report(second)));
    verify_session(*other_again, "Salon");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE((*other_again)["background_copy"], (*other_left)["background_copy"]);

    // A power cut takes both windows; the next start brings both back again.
    kill_other_windows(second);
    kill_application(second);
    QVERIFY(m_x.wait_for_no_window(QStringLiteral("Nouveau Projet\\*$"), 10000));
    QProcess third;
    start_application(third);
    accept_both_sessions(third);
    kill_other_windows(third);
    kill_application(third);
}

void TestCrashRecovery::a_project_open_in_one_program_is_asked_about_in_another()
{
    // Folders of its own: no session left by the test above is offered here.
    const QString appdata = m_root->filePath(QStringLiteral("appdata-open"));
    const QString home = m_root->filePath(QStringLiteral("home-open"));
    QVERIFY(QDir().mkpath(appdata) && QDir().mkpath(home));
    const QString project = m_root->filePath(QStringLiteral("grange.qvproj"));
    QVERIFY(write_archive(project,
        { { QStringLiteral("project.json"),
              R"({"version": "2.3.3", "image_filename": "background_image.png", "layers": [], "plan_objects": [], "annotations": []})" },
            { QStringLiteral("background_image.png"), png(background_image()) } }));
    const QByteArray stored = read_all(project);
    const QString opened_title = QStringLiteral("grange\\.qvproj$");

    QProcess holder;
    start_application(holder, { project }, appdata, home);
    QVERIFY2(!wait_for_window(opened_title, START_WAIT_MS, &holder).isEmpty(),
        qPrintable(QStringLiteral("the project did not open; ") + XDisplaySession::program_report(holder)));
    QByteArray holder_output = holder.readAll();

    // The same file from the command line of a second program: asked at once, before anything
    // else; its default brings the first program's window forward, which that one tells.
    QProcess second;
    start_application(second, { project }, appdata, home);
    QVERIFY2(answer_box(QStringLiteral("Projet déjà ouvert"), QStringLiteral("Return"), START_WAIT_MS, &second),
        qPrintable(QStringLiteral("the second program did not ask; ") + XDisplaySession::program_report(second)));
    const QByteArray shown = QStringLiteral("Fenêtre affichée à la demande d'une autre fenêtre").toUtf8();
    QElapsedTimer clock;
    clock.start();
    while (!holder_output.contains(shown) && holder.state() == QProcess::Running && clock.elapsed() < START_WAIT_MS) {
        QTest::qWait(250);
        holder_output += holder.readAll();
    }
    QVERIFY2(holder_output.contains(shown), holder_output.constData());
    // Only the first program has the file; the second left it alone.
    QCOMPARE(windows(opened_title).size(), qsizetype(1));
    QVERIFY2(!wait_for_window(QStringLiteral("Nouveau Projet$"), START_WAIT_MS, &second).isEmpty(),
        qPrintable(XDisplaySession::program_report(second)));
    QCOMPARE(read_all(project), stored);
    kill_application(second);
    kill_application(holder);
}

QUORVIN_TEST_MAIN(TestCrashRecovery)
#include "test_crash_recovery.moc"
