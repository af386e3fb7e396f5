// The promise of the autosave, checked on the real program: unsaved work survives a kill of
// the process, background included, and comes back when the user accepts the recovery.
// Drives the `quorvin` binary on a virtual X display (xvfb-run) with real key events
// (xdotool), waits for real autosave ticks (one minute each) and kills with SIGKILL.

#include "foundation/json.h"
#include "project/annotation_models.h"
#include "project/project_manager.h"
#include "support/archive_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

constexpr int AUTOSAVE_WAIT_MS = 120000;

QImage background_image()
{
    QImage image(64, 48, QImage::Format_RGBA8888);
    image.fill(QColor(200, 30, 40));
    for (int x = 0; x < 64; ++x)
        image.setPixelColor(x, x % 48, Qt::white);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString quorvin_binary()
{
    const QString configured = qEnvironmentVariable("QUORVIN_BINARY");
    if (!configured.isEmpty())
        return configured;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
        { here.filePath(QStringLiteral("../quorvin")), here.filePath(QStringLiteral("quorvin")) }) {
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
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

private:
    QProcessEnvironment app_environment() const;
    QString xdotool(const QStringList &arguments);
    // The id of the first window whose name matches the pattern, waiting up to timeout_ms.
    QString wait_for_window(const QString &pattern, int timeout_ms);
    void start_application(QProcess &process, const QStringList &arguments = {});
    // Waits for the box of that title and answers it with the key; true once the box is gone.
    bool answer_box(const QString &title, const QString &key);
    // Waits for the recovery question and accepts it with the Return key (its default "Oui").
    void accept_recovery(QProcess &process);
    // Waits until the running program wrote the autosave file with its background copy.
    std::optional<Json> wait_for_autosave(QProcess &process);
    void kill_application(QProcess &process);
    QString appdata_file(const QString &name) const
    {
        return QDir(m_appdata).filePath(QStringLiteral("Quorvin_V2/") + name);
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_appdata;
    QString m_home;
    QProcess m_display_process;
    qint64 m_display_holder = 0;
    QString m_display;
    QString m_xauthority;
};

void TestCrashRecovery::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xvfb-run and xdotool are needed (tools/install-deps.sh installs them)");
    QVERIFY2(!quorvin_binary().isEmpty(), "the quorvin binary was not found");
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_appdata = m_root->filePath(QStringLiteral("appdata"));
    m_home = m_root->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_appdata) && QDir().mkpath(m_home));

    // A display of our own, held open by a shell that reports where it is; killing that
    // shell's process ends xvfb-run, which takes its server along.
    m_display_process.setProgram(QStringLiteral("xvfb-run"));
    m_display_process.setArguments({ QStringLiteral("-a"), QStringLiteral("-s"),
        QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"), QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("echo \"$$\"; echo \"$DISPLAY\"; echo \"${XAUTHORITY:-}\"; exec sleep 900") });
    m_display_process.start();
    QVERIFY(m_display_process.waitForStarted(10000));
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    while (lines.size() < 3 && clock.elapsed() < 30000) {
        m_display_process.waitForReadyRead(500);
        while (m_display_process.canReadLine())
            lines << QString::fromLocal8Bit(m_display_process.readLine()).trimmed();
    }
    QVERIFY2(lines.size() >= 3, "xvfb-run did not report its display");
    m_display_holder = lines.at(0).toLongLong();
    m_display = lines.at(1);
    m_xauthority = lines.at(2);
    QVERIFY(m_display.startsWith(QLatin1Char(':')));
}

void TestCrashRecovery::cleanupTestCase()
{
    if (m_display_holder > 0)
        ::kill(pid_t(m_display_holder), SIGTERM);
    if (m_display_process.state() != QProcess::NotRunning && !m_display_process.waitForFinished(10000)) {
        m_display_process.kill();
        m_display_process.waitForFinished(5000);
    }
}

QProcessEnvironment TestCrashRecovery::app_environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), m_appdata);
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_xauthority.isEmpty())
        env.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("UPDATE_TEST_URL"), QStringLiteral("off"));
    // The program logs, so that a failure can be read in its log.
    env.remove(QStringLiteral("QUORVIN_TESTING"));
    return env;
}

