// The PNG export flow of the project manager: checks, options, file, render behind the
// loading overlay, and the writing handed to a worker thread, one export at a time.

#include "project/project_manager.h"

#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/loading_overlay.h"
#include "foundation/logger.h"
#include "foundation/message_box_provider.h"
#include "foundation/message_boxes.h"
#include "foundation/platform_file.h"
#include "foundation/validators.h"
#include "foundation/write_failure.h"
#include "project/export_history_manager.h"
#include "project/export_image_worker.h"
#include "project/export_preview_dialog.h"
#include "project/export_service.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

#include <memory>

namespace {

// The answer is looked for every 10 ms for at most 1000 ms, so about a hundred looks before the
// wait is given up.
constexpr int BACKGROUND_CHECK_WAIT_MS = 1000;
constexpr int BACKGROUND_CHECK_POLL_MS = 10;
const QString EXPORT_OPERATION = QStringLiteral("l'export de l'image");

// The one box of an export that got no picture, with its reason; none when the user said no
// to the memory question, which the render told by a toast.
void report_missing_picture(ProjectSignals &signals_object, const ExportService &service)
{
    if (service.declined())
        return;
    // A recorded failure goes before a refusal. Only its kind chooses the title, the text being
    // the service's own; with neither a failure nor a refusal text, the general sentence about an
    // empty scene is used.
    if (const std::optional<UserError> &failure = service.render_failure()) {
        emit signals_object.request_error_display(*failure, EXPORT_OPERATION,
            failure->kind == ErrorKind::OutOfMemory ? QStringLiteral("Erreur de Mémoire")
                                                    : QStringLiteral("Erreur Inattendue"));
        return;
    }
    const QString &refusal = service.refusal_message();
    emit signals_object.request_error_display(
        UserError::from_message(
            refusal.isEmpty() ? QStringLiteral("Impossible de générer l'image. La scène est peut-être vide.") : refusal,
            ErrorKind::Refused),
        EXPORT_OPERATION, QStringLiteral("Export impossible"));
}

// Asks the interface whether a background is shown; no answer within the wait counts as none.
bool ask_for_background(ProjectSignals &signals_object)
{
    std::optional<bool> answer;
    // Connected before the request goes out, so that a slot answering within the emit itself is
    // heard.
    const QMetaObject::Connection receiver = QObject::connect(&signals_object,
        &ProjectSignals::background_image_check_result, &signals_object, [&answer](bool has) { answer = has; });
    try {
        emit signals_object.request_background_image_check();
        // An answer that came during the emit skips the loop altogether.
        if (!answer) {
            QEventLoop loop;
            QTimer poll;
            QTimer deadline;
            // The receiver only stores the answer and knows nothing of the loop; this timer sees
            // the value and ends the wait.
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (answer)
                    loop.quit();
            });
            // Ends the loop with the answer still empty, which the return below turns into false.
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadline.setSingleShot(true);
            poll.start(BACKGROUND_CHECK_POLL_MS);
            deadline.start(BACKGROUND_CHECK_WAIT_MS);
            loop.exec();
        }
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("Erreur lors de la vérification de l'image de fond : %1").arg(QString::fromUtf8(e.what())));
    }
    // The receiver writes to a local by reference, so it must be cut off before the return, after
    // a caught exception too; a late answer would otherwise write to a variable that is gone.
    QObject::disconnect(receiver);
    if (!answer)
        logger().debug(QStringLiteral("Pas de réponse sur l'image de fond : considérée absente"));
    return answer.value_or(false);
}

// Lets the overlay paint before work that blocks this thread. Other pending events run as well, so
// slots of this object may be entered from inside the call.
void let_events_run()
{
    QCoreApplication::processEvents();
}

