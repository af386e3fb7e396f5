/*
 * Drives the update manager against a local HTTPS server, from reading the manifest to starting
 * the script that installs the archive. For each test, init makes a new installation folder and
 * server and points UPDATE_TEST_URL at the manifest; make_manager then gives a manager that trusts
 * the test certificate, starts scripts through FakeLauncher and counts its requests to quit. A
 * test sets routes, queues the answers to the message boxes before they can appear, starts a check
 * or a download, waits until idle, and compares the boxes, the requests received, the files left
 * and the launcher's calls. Version, quoting, entry-name and redirect rules are also tested
 * directly.
 */
#include "foundation/constants.h"
#include "foundation/json.h"
#include "foundation/message_box_provider.h"
#include "foundation/platform_updater.h"
#include "shell/app_context.h"
#include "shell/ui_main_window.h"
#include "shell/update_archive.h"
#include "shell/update_downloader.h"
#include "shell/update_manager.h"
#include "shell/update_manifest.h"
#include "shell/update_script.h"
#include "support/https_test_server.h"
#include "support/main_window_fixture.h"
#include "support/modal_helpers.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <zip.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Paths on the test server. The full address comes from server_->url(), since it depends on the
// server running at the time.
const QString MANIFEST = QStringLiteral("/updates/version.json");
const QString ARCHIVE = QStringLiteral("/files/update.zip");
const QString OFFER_TITLE = QStringLiteral("Mise à Jour Disponible - Quorvin");
const QString YES = QStringLiteral("Oui, Mettre à Jour");
const QString DOWNLOAD_ERROR = QStringLiteral("Erreur de Téléchargement");
// The same text is expected for every kind of digest failure, whether the digest is wrong,
// malformed or absent.
const QString INTEGRITY_TEXT = QStringLiteral(
    "Le fichier téléchargé n'a pas passé la vérification d'intégrité et a été supprimé. La mise à jour est annulée.");
const QString INSECURE = QString::fromUtf8(UPDATE_INSECURE_ADDRESS_TEXT);
// An upper limit, not a delay: the waiting macros return as soon as their condition holds.
constexpr int WAIT_MS = 15000;

// One file for a test archive. The name is written exactly as given, so it can be one that an
// ordinary archiver would not produce, such as "../x.dll". With link set, the content is the
// target of a symbolic link.
struct Entry
{
    QByteArray name;
    QByteArray content;
    bool link = false;
};

