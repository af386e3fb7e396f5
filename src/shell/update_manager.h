#pragma once

#include "foundation/platform_updater.h"

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>

class MainWindow;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;
class QUrl;
class QWidget;
class UpdateDownloader;
struct UpdateManifest;

// The update service: an HTTPS host whose "/updates/version.json" is the manifest. The
// environment variable UPDATE_TEST_URL, when set, replaces the whole manifest address.
inline constexpr char UPDATE_SERVICE_URL[] = "https://mises-a-jour.quorvin.example";
inline constexpr char UPDATE_MANIFEST_PATH[] = "/updates/version.json";
inline constexpr char UPDATE_INSECURE_ADDRESS_TEXT[] = "La mise à jour exige une adresse sécurisée (https).";

// The manifest address in use (UPDATE_TEST_URL, else the service's).
QString update_manifest_url();

// The folder the update is downloaded to and installed into: the running executable's folder,
// unless a test redirected it (an empty path restores the executable's folder).
QString update_installation_dir();
void redirect_update_installation_dir(const QString &folder);

// How the updater script is started; the platform layer's by default, tests put their own.
struct UpdaterLauncher
{
    std::function<ScriptStart(const QString &)> open_with_default_action = open_script_with_default_action;
    std::function<ScriptStart(const QString &)> start_without_console = start_script_without_console;
};

// Checks the manifest for a newer version, offers it, downloads the archive on a worker with a
// progress dialog, verifies its digest and entries, writes the updater script into the
// installation folder, starts it and asks the application to quit. Installs exactly what was
// published, or nothing. One check at a time; neither a check nor a download outlives the
// manager, which the context holds until the window closes. Interface thread only.
class UpdateManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int MANIFEST_TIMEOUT_MS = 5000;
    static constexpr int MAX_MANIFEST_REDIRECTS = 5;

    explicit UpdateManager(MainWindow *main_win);
    ~UpdateManager() override;

    // Fetches the manifest (asynchronously; the answer comes back on the interface thread) and
    // offers a newer version. Silent: only the offer is ever shown, failures and "up to date"
    // stay quiet. Ignored while a check or a download is under way.
    void check_for_updates(bool silent = false);
    // Starts downloading the archive at `address` with the progress dialog; a download still
    // running is stopped and waited for first. A non-https address is refused before anything
    // is fetched.
    void start_update_process(const QString &address);
    // The worker's result, on the interface thread: verification, script, confirmation, launch.
    void on_download_finished(bool success, const QString &path_or_error);
    // Writes the updater script for the verified archive; false with the reason in `error`.
    bool _prepare_updater_script(const QString &archive_path, QString *error);
    // Starts the script (default action, then without a console) and asks the application to
    // quit; a missing script or a script that cannot be started keeps the application open.
    void _launch_updater_and_quit();

    // The close of the window: abandons a check, stops a download and waits for its worker,
    // closes the progress dialog. Nothing is shown afterwards. Safe to call twice.
    void shutdown();

    bool is_checking() const;
    bool is_downloading() const;

    QPointer<MainWindow> main_win;
    UpdateDownloader *downloader = nullptr; // owned; replaced by each new download
    QPointer<QProgressDialog> progress_dialog;
    QString update_archive_path;
    QString expected_sha256;
    QString app_dir;
    QString app_exe_path;
    QString script_path;

    // Test seams: the certificates trusted for the service, how the script starts, and how
    // the application is asked to quit (by default the window's normal close, then quit).
    QSslConfiguration tls_configuration;
    UpdaterLauncher launcher;
    std::function<void()> request_quit;

private:
    void _fetch_manifest(const QUrl &address, bool silent, int redirects_followed);
    void _on_manifest_reply(QNetworkReply *reply, bool silent, int redirects_followed);
    void _offer_update(const UpdateManifest &manifest);
    void _report_check_failure(bool silent, const QString &error);
    void _stop_download_and_wait();
    void _close_progress_dialog();
    void _refuse_archive(const QString &text);
    QWidget *_parent_widget() const;

    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> check_reply_;
    quint64 current_download_serial_ = 0;
    bool shut_down_ = false;
};