// A worker that has ended is deleted later; one still running is deleted once it ends, since
// a thread is never destroyed while it runs.
void dispose_of_worker(QThread *worker)
{
    if (!worker)
        return;
    try {
        if (worker->isRunning())
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        else
            worker->deleteLater();
    } catch (const std::exception &e) {
        logger().warning(
            QStringLiteral("Erreur lors de la libération du thread d'export : %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

// Runs the whole flow up to the start of the worker. True means only that the writing has begun:
// its outcome comes later through export_finished. False covers a cancelled dialog as well as a
// refusal or a failure.
bool ProjectManager::export_as_image()
{
    QWidget *parent = dialog_parent();

    // Either a background or one annotation is enough to export. The background is asked about
    // first, so the wait can occur even when there are annotations.
    if (!ask_for_background(*project_signals) && state.records.annotations().empty()) {
        emit project_signals->toast_warning(QStringLiteral("La scène est vide."));
        return false;
    }

    int factor = ExportPreviewDialog::HIGH_FACTOR;
    QString template_name;
    {
        // The inner scope destroys the options dialog before the file dialog opens; only the
        // factor and the template name outlive it.
        ExportPreviewDialog options(parent);
        if (message_box_provider().run_dialog(options) != QDialog::Accepted)
            return false;
        factor = options.get_upscale_factor();
        template_name = options.get_template_name();
    }

    const QString chosen = get_save_file_name({ parent, QStringLiteral("Enregistrer l'image sous..."), QString(),
        QStringLiteral("Image PNG (*.png)"), QStringLiteral("png") });
    // A cancelled dialog gives an empty path and ends the export without a message.
    if (chosen.isEmpty())
        return false;
    const ValidationResult<QString> checked = validate_file_path(chosen);
    if (!checked.valid) {
        show_error(parent, QStringLiteral("Chemin de fichier invalide"),
            checked.message.value_or(QStringLiteral("Le chemin de fichier sélectionné n'est pas valide.")));
        return false;
    }
    QString path = checked.value.value_or(chosen);
    // The suffix is added, not exchanged: "plan.jpg" becomes "plan.jpg.png", while "PLAN.PNG"
    // stays as it is.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");

    // From here on, each early return has to hide the overlay itself.
    LoadingOverlayManager &overlay = LoadingOverlayManager::get_instance();
    if (parent)
        overlay.show(parent, QStringLiteral("Export de l'image en cours..."), true, 100);
    else
        logger().warning(QStringLiteral("Pas de fenêtre pour l'indicateur de chargement de l'export"));
    let_events_run();

    {
        QMutexLocker lock(&_export_worker_lock);
        if (export_worker && export_worker->isRunning()) {
            // Released before the toast, so that slots reached by the signal do not run under the
            // lock.
            lock.unlock();
            overlay.hide();
            emit project_signals->toast_warning(
                QStringLiteral("Un export est déjà en cours. Veuillez attendre qu'il se termine."));
            return false;
        }
        // A worker that has ended but is still recorded is let go here, so the member is free for
        // the new one.
        if (export_worker) {
            dispose_of_worker(export_worker.data());
            export_worker = nullptr;
        }
    }

    overlay.set_progress(10, QStringLiteral("Préparation de l'image..."));
    let_events_run();
    overlay.set_progress(30, QStringLiteral("Rendu haute résolution..."));
    let_events_run();

    // Declared outside the branch because the service must live until report_missing_picture has
    // read its reason from it.
    std::unique_ptr<ExportService> standalone;
    ExportService *service = _export_service;
    if (!service) {
        standalone = std::make_unique<ExportService>(this);
        service = standalone.get();
    }
    // The render runs here, on the calling thread; only the writing of the picture is left to the
    // worker.
    QImage picture = service->create_final_image(factor);
    if (picture.isNull()) {
        overlay.hide();
        report_missing_picture(*project_signals, *service);
        return false;
    }

    // About the least the PNG takes on disk, for the full-disk test of a failed write.
    const qint64 written_bytes = picture.sizeInBytes() / 8;
    // A system error number other than zero stops the export before a worker exists, and is worded
    // by the same function as a write that fails later.
    if (const int refused = write_fault(path)) {
        overlay.hide();
        emit project_signals->request_error_display(
            describe_write_failure(path, system_error_text(refused), refused, written_bytes), EXPORT_OPERATION,
            QStringLiteral("Erreur d'Export"));
        return false;
    }

    // Held to the end of the function, so whoever takes the lock next finds the new worker already
    // connected and started.
    QMutexLocker lock(&_export_worker_lock);
    // The picture is moved into the worker and can't be used here afterwards, which is why its
    // size was taken above: 48,000,000 bytes in memory count as 6,000,000 written.
    auto *worker = new ExportImageWorker(std::move(picture), path);
    export_worker = worker;
    // With this object as context, a signal sent from the worker's thread is handled in this
    // object's thread. The worker's 0 to 100 fills the bar from the 30 reached above: 50 gives 65
    // and 100 gives 100.
    connect(worker, &ExportImageWorker::progress_updated, this, [](int percent, const QString &message) {
        LoadingOverlayManager::get_instance().set_progress(30 + int(percent * 0.7), message);
        let_events_run();
    });
    // The captures are copies, since the function has returned by the time this runs. The QPointer
    // turns null if the worker is deleted, so it never dangles.
    connect(worker, &ExportImageWorker::export_finished, this,
        [this, template_name, path, written_bytes, own = QPointer<QThread>(worker)](
            bool success, const QString &path_or_error, const QImage &) {
            LoadingOverlayManager::get_instance().hide();
            // The string is the written path on success and the error text on failure.
            if (success) {
                if (export_history)
                    export_history->add_export(path_or_error, QStringLiteral("PNG"), template_name);
                emit project_signals->toast_success(
                    QStringLiteral("Image exportée\u00a0: ") + QFileInfo(path_or_error).fileName());
            } else {
                // The box says why, as the folder shows it: read-only, gone, forbidden or full; the
                // worker's own account keeps the system's error number.
                const auto *own_worker = qobject_cast<const ExportImageWorker *>(own.data());
                // If the worker is already gone there is no account of its own, and the
                // description gets 0 as its error number.
                const std::optional<UserError> failure = own_worker ? own_worker->failure() : std::nullopt;
                emit project_signals->request_error_display(
                    failure && failure->kind == ErrorKind::OutOfMemory
                        ? *failure
                        : describe_write_failure(path, path_or_error, failure ? failure->system_error : 0, written_bytes),
                    EXPORT_OPERATION, QStringLiteral("Erreur d'Export"));
            }
            // Taken only after the messages, so no box or toast is shown under the lock.
            QMutexLocker worker_lock(&_export_worker_lock);
            // The close may have taken the worker already; another export's is not ours.
            if (!export_worker || export_worker != own)
                return;
            // The signal can arrive while the thread is still ending. The wait is bounded; if it
            // runs out, dispose_of_worker puts the deletion off until the thread has finished.
            if (export_worker->isRunning())
                export_worker->wait(EXPORT_WORKER_WAIT_TIMEOUT_MS);
            dispose_of_worker(export_worker.data());
            export_worker = nullptr;
        });
    // Started after both connections, so no signal of the worker is missed.
    worker->start();
    return true;
}