// A ZIP archive of the entries, as bytes, made with libzip exactly as named.
QByteArray make_zip(const QString &folder, const std::vector<Entry> &entries)
{
    // The archive is written to a real file and read back. It replaces a made.zip from an earlier
    // call and stays in the folder afterwards. An empty result means that a step failed.
    const QString path = QDir(folder).filePath(QStringLiteral("made.zip"));
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    // libzip reads a buffer source only when the archive is closed, and the last argument 0 leaves
    // the memory to the caller. The contents are therefore held here until zip_close. When the
    // vector grows, the bytes of a QByteArray stay where they are, so the pointers already handed
    // over remain good.
    std::vector<QByteArray> keep;
    for (const Entry &entry : entries) {
        keep.push_back(entry.content);
        zip_source_t *source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        // The archive takes over the source only when the entry is added. After a refusal it is
        // still the caller's to free, and the entry is left out.
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        // The upper 16 bits of the external attributes hold the Unix mode, hence the shift. In
        // octal, 0120000 marks a symbolic link and 0777 gives its permissions.
        if (entry.link)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    // This is where the file is written. When it fails the archive stays open, and zip_discard is
    // what releases it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Gives 64 hexadecimal digits in lower case; one test puts them in upper case to check that the
// comparison accepts both.
QString sha256_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray manifest_body(const QString &version, const QString &url, const QString &sha256,
    const QString &changelog = QStringLiteral("Corrections"))
{
    Json manifest = Json::object();
    manifest["version"] = version.toStdString();
    manifest["changelog"] = changelog.toStdString();
    manifest["url"] = url.toStdString();
    // A null digest leaves the key out of the manifest, which is how the "no digest" row is made.
    // An empty string that is not null would be written as an empty value.
    if (!sha256.isNull())
        manifest["sha256"] = sha256.toStdString();
    return QByteArray::fromStdString(manifest.dump());
}

HttpsRoute ok(const QByteArray &body)
{
    HttpsRoute route;
    route.body = body;
    return route;
}

// Stands in for the platform's two ways of starting the script.
struct FakeLauncher
{
    // The results are read when a start is asked for, not when the launcher is made, so a test may
    // change them after make().
    bool default_ok = true;
    bool console_free_ok = true;
    // One entry for each start asked for, in order: "default:" or "hidden:" and then the file's
    // name without its folder.
    QStringList calls;

    // Both functions hold the address of this object, so it must outlive the managers that receive
    // the launcher.
    UpdaterLauncher make()
    {
        UpdaterLauncher launcher;
        launcher.open_with_default_action = [this](const QString &path) {
            calls << QStringLiteral("default:") + QFileInfo(path).fileName();
            ScriptStart start;
            start.started = default_ok;
            start.error = default_ok ? QString() : QStringLiteral("refusé");
            return start;
        };
        launcher.start_without_console = [this](const QString &path) {
            calls << QStringLiteral("hidden:") + QFileInfo(path).fileName();
            ScriptStart start;
            start.started = console_free_ok;
            // A script that has started is reported as still running, and one that could not start
            // is not.
            start.still_running = console_free_ok;
            start.process_id = 42;
            start.error = console_free_ok ? QString() : QStringLiteral("introuvable");
            return start;
        };
        return launcher;
    }
};

// A reply that ended as given: the status of the last response Qt kept, and its own error.
class EndedReply : public QNetworkReply
{
public:
    // The attribute, error and finished setters are protected in QNetworkReply, so a subclass is
    // the way to get an ended reply without any network.
    EndedReply(int status, NetworkError error)
    {
        // With a status of 0 the attribute stays unset, as in a reply that never had an HTTP
        // answer.
        if (status > 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setError(error, QString());
        setFinished(true);
    }
    // The base classes leave abort and readData to be defined. This reply has nothing to stop and
    // no data to give.
    void abort() override { }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// QProgressDialog has no accessor for its cancel button, so it is found by its label. The result
// is null when no button carries that text.
QAbstractButton *cancel_button(QProgressDialog *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Annuler"))
            return button;
    }
    return nullptr;
}

// Every box shown, for failure messages.
QString all_texts(const ScriptedMessageBoxProvider &boxes)
{
    QStringList list;
    for (const MessageBoxRequest &request : boxes.requests())
        list << request.title + QStringLiteral(": ") + request.text;
    return list.join(QStringLiteral(" | "));
}

} // namespace

// Qt Test runs init and cleanup around each row of a data-driven test too, so no row sees the
// files, routes, answers or counts of another. The certificate alone is made once for the whole
// run.
class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versions_compare_as_numbers_data();
    void versions_compare_as_numbers();
    void script_quotes_every_path_and_name();
    void entry_names_stay_inside_the_installation_data();
    void entry_names_stay_inside_the_installation();

    void whole_road_from_offer_to_close();
    void the_window_checks_silently_after_start();
    void changelog_shows_as_plain_text();
    void offer_in_a_real_box();
    void a_digest_that_does_not_match_installs_nothing_data();
    void a_digest_that_does_not_match_installs_nothing();
    void hostile_entries_refuse_the_update_data();
    void hostile_entries_refuse_the_update();
    void only_https_is_fetched_data();
    void only_https_is_fetched();
    void check_failures_are_silent_or_shown_data();
    void check_failures_are_silent_or_shown();
    void redirects_that_never_arrive_data();
    void redirects_that_never_arrive();
    void followed_redirects_reach_the_file_data();
    void followed_redirects_reach_the_file();
    void an_unfinished_redirect_is_told_by_how_it_ended_data();
    void an_unfinished_redirect_is_told_by_how_it_ended();
    void newest_version_already_installed();
    void archive_not_found();
    void download_reports_progress_data();
    void download_reports_progress();
    void cancel_mid_download_then_a_new_one_data();
    void cancel_mid_download_then_a_new_one();
    void closing_the_window_during_a_download();
    void one_check_at_a_time();
    void missing_script_keeps_the_application_open();
    void script_launch_fallbacks_data();
    void script_launch_fallbacks();
    void platform_stand_in_reports_it_could_not_start();

private:
    // A manager without a window, trusting the test certificate, installing into install_.
    std::unique_ptr<UpdateManager> make_manager();
    void serve_update(const QByteArray &archive, const QString &sha256);
    void wait_until_idle(UpdateManager &manager);
    // This name and the next one are spelled out here, so the tests check on disk which files the
    // update leaves behind.
    QString archive_path() const { return QDir(install_->path()).filePath(QStringLiteral("update_temp.zip")); }
    QString script_path() const { return QDir(install_->path()).filePath(QStringLiteral("updater.bat")); }

    QTemporaryDir certificates_;
    QSslCertificate certificate_;
    QSslKey key_;
    // Held by pointer so that each test can have a new, empty folder. Destroying the object
    // removes the folder with all that the update wrote in it.
    std::unique_ptr<QTemporaryDir> install_;
    std::unique_ptr<HttpsTestServer> server_;
    // Holds the queued answers and the boxes asked for. It must be declared before scope_, which
    // refers to it and so has to be destroyed first.
    ScriptedMessageBoxProvider boxes_;
    // While it exists, message boxes go to boxes_. A test that wants a real box on screen resets
    // it.
    std::unique_ptr<ScopedMessageBoxProvider> scope_;
    FakeLauncher launcher_;
    // How many times a manager has asked to quit; the test program itself goes on running.
    int quits_ = 0;
};

// A failure here keeps Qt Test from running any of the tests, which could not work without the
// certificate.
void TestUpdateManager::initTestCase()
{
    QVERIFY(certificates_.isValid());
    QVERIFY2(make_test_certificate(certificates_.path(), &certificate_, &key_), "the openssl command is needed");
}

void TestUpdateManager::init()
{
    install_ = std::make_unique<QTemporaryDir>();
    QVERIFY(install_->isValid());
    // Set before a test makes its manager, so that the archive and the script land in the
    // temporary folder and not beside the test program.
    redirect_update_installation_dir(install_->path());
    server_ = std::make_unique<HttpsTestServer>(certificate_, key_);
    QVERIFY(server_->listening());
    // The address is taken from the server just made, so it has to be set anew each time.
    qputenv("UPDATE_TEST_URL", server_->url(MANIFEST).toUtf8());
    // The object is shared by all tests, so answers that nobody used and boxes already seen have
    // to be dropped here.
    boxes_.clear();
    scope_ = std::make_unique<ScopedMessageBoxProvider>(boxes_);
    // Assigned in place: the object keeps its address while its results and its list of calls go
    // back to the defaults.
    launcher_ = FakeLauncher {};
    quits_ = 0;
}

void TestUpdateManager::cleanup()
{
    scope_.reset();
    server_.reset();
    redirect_update_installation_dir(QString());
    install_.reset();
    qputenv("UPDATE_TEST_URL", "off");
}

// The null argument means that there is no main window. Tests about the window use the manager of
// a MainWindowFixture and set these same fields on it.
std::unique_ptr<UpdateManager> TestUpdateManager::make_manager()
{
    auto manager = std::make_unique<UpdateManager>(nullptr);
    // The test certificate is not known to the system. Without this line the TLS handshake fails,
    // as the "untrusted" row shows.
    manager->tls_configuration.addCaCertificate(certificate_);
    manager->launcher = launcher_.make();
    // Counts the request in place of ending the program, so the test can go on and check it.
    manager->request_quit = [this] { ++quits_; };
    return manager;
}

// Publishes 2.4, which is above the installed 2.3.3, so a check leads to an offer. The digest is
// passed apart from the archive, which lets a test publish one that does not fit.
void TestUpdateManager::serve_update(const QByteArray &archive, const QString &sha256)
{
    server_->set_route(ARCHIVE, ok(archive));
    server_->set_route(MANIFEST, ok(manifest_body(QStringLiteral("2.4"), server_->url(ARCHIVE), sha256)));
}

// Both conditions are needed: with the first alone the wait would end while a download was still
// going on. A timeout is recorded as a failure but returns only from this helper, so the calling
// test carries on with its next line.
void TestUpdateManager::wait_until_idle(UpdateManager &manager)
{
    QTRY_VERIFY_WITH_TIMEOUT(!manager.is_checking() && manager.downloader == nullptr, WAIT_MS);
}

void TestUpdateManager::versions_compare_as_numbers_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("expected"); // 1 newer, 0 not newer, -1 not a version

    QTest::newRow("minor step") << "2.4"
                                << "2.3.3" << 1;
    QTest::newRow("same") << "2.3.3"
                          << "2.3.3" << 0;
    // Versions are compared number by number, and when one list runs out the longer one is
    // greater: 2, 3, 3, 0 comes after 2, 3, 3. Missing parts do not count as zeros.
    QTest::newRow("longer list wins") << "2.3.3.0"
                                      << "2.3.3" << 1;
    // As text "10" would sort before "9"; as numbers 10 is greater than 9 and decides at the
    // second part.
    QTest::newRow("numbers, not text") << "2.10.0"
                                       << "2.9.9" << 1;
    QTest::newRow("older") << "2.3.2"
                           << "2.3.3" << 0;
    // The rule on length seen from the other side: 2, 3 is the shorter list, so it is not newer
    // than 2, 3, 0.
    QTest::newRow("padded equal") << "2.3"
                                  << "2.3.0" << 0;
    // The zeros in front do not count: 2 equals 2, then 4 is greater than 3.
    QTest::newRow("leading zeros") << "02.004"
                                   << "2.3.3" << 1;
    // The second part does not fit a 64-bit integer. It must still be compared as a very large
    // number and not be taken for an unreadable version.
    QTest::newRow("beyond 64 bits") << "2.99999999999999999999999"
                                    << "2.3.3" << 1;
    // From here on the text is no version at all: only digits in parts divided by single dots are
    // accepted, with no sign, no blank and no empty part.
    QTest::newRow("letter") << "2.x"
                            << "2.3.3" << -1;
    QTest::newRow("empty") << ""
                           << "2.3.3" << -1;
    QTest::newRow("empty part") << "2..3"
                                << "2.3.3" << -1;
    QTest::newRow("sign") << "-2.4"
                          << "2.3.3" << -1;
    QTest::newRow("blank") << " 2.4"
                           << "2.3.3" << -1;
}

void TestUpdateManager::versions_compare_as_numbers()
{
    QFETCH(QString, latest);
    QFETCH(QString, current);
    QFETCH(int, expected);
    const std::optional<bool> newer = version_greater_than(latest, current);
    // An unreadable version gives no value, which differs from false: the check then reports an
    // error and does not tell the user that the program is up to date.
    if (expected < 0) {
        QVERIFY(!newer.has_value());
    } else {
        QVERIFY(newer.has_value());
        QCOMPARE(*newer, expected == 1);
    }
}