QString TestCrashRecovery::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(app_environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString TestCrashRecovery::wait_for_window(const QString &pattern, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        const QString found
            = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern });
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first().trimmed();
        QTest::qWait(200);
    }
    return {};
}

void TestCrashRecovery::start_application(QProcess &process, const QStringList &arguments)
{
    process.setProcessEnvironment(app_environment());
    process.setWorkingDirectory(m_home);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(quorvin_binary(), arguments);
    QVERIFY(process.waitForStarted(10000));
}

bool TestCrashRecovery::answer_box(const QString &title, const QString &key)
{
    // The titles hold no character that a pattern would read specially.
    const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
    const QString box = wait_for_window(pattern, 30000);
    if (box.isEmpty())
        return false;
    // No window manager runs: the box gets the keyboard focus from us.
    for (int attempt = 0; attempt < 5; ++attempt) {
        xdotool({ QStringLiteral("windowfocus"), box });
        QTest::qWait(300);
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key });
        if (wait_for_window(pattern, 1500).isEmpty())
            return true;
    }
    return false;
}

void TestCrashRecovery::accept_recovery(QProcess &process)
{
    QVERIFY2(answer_box(QStringLiteral("Récupération de session"), QStringLiteral("Return")),
        "the recovery question did not show or did not take the key");
    // The restored work has no file and asks to be saved: the star in the title.
    QVERIFY2(!wait_for_window(QStringLiteral("Nouveau Projet\\*$"), 30000).isEmpty(),
        qPrintable(QStringLiteral("no restored window; program output: ") + QString::fromLocal8Bit(process.readAll())));
}

std::optional<Json> TestCrashRecovery::wait_for_autosave(QProcess &process)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AUTOSAVE_WAIT_MS && process.state() == QProcess::Running) {
        if (QFileInfo::exists(appdata_file(QStringLiteral("session_recovery.autosave")))) {
            // The file appears whole (it replaces its place in one step) after its copy.
            if (auto document = read_json(appdata_file(QStringLiteral("session_recovery.autosave"))))
                return document;
        }
        QTest::qWait(500);
    }
    return std::nullopt;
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

    // Start, with the project file on the command line as a double click gives it: the
    // temporary folder, where the crashed session's background lay, is emptied; the recovery
    // brings the work back with the autosave's own copy of the background. The file named on
    // the command line then asks before replacing the restored work: "Annuler" (Escape).
    QProcess first;
    start_application(first, { project });
    accept_recovery(first);
    QVERIFY2(answer_box(QStringLiteral("Modifications non enregistrées"), QStringLiteral("Escape")),
        "the save question before opening the file did not show or did not take the key");
    QTest::qWait(500);
    QVERIFY(!wait_for_window(QStringLiteral("Nouveau Projet\\*$"), 5000).isEmpty());
    QVERIFY(wait_for_window(QStringLiteral("maison"), 500).isEmpty());
    QVERIFY(!QFileInfo::exists(appdata_file(QStringLiteral("session_recovery.autosave"))));
    // The restored session is unsaved work of its own: the next tick writes it again.
    const auto written = wait_for_autosave(first);
    QVERIFY2(written, "the restored session was not autosaved within two minutes");
    kill_application(first);

    // The second start after a kill: the recovery again, and the work is there once more.
    QProcess second;
    start_application(second);
    accept_recovery(second);
    const auto again = wait_for_autosave(second);
    QVERIFY2(again, "the session restored after the kill was not autosaved");
    kill_application(second);

    const Json &document = *again;
    QCOMPARE(document["version"], "5.0_autosave");
    QCOMPARE(document["plan_objects"].size(), std::size_t(1));
    QCOMPARE(document["plan_objects"][0]["id"], "w1");
    QCOMPARE(document["annotations"].size(), std::size_t(1));
    QCOMPARE(document["annotations"][0]["text"], "Cuisine");
    const QString image_path = QString::fromStdString(document["image_path"].get<std::string>());
    QVERIFY2(image_path.startsWith(appdata_file(QStringLiteral("temp_project_files"))), qPrintable(image_path));
    const QString copy = appdata_file(QString::fromStdString(document["background_copy"].get<std::string>()));
    QCOMPARE(QImage(copy).convertToFormat(QImage::Format_RGBA8888), background_image());
}

QTEST_MAIN(TestCrashRecovery)
#include "test_crash_recovery.moc"
