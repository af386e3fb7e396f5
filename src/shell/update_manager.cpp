/*
 * Runs an update from manifest request to application quit, as a chain of callbacks on the
 * interface thread. A check fetches the manifest, follows redirects itself, compares versions and,
 * if the user accepts, records the published digest and starts a worker thread that downloads the
 * archive. The worker's queued result leads to the digest check, the entry check, the writing of
 * the script and its launch; a failure at one of these steps ends the chain with a message. Modal
 * boxes sit between the steps, so the code tests again afterwards that the manager still exists
 * and is not shut down. The current reply pointer and the download serial tell live results from
 * abandoned ones.
 */
#include "shell/update_manager.h"

#include "foundation/constants.h"
#include "foundation/logger.h"
#include "foundation/message_boxes.h"
#include "shell/ui_main_window.h"
#include "shell/update_archive.h"
#include "shell/update_downloader.h"
#include "shell/update_manifest.h"
#include "shell/update_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

const QString DOWNLOAD_ERROR_TITLE = QStringLiteral("Erreur de Téléchargement");
const QString UPDATE_ERROR_TITLE = QStringLiteral("Erreur de Mise à Jour");
const QString INTEGRITY_FAILURE_TEXT = QStringLiteral(
    "Le fichier téléchargé n'a pas passé la vérification d'intégrité et a été supprimé. La mise à jour est annulée.");
const QString FORBIDDEN_ENTRIES_TEXT = QStringLiteral("L'archive de mise à jour contient des chemins non autorisés.");
const QString UNREADABLE_ARCHIVE_TEXT
    = QStringLiteral("L'archive de mise à jour est illisible ou endommagée. La mise à jour est annulée.");
// Name of a dynamic property set on a reply just before it is aborted for its size.
// _on_manifest_reply reads it to tell this abort from a network failure, since both arrive through
// the same finished signal.
const char *const TOO_LARGE_PROPERTY = "quorvin_too_large";

// Empty means no redirection: update_installation_dir() then answers with the executable's folder.
QString installation_dir_redirect;
// Source of download numbers, incremented before use so the first download gets 1. That leaves 0
// free to mean "no current download" in current_download_serial_.
quint64 download_serial = 0;

QString insecure_text()
{
    return QString::fromUtf8(UPDATE_INSECURE_ADDRESS_TEXT);
}

// Gives the name under which the script is told to keep the old executable. "Quorvin.exe" becomes
// "Quorvin_old.exe", "Tool.EXE" becomes "Tool_old.exe", and a name without the suffix, such as
// "tool", becomes "tool_old".
QString old_exe_name_for(const QString &exe_name)
{
    if (exe_name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return exe_name.chopped(4) + QStringLiteral("_old.exe");
    // Never the same name twice: renaming a file onto itself would lose the way back.
    return exe_name + QStringLiteral("_old");
}

// Turns an unset function or a thrown exception into an ordinary result with an error text.
// _launch_updater_and_quit can therefore go on to its second way of starting the script instead of
// being unwound by the first.
ScriptStart run_launcher(const std::function<ScriptStart(const QString &)> &start, const QString &path)
{
    ScriptStart result;
    if (!start) {
        result.error = QStringLiteral("aucun moyen de lancement");
        return result;
    }
    try {
        result = start(path);
    } catch (const std::exception &e) {
        result = ScriptStart {};
        result.error = QString::fromUtf8(e.what());
    } catch (...) {
        result = ScriptStart {};
        result.error = QStringLiteral("erreur inconnue");
    }
    return result;
}

} // namespace

QString update_manifest_url()
{
    // A variable that is set but empty still wins: the empty address is returned without falling
    // back to the service, and check_for_updates then refuses it because it is not an https
    // address.
    if (qEnvironmentVariableIsSet("UPDATE_TEST_URL")) {
        const QString url = qEnvironmentVariable("UPDATE_TEST_URL");
        if (!url.isEmpty())
            logger().info(QStringLiteral("[MODE TEST] Vérification des mises à jour depuis: %1").arg(url));
        return url;
    }
    return QString::fromUtf8(UPDATE_SERVICE_URL) + QString::fromUtf8(UPDATE_MANIFEST_PATH);
}

QString update_installation_dir()
{
    if (!installation_dir_redirect.isEmpty())
        return installation_dir_redirect;
    return QCoreApplication::applicationDirPath();
}