void TestUpdateManager::script_quotes_every_path_and_name()
{
    // Each odd character tries one quoting rule: the space needs quotes, the percent sign is
    // doubled in a batch file, the apostrophe is doubled in a PowerShell string, the brackets
    // would be wildcards without -LiteralPath, and the accents need the UTF-8 code page.
    const QString dir = QStringLiteral("C:\\Program Files\\L'été 100% [x]\\");
    UpdaterScriptPaths paths;
    paths.app_dir = dir;
    paths.exe_name = QStringLiteral("Quorvin.exe");
    paths.old_exe_name = QStringLiteral("Quorvin_old.exe");
    paths.archive_path = dir + QStringLiteral("update_temp.zip");
    paths.error_log_path = dir + QStringLiteral("update_error.log");
    paths.script_path = dir + QStringLiteral("updater.bat");
    const QStringList lines = updater_script_lines(paths);

    // Nothing of the script shows in the console: echo is off before the first command.
    QCOMPARE(lines.value(0), QStringLiteral("@echo off"));
    QCOMPARE(lines.value(1), QStringLiteral("chcp 65001 >nul"));
    // With delayed expansion on, the command interpreter would take exclamation marks in a path as
    // marking a variable.
    QVERIFY(lines.contains(QStringLiteral("setlocal DisableDelayedExpansion")));
    // The folder loses its last backslash before it is quoted. The script leaves for cd_failed
    // when it cannot enter the folder, because the commands after this use names relative to it.
    QVERIFY(lines.contains(QStringLiteral("cd /d \"C:\\Program Files\\L'été 100%% [x]\" || goto cd_failed")));
    // The new name given to ren cannot carry a path, so both names are relative to the folder
    // entered before.
    QVERIFY(lines.contains(QStringLiteral("if exist \"Quorvin.exe\" ren \"Quorvin.exe\" \"Quorvin_old.exe\"")));
    // tasklist succeeds even when no process matches, so it is the result of find that tells
    // whether the program is still running.
    QVERIFY(lines.contains(
        QStringLiteral("tasklist /FI \"IMAGENAME eq Quorvin.exe\" 2>nul | find /I \"Quorvin.exe\" >nul")));
    QVERIFY(lines.contains(QStringLiteral("if exist \"C:\\Program Files\\L'été 100%% [x]\\update_temp.zip\" del /f /q "
                                          "\"C:\\Program Files\\L'été 100%% [x]\\update_temp.zip\"")));
    QVERIFY(lines.contains(QStringLiteral(
        ">>\"C:\\Program Files\\L'été 100%% [x]\\update_error.log\" echo Erreur lors de la decompression")));
    // The failing goto ends the batch context, after which the script can delete its own file
    // without the interpreter trying to read a next line from it.
    QVERIFY(
        lines.contains(QStringLiteral("(goto) 2>nul & del /f /q \"C:\\Program Files\\L'été 100%% [x]\\updater.bat\"")));
    // When no line calls PowerShell, value(0) gives an empty string, so the checks below fail with
    // a message and nothing is read out of range.
    const QString unpack = lines.filter(QStringLiteral("powershell ")).value(0);
    QVERIFY2(unpack.startsWith(QStringLiteral("powershell -NoProfile -ExecutionPolicy Bypass -Command \"")),
        qPrintable(unpack));
    // Two layers of quoting meet here. The apostrophe is doubled for the PowerShell string and the
    // percent sign for the batch file that holds the command.
    QVERIFY2(unpack.contains(QStringLiteral("Set-Location -LiteralPath 'C:\\Program Files\\L''été 100%% [x]';")),
        qPrintable(unpack));
    QVERIFY2(unpack.contains(
                 QStringLiteral("Expand-Archive -LiteralPath "
                                "'C:\\Program Files\\L''été 100%% [x]\\update_temp.zip' -DestinationPath '.' -Force")),
        qPrintable(unpack));
    QVERIFY(unpack.endsWith(QStringLiteral("exit 1 }\"")));

    // Text written by the script stays ASCII or UTF-8, without a byte-order mark.
    const QByteArray bytes = updater_script_bytes(paths);
    QVERIFY(bytes.startsWith("@echo off\r\nchcp 65001 >nul\r\n"));
    // Accents must be written as UTF-8, since the script's second line switches the console to
    // that code page.
    QVERIFY(bytes.contains(QStringLiteral("L'été").toUtf8()));

    // Quotes that would end a word or a PowerShell string are doubled.
    QCOMPARE(batch_quoted(QStringLiteral("a\"b%c")), QStringLiteral("\"a\"\"b%%c\""));
    // PowerShell also accepts the typographic apostrophe as a single quote, so it would end the
    // string just as the plain one does and is doubled too.
    QCOMPARE(powershell_quoted(QStringLiteral("L’été's")), QStringLiteral("'L’’été''s'"));
}

void TestUpdateManager::entry_names_stay_inside_the_installation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    // The name serves as the row's title as well, so a failure shows which name was judged
    // wrongly.
    const auto row = [](const char *name, bool safe) { QTest::newRow(name) << QString::fromUtf8(name) << safe; };
    row("Quorvin.exe", true);
    row("lib/plugins/a.dll", true);
    row("docs/./guide.pdf", true);
    row("CONFIG.txt", true); // only whole device names
    row("COM10.txt", true);
    row("lib/console.dll", true);
    row("lib/updater.bat", true); // not the script beside the program
    row(".hidden", true);

    // "C:x" is relative to the current folder of drive C, a colon further on names a stream of an
    // NTFS file, and "a/.." leads back to the installation folder itself, which is no file.
    for (const char *name : { "../x.dll", "..\\x.dll", "a/../../x", "C:/x", "C:x", "/etc/x", "\\\\server\\x",
             "x.dll:stream", "", ".", "a/.." })
        row(name, false);
    // Windows drops a trailing dot or space from each part: ".. " climbs out, "a." is "a".
    for (const char *name : { "x/.. /y", ". ./x", "..  /x", "lib./a.dll", "a/b ", "a/b.", "...", "lib\\.. \\x" })
        row(name, false);
    // Device names, whatever the case, folder, extension or spaces before it.
    for (const char *name : { "CON", "con", "lib/NUL.txt", "COM1", "com9.log", "LPT1", "AUX.tar.gz", "PRN", "CON .txt",
             "CONIN$", "lib/CONOUT$", "COM\u00b9" })
        row(name, false);
    // The update's own files beside the program.
    for (const char *name : { "updater.bat", "UPDATER.BAT", "update_temp.zip", "update_error.log", "./updater.bat",
             "lib/../update_temp.zip" })
        row(name, false);
}

void TestUpdateManager::entry_names_stay_inside_the_installation()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(is_safe_update_entry_name(name, install_->path()), safe);
}

