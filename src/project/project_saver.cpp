/*
 * Gathers the open project into a SaveData, then writes it as one archive and marks the project
 * saved. perform_save drives the work: prepare_save_data settles which picture goes in and builds
 * the document, the document becomes text, and create_project_zip writes both to the target. The
 * project's path, its remembered file identity and its saved flag change only after the archive is
 * written. Progress runs through one callback that also processes events, so the interface stays
 * alive during the steps.
 */
#include "project/project_saver.h"

#include "foundation/constants.h"
#include "foundation/error_classification.h"
#include "foundation/logger.h"
#include "foundation/validators.h"
#include "foundation/write_failure.h"
#include "project/project_file_system.h"
#include "project/project_manager.h"
#include "project/project_serializer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <new>
#include <system_error>

namespace project_saver {

namespace {

const QString SAVING = QStringLiteral("la sauvegarde du projet");
const QString SAVE_TITLE = QStringLiteral("Erreur de Sauvegarde");

// The background's member, made on a thread of its own while the event loop runs: a turned photo
// of a hundred megapixels takes seconds to encode anew, during which the save's dialog paints and
// its bar moves from `from` towards `to`. The thread reads copies that share the picture's pixels
// and the file's bytes; nobody changes them meanwhile (the dialog is modal, the autosave waits
// for the save), and the thread is waited for before this returns.
std::optional<photo_member::Member> member_beside_the_event_loop(
    ProjectManager &pm, QString *reason, const std::function<void(int)> &progress, int from, int to)
{
    // Without a source there is no member; the caller then falls back to the file at the image
    // path or to the picture in memory, so this is not a failed save.
    std::optional<photo_member::Source> source = pm.background_member_source(reason);
    if (!source)
        return std::nullopt;
    if (!source->cropped && source->turn.is_identity()) {
        // The file's own bytes: nothing to make.
        return photo_member::make(*source, reason);
    }
    // Shared by the worker and the interface thread. While the worker runs, this side reads just
    // the two atomics; the member and the reason are plain fields, read once the thread has been
    // waited for.
    struct Outcome
    {
        std::optional<photo_member::Member> member;
        QString reason;
        std::atomic<int> per_mille { 0 };
        std::atomic_bool finished { false };
    };
    auto outcome = std::make_shared<Outcome>();
    // Exceptions must end inside this closure: the future is only waited for, never asked for its
    // result, so one that escaped into it would go unseen. bad_alloc has its own handler, placed
    // first because it derives from std::exception.
    const auto work = [outcome, source = std::move(*source)] {
        try {
            outcome->member = photo_member::make(source, &outcome->reason,
                [&outcome](double done) { outcome->per_mille = int(std::clamp(done, 0.0, 1.0) * 1000); });
        } catch (const std::bad_alloc &) {
            outcome->reason = QStringLiteral("mémoire insuffisante");
        } catch (const std::exception &e) {
            outcome->reason = QString::fromUtf8(e.what());
        }
        // Set last and on the failure paths too, because the event loop below quits on this flag
        // alone.
        outcome->finished = true;
    };
    std::future<void> running;
    try {
        // The closure is copied into the thread, so it is still whole for the direct call when the
        // launch throws. In that case the future stays invalid and the waiting block is skipped.
        running = std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        // No thread to be had: made here.
        work();
    }
    if (running.valid()) {
        QEventLoop loop;
        QTimer tick;
        int shown = -1;
        // The worker touches no Qt object, so its end is noticed by polling: the loop quits at the
        // first tick after the flag is set.
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (outcome->finished) {
                loop.quit();
                return;
            }
            // Multiplied before the division so that integer arithmetic keeps the steps. With 10
            // to 19 and the work half done, 9 * 500 / 1000 gives 4, so the bar shows 14.
            const int value = from + (to - from) * outcome->per_mille / 1000;
            // Reports a value once, however many ticks find it unchanged.
            if (value != shown && progress) {
                shown = value;
                progress(value);
            }
        });
        tick.start(30);
        if (!outcome->finished)
            loop.exec();
        // The flag is raised just before the closure returns, so the thread may still be
        // finishing; after this wait the outcome is stable.
        running.wait();
    }
    if (!outcome->member && reason)
        *reason = outcome->reason;
    ProjectManager::log_background_member(outcome->member);
    return std::move(outcome->member);
}

} // namespace