void redirect_update_installation_dir(const QString &folder)
{
    installation_dir_redirect = folder;
}

UpdateManager::UpdateManager(MainWindow *main_window)
    : main_win(main_window)
    , tls_configuration(QSslConfiguration::defaultConfiguration())
    , network_(std::make_unique<QNetworkAccessManager>())
{
    // Replies must present a certificate that verifies, or the request fails. The manifest
    // requests and the archive worker both receive this configuration, so the setting covers both
    // transfers.
    tls_configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The timer has this manager as its context, so a pending quit is dropped if the manager is
    // destroyed first. When the window is already gone, the close step is skipped and the
    // application quits directly.
    request_quit = [this] {
        // Later, from the event loop: the window's close runs its save question and clean-ups,
        // which must not happen inside this manager's own call.
        QTimer::singleShot(0, this, [this] {
            if (main_win && !main_win->close())
                return; // the user kept the window open; the script keeps waiting
            QCoreApplication::quit();
        });
    };
}

UpdateManager::~UpdateManager()
{
    // Needed even if the window never called shutdown(): the worker must have ended and been
    // deleted before the members it reports to disappear. After an earlier shutdown() this returns
    // at once.
    shutdown();
}

bool UpdateManager::is_checking() const
{
    // The pointer is set for as long as a reply is awaited. _on_manifest_reply clears it, and
    // following a redirect sets it again within the same call, so a redirected check counts as one
    // check.
    return !check_reply_.isNull();
}

bool UpdateManager::is_downloading() const
{
    // A worker whose thread has ended no longer counts, even while the pointer is still held for
    // _stop_download_and_wait to release.
    return downloader && downloader->isRunning();
}

QWidget *UpdateManager::_parent_widget() const
{
    return main_win ? static_cast<QWidget *>(main_win.data()) : get_safe_parent();
}

void UpdateManager::check_for_updates(bool silent)
{
    if (shut_down_)
        return;
    // A second check would replace check_reply_, and the first answer would then be dropped as
    // outdated. Refusing here also keeps a new offer from appearing over a running download.
    if (is_checking() || is_downloading()) {
        logger().info(
            QStringLiteral("[UPDATE] Vérification ignorée : une vérification ou un téléchargement est en cours"));
        return;
    }
    const QString url = update_manifest_url();
    logger().info(QStringLiteral("[UPDATE] Tentative de connexion à: %1").arg(url));
    // Tested before any request is made; redirect targets get the same demand later, in
    // _on_manifest_reply.
    if (!is_secure_update_url(url)) {
        _report_check_failure(silent, insecure_text());
        return;
    }
    _fetch_manifest(QUrl(url), silent, 0);
}

void UpdateManager::_fetch_manifest(const QUrl &address, bool silent, int redirects_followed)
{
    // One request per hop: the first call passes 0 redirects and each redirect calls this method
    // again with the count raised by one.
    QNetworkReply *reply = network_->get(update_request(address, MANIFEST_TIMEOUT_MS, tls_configuration));
    check_reply_ = reply;
    // Stops an oversized answer while it is still arriving instead of buffering all of it. The
    // property must be set before abort(), because abort() emits finished and the handler reads
    // the property there.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MAX_UPDATE_MANIFEST_SIZE) {
            reply->setProperty(TOO_LARGE_PROPERTY, true);
            reply->abort();
        }
    });
    // The manager is the context object, so this handler is disconnected automatically if the
    // manager is destroyed before the reply finishes.
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, silent, redirects_followed] { _on_manifest_reply(reply, silent, redirects_followed); });
}