// Runs the complete path in a real window: offer, download, digest, archive check, script, launch
// and close.
void TestUpdateManager::whole_road_from_offer_to_close()
{
    const QByteArray archive
        = make_zip(install_->path(), { { "Quorvin.exe", QByteArray(100000, 'q') }, { "lib/data.txt", "donnees" } });
    QVERIFY(!archive.isEmpty());
    // The digest is published in upper case, so the update goes through only if the comparison
    // ignores case.
    serve_update(archive, sha256_of(archive).toUpper());

    // The window comes with scripted boxes of its own, so the answers and checks of this test go
    // to f.boxes and not to boxes_.
    MainWindowFixture f;
    UpdateManager &manager = *f.context.update_manager;
    manager.tls_configuration.addCaCertificate(certificate_);
    manager.launcher = launcher_.make();
    bool closed = false;
    // Closes the window as a real quit would, and keeps whether the window agreed to close.
    manager.request_quit = [&] {
        ++quits_;
        closed = f.window->close();
    };
    // Answers are used in the order of the boxes: first the offer, then the notice that the
    // download has ended. Both must be queued before the check starts.
    f.boxes.answer(YES);
    f.boxes.answer(QStringLiteral("OK"));

    manager.check_for_updates(false);
    // The call returns while the request is still under way; the rest happens in the event loop
    // that the next line runs.
    QVERIFY(manager.is_checking());
    QTRY_VERIFY_WITH_TIMEOUT(quits_ == 1, WAIT_MS);

    QCOMPARE(titles(f.boxes), (QStringList { OFFER_TITLE, QStringLiteral("Téléchargement terminé") }));
    const MessageBoxRequest &offer = f.boxes.requests().at(0);
    QCOMPARE(offer.parent.data(), f.window.get());
    QCOMPARE(offer.buttons.at(0).text, YES);
    QCOMPARE(offer.buttons.at(0).role, QMessageBox::YesRole);
    QCOMPARE(offer.buttons.at(1).text, QStringLiteral("Non, Plus Tard"));
    QCOMPARE(offer.buttons.at(1).role, QMessageBox::NoRole);
    // The button that accepts is the default, so Return on the offer starts the update.
    QCOMPARE(offer.default_button, 0);
    QCOMPARE(f.boxes.requests().at(1).text,
        QStringLiteral("L'application va maintenant se fermer pour installer la mise à jour.\nVous pourrez la relancer "
                       "manuellement une fois l'installation terminée."));
    QVERIFY(manager.downloader == nullptr);
    QVERIFY(!manager.progress_dialog);

    QFile saved(archive_path());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The archive stays on disk after the close, because the script unpacks it once the program
    // has gone.
    QCOMPARE(saved.readAll(), archive);
    QFile script(script_path());
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray script_text = script.readAll();
    QVERIFY(script_text.startsWith("@echo off\r\nchcp 65001 >nul\r\n"));
    // The script holds Windows paths on every platform. Where slashes are native,
    // toNativeSeparators changes nothing, hence the extra replace.
    QVERIFY(script_text.contains(QDir::toNativeSeparators(archive_path()).replace('/', '\\').toUtf8()));
    // A single call: the start without a console is not tried once the default action has worked.
    QCOMPARE(launcher_.calls, QStringList { QStringLiteral("default:updater.bat") });
    QVERIFY(closed);
    QCOMPARE(server_->requests(ARCHIVE), 1);
}

void TestUpdateManager::the_window_checks_silently_after_start()
{
    // The manifest names the version already installed, so a silent check has nothing to say.
    server_->set_route(
        MANIFEST, ok(manifest_body(QString::fromUtf8(CURRENT_VERSION), server_->url(ARCHIVE), QString(64, 'a'))));
    MainWindowFixture f;
    // The window waits before it checks, which leaves time to add the certificate after it has
    // been built.
    f.context.update_manager->tls_configuration.addCaCertificate(certificate_);
    // Stops half a second before the check is due and shows that no request has gone out yet; the
    // wait after it then sees exactly one.
    QTest::qWait(MainWindow::UPDATE_CHECK_DELAY_MS - 500);
    QCOMPARE(server_->requests(MANIFEST), 0);
    QTRY_COMPARE_WITH_TIMEOUT(server_->requests(MANIFEST), 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!f.context.update_manager->is_checking(), WAIT_MS);
    // Up to date and silent: no box.
    QVERIFY(f.boxes.requests().isEmpty());
}

void TestUpdateManager::changelog_shows_as_plain_text()
{
    // The changelog holds tags and an ampersand. The box shows rich text, so they have to be
    // escaped to reach the reader as typed.
    server_->set_route(MANIFEST,
        ok(manifest_body(QStringLiteral("2.4"), server_->url(ARCHIVE), QString(64, 'a'),
            QStringLiteral("<b>x</b>\nLigne 2 & <img src=x>"))));
    auto manager = make_manager();
    // Being silent hides failures and the message that nothing is new, but an offer still shows.
    // No answer is queued for it, and that counts as a refusal.
    manager->check_for_updates(true);
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), QStringList { OFFER_TITLE });
    const MessageBoxRequest &offer = boxes_.requests().at(0);
    QCOMPARE(offer.text_format, Qt::RichText);
    QCOMPARE(offer.icon, QMessageBox::Question);
    QTextDocument shown;
    // Rendering the text gives what a reader sees: escaped tags come back as plain characters,
    // while tags left as they were would vanish from it.
    shown.setHtml(offer.text);
    const QString text = shown.toPlainText();
    QVERIFY2(text.contains(QStringLiteral("<b>x</b>")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Ligne 2 & <img src=x>")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Version installée : 2.3.3")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Nouvelle version : 2.4")), qPrintable(text));
    // Escaping comes before the line breaks are turned into <br>. The other way round, the breaks
    // themselves would show as text.
    QVERIFY(offer.text.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;<br>Ligne 2")));
    // Refused: nothing is fetched.
    QCOMPARE(server_->requests(ARCHIVE), 0);
    QVERIFY(manager->downloader == nullptr);
}

// Repeats the check with the box that users see, to prove that the text format and the buttons get
// as far as the widget.
void TestUpdateManager::offer_in_a_real_box()
{
    server_->set_route(MANIFEST,
        ok(manifest_body(QStringLiteral("2.4"), server_->url(ARCHIVE), QString(64, 'a'),
            QStringLiteral("<b>x</b>\nDeuxième ligne"))));
    scope_.reset(); // the real box
    QString shown;
    // Starts at the format that is not expected, so the comparison at the end also shows that the
    // box was really inspected.
    Qt::TextFormat format = Qt::PlainText;
    QStringList buttons;
    // Has to be set up before the check: a modal box holds back the code that opened it, so the
    // answer must come from inside its own event loop.
    when_modal_shows([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // This is the object name that Qt gives to the text label of a message box.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        format = label->textFormat();
        QTextDocument document;
        document.setHtml(label->text());
        shown = document.toPlainText();
        buttons = button_texts(box);
        // Closes the box with a refusal. Without this click the test would stay inside it.
        button_with_text(box, QStringLiteral("Non, Plus Tard"))->click();
    });
    auto manager = make_manager();
    manager->check_for_updates(true);
    wait_until_idle(*manager);

    QCOMPARE(format, Qt::RichText);
    QVERIFY2(shown.contains(QStringLiteral("<b>x</b>\nDeuxième ligne")), qPrintable(shown));
    QVERIFY(buttons.contains(YES) && buttons.contains(QStringLiteral("Non, Plus Tard")));
    QCOMPARE(server_->requests(ARCHIVE), 0);
}

void TestUpdateManager::a_digest_that_does_not_match_installs_nothing_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::newRow("tampered archive") << "tampered";
    QTest::newRow("wrong digest") << "wrong";
    QTest::newRow("short digest") << "short";
    QTest::newRow("digest not hexadecimal") << "not hex";
    QTest::newRow("no digest") << "missing";
}