bool can_save_project(const ProjectManager &pm)
{
    // Reads the cache as held and tests the path only for being non-empty: nothing is loaded and
    // no file is looked for.
    return !pm.current_image_path().isEmpty() || !pm._original_pil_image_cache().isNull() || !pm.plan_objects().empty();
}

std::optional<SaveData> prepare_save_data(ProjectManager &pm, const std::function<void(int)> &progress)
{
    try {
        const auto step = [&progress](int value) {
            if (progress)
                progress(value);
        };
        SaveData data;
        QString image_path = pm.current_image_path();
        const QImage &memory = pm._original_pil_image_cache();
        // A background made from a file is stored from that file's bytes, kept since it was read:
        // as they are, or as a JPEG of the picture (photo_member.h). Else the file at the image
        // path when it holds the picture, else the picture in memory as PNG.
        QString reason;
        std::optional<photo_member::Member> member;
        // A failure here leaves the member empty, which leads to the PNG branch below instead of
        // giving up the save.
        try {
            member = member_beside_the_event_loop(pm, &reason, step, 10, 19);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
        // True when the file at the image path can go into the archive as it stands, which spares
        // a temporary copy. A file whose size differs from the kept bytes fails the test, and the
        // kept bytes are written out instead.
        const bool file_holds_member = member && member->route == photo_member::Route::Original
            && pm.image_file_holds_picture() && QFileInfo(image_path).size() == member->bytes.size();
        if (member && !file_holds_member) {
            if (const std::optional<QString> written = project_file_system::save_encoded_image_to_temp(member->bytes,
                    pm.temp_project_dir(), QStringLiteral("background_image"), member->extension, &reason)) {
                image_path = *written;
                // From here on the project names the temporary file as its picture, and this
                // remains so even if a later step of the save fails.
                pm.set_current_image_path(image_path);
            } else {
                logger().warning(QStringLiteral("Impossible de sauvegarder l'image sur disque : %1").arg(reason));
            }
        } else if (!member && !memory.isNull() && !pm.image_file_holds_picture()) {
            // Caught here so that a failed PNG write does not end the save: when no file exists at
            // the image path, the picture still goes into the archive from memory.
            try {
                const std::optional<QString> written = project_file_system::save_image_to_temp(
                    memory, pm.temp_project_dir(), QStringLiteral("background_image"), &reason);
                if (written) {
                    image_path = *written;
                    pm.set_current_image_path(image_path);
                } else {
                    logger().warning(QStringLiteral("Impossible de sauvegarder l'image sur disque : %1").arg(reason));
                }
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Erreur inattendue lors de la sauvegarde de l'image : %1")
                                   .arg(QString::fromUtf8(e.what())));
            }
        }
        // A file on disk wins over memory, so at most one of the two sources is set. With neither,
        // as for a project of plan objects alone, the member name stays empty.
        const bool has_file = !image_path.isEmpty() && QFileInfo(image_path).isFile();
        if (has_file) {
            data.image_file = image_path;
        } else if (!memory.isNull()) {
            data.image_from_memory = true;
        }
        if (has_file || data.image_from_memory)
            data.member_name = project_file_system::get_image_filename_from_path(image_path);

        if (!pm.annotations().empty())
            step(20);
        data.document = project_serializer::serialize_project(QString::fromLatin1(CURRENT_VERSION), data.member_name,
            pm.image_adjustment_settings(), pm.layers(), pm.plan_objects(), pm.annotations(), progress);
        step(30);
        return data;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Erreur lors de la préparation des données de sauvegarde : %1")
                           .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

bool perform_save(ProjectManager &pm, const QString &path, QProgressDialog *dialog)
{
    const NormalisedPath normalised = normalise_path(path);
    // A path that cannot be normalised is used as given, leaving the write itself to succeed or
    // report why not.
    const QString target = normalised.error ? path : normalised.path;
    ProjectSignals &signals_ = *pm.project_signals;

    std::unique_ptr<QProgressDialog> own_dialog;
    if (!dialog) {
        own_dialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Sauvegarde en cours..."), QString(), 0, 100, pm.dialog_parent());
        own_dialog->setCancelButton(nullptr);
        own_dialog->setWindowModality(Qt::WindowModal);
        own_dialog->setMinimumDuration(0);
        // Reaching the maximum must neither close nor reset the dialog; finish() closes it.
        own_dialog->setAutoClose(false);
        own_dialog->setAutoReset(false);
        own_dialog->setValue(0);
        own_dialog->show();
        dialog = own_dialog.get();
    }
    // Events run during the save may destroy the dialog, so it is tested before each use.
    QPointer<QProgressDialog> shown(dialog);
    const auto progress = [shown](int value) {
        if (shown)
            shown->setValue(value);
        QCoreApplication::processEvents();
    };
    const auto finish = [&shown]() {
        if (shown)
            shown->close();
    };

    try {
        progress(10);
        const auto data = prepare_save_data(pm, progress);
        if (!data) {
            finish();
            return false;
        }

        // The document goes into the archive from memory: no fixed-name file in a shared
        // folder that two saves could race on.
        QByteArray text;
        // Caught apart from the outer handler, which rethrows what is not a system error: a
        // document that cannot be turned into text ends the save with false.
        try {
            text = project_serializer::to_json_text(data->document);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Erreur lors de l'écriture du fichier %1: %2")
                               .arg(QStringLiteral("project.json"), QString::fromUtf8(e.what())));
            finish();
            return false;
        }
        progress(50);

        QString reason;
        int system_error = 0;
        if (!project_file_system::create_project_zip(target, text, data->image_file,
                data->image_from_memory ? pm._original_pil_image_cache() : QImage(), data->member_name, progress,
                &reason, &system_error)) {
            logger().error(QStringLiteral("Erreur lors de la création du ZIP %1: %2").arg(target, reason));
            // The box says why, as the folder shows it: read-only, gone, forbidden or full.
            const qint64 bytes = text.size() + (data->image_file.isEmpty() ? 0 : QFileInfo(data->image_file).size());
            emit signals_.request_error_display(
                describe_write_failure(target, reason, system_error, bytes), SAVING, SAVE_TITLE);
            finish();
            return false;
        }
        logger().info(QStringLiteral("Projet sauvegardé atomiquement : %1").arg(target));
        pm.set_current_project_path(target);
        // Taken after the archive is in place, so that the identity is that of the new file;
        // otherwise the next check would take this window's own save for a foreign change.
        pm.remember_project_file(target);

        // The state is complete before the signals go out, so a slot that reads the manager finds
        // the new path and the saved flag.
        pm.set_work_is_saved(true);
        emit signals_.project_state_changed(true);
        emit signals_.autosave_needs_mark_clean();
        emit signals_.window_title_needs_update();
        emit signals_.toast_success(QStringLiteral("Projet sauvegardé\u00a0: %1").arg(QFileInfo(target).fileName()));
        emit signals_.project_saved(target);
        finish();
        return true;
    } catch (const std::exception &e) {
        const UserError error = UserError::from_exception(e);
        // The dialog is closed before the exception can leave. System errors are shown and become
        // false; any other standard exception goes on to the caller, who must expect it.
        finish();
        if (!error.is_os_error())
            throw;
        logger().error(QStringLiteral("Impossible de sauvegarder le projet %1").arg(target),
            QStringLiteral("%1: %2").arg(error.type_name, error.message));
        emit signals_.request_error_display(error, SAVING, SAVE_TITLE);
        return false;
    }
}

} // namespace project_saver