void UpdateManager::_on_manifest_reply(QNetworkReply *reply, bool silent, int redirects_followed)
{
    // Deferred because this runs inside the reply's own finished signal; deleting it directly
    // would destroy the object that is still emitting. The reply also stays readable until this
    // method returns.
    reply->deleteLater();
    // A reply that is no longer the current one was abandoned or replaced, so its outcome must not
    // be shown.
    if (reply != check_reply_.data())
        return;
    // Cleared before any message box opens, so that is_checking() is already false while the user
    // reads the result.
    check_reply_ = nullptr;

    if (reply->property(TOO_LARGE_PROPERTY).toBool()) {
        _report_check_failure(silent, QStringLiteral("Le manifeste de mise à jour est trop volumineux."));
        return;
    }
    // Redirects are handled before the general error test, so that each target is checked for
    // https before it is contacted. The count starts at 0 and a redirect is followed while it is
    // below 5: five hops are followed, and a sixth redirect answer falls through to
    // unfinished_redirect_failure.
    if (const std::optional<QUrl> target = redirect_target(*reply)) {
        if (!is_secure_redirect(*target)) {
            _report_check_failure(silent, insecure_text());
            return;
        }
        if (redirects_followed < MAX_MANIFEST_REDIRECTS) {
            _fetch_manifest(*target, silent, redirects_followed + 1);
            return;
        }
    }
    if (const std::optional<QString> redirect = unfinished_redirect_failure(*reply, redirects_followed)) {
        _report_check_failure(silent, *redirect);
        return;
    }
    // The status is 0 when no HTTP answer came, for instance after a timeout or a failed TLS
    // handshake; reply->error() then catches the failure and its text is reported.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        QString description = reply->errorString();
        if (status >= 400) {
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            description = QStringLiteral("Erreur HTTP %1: %2").arg(status).arg(reason.isEmpty() ? description : reason);
        }
        _report_check_failure(silent, description);
        return;
    }
    QString error;
    // Reads one byte more than the limit so that the parser can see the excess: a body of exactly
    // the maximum size passes, one byte more is refused.
    const auto manifest = parse_update_manifest(reply->read(MAX_UPDATE_MANIFEST_SIZE + 1), &error);
    if (!manifest) {
        _report_check_failure(silent, error);
        return;
    }
    logger().info(QStringLiteral("[UPDATE] Réponse reçue: %1").arg(QString::fromStdString(manifest->document.dump())));

    const QString current = QString::fromUtf8(CURRENT_VERSION);
    // A comparison that cannot be made counts as "not newer", so no update is offered. The
    // manifest's version was already validated by the parser, which leaves an unreadable current
    // version as the cause.
    const bool newer = version_greater_than(manifest->version, current).value_or(false);
    logger().info(
        QStringLiteral("[UPDATE] Version actuelle: %1, Version disponible: %2").arg(current, manifest->version));
    logger().info(QStringLiteral("[UPDATE] Nouvelle version disponible? %1")
                      .arg(newer ? QStringLiteral("True") : QStringLiteral("False")));
    if (newer) {
        _offer_update(*manifest);
    } else if (!silent) {
        show_information(_parent_widget(), QStringLiteral("Mise à jour"),
            QStringLiteral("Vous disposez déjà de la dernière version ✨\nMerci de rester à jour, je continue à "
                           "bichonner Quorvin pour vous\u00a0!"));
    }
}

void UpdateManager::_report_check_failure(bool silent, const QString &error)
{
    // Returns before the log line as well as the box, so a failed silent check leaves neither.
    if (silent)
        return;
    logger().warning(QStringLiteral("[UPDATE] Échec de la vérification des mises à jour: %1").arg(error));
    show_warning(_parent_widget(), QStringLiteral("Erreur réseau"),
        QStringLiteral("Impossible de vérifier les mises à jour.\n%1").arg(error));
}

void UpdateManager::_offer_update(const UpdateManifest &manifest)
{
    // Shown as rich text: everything from the manifest is escaped, its line breaks kept.
    QString changelog = manifest.changelog.toHtmlEscaped();
    // Windows line ends are reduced first so that one break gives one tag: "a\r\nb" becomes
    // "a<br>b", with no stray carriage return left in the text.
    changelog.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    changelog.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The three values go into a single arg() call, which substitutes them in one pass. A "%1"
    // written in the changelog is therefore shown as it stands and not replaced by a version.
    const QString text
        = QStringLiteral("Une nouvelle version de <b>Quorvin</b> est prête pour vous !<br><br>"
                         "<ul><li>Version installée\u00a0: %1</li><li>Nouvelle version\u00a0: %2</li></ul>"
                         "<b>Nouveautés :</b><br>%3<br><br>"
                         "L'installation est rapide et automatique. Voulez-vous mettre à jour maintenant\u00a0?")
              .arg(QString::fromUtf8(CURRENT_VERSION).toHtmlEscaped(), manifest.version.toHtmlEscaped(), changelog);
    MessageBoxRequest offer { _parent_widget(), QMessageBox::Question,
        QStringLiteral("Mise à Jour Disponible - Quorvin"), text, {},
        { { QStringLiteral("Oui, Mettre à Jour"), QMessageBox::YesRole },
            { QStringLiteral("Non, Plus Tard"), QMessageBox::NoRole } },
        0, 1 };
    offer.text_format = Qt::RichText;
    // The manager may be destroyed or shut down while the box is open. The pointer is tested
    // before shut_down_, because a member of a destroyed manager must not be read.
    QPointer<UpdateManager> self(this);
    const int chosen = run_message_box(offer);
    if (!self || shut_down_ || chosen != 0)
        return;
    // Must be stored before the download starts: start_update_process takes only the address, and
    // on_download_finished compares the archive with this field.
    expected_sha256 = manifest.sha256;
    start_update_process(manifest.url);
}