// In each case either the archive served or the digest published is spoilt, and the outcome must
// be the same: the file is deleted, no script is written, nothing is started and the program stays
// open.
void TestUpdateManager::a_digest_that_does_not_match_installs_nothing()
{
    QFETCH(QString, case_name);
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", "nouveau" } });
    const QString digest = sha256_of(archive);
    QByteArray served = archive;
    QString published = digest;
    // One bit is flipped in the middle. The size stays the same, so the digest alone can reveal
    // the change. The "short" and "not hex" cases below keep the first 63 digits right, so a
    // comparison of the beginning would not be enough.
    if (case_name == QLatin1String("tampered"))
        served[served.size() / 2] = char(served[served.size() / 2] ^ 0x20);
    else if (case_name == QLatin1String("wrong"))
        published = sha256_of("autre chose");
    else if (case_name == QLatin1String("short"))
        published = digest.left(63);
    else if (case_name == QLatin1String("not hex"))
        published = digest.left(63) + QLatin1Char('g');
    else
        published = QString();
    serve_update(served, published);

    auto manager = make_manager();
    boxes_.answer(YES);
    manager->check_for_updates(false);
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, DOWNLOAD_ERROR }));
    QCOMPARE(boxes_.requests().at(1).text, INTEGRITY_TEXT);
    QCOMPARE(boxes_.requests().at(1).icon, QMessageBox::Critical);
    // Even with no digest in the manifest the archive is fetched once; the refusal comes after the
    // download.
    QCOMPARE(server_->requests(ARCHIVE), 1);
    QVERIFY(!QFileInfo::exists(archive_path()));
    QVERIFY(!QFileInfo::exists(script_path()));
    QVERIFY(launcher_.calls.isEmpty());
    QCOMPARE(quits_, 0);
}

void TestUpdateManager::hostile_entries_refuse_the_update_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("expected");
    const QString forbidden = QStringLiteral("L'archive de mise à jour contient des chemins non autorisés.");
    QTest::newRow("parent") << QByteArray("../x.dll") << false << forbidden;
    QTest::newRow("drive") << QByteArray("C:/x") << false << forbidden;
    QTest::newRow("absolute") << QByteArray("/etc/x") << false << forbidden;
    // Backslashes count as separators too. From lib, two steps up end one level above the
    // installation folder.
    QTest::newRow("parent with backslashes") << QByteArray("lib\\..\\..\\x.dll") << false << forbidden;
    QTest::newRow("symbolic link") << QByteArray("lib/escape") << true << forbidden;
    // An empty name tells the test to serve bytes that are not an archive.
    QTest::newRow("not an archive") << QByteArray() << false
                                    << QStringLiteral(
                                           "L'archive de mise à jour est illisible ou endommagée. La mise à jour est "
                                           "annulée.");
}

void TestUpdateManager::hostile_entries_refuse_the_update()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, link);
    QFETCH(QString, expected);
    // The bytes begin like a ZIP file and then stop making sense, so looking at the signature
    // alone would let them through.
    QByteArray archive("PK\x03\x04 this is not really an archive");
    if (!name.isEmpty()) {
        // An ordinary entry comes first and the forbidden one second, so the whole list has to be
        // read and one bad name refuses the entire archive.
        std::vector<Entry> entries(2);
        entries[0].name = "Quorvin.exe";
        entries[0].content = "nouveau";
        entries[1].name = name;
        entries[1].content = link ? "/etc/passwd" : "x";
        entries[1].link = link;
        archive = make_zip(install_->path(), entries);
    }
    QVERIFY(!archive.isEmpty());
    // The digest published is the right one for these bytes, so the refusal can only come from the
    // check of the contents.
    serve_update(archive, sha256_of(archive));

    auto manager = make_manager();
    boxes_.answer(YES);
    manager->check_for_updates(false);
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, DOWNLOAD_ERROR }));
    QCOMPARE(boxes_.requests().at(1).text, expected);
    // The refused archive is deleted as well, so nothing is left to unpack later.
    QVERIFY(!QFileInfo::exists(archive_path()));
    QVERIFY(!QFileInfo::exists(script_path()));
    QVERIFY(launcher_.calls.isEmpty());
    QCOMPARE(quits_, 0);
}

void TestUpdateManager::only_https_is_fetched_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("manifest address") << "manifest";
    QTest::newRow("manifest redirected to http") << "manifest redirect";
    QTest::newRow("archive url") << "url";
    QTest::newRow("archive redirected to http") << "url redirect";
}

// Tries the four places where an http address can come in: the manifest's own address, a redirect
// from it, the archive's address in the manifest, and a redirect from that.
void TestUpdateManager::only_https_is_fetched()
{
    QFETCH(QString, where);
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", "nouveau" } });
    const QString plain = QStringLiteral("/plain.zip");
    // The path has a real answer behind it, so the count of zero requests at the end comes from
    // the client and not from a missing route.
    server_->set_route(plain, ok(archive));
    HttpsRoute redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    if (where == QLatin1String("manifest")) {
        serve_update(archive, sha256_of(archive));
        qputenv("UPDATE_TEST_URL", server_->plain_url(MANIFEST).toUtf8());
    } else if (where == QLatin1String("manifest redirect")) {
        serve_update(archive, sha256_of(archive));
        redirect.location = server_->plain_url(MANIFEST).toUtf8();
        server_->set_route(QStringLiteral("/moved.json"), redirect);
        qputenv("UPDATE_TEST_URL", server_->url(QStringLiteral("/moved.json")).toUtf8());
    } else if (where == QLatin1String("url")) {
        server_->set_route(
            MANIFEST, ok(manifest_body(QStringLiteral("2.4"), server_->plain_url(plain), sha256_of(archive))));
    } else {
        redirect.location = server_->plain_url(plain).toUtf8();
        server_->set_route(ARCHIVE, redirect);
        server_->set_route(
            MANIFEST, ok(manifest_body(QStringLiteral("2.4"), server_->url(ARCHIVE), sha256_of(archive))));
    }

    auto manager = make_manager();
    // Stays unused in the two manifest cases, where the check fails before there is anything to
    // offer.
    boxes_.answer(YES);
    manager->check_for_updates(false);
    wait_until_idle(*manager);

    // Calling last() on an empty list is not allowed, so the case without a box is handled here
    // and the comparison of titles can report it.
    const QString last_text = boxes_.requests().isEmpty() ? QString() : boxes_.requests().last().text;
    // A refused manifest address is a failed check with no offer. A refused archive address shows
    // up only after the user has accepted.
    if (where.startsWith(QLatin1String("manifest"))) {
        QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur réseau") });
        QCOMPARE(last_text, QStringLiteral("Impossible de vérifier les mises à jour.\n") + INSECURE);
    } else {
        QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, DOWNLOAD_ERROR }));
        QCOMPARE(last_text, INSECURE);
    }
    // The plain address was never asked for (the test server would have answered over TLS only
    // anyway; the count shows the client did not even try a redirect target).
    QCOMPARE(server_->requests(plain), 0);
    QVERIFY(!QFileInfo::exists(script_path()));
    QVERIFY(launcher_.calls.isEmpty());
}

void TestUpdateManager::check_failures_are_silent_or_shown_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("silent");
    // Eight failures in two modes make 16 rows: asked from the menu, a failure is shown; at
    // start-up it stays quiet.
    for (const bool silent : { false, true }) {
        const char *mode = silent ? "silent" : "menu";
        for (const char *failure :
            { "404", "not json", "not an object", "no version", "version 2.x", "empty version", "untrusted", "closed" })
            QTest::addRow("%s, %s", failure, mode) << QString::fromUtf8(failure) << silent;
    }
}

void TestUpdateManager::check_failures_are_silent_or_shown()
{
    QFETCH(QString, failure);
    QFETCH(bool, silent);
    if (failure == QLatin1String("not json"))
        server_->set_route(MANIFEST, ok("{\"version\": "));
    else if (failure == QLatin1String("not an object"))
        server_->set_route(MANIFEST, ok("[\"2.4\"]"));
    else if (failure == QLatin1String("no version"))
        server_->set_route(MANIFEST, ok("{\"url\": \"https://127.0.0.1/x.zip\"}"));
    else if (failure == QLatin1String("version 2.x"))
        server_->set_route(MANIFEST, ok(manifest_body(QStringLiteral("2.x"), server_->url(ARCHIVE), QString(64, 'a'))));
    else if (failure == QLatin1String("empty version"))
        server_->set_route(MANIFEST, ok(manifest_body(QString(), server_->url(ARCHIVE), QString(64, 'a'))));
    else if (failure == QLatin1String("untrusted") || failure == QLatin1String("404"))
        serve_update("x", QString(64, 'a'));
    // Server and manifest are in order in this case; the address alone points at a path without a
    // route.
    if (failure == QLatin1String("404"))
        qputenv("UPDATE_TEST_URL", server_->url(QStringLiteral("/missing.json")).toUtf8());
    if (failure == QLatin1String("closed")) {
        // The address is read before the server goes, because it cannot be asked for afterwards.
        const QString url = server_->url(MANIFEST);
        server_.reset(); // nothing listens there any more
        qputenv("UPDATE_TEST_URL", url.toUtf8());
    }

    auto manager = make_manager();
    // The default configuration lacks the test certificate, so the connection is refused although
    // the manifest behind it is good.
    if (failure == QLatin1String("untrusted"))
        manager->tls_configuration = QSslConfiguration::defaultConfiguration();
    manager->check_for_updates(silent);
    wait_until_idle(*manager);

    // In silent mode the proof is that no box appeared, and there is no text to look at.
    if (silent) {
        QVERIFY(boxes_.requests().isEmpty());
        return;
    }
    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur réseau") });
    QCOMPARE(boxes_.requests().at(0).icon, QMessageBox::Warning);
    const QString text = boxes_.requests().at(0).text;
    QVERIFY2(text.startsWith(QStringLiteral("Impossible de vérifier les mises à jour.\n")), qPrintable(text));
    // The fixed first line takes 41 characters with its line break, so more than 42 means that a
    // description follows.
    QVERIFY2(text.size() > 42, qPrintable(text)); // with the failure's description
    if (failure == QLatin1String("404"))
        QVERIFY2(text.contains(QStringLiteral("404")), qPrintable(text));
    // The parser's own English stays in the log; the user reads where the text breaks.
    if (failure == QLatin1String("not json")) {
        QVERIFY2(text.contains(QStringLiteral("n'est pas du JSON valide (JSON invalide à la ligne 1, colonne 13)")),
            qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("parse error")) && !text.contains(QStringLiteral("syntax error")),
            qPrintable(text));
    }
}

void TestUpdateManager::redirects_that_never_arrive_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("redirect");
    for (const char *where : { "manifest", "archive" }) {
        for (const char *redirect : { "loop", "no target", "not modified" })
            QTest::addRow("%s, %s", where, redirect) << QString::fromUtf8(where) << QString::fromUtf8(redirect);
    }
}

// Three answers of the 3xx kind that lead nowhere, each for the manifest and for the archive. All
// must end in the same message about a redirect, with a detail that tells them apart.
void TestUpdateManager::redirects_that_never_arrive()
{
    QFETCH(QString, where);
    QFETCH(QString, redirect);
    const QString path
        = where == QLatin1String("manifest") ? QStringLiteral("/loop.json") : QStringLiteral("/loop.zip");
    HttpsRoute route;
    // 304 is in the redirect range but names no other address. The client sent no condition that
    // would call for it, so it counts as an answer without a file.
    route.status = redirect == QLatin1String("not modified") ? 304 : 302;
    route.reason = route.status == 304 ? "Not Modified" : "Found";
    // Only the loop has a target, which is its own address. The other two carry no Location at
    // all.
    if (redirect == QLatin1String("loop"))
        route.location = server_->url(path).toUtf8();
    // A body that would pass for the manifest or the archive, were it read.
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", "nouveau" } });
    route.body = where == QLatin1String("manifest")
        ? manifest_body(QStringLiteral("2.4"), server_->url(ARCHIVE), sha256_of(archive))
        : archive;
    server_->set_route(path, route);
    if (where == QLatin1String("manifest")) {
        qputenv("UPDATE_TEST_URL", server_->url(path).toUtf8());
    } else {
        // The manifest itself is sound and names the redirecting path, so the failure comes after
        // an offer, which has to be accepted first.
        server_->set_route(MANIFEST, ok(manifest_body(QStringLiteral("2.4"), server_->url(path), sha256_of(archive))));
        boxes_.answer(YES);
    }

    auto manager = make_manager();
    manager->check_for_updates(false);
    wait_until_idle(*manager);

    // A loop is described by the number of redirects followed, an answer without a target by its
    // HTTP status.
    const QString failure = redirect == QLatin1String("not modified") ? QStringLiteral("(HTTP 304)")
        : redirect == QLatin1String("no target")                      ? QStringLiteral("(HTTP 302)")
                                                                      : QStringLiteral(" redirections suivies)");
    const QString text = boxes_.requests().isEmpty() ? QString() : boxes_.requests().last().text;
    if (where == QLatin1String("manifest")) {
        QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur réseau") });
        QVERIFY2(text.startsWith(QStringLiteral("Impossible de vérifier les mises à jour.\nLe serveur de mise à jour "
                                                "renvoie vers une autre adresse sans jamais aboutir")),
            qPrintable(text));
    } else {
        QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, DOWNLOAD_ERROR }));
        QVERIFY2(text.startsWith(QStringLiteral("La mise à jour n'a pas pu être téléchargée.\n\nErreur: Le serveur de "
                                                "mise à jour renvoie vers une autre adresse sans jamais aboutir")),
            qPrintable(text));
        // An empty file may remain from opening it for the download, but no byte of the redirect's
        // body may have been saved.
        QVERIFY(!QFileInfo::exists(archive_path()) || QFileInfo(archive_path()).size() == 0);
    }
    QVERIFY2(text.contains(failure), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("JSON")));
    // More than one request shows that the redirect was really followed before the client gave up.
    if (redirect == QLatin1String("loop"))
        QVERIFY(server_->requests(path) > 1);
    QVERIFY(!QFileInfo::exists(script_path()));
    QVERIFY(launcher_.calls.isEmpty());
}

void TestUpdateManager::followed_redirects_reach_the_file_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("relative");
    for (const char *where : { "manifest", "archive" }) {
        for (const bool relative : { false, true })
            QTest::addRow("%s, %s", where, relative ? "relative" : "absolute") << QString::fromUtf8(where) << relative;
    }
}