void UpdateManager::start_update_process(const QString &address)
{
    if (shut_down_)
        return;
    // The previous worker has to be gone before the new one starts, as both write to the same
    // archive path in the installation folder.
    _stop_download_and_wait();
    _close_progress_dialog();
    if (!is_secure_update_url(address)) {
        logger().warning(QStringLiteral("[UPDATE] Adresse de l'archive refusée (https exigé): %1").arg(address));
        show_error(_parent_widget(), DOWNLOAD_ERROR_TITLE, insecure_text());
        return;
    }

    update_archive_path = QDir(update_installation_dir()).filePath(QString::fromLatin1(UPDATE_ARCHIVE_FILE_NAME));
    auto *dialog = new QProgressDialog(
        QStringLiteral("Téléchargement de la mise à jour..."), QStringLiteral("Annuler"), 0, 100, main_win.data());
    dialog->setWindowModality(Qt::WindowModal);
    // Reaching 100 must neither close nor reset the dialog; it stays up until
    // _close_progress_dialog is called when the worker reports.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shows the dialog at once instead of after Qt's default delay.
    dialog->setMinimumDuration(0);
    progress_dialog = dialog;

    auto *worker = new UpdateDownloader(address, update_archive_path, tls_configuration);
    downloader = worker;
    // The number is captured by the handler below and compared with the current one on delivery.
    // If download 1 is replaced by download 2, a late result carrying 1 is dropped.
    const quint64 serial = ++download_serial;
    current_download_serial_ = serial;
    // Progress is emitted from the worker's thread, and the queued connection moves each value to
    // the interface thread, where widgets must be touched. Values still pending are discarded when
    // the dialog is destroyed.
    connect(worker, &UpdateDownloader::progress, dialog, &QProgressDialog::setValue, Qt::QueuedConnection);
    connect(
        worker, &UpdateDownloader::download_finished, this,
        [this, serial](bool success, const QString &path_or_error) {
            // A stopped worker never reports; this only guards against one replaced meanwhile.
            if (serial != current_download_serial_)
                return;
            on_download_finished(success, path_or_error);
        },
        Qt::QueuedConnection);
    // The worker is the context, so the connection ends when the worker is deleted and a later
    // cancel cannot reach a dangling pointer. Closing the dialog emits canceled too, which at that
    // point merely asks a finished worker to stop.
    connect(dialog, &QProgressDialog::canceled, worker, [worker] { worker->request_stop(); });
    worker->start();
    dialog->show();
}

void UpdateManager::_stop_download_and_wait()
{
    if (!downloader)
        return;
    UpdateDownloader *worker = downloader;
    // The pointer and the serial are reset before the wait. A result the worker had already queued
    // stays in the event loop after the worker is deleted, and it will no longer match because the
    // serial is now 0.
    downloader = nullptr;
    current_download_serial_ = 0;
    worker->request_stop();
    // The worker notices within milliseconds; it is never destroyed while it runs.
    worker->wait();
    delete worker;
}

void UpdateManager::_close_progress_dialog()
{
    if (!progress_dialog)
        return;
    QProgressDialog *dialog = progress_dialog.data();
    // Cleared before close(), which emits canceled, so code reached from that signal finds no
    // current dialog. Deletion is deferred because the dialog may still be handling an event.
    progress_dialog = nullptr;
    dialog->close();
    dialog->deleteLater();
}

void UpdateManager::_refuse_archive(const QString &text)
{
    // Removes the file first, so the refused archive is already gone while the message is on
    // screen.
    QFile::remove(update_archive_path);
    show_error(_parent_widget(), DOWNLOAD_ERROR_TITLE, text);
}