// Both forms of Location have to work, a full address and a path alone, for the manifest and for
// the archive.
void TestUpdateManager::followed_redirects_reach_the_file()
{
    QFETCH(QString, where);
    QFETCH(bool, relative);
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", "nouveau" } });
    serve_update(archive, sha256_of(archive));
    const bool manifest = where == QLatin1String("manifest");
    // Two hops, then the file itself.
    const QString first = manifest ? QStringLiteral("/moved.json") : QStringLiteral("/moved.zip");
    // The chain for the manifest is /moved.json, then /moved.json.2, then the manifest's usual
    // path.
    const QString second = first + QStringLiteral(".2");
    const QString target = manifest ? MANIFEST : ARCHIVE;
    auto hop_to = [&](const QString &path) {
        HttpsRoute hop;
        hop.status = 301;
        hop.reason = "Moved Permanently";
        // A path alone must be resolved by the client against the address that sent it.
        hop.location = (relative ? path : server_->url(path)).toUtf8();
        return hop;
    };
    server_->set_route(first, hop_to(second));
    server_->set_route(second, hop_to(target));
    // In the manifest case the start address moves. Otherwise the manifest is served again with
    // the first hop as the archive's address.
    if (manifest)
        qputenv("UPDATE_TEST_URL", server_->url(first).toUtf8());
    else
        server_->set_route(MANIFEST, ok(manifest_body(QStringLiteral("2.4"), server_->url(first), sha256_of(archive))));

    auto manager = make_manager();
    boxes_.answer(YES);
    boxes_.answer(QStringLiteral("OK"));
    manager->check_for_updates(false);
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, QStringLiteral("Téléchargement terminé") }));
    // Each hop is asked for exactly once, so no step is repeated on the way.
    QCOMPARE(server_->requests(first), 1);
    QCOMPARE(server_->requests(second), 1);
    QFile saved(archive_path());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), archive);
    QCOMPARE(quits_, 1);
}

void TestUpdateManager::an_unfinished_redirect_is_told_by_how_it_ended_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("followed");
    QTest::addColumn<QString>("detail"); // null: not a redirect failure
    const int none = QNetworkReply::NoError;
    // Once redirects have been followed, their number is what the message gives, whether the chain
    // went on too long or stopped for lack of a target. With none followed, the status is given.
    QTest::newRow("loop") << 302 << none << 5 << QStringLiteral("(5 redirections suivies)");
    QTest::newRow("no target after redirects") << 302 << none << 2 << QStringLiteral("(2 redirections suivies)");
    QTest::newRow("302 without target") << 302 << none << 0 << QStringLiteral("(HTTP 302)");
    QTest::newRow("not modified") << 304 << none << 0 << QStringLiteral("(HTTP 304)");
    // A final 200 is a success however many redirects came before, so there is no redirect failure
    // to tell.
    QTest::newRow("success after a redirect") << 200 << none << 1 << QString();
    // A 404 brings an error of its own and is left to the general error message.
    QTest::newRow("not found") << 404 << int(QNetworkReply::ContentNotFoundError) << 0 << QString();
}

void TestUpdateManager::an_unfinished_redirect_is_told_by_how_it_ended()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(int, followed);
    QFETCH(QString, detail);
    // The reply is built by hand because the end of a chain, with its status and error, can then
    // be set exactly.
    const EndedReply reply(status, QNetworkReply::NetworkError(error));
    const std::optional<QString> failure = unfinished_redirect_failure(reply, followed);
    QCOMPARE(failure.has_value(), !detail.isNull());
    if (failure)
        QVERIFY2(failure->contains(detail), qPrintable(*failure));
}

// Asks twice with the same manager: the silent check says nothing and the one the user asked for
// answers. The second run also shows that a finished check leaves the manager ready for another.
void TestUpdateManager::newest_version_already_installed()
{
    server_->set_route(
        MANIFEST, ok(manifest_body(QString::fromUtf8(CURRENT_VERSION), server_->url(ARCHIVE), QString(64, 'a'))));
    auto manager = make_manager();
    manager->check_for_updates(true);
    wait_until_idle(*manager);
    QVERIFY(boxes_.requests().isEmpty());

    manager->check_for_updates(false);
    wait_until_idle(*manager);
    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Mise à jour") });
    QCOMPARE(boxes_.requests().at(0).text,
        QStringLiteral("Vous disposez déjà de la dernière version ✨\nMerci de rester à jour, je continue à bichonner "
                       "Quorvin pour vous\u00a0!"));
    QCOMPARE(server_->requests(ARCHIVE), 0);
}

void TestUpdateManager::archive_not_found()
{
    server_->set_route(MANIFEST,
        ok(manifest_body(QStringLiteral("2.4"), server_->url(QStringLiteral("/gone.zip")), QString(64, 'a'))));
    auto manager = make_manager();
    boxes_.answer(YES);
    // The check is silent, yet the failed download shows a box: silence covers the check alone,
    // not what follows an offer the user accepted.
    manager->check_for_updates(true);
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), (QStringList { OFFER_TITLE, DOWNLOAD_ERROR }));
    const QString text = boxes_.requests().at(1).text;
    QVERIFY2(text.startsWith(QStringLiteral("Le fichier de mise à jour n'est pas disponible sur le serveur.\n\nErreur: "
                                            "404 Client Error: Not Found for url: ")),
        qPrintable(text));
    QVERIFY(text.endsWith(
        QStringLiteral("Veuillez réessayer plus tard ou télécharger manuellement la mise à jour depuis le site web.")));
    QVERIFY(!QFileInfo::exists(archive_path()));
    QVERIFY(launcher_.calls.isEmpty());
}

void TestUpdateManager::download_reports_progress_data()
{
    QTest::addColumn<bool>("content_length");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without Content-Length") << false;
}

// Starts the download directly, without a manifest, and follows the progress signal. A percentage
// needs the total size, so without Content-Length no progress value may be sent.
void TestUpdateManager::download_reports_progress()
{
    QFETCH(bool, content_length);
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", QByteArray(50000, 'z') } });
    HttpsRoute route = ok(archive);
    route.content_length = content_length;
    server_->set_route(ARCHIVE, route);

    auto manager = make_manager();
    // A check would normally take the digest from the manifest. Here it has to be set by hand, or
    // the download would end as an integrity failure.
    manager->expected_sha256 = sha256_of(archive);
    manager->start_update_process(server_->url(ARCHIVE));
    QVERIFY(manager->downloader);
    std::vector<int> progress;
    // Declared after the list and so destroyed before it, which ends the connection while the list
    // still exists. No late call can write to a list that is gone.
    QObject context;
    // Queued calls are delivered by the event loop after the signal was sent, perhaps after the
    // download is over. That is why the checks below wait a little longer.
    connect(
        manager->downloader, &UpdateDownloader::progress, &context, [&](int p) { progress.push_back(p); },
        Qt::QueuedConnection);
    QVERIFY(manager->progress_dialog);
    QCOMPARE(manager->progress_dialog->labelText(), QStringLiteral("Téléchargement de la mise à jour..."));
    QCOMPARE(manager->progress_dialog->maximum(), 100);
    QVERIFY(manager->progress_dialog->windowModality() == Qt::WindowModal);
    // Queued after the start but before the event loop runs, so it is there in time for the
    // closing notice.
    boxes_.answer(QStringLiteral("OK"));
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Téléchargement terminé") });
    if (content_length) {
        QTRY_VERIFY(!progress.empty() && progress.back() == 100);
        // Progress may repeat a value but never goes back.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    } else {
        // Gives calls still in the queue the time to arrive before the list is declared empty.
        QTest::qWait(20);
        QVERIFY(progress.empty());
    }
    QCOMPARE(launcher_.calls.size(), 1);
    QCOMPARE(quits_, 1);
}

void TestUpdateManager::cancel_mid_download_then_a_new_one_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Annuler") << false;
    QTest::newRow("Escape") << true;
}