void UpdateManager::on_download_finished(bool success, const QString &path_or_error)
{
    _close_progress_dialog();
    // The worker has reported and ends right after; release it.
    _stop_download_and_wait();

    if (!success) {
        // Delivered through the queued connection, this string is a copy held by the event, so it
        // remains valid although the worker was deleted just above.
        const QString &error = path_or_error;
        logger().error(QStringLiteral("[UPDATE] Échec du téléchargement: %1").arg(error));
        QString text;
        // The refusal of a non-https address is recognised by its exact text and shown alone,
        // because advice about the connection or the server would not help.
        if (error == insecure_text()) {
            text = error;
        } else if (error.contains(QLatin1String("404")) || error.contains(QLatin1String("Not Found"))) {
            text = QStringLiteral("Le fichier de mise à jour n'est pas disponible sur le serveur.\n\nErreur: %1\n\n"
                                  "Veuillez réessayer plus tard ou télécharger manuellement la mise à jour depuis le "
                                  "site web.")
                       .arg(error);
        } else {
            text = QStringLiteral(
                "La mise à jour n'a pas pu être téléchargée.\n\nErreur: %1\n\nVérifiez votre connexion internet et "
                "réessayez.")
                       .arg(error);
        }
        show_error(_parent_widget(), DOWNLOAD_ERROR_TITLE, text);
        return;
    }

    // On success the argument is the path of the finished archive, and the checks below use that
    // path.
    update_archive_path = path_or_error;
    // Nothing from the archive is read, written or run before its digest matches the manifest.
    QString hash_error;
    const QString digest = file_sha256_hex(update_archive_path, &hash_error);
    // The expected digest must itself be 64 hexadecimal digits, so a manifest without one leads to
    // refusal rather than to a skipped check. An archive that cannot be read gives an empty digest
    // and is refused too. Letter case is ignored because both spellings denote the same bytes.
    if (!is_sha256_hex(expected_sha256) || digest.isEmpty()
        || digest.compare(expected_sha256, Qt::CaseInsensitive) != 0) {
        logger().error(QStringLiteral("[UPDATE] Vérification d'intégrité échouée (attendu: %1, obtenu: %2%3)")
                           .arg(expected_sha256.isEmpty() ? QStringLiteral("aucune empreinte") : expected_sha256,
                               digest.isEmpty() ? QStringLiteral("illisible") : digest,
                               hash_error.isEmpty() ? QString() : QStringLiteral(", ") + hash_error));
        _refuse_archive(INTEGRITY_FAILURE_TEXT);
        return;
    }
    // Comes after the digest check, as this is the first step that opens the archive. The
    // installation folder is passed in as the reference for judging the entry paths.
    switch (check_update_archive_entries(update_archive_path, update_installation_dir())) {
    case UpdateArchiveCheck::Ok:
        break;
    case UpdateArchiveCheck::ForbiddenEntries:
        logger().error(QStringLiteral("[UPDATE] Archive refusée: chemins non autorisés"));
        _refuse_archive(FORBIDDEN_ENTRIES_TEXT);
        return;
    case UpdateArchiveCheck::Unreadable:
        logger().error(QStringLiteral("[UPDATE] Archive refusée: illisible"));
        _refuse_archive(UNREADABLE_ARCHIVE_TEXT);
        return;
    }

    QString error;
    if (!_prepare_updater_script(update_archive_path, &error)) {
        logger().error(QStringLiteral("[UPDATE] Erreur lors de la préparation du script: %1").arg(error),
            QStringLiteral("UpdateScriptError: %1").arg(error));
        show_error(_parent_widget(), UPDATE_ERROR_TITLE,
            QStringLiteral("Impossible de préparer le script de mise à jour.\n\nErreur: %1").arg(error));
        return;
    }

    // The same guard as in _offer_update: the application may be closed while this box is open,
    // and the script must not be launched after that.
    QPointer<UpdateManager> self(this);
    show_information(_parent_widget(), QStringLiteral("Téléchargement terminé"),
        QStringLiteral("L'application va maintenant se fermer pour installer la mise à jour.\nVous pourrez la relancer "
                       "manuellement une fois l'installation terminée."));
    if (!self || shut_down_)
        return;
    _launch_updater_and_quit();
}