// Stops a download halfway by the button or by Escape, then makes sure that the same manager can
// bring a second one to its end.
void TestUpdateManager::cancel_mid_download_then_a_new_one()
{
    QFETCH(bool, escape);
    const QByteArray archive = make_zip(install_->path(), { { "Quorvin.exe", QByteArray(200000, 'c') } });
    const QString slow = QStringLiteral("/slow.zip");
    HttpsRoute stalled = ok(QByteArray(200000, 's'));
    // The server sends 24576 of 200000 bytes and then falls still. That is about 12 per cent,
    // enough for the dialog to move and too little for the download to end by itself.
    stalled.stall_after = 3 * 8192;
    server_->set_route(slow, stalled);
    serve_update(archive, sha256_of(archive));

    auto manager = make_manager();
    manager->start_update_process(server_->url(slow));
    QVERIFY(manager->progress_dialog);
    // Becomes null if the dialog is deleted, so the wait below does not read a dead object.
    QPointer<QProgressDialog> first_dialog = manager->progress_dialog;
    QTRY_VERIFY_WITH_TIMEOUT(first_dialog && first_dialog->value() > 0, WAIT_MS);
    if (escape)
        QTest::keyClick(first_dialog, Qt::Key_Escape);
    else
        cancel_button(first_dialog)->click();
    // Waits for the transfer to stop, not for the manager to be idle, because the stopped
    // downloader may still be in place until a new one replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->is_downloading(), WAIT_MS);
    // Stopping was the user's choice, so it is not reported as an error.
    QVERIFY2(boxes_.requests().isEmpty(), qPrintable(all_texts(boxes_)));

    // The new download replaces the stopped one and overwrites the partial archive.
    manager->expected_sha256 = sha256_of(archive);
    boxes_.answer(QStringLiteral("OK"));
    manager->start_update_process(server_->url(ARCHIVE));
    wait_until_idle(*manager);

    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Téléchargement terminé") });
    QFile saved(archive_path());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Full equality proves that no byte of the first, stopped file remains in the archive.
    QCOMPARE(saved.readAll(), archive);
    QCOMPARE(quits_, 1);
}

void TestUpdateManager::closing_the_window_during_a_download()
{
    const QString slow = QStringLiteral("/slow.zip");
    HttpsRoute stalled = ok(QByteArray(200000, 's'));
    stalled.stall_after = 2 * 8192;
    server_->set_route(slow, stalled);

    // Held by pointer so that the window can be destroyed in the middle of the test.
    auto f = std::make_unique<MainWindowFixture>();
    UpdateManager &manager = *f->context.update_manager;
    manager.tls_configuration.addCaCertificate(certificate_);
    manager.launcher = launcher_.make();
    // Any digest of the right form will do: the stalled download never gets as far as the
    // comparison.
    manager.expected_sha256 = QString(64, 'a');
    manager.start_update_process(server_->url(slow));
    QPointer<QProgressDialog> dialog = manager.progress_dialog;
    QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->value() > 0, WAIT_MS);
    QVERIFY(manager.is_downloading());

    // The checks follow without any wait, so closing has to stop the download before it returns.
    QVERIFY(f->window->close());
    QVERIFY(!manager.is_downloading());
    QVERIFY(manager.downloader == nullptr);
    QVERIFY(f->boxes.requests().isEmpty());
    // Nothing comes back once the window is gone.
    f.reset();
    // Runs the event loop for a moment, so that a late signal from the network would have its
    // chance to do harm.
    QTest::qWait(50);
    QVERIFY(boxes_.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(script_path()));
}

void TestUpdateManager::one_check_at_a_time()
{
    server_->set_route(
        MANIFEST, ok(manifest_body(QString::fromUtf8(CURRENT_VERSION), server_->url(ARCHIVE), QString(64, 'a'))));
    auto manager = make_manager();
    manager->check_for_updates(false);
    QVERIFY(manager->is_checking());
    // Made while the first check is still running, this call is ignored: one request arrives and
    // one box shows.
    manager->check_for_updates(false);
    wait_until_idle(*manager);
    QCOMPARE(server_->requests(MANIFEST), 1);
    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Mise à jour") });

    // A check abandoned by the close shows nothing later.
    manager->check_for_updates(false);
    // Shutdown ends the check at once. The reply that might still come in during the wait must
    // open no second box.
    manager->shutdown();
    QVERIFY(!manager->is_checking());
    QTest::qWait(100);
    QCOMPARE(boxes_.requests().size(), 1);
}

// The path is set but the script is never written. The user is told which file is missing, no
// start is tried and the program stays open.
void TestUpdateManager::missing_script_keeps_the_application_open()
{
    auto manager = make_manager();
    manager->script_path = script_path();
    manager->_launch_updater_and_quit();

    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur Critique") });
    QCOMPARE(boxes_.requests().at(0).text,
        QStringLiteral("Le script updater n'existe pas\u00a0!\n\nChemin\u00a0: ") + script_path());
    QVERIFY(launcher_.calls.isEmpty());
    QCOMPARE(quits_, 0);
}

// The default action comes first, the start without a console only after it has failed. The
// program quits as soon as one of them has worked and stays open if neither has.
void TestUpdateManager::script_launch_fallbacks_data()
{
    QTest::addColumn<bool>("default_ok");
    QTest::addColumn<bool>("hidden_ok");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("quits");
    const QString d = QStringLiteral("default:updater.bat");
    const QString h = QStringLiteral("hidden:updater.bat");
    QTest::newRow("default action") << true << true << QStringList { d } << true;
    QTest::newRow("without console") << false << true << QStringList { d, h } << true;
    QTest::newRow("neither") << false << false << QStringList { d, h } << false;
}

void TestUpdateManager::script_launch_fallbacks()
{
    QFETCH(bool, default_ok);
    QFETCH(bool, hidden_ok);
    QFETCH(QStringList, calls);
    QFETCH(bool, quits);
    launcher_.default_ok = default_ok;
    launcher_.console_free_ok = hidden_ok;
    auto manager = make_manager();
    QString error;
    // Writes the script and remembers where it is, which the launch needs. The archive is not
    // there: its path is enough to write the script.
    QVERIFY2(manager->_prepare_updater_script(archive_path(), &error), qPrintable(error));
    manager->_launch_updater_and_quit();

    QCOMPARE(launcher_.calls, calls);
    QCOMPARE(quits_, quits ? 1 : 0);
    if (quits) {
        // A fallback that worked is no concern of the user, so nothing is shown.
        QVERIFY(boxes_.requests().isEmpty());
    } else {
        QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur de Mise à Jour") });
        QCOMPARE(
            boxes_.requests().at(0).text, QStringLiteral("Impossible de lancer l'installation de la mise à jour."));
    }
}

// Away from Windows neither way of starting the script exists. Both must report a failure, and the
// manager must then show its error and stay open.
void TestUpdateManager::platform_stand_in_reports_it_could_not_start()
{
#ifdef Q_OS_WIN
    QSKIP("The stand-in exists only away from Windows.");
#else
    auto manager = make_manager();
    // Takes the fake launcher out again, so that the launch goes through the platform's own
    // functions.
    manager->launcher = UpdaterLauncher {};
    QString error;
    QVERIFY(manager->_prepare_updater_script(archive_path(), &error));
    // The first way is judged by its started flag, the second by its error text, so both parts of
    // the result are covered.
    QVERIFY(!open_script_with_default_action(manager->script_path).started);
    QVERIFY(!start_script_without_console(manager->script_path).error.isEmpty());
    manager->_launch_updater_and_quit();
    QCOMPARE(titles(boxes_), QStringList { QStringLiteral("Erreur de Mise à Jour") });
    QCOMPARE(quits_, 0);
#endif
}

QUORVIN_TEST_MAIN(TestUpdateManager)
#include "test_update_manager.moc"