bool UpdateManager::_prepare_updater_script(const QString &archive_path, QString *error)
{
    app_dir = update_installation_dir();
    const QDir dir(app_dir);
    const QString running = QCoreApplication::applicationFilePath();
    app_exe_path = running;
    // The fixed name is tried first, then the name of the running executable, both inside the
    // installation folder. If neither is a file there, as can happen with a redirected folder,
    // app_exe_path keeps the path of the running program.
    for (const QString &candidate : { QStringLiteral("Quorvin.exe"), QFileInfo(running).fileName() }) {
        if (!candidate.isEmpty() && QFileInfo(dir.filePath(candidate)).isFile()) {
            app_exe_path = dir.filePath(candidate);
            break;
        }
    }
    logger().info(QStringLiteral("[UPDATE] Préparation du script updater"));
    logger().info(QStringLiteral("[UPDATE] Répertoire application: %1").arg(app_dir));
    logger().info(QStringLiteral("[UPDATE] Chemin application: %1").arg(app_exe_path));

    script_path = dir.filePath(QString::fromLatin1(UPDATER_SCRIPT_FILE_NAME));
    UpdaterScriptPaths paths;
    paths.app_dir = app_dir;
    paths.exe_name = QFileInfo(app_exe_path).fileName();
    paths.old_exe_name = old_exe_name_for(paths.exe_name);
    paths.archive_path = archive_path;
    paths.error_log_path = dir.filePath(QString::fromLatin1(UPDATE_ERROR_LOG_FILE_NAME));
    paths.script_path = script_path;

    logger().info(QStringLiteral("[UPDATE] Création du script: %1").arg(script_path));
    // QSaveFile forces the bytes to disk before the file takes its name.
    QSaveFile file(script_path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = updater_script_bytes(paths);
    // A short write or a failed commit both mean no usable script. The error text is taken before
    // cancelWriting(), and the final name receives the file only when commit() succeeds, so a
    // partial script never appears under script_path.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    logger().info(QStringLiteral("[UPDATE] Script créé: %1").arg(script_path));
    return true;
}

void UpdateManager::_launch_updater_and_quit()
{
    logger().info(QStringLiteral("[UPDATE] Lancement du script updater..."));
    // The script was written before a message box that can stay open for long, so its presence is
    // tested again just before the launch.
    if (script_path.isEmpty() || !QFileInfo(script_path).isFile()) {
        logger().error(QStringLiteral("[UPDATE] ERREUR: Le script n'existe pas: %1").arg(script_path));
        show_error(_parent_widget(), QStringLiteral("Erreur Critique"),
            QStringLiteral("Le script updater n'existe pas\u00a0!\n\nChemin\u00a0: %1").arg(script_path));
        return;
    }
    // Becomes true if either way of starting works. The second is tried only when the first
    // reports failure, so the script is not started twice, and the application is asked to quit
    // only when this is true.
    bool started = false;
    const ScriptStart first = run_launcher(launcher.open_with_default_action, script_path);
    if (first.started) {
        started = true;
        logger().info(QStringLiteral("[UPDATE] Script lancé avec succès"));
    } else {
        logger().error(QStringLiteral("[UPDATE] Échec du lancement: %1").arg(first.error));
        const ScriptStart second = run_launcher(launcher.start_without_console, script_path);
        if (second.started) {
            started = true;
            if (second.still_running)
                logger().info(QStringLiteral("[UPDATE] Script lancé sans console (PID %1)").arg(second.process_id));
            else
                logger().error(
                    QStringLiteral("[UPDATE] Script terminé immédiatement avec le code: %1").arg(second.exit_code));
        } else {
            logger().error(QStringLiteral("[UPDATE] Échec complet: %1").arg(second.error),
                QStringLiteral("ScriptStartError: %1").arg(second.error));
        }
    }
    if (!started) {
        show_error(_parent_widget(), UPDATE_ERROR_TITLE,
            QStringLiteral("Impossible de lancer l'installation de la mise à jour."));
        return;
    }
    if (request_quit)
        request_quit();
}

void UpdateManager::shutdown()
{
    if (shut_down_)
        return;
    // Set first, so that nothing triggered by the steps below can begin a new check or download.
    shut_down_ = true;
    if (QNetworkReply *reply = check_reply_.data()) {
        check_reply_ = nullptr;
        // Disconnected before abort(), since abort() emits finished and would otherwise enter
        // _on_manifest_reply during the shutdown.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // Blocks until the worker's thread has ended, then the dialog is closed. In this order the
    // cancel signal sent by the closing dialog finds no worker left.
    _stop_download_and_wait();
    _close_progress_dialog();
}

#include "moc_update_manager.cpp"
